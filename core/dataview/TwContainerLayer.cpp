/*
 * Keeps a query's names and listener and sends its results to the client, either posted through a
 * delivery or by a direct call. lock_ guards this state and stays held during the send. SendOne
 * enters Send with it already held, so the lock has to be recursive. The methods ending in Locked
 * read listener_ without taking the lock: their caller must hold it.
 */
#include "core/dataview/TwContainerLayer.h"

#include "core/dataview/TwQueryDelivery.h"

#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

TwContainerLayer::~TwContainerLayer() = default;

void TwContainerLayer::Stop() {}

void TwContainerLayer::Reset(const TwTimeZone*) {}

void TwContainerLayer::SetContainerName(const binding::UString& name) {
    std::lock_guard guard(lock_);
    containerName_ = name;
}

void TwContainerLayer::SetOwnerUid(const binding::UString& uid) {
    std::lock_guard guard(lock_);
    ownerUid_ = uid;
}

binding::UString TwContainerLayer::GetContainerName() const {
    std::lock_guard guard(lock_);
    return containerName_;
}

binding::UString TwContainerLayer::GetOwnerUid() const {
    std::lock_guard guard(lock_);
    return ownerUid_;
}

void TwContainerLayer::SetQueryListener(const binding::Reference<XQueryListener>& listener) {
    std::lock_guard guard(lock_);
    listener_ = listener;
}

void TwContainerLayer::SetDelivery(TwQueryDelivery* delivery) {
    std::lock_guard guard(lock_);
    delivery_ = delivery;
    // Mirrors delivery_ in an atomic, so that its presence can be read without lock_.
    hasDelivery_.store(delivery != nullptr, std::memory_order_release);
}

bool TwContainerLayer::HasQueryListener() const {
    std::lock_guard guard(lock_);
    return !listener_.IsEmpty();
}

TwPropertySetUpdate* TwContainerLayer::AppendUpdate(TwPropertySetUpdateList& list, const binding::UString& uid,
                                                    uint16_t type) {
    // Append can give null, which is passed on: a caller must test the result before filling in
    // values.
    TwPropertySetUpdate* entry = list.Append();
    if (entry != nullptr) {
        entry->Uid = uid;
        entry->Type = type;
    }
    return entry;
}

void TwContainerLayer::Send(const TwPropertySetUpdateList& list) {
    std::lock_guard guard(lock_);
    if (listener_.IsEmpty()) return;
    if (delivery_ != nullptr) {
        delivery_->Post(listener_, list);
        return;
    }
    try {
        // Just this exception is absorbed; others reach the caller.
        listener_->updateQuery(list);
    } catch (const binding::RbSystemException&) {
        // The client has gone; the layer's own state stands.
    }
}

void TwContainerLayer::SendOne(const binding::UString& uid, uint16_t type, const TwPropertyValueList* values) {
    std::lock_guard guard(lock_);
    if (listener_.IsEmpty()) return;
    TwPropertySetUpdateList list;
    TwPropertySetUpdate* entry = AppendUpdate(list, uid, type);
    if (entry != nullptr && values != nullptr) entry->Values = *values;
    Send(list);
}

std::string TwContainerLayer::OversizedResultText(uint64_t count) {
    return "the result holds " + std::to_string(count) + " items, more than the " +
           std::to_string(TwPropertySetUpdateList::kMaxCount) +
           " one answer can carry; a live query delivers them all";
}

void TwContainerLayer::SendIfFullLocked(TwPropertySetUpdateList& updates) {
    // Without a listener the list is not emptied, because it is itself the answer handed back.
    if (listener_.IsEmpty() || updates.Count() < kResultListEntries) return;
    Send(updates);
    updates.Clear();
}

void TwContainerLayer::FinishFirstResultLocked(TwPropertySetUpdateList& updates, uint64_t count) {
    if (!listener_.IsEmpty()) {
        // A full list goes out first, or there would be no room for the closing UpdateComplete.
        if (updates.Count() >= TwPropertySetUpdateList::kMaxCount) {
            Send(updates);
            updates.Clear();
        }
        AppendUpdate(updates, binding::UString(), UpdateComplete);
        Send(updates);
        return;
    }
    // count is the size of the whole result, updates what the list took in: 5 found and 5 held is
    // a whole answer, while 6 found and 5 held is refused rather than cut short.
    if (count <= updates.Count()) return;
    const std::string text = OversizedResultText(count);
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "query", "refused: " + text);
    // Emptied before the throw, so that no partial answer is left with the caller.
    updates.Clear();
    throw binding::IndexOutOfBoundsException(binding::Wide(text));
}
