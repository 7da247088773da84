#include "core/dataview/TwSendBatch.h"

#include <exception>
#include <string>
#include <utility>

#include "core/remote/XScheduleSendProtocol.h"
#include "core/remote/XScheduleWriteContainer.h"
#include "platform/tools/diagnostics.h"

namespace {

constexpr char kComponent[] = "TwSendBatch";

// The outermost open batch of this thread; null when none is open.
thread_local TwSendBatch* tOpen = nullptr;

void Report(const TwSendBatch::Message& message, const std::string& why) {
    tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                    "message " + std::to_string(message.kind) + " about " + binding::Narrow(message.uid) +
                        " not delivered to " + binding::Narrow(message.url) + ": " + why);
}

}  // namespace

TwSendBatch::TwSendBatch() {
    if (tOpen == nullptr) {
        tOpen = this;
        outermost_ = true;
    }
}

TwSendBatch::~TwSendBatch() { End(); }

bool TwSendBatch::IsOpen() { return tOpen != nullptr; }

bool TwSendBatch::Queue(Message message) {
    TwSendBatch* open = tOpen;
    if (open == nullptr) return false;
    std::vector<Message>& queued = open->queued_;
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        if (it->url == message.url && it->container == message.container && it->uid == message.uid) {
            queued.erase(it);
            break;
        }
    }
    queued.push_back(std::move(message));
    return true;
}

void TwSendBatch::End() noexcept {
    if (ended_) return;
    ended_ = true;
    if (!outermost_) return;
    // Closed first: a delivery that writes on this thread opens its own.
    tOpen = nullptr;
    std::vector<Message> queued = std::move(queued_);
    for (const Message& message : queued) Send(message);
}

bool TwSendBatch::Send(const Message& message) noexcept {
    try {
        const binding::Reference<XScheduleWriteContainer> target =
            OpenScheduleWriteContainer(message.url, message.container);
        // No service or no target: not delivered, and nothing to report.
        if (!target) return false;
        target->Write(message.kind, message.uid, message.data);
        return true;
    } catch (const std::exception& e) {
        Report(message, e.what());
    } catch (...) {
        Report(message, "unknown failure");
    }
    return false;
}
