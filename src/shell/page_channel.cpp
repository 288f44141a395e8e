#include "shell/page_channel.h"

#include <utility>

#include "app/page_messages.h"
#include "core/log.h"
#include "shell/call_runner.h"
#include "shell/web_view_policy.h"

namespace qv::shell {
namespace {

// A call's identifier: any whole number the page's runtime counts with, exactly representable in JavaScript.
bool isCallId(const bridge::Json& id) {
    return id.is_number_unsigned() || (id.is_number_integer() && id.get<std::int64_t>() >= 0);
}

std::string answerMessage(const bridge::Json& id, const bridge::CallOutcome& outcome) {
    return R"({"kind":"answer","id":)" + bridge::encodeForPage(id) + R"(,"answer":)" + bridge::encodeAnswer(outcome) +
           "}";
}

std::string eventMessage(const Event& event) {
    return R"({"kind":"event","name":)" + bridge::encodeForPage(event.name) + R"(,"args":)" +
           bridge::encodeForPage(event.args) + "}";
}

}  // namespace

PageChannel::PageChannel(PagePort& port, std::string origin, Hooks hooks)
    : port_(port), origin_(std::move(origin)), hooks_(std::move(hooks)) {}

void PageChannel::serve(std::shared_ptr<const bridge::MethodTable> methods) { methods_ = std::move(methods); }

void PageChannel::receive(std::string_view sourceUri, std::string_view text) {
    // Only the embedded page may reach the core.
    if (!isOnOrigin(sourceUri, origin_)) {
        log::out("⚠️ [BRIDGE] Refused a message from a page not of this program: {}", sourceUri);
        return;
    }
    auto message = bridge::parseMessage(text);
    if (!message) return refuse(message.error().message(), nullptr);
    const bridge::Json id = message->value("id", bridge::Json());
    const auto kind = message->find("kind");
    if (kind == message->end() || !kind->is_string()) return refuse("no text \"kind\"", id);
    if (*kind == "ready") {
        pageReady_ = true;
        while (!queuedEvents_.empty()) {
            port_.post(eventMessage(queuedEvents_.front()));
            queuedEvents_.pop_front();
        }
        return;
    }
    if (*kind == "openURL") {
        const auto url = message->find("url");
        if (url == message->end() || !url->is_string()) return refuse("no text \"url\"", id);
        const std::string address = url->get<std::string>();
        if (!mayOpenExternally(address)) {
            log::out("⚠️ Refused to open URL of another scheme than http, https, mailto or ms-settings: {}",
                     address);
            return;
        }
        hooks_.openExternally(address);
        return;
    }
    if (*kind != "call") return refuse("unknown kind " + bridge::encodeForPage(*kind), id);
    if (!isCallId(id)) return refuse("no call \"id\"", nullptr);
    auto call = bridge::readCall(*message);
    if (!call) return answer(id, {bridge::CallOutcome::Kind::Rejected, nullptr, call.error().message()});
    if (!methods_) return answer(id, {bridge::CallOutcome::Kind::Rejected, nullptr, "the core is not ready yet"});
    runCall(methods_, std::move(call->method), std::move(call->arguments),
            [this, id, onWindowThread = hooks_.onWindowThread](bridge::CallOutcome outcome) {
                onWindowThread([this, id, outcome = std::move(outcome)] { answer(id, outcome); });
            });
}

void PageChannel::deliver(const Event& event) {
    if (pageReady_) return port_.post(eventMessage(event));
    if (queuedEvents_.size() == kMaxQueuedEvents) queuedEvents_.pop_front();
    queuedEvents_.push_back(event);
}

// A message that is not a call: one line, and an error answer when the page said which call it was.
void PageChannel::refuse(const std::string& reason, const bridge::Json& id) {
    log::out("⚠️ [BRIDGE] Refused a message from the page: {}", reason);
    if (isCallId(id)) answer(id, {bridge::CallOutcome::Kind::Rejected, nullptr, "malformed bridge message: " + reason});
}

void PageChannel::answer(const bridge::Json& id, const bridge::CallOutcome& outcome) {
    port_.post(answerMessage(id, outcome));
}

}  // namespace qv::shell
