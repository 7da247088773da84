#include "core/dataview/TwDeliveryProblems.h"

#include <algorithm>
#include <utility>

#include "core/values/TwPropertyLists.h"

namespace {

using binding::UString;

UString Bounded(const UString& text) {
    const auto limit = static_cast<int32_t>(TwDeliveryProblems::kMaxTextChars);
    return text.Length() > limit ? text.Copy(0, limit) : text;
}

bool SameDelivery(const TwDeliveryProblem& p, const UString& senderUrl, const UString& itemUid,
                  const UString& recipient) {
    return p.ItemUid == itemUid && p.Recipient == recipient && p.SenderUrl == senderUrl;
}

}  // namespace

void TwDeliveryProblems::Report(TwDeliveryProblem problem) {
    for (UString* text : {&problem.SenderUrl, &problem.ItemUid, &problem.Title, &problem.Recipient, &problem.Reason}) {
        *text = Bounded(*text);
    }
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(records_, [&](const TwDeliveryProblem& p) {
        return SameDelivery(p, problem.SenderUrl, problem.ItemUid, problem.Recipient);
    });
    if (records_.size() >= kMaxRecords) records_.pop_front();
    records_.push_back(std::move(problem));
}

void TwDeliveryProblems::Clear(const UString& senderUrl, const UString& itemUid, const UString& recipient) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(records_, [&](const TwDeliveryProblem& p) { return SameDelivery(p, senderUrl, itemUid, recipient); });
}

void TwDeliveryProblems::List(TwPropertySetUpdateList& out,
                              const std::function<bool(const UString&)>& isSender) const {
    std::deque<TwDeliveryProblem> records;
    {
        std::lock_guard<std::mutex> guard(lock_);
        records = records_;
    }
    // Outside the lock: isSender may look users up.
    for (const TwDeliveryProblem& p : records) {
        if (!isSender(p.SenderUrl)) continue;
        TwPropertySetUpdate* record = out.Append();
        if (record == nullptr) return;
        record->Uid = p.ItemUid;
        record->Type = TwPropertySetUpdate::kInsert;
        AppendUStringValue(record->Values, kTitle, p.Title);
        AppendUStringValue(record->Values, kRecipient, p.Recipient);
        AppendUStringValue(record->Values, kReason, p.Reason);
        AppendUInt16Value(record->Values, kMethod, p.Method);
        AppendBoolValue(record->Values, kGivenUp, p.GivenUp);
        AppendUInt16Value(record->Values, kRetryTimeout, p.RetryTimeout);
        AppendUInt16Value(record->Values, kAttempts, static_cast<uint16_t>(std::min<uint32_t>(p.Attempts, UINT16_MAX)));
    }
}

size_t TwDeliveryProblems::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return records_.size();
}
