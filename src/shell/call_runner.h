// Runs each bound call on a worker thread of its own, so calls overlap each other and never hold up the window.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/method_table.h"

namespace qv::shell {

using CallDone = std::function<void(bridge::CallOutcome)>;

// `done` runs on the worker once the method has returned. The worker is not joined: like the services, a call still
// running when the process ends simply ends with it.
void runCall(std::shared_ptr<const bridge::MethodTable> methods, std::string method, bridge::Json arguments,
             CallDone done);

}  // namespace qv::shell
