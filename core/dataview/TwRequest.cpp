/*
 * Holds the parts all requests share: construction, the two ways of posting and the text used in
 * traces. Both Post forms hand over to the request's scheduler, which decides when it runs; they
 * differ in who owns the request afterwards.
 */
#include "core/dataview/TwRequest.h"

#include <string>

#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwRequestScheduler.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

TwRequest::TwRequest(binding::UString name, TwOwnerView owner, TwRequestScheduler* scheduler, uint32_t flags)
    : flags_(flags), scheduler_(scheduler), name_(std::move(name)), owner_(std::move(owner)) {
    // Only a Synchronous request has a caller waiting on it, so others carry no condition.
    if (flags_ & TwRequestFlags::Synchronous) completion_ = std::make_unique<osl::Condition>();
}

TwRequest::~TwRequest() = default;

void TwRequest::Post() {
    if (!scheduler_) throw binding::RbSystemException(u"request posted without a scheduler");
    scheduler_->Post(*this);
}

void TwRequest::Post(std::unique_ptr<TwRequest> request) {
    if (!request) return;
    // Read before the move below, which leaves request empty.
    TwRequestScheduler* scheduler = request->scheduler_;
    if (!scheduler) throw binding::RbSystemException(u"request posted without a scheduler");
    scheduler->Post(std::move(request));
}

binding::UString TwRequest::GetDescription() const {
    return name_ + binding::UString(u": ") + containerName_ + binding::UString(u"/") + containerUid_;
}

// Builds a line such as "Query: work/u1 [A|B]: message: detail", with the flag names in table
// order.
void TraceRequestEvent(const TwRequest* request, std::string_view message, std::string_view detail) noexcept {
    try {
        std::string line;
        if (request) {
            line += binding::Narrow(request->GetDescription());
            std::string names;
            for (const TwRequestFlagName& f : kTwRequestFlagNames) {
                if (!request->HasFlag(f.flag)) continue;
                if (!names.empty()) names += '|';
                names += f.name;
            }
            line += " [" + names + "]";
        } else {
            line += "(none)";
        }
        line += ": ";
        line += message;
        if (!detail.empty()) {
            line += ": ";
            line += detail;
        }
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwRequest", line);
    } catch (...) {
        // Building the line can itself throw, for instance when memory runs out; the bare message
        // needs no new string.
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwRequest", message);
    }
}
