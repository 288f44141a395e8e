// The loopback transport of the bridge, for development and automated runs: the page and the bound methods over
// HTTP on 127.0.0.1, behind a token and a Host/Origin check, with the core's events as a server-sent event stream.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/method_table.h"
#include "core/error.h"
#include "shell/event_hub.h"
#include "shell/page_assets.h"

namespace qv::shell {

struct BridgeAddress {
    std::string host;
    int port = 0;
};

// "127.0.0.1:PORT"; the bridge serves the loopback interface only.
Result<BridgeAddress> parseBridgeAddress(std::string_view text);

// Equal texts, compared in time independent of where they differ.
bool sameToken(std::string_view given, std::string_view expected);

class LoopbackBridge {
public:
    // When it stops, calls still running get `stopGrace` to finish and be answered.
    LoopbackBridge(std::shared_ptr<const bridge::MethodTable> methods, EventHub& events, Page page, std::string token,
                   std::chrono::milliseconds stopGrace = std::chrono::seconds(2));
    ~LoopbackBridge();
    LoopbackBridge(const LoopbackBridge&) = delete;
    LoopbackBridge& operator=(const LoopbackBridge&) = delete;

    // Binds, starts serving on a thread of its own and prints the ready line. Gives the port it listens on.
    Result<int> start(const BridgeAddress& address);
    // Ends the event streams and the server; returns once every request handler has finished.
    void stop();

private:
    class Server;
    std::unique_ptr<Server> server_;
    std::thread thread_;
};

}  // namespace qv::shell
