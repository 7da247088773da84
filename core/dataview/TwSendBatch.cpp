#include "core/dataview/TwSendBatch.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/dataview/TwDeliveryGate.h"
#include "core/dataview/TwStoredContainer.h"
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
    if (tOpen != nullptr) return;
    tOpen = this;
    outermost_ = true;
    scope_ = tools::CommitScope::Current();
    if (scope_ != nullptr) scope_->Hold();
    failuresAtOpen_ = TwStoredContainer::GetThreadWriteFailures();
}

TwSendBatch::~TwSendBatch() { End(); }

bool TwSendBatch::IsOpen() { return tOpen != nullptr; }

bool TwSendBatch::Queue(Message message) {
    TwSendBatch* open = tOpen;
    if (open == nullptr) return false;
    if (!message.data) message.data = std::make_shared<const binding::Sequence>();
    // Texts with their lengths, so no two keys read alike.
    std::u16string key;
    for (const binding::UString* part : {&message.url, &message.container, &message.uid}) {
        const std::string length = std::to_string(part->View().size());
        key.append(length.begin(), length.end());
        key += u':';
        key += part->View();
    }
    const auto [at, fresh] = open->positions_.try_emplace(std::move(key), open->queued_.size());
    if (!fresh) {
        open->queued_[at->second].data.reset();
        at->second = open->queued_.size();
    }
    open->queued_.push_back(std::move(message));
    return true;
}

void TwSendBatch::End() noexcept {
    if (ended_) return;
    ended_ = true;
    if (!outermost_) return;
    // Closed first: a delivery that writes on this thread opens its own.
    tOpen = nullptr;
    std::vector<Message> queued = std::move(queued_);
    positions_.clear();
    try {
        std::shared_ptr<TwDeliveryGate> gate;
        // A write refused at once: its change is not stored, and sends nothing.
        if (!queued.empty() && TwStoredContainer::GetThreadWriteFailures() == failuresAtOpen_) {
            // Without a scope the writes are stored by now: no gate.
            if (scope_ != nullptr) gate = std::make_shared<TwDeliveryGate>();
            // Handed over while the groups are held: what a protocol keeps
            // on disk is there before the change can be.
            const TwDeliveryGate::Use use(gate);
            for (Message& message : queued) {
                if (!message.data) continue;
                Send(message);
                // Let go of at once: what a target keeps it shares.
                message.data.reset();
            }
        }
        if (scope_ != nullptr) {
            tools::CommitScope::Done settle;
            if (gate) settle = [gate](uint32_t code, const std::string&) { gate->Settle(code == tools::kStorageOk); };
            scope_->Release(std::move(settle));
        }
    } catch (const std::exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                        "the messages of a change could not be handed over: " + std::string(e.what()));
    }
}

bool TwSendBatch::Send(const Message& message) noexcept {
    try {
        const binding::Reference<XScheduleWriteContainer> target =
            OpenScheduleWriteContainer(message.url, message.container);
        // No service or no target: not delivered, and nothing to report.
        if (!target) return false;
        target->WriteShared(message.kind, message.uid,
                            message.data ? message.data : std::make_shared<const binding::Sequence>());
        return true;
    } catch (const std::exception& e) {
        Report(message, e.what());
    } catch (...) {
        Report(message, "unknown failure");
    }
    return false;
}
