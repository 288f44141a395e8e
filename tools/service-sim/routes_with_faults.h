// Registers a server's endpoints so that every request first meets the fault rules of that server's role: the
// request's body has been read by then, so an injected answer leaves the connection in a sound state.
// The registrar itself may go once the endpoints are registered.
#pragma once

#include <httplib.h>

#include <string>

#include "fault_book.h"

namespace qv::sim {

class RoutesWithFaults {
public:
    RoutesWithFaults(httplib::Server& server, FaultBook& faults, std::string role)
        : server_(server), faults_(faults), role_(std::move(role)) {}

    void get(const std::string& pattern, httplib::Server::Handler handler);
    void post(const std::string& pattern, httplib::Server::Handler handler);

private:
    httplib::Server::Handler withFaults(httplib::Server::Handler handler);

    httplib::Server& server_;
    FaultBook& faults_;
    std::string role_;
};

}  // namespace qv::sim
