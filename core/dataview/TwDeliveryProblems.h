// Deliveries to other calendars that failed, kept for the users who sent
// them: the send threads report a failure (tried again later, or given up)
// and a later delivery of the same item to the same calendar; the data view
// answers a query on kPath with the sender's own records, so the client can
// show them. Kept in memory: after a restart the send queue on disk tells
// again what still waits.
//
// Bounded: past kMaxRecords the oldest record goes; texts are cut to
// kMaxTextChars.
//
// Threads: any; lock_ guards the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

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
    static constexpr size_t kMaxRecords = 512;
    static constexpr size_t kMaxTextChars = 512;

    // Replaces the record of the same sender, item and recipient, or adds it.
    void Report(TwDeliveryProblem problem);
    // The message of that item to that recipient went through.
    void Clear(const binding::UString& senderUrl, const binding::UString& itemUid, const binding::UString& recipient);
    // Appends the records whose sender URL isSender accepts, oldest first.
    void List(TwPropertySetUpdateList& out, const std::function<bool(const binding::UString&)>& isSender) const;
    size_t Count() const;

private:
    mutable std::mutex lock_;
    std::deque<TwDeliveryProblem> records_;  // guarded by lock_
};
