// Deliveries to other calendars that failed, kept for the users who sent
// them: the send threads report a failure (tried again later, or given up)
// and a later delivery of the same item to the same calendar; the data view
// answers a query on kPath with the sender's own records, so the client can
// show them. Kept in memory: after a restart the send queue on disk tells
// again what still waits.
//
// Bounded per sender, so one sender's failures never push out another's:
// past kMaxRecordsPerSender a sender's oldest record goes, and only the
// item and recipient it was about are remembered, so the list can say how
// many of that sender's failed deliveries it leaves out (kLeftOut) until
// each goes through or is reported again. Texts are cut to kMaxTextChars.
//
// Threads: any; lock_ guards the senders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/dataview/TwDeliveryProblem.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/ustring.h"

class TwDeliveryProblems {
public:
    // The container path a data view answers from these records; its
    // records carry the item's uid and the properties below.
    static constexpr const char16_t* kPath = u"DeliveryProblems";
    static constexpr const char16_t* kTitle = u"Title";
    static constexpr const char16_t* kRecipient = u"Recipient";
    static constexpr const char16_t* kReason = u"Reason";
    static constexpr const char16_t* kMethod = u"Method";
    static constexpr const char16_t* kGivenUp = u"GivenUp";
    static constexpr const char16_t* kRetryTimeout = u"RetryTimeout";
    static constexpr const char16_t* kAttempts = u"Attempts";
    // On the first record listed of a sender ("UINT32"): that sender's
    // failed deliveries past the cap that the list leaves out.
    static constexpr const char16_t* kLeftOut = u"LeftOut";
    static constexpr size_t kMaxRecordsPerSender = 512;
    static constexpr size_t kMaxTextChars = 512;

    // Replaces the record of the same sender, item and recipient, or adds it.
    void Report(TwDeliveryProblem problem);
    // The message of that item to that recipient went through.
    void Clear(const binding::UString& senderUrl, const binding::UString& itemUid, const binding::UString& recipient);
    // Appends the records whose sender URL isSender accepts, each sender's
    // oldest first.
    void List(TwPropertySetUpdateList& out, const std::function<bool(const binding::UString&)>& isSender) const;
    // Records kept, of all senders.
    size_t Count() const;

private:
    // An item and the calendar it was meant for.
    using Delivery = std::pair<std::u16string, std::u16string>;
    struct Sender {
        std::deque<TwDeliveryProblem> records;  // oldest first
        std::set<Delivery> leftOut;              // failed, reported, no longer among records
    };

    mutable std::mutex lock_;
    std::map<binding::UString, Sender> senders_;  // by sender URL; guarded by lock_
};
