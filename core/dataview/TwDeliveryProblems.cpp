/*
 * Keeps failed deliveries in a map by sender URL, each sender holding a queue of full records and
 * a set of the item and recipient pairs pushed out of it. Report and Clear cut their texts the
 * same way before they compare, then change both collections under lock_, so a pair is in one of
 * them at most. List works from copies, so it neither calls isSender nor fills the output while
 * the lock is held.
 */
#include "core/dataview/TwDeliveryProblems.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"

namespace {

using binding::UString;

// A text of 513 characters keeps its first 512. Uids that differ only past the limit therefore
// count as the same one.
UString Bounded(const UString& text) {
    const auto limit = static_cast<int32_t>(TwDeliveryProblems::kMaxTextChars);
    return text.Length() > limit ? text.Copy(0, limit) : text;
}

bool SameDelivery(const TwDeliveryProblem& p, const UString& itemUid, const UString& recipient) {
    return p.ItemUid == itemUid && p.Recipient == recipient;
}

}  // namespace

void TwDeliveryProblems::Report(TwDeliveryProblem problem) {
    // The pointers lead into the by-value parameter, so the caller's texts stay whole. Sender,
    // item and recipient must be cut before they serve as keys below.
    for (UString* text : {&problem.SenderUrl, &problem.ItemUid, &problem.Title, &problem.Recipient, &problem.Reason}) {
        *text = Bounded(*text);
    }
    std::lock_guard<std::mutex> guard(lock_);
    Sender& sender = senders_[problem.SenderUrl];
    // The earlier record goes and the new one joins at the back, so a delivery reported again
    // becomes the sender's newest.
    std::erase_if(sender.records,
                  [&](const TwDeliveryProblem& p) { return SameDelivery(p, problem.ItemUid, problem.Recipient); });
    // Without this a delivery pushed out earlier would be both listed and counted as left out.
    sender.leftOut.erase({std::u16string(problem.ItemUid.View()), std::u16string(problem.Recipient.View())});
    // Checked after the erase above: with 512 records, repeating a known delivery leaves 511 and
    // pushes nothing out, while a new one moves the front record's pair to leftOut first.
    if (sender.records.size() >= kMaxRecordsPerSender) {
        const TwDeliveryProblem& oldest = sender.records.front();
        // The pair is copied before pop_front, which ends the record that oldest refers to.
        sender.leftOut.emplace(std::u16string(oldest.ItemUid.View()), std::u16string(oldest.Recipient.View()));
        sender.records.pop_front();
    }
    sender.records.push_back(std::move(problem));
}

void TwDeliveryProblems::Clear(const UString& senderUrl, const UString& itemUid, const UString& recipient) {
    // Cut as a report's texts are, so a long uid finds its record.
    const UString sent = Bounded(senderUrl), item = Bounded(itemUid), to = Bounded(recipient);
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = senders_.find(sent);
    if (found == senders_.end()) return;
    Sender& sender = found->second;
    std::erase_if(sender.records, [&](const TwDeliveryProblem& p) { return SameDelivery(p, item, to); });
    sender.leftOut.erase({std::u16string(item.View()), std::u16string(to.View())});
    // A sender with no records but some left-out pairs stays, since List still has a count to tell
    // for it.
    if (sender.records.empty() && sender.leftOut.empty()) senders_.erase(found);
}

void TwDeliveryProblems::List(TwPropertySetUpdateList& out,
                              const std::function<bool(const UString&)>& isSender) const {
    std::vector<UString> urls;
    {
        std::lock_guard<std::mutex> guard(lock_);
        urls.reserve(senders_.size());
        for (const auto& [url, sender] : senders_) urls.push_back(url);
    }
    // Outside the lock: isSender may look users up.
    std::erase_if(urls, [&](const UString& url) { return !isSender(url); });
    for (const UString& url : urls) {
        std::deque<TwDeliveryProblem> records;
        size_t leftOut = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const auto found = senders_.find(url);
            // The lock was free since the URLs were gathered, so a Clear may have removed this
            // sender meanwhile.
            if (found == senders_.end()) continue;
            // Records and count are copied under one lock, so they describe the same moment.
            records = found->second.records;
            leftOut = found->second.leftOut.size();
        }
        const auto tellLeftOut = [leftOut](TwPropertySetUpdate& record) {
            if (leftOut == 0) return;
            TwValueHolder count;
            InsertUInt32(count, static_cast<uint32_t>(std::min<size_t>(leftOut, UINT32_MAX)));
            AppendPropertyValue(record.Values, UString(kLeftOut), count);
        };
        // The count goes on the first record, or alone (no uid) when every
        // record listed before went through.
        if (records.empty()) {
            TwPropertySetUpdate* record = leftOut > 0 ? out.Append() : nullptr;
            if (record != nullptr) {
                record->Type = TwPropertySetUpdate::kInsert;
                tellLeftOut(*record);
            }
            continue;
        }
        for (size_t i = 0; i < records.size(); ++i) {
            const TwDeliveryProblem& p = records[i];
            TwPropertySetUpdate* record = out.Append();
            // A failed append ends the whole listing; later records and senders are missing from
            // out.
            if (record == nullptr) return;
            record->Uid = p.ItemUid;
            record->Type = TwPropertySetUpdate::kInsert;
            AppendUStringValue(record->Values, kTitle, p.Title);
            AppendUStringValue(record->Values, kRecipient, p.Recipient);
            AppendUStringValue(record->Values, kReason, p.Reason);
            AppendUInt16Value(record->Values, kMethod, p.Method);
            AppendBoolValue(record->Values, kGivenUp, p.GivenUp);
            AppendUInt16Value(record->Values, kRetryTimeout, p.RetryTimeout);
            // Held at the top of the range: 70000 attempts are told as 65535, where a bare cast
            // would give 4464.
            AppendUInt16Value(record->Values, kAttempts,
                              static_cast<uint16_t>(std::min<uint32_t>(p.Attempts, UINT16_MAX)));
            if (i == 0) tellLeftOut(*record);
        }
    }
}

size_t TwDeliveryProblems::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t count = 0;
    for (const auto& [url, sender] : senders_) count += sender.records.size();
    return count;
}
