#include "shell/call_runner.h"

#include <thread>

#include "core/guarded.h"

namespace qv::shell {

void runCall(std::shared_ptr<const bridge::MethodTable> methods, std::string method, bridge::Json arguments,
             CallDone done) {
    std::thread([methods = std::move(methods), method = std::move(method), arguments = std::move(arguments),
                 done = std::move(done)] {
        guarded("[BRIDGE] Call of " + method, [&] { done(methods->call(method, arguments)); });
    }).detach();
}

}  // namespace qv::shell
