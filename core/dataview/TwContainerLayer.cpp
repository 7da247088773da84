#include "core/dataview/TwContainerLayer.h"

#include "platform/binding/exceptions.h"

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

bool TwContainerLayer::HasQueryListener() const {
    std::lock_guard guard(lock_);
    return !listener_.IsEmpty();
}

TwPropertySetUpdate* TwContainerLayer::AppendUpdate(TwPropertySetUpdateList& list, const binding::UString& uid,
                                                    uint16_t type) {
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
    try {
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
