#include "core/dataview/TwRightsFilterContainer.h"

#include "core/dataview/TwSendBatch.h"
#include "core/dataview/TwVirtualProperties.h"
#include "core/dataview/TwWriteRefusals.h"
#include "core/items/TwScheduleItem.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwPropertyLists.h"

namespace {

uint16_t UidHandle() {
    static const uint16_t handle = GetTwContainerObjectClass()->FindProperty(binding::UString(u"Uid"));
    return handle;
}

uint16_t AccessLevelHandle() {
    static const uint16_t handle = GetTwScheduleItemClass()->FindProperty(binding::UString(u"AccessLevel"));
    return handle;
}

bool HasHandle(const TwPropertyValueList& values, uint16_t handle) {
    return FindPropertyValueByHandle(values, handle) != nullptr;
}

// The uid an insert gives its object: the first entry of the Uid handle, as
// the container beneath applies it (an earlier entry wins).
bool GivenUid(const TwPropertyValueList& values, binding::UString& out) {
    for (uint16_t i = 0; i < values.Count(); ++i) {
        const TwPropertyValue* entry = values.At(i);
        if (entry == nullptr || static_cast<uint16_t>(entry->handle) != UidHandle()) continue;
        TwValueHolder text;
        GetUStringType()->Convert(text, entry->Value);
        if (ExtractUString(text, out)) return true;
    }
    return false;
}

// Takes out of after (and its entry out of before) every value this reader
// sees void before and after: the filter hid it, or it stayed empty. Named,
// it would tell him which of the fields hidden from him moved.
void DropHidden(const TwPropertyValueList& changed, TwPropertyValueList& after, TwPropertyValueList& before) {
    for (uint16_t i = after.Count(); i > 0; --i) {
        const TwPropertyValue* shown = after.At(i - 1);
        const TwPropertyValue* given = changed.At(i - 1);
        if (shown == nullptr || given == nullptr || shown->Value.GetType() != GetVoidType()) continue;
        int32_t old = -1;
        for (uint16_t k = before.Count(); k > 0 && old < 0; --k) {
            const TwPropertyValue* entry = before.At(k - 1);
            if (entry != nullptr && entry->handle == shown->handle) old = k - 1;
        }
        // Without its earlier value: hidden when the filter blanked it.
        const bool unseen = old >= 0 ? before.At(static_cast<uint16_t>(old))->Value.GetType() == GetVoidType()
                                     : given->Value.GetType() != GetVoidType();
        if (!unseen) continue;
        if (old >= 0) before.Remove(static_cast<uint16_t>(old));
        after.Remove(i - 1);
    }
}

void AppendAccessMode(TwPropertyValueList& values, uint16_t mode) {
    TwPropertyValue* entry = values.Append();
    if (entry == nullptr) return;
    entry->PropertyName = binding::UString(TwVirtualProperty::kAccessModeName);
    entry->handle = TwVirtualProperty::kAccessMode;
    InsertUInt16(entry->Value, mode);
}

}  // namespace

TwRightsFilterContainer::TwRightsFilterContainer(TwContainer* inner, TwRightsHandler* handler)
    : TwFilterContainer(inner), handler_(handler) {
    Register();
}

TwRightsFilterContainer::~TwRightsFilterContainer() { Unregister(); }

void TwRightsFilterContainer::ResolveNameHandles(TwPropertyNameList& names) {
    const binding::UString accessMode(TwVirtualProperty::kAccessModeName);
    for (uint16_t i = names.Count(); i > 0; --i) {
        TwPropertyName* name = names.At(i - 1);
        if (name != nullptr && name->PropertyName == accessMode) name->handle = TwVirtualProperty::kAccessMode;
    }
    Inner()->ResolveNameHandles(names);
}

void TwRightsFilterContainer::UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                                           uint16_t flags) {
    // The handler reads a null object as an insert, which it may allow.
    if (object == nullptr) return;
    // What the change sends goes out once it is stored.
    TwSendBatch batch;
    if (!handler_->CheckUpdate(object, values, flags)) {
        TwWriteRefusals::Note();
        return;
    }
    Inner()->UpdateObject(id, object, values, flags);
    batch.End();
}

TwObject* TwRightsFilterContainer::InsertObject(TwPropertyValueList& values) {
    if (!handler_->MayInsert()) {
        TwWriteRefusals::Note();
        return nullptr;
    }
    TwSendBatch batch;
    binding::UString uid;
    // Beneath, an insert with a live uid changes that object: it is checked
    // as that change, or an insert right would write over any item.
    if (GivenUid(values, uid)) {
        if (TwObject* existing = Inner()->FindLiveObject(uid)) {
            constexpr uint16_t kUpdateFlags = 0;
            if (!handler_->CheckUpdate(existing, values, kUpdateFlags)) {
                TwWriteRefusals::Note();
                return nullptr;
            }
            Inner()->UpdateObject(uid, existing, values, kUpdateFlags);
            batch.End();
            return existing;
        }
    }
    constexpr uint16_t kInsertFlags = 1;
    if (!handler_->CheckUpdate(nullptr, values, kInsertFlags)) {
        TwWriteRefusals::Note();
        return nullptr;
    }
    TwObject* inserted = Inner()->InsertObject(values);
    batch.End();
    return inserted;
}

void TwRightsFilterContainer::RemoveObject(const binding::UString& id, TwObject* object) {
    if (object == nullptr) return;
    if (!handler_->MayRemove(object)) {
        TwWriteRefusals::Note();
        return;
    }
    TwSendBatch batch;
    Inner()->RemoveObject(id, object);
    batch.End();
}

void TwRightsFilterContainer::GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) {
    bool askedForMode = false;
    for (uint16_t i = 0; i < names.Count() && !askedForMode; ++i) {
        askedForMode = names.At(i)->handle == TwVirtualProperty::kAccessMode;
    }
    TwPropertyNameList rest;
    if (askedForMode) {
        for (uint16_t i = 0; i < names.Count(); ++i) {
            if (names.At(i)->handle != TwVirtualProperty::kAccessMode) rest.Append(*names.At(i));
        }
    }
    // Only what this read adds is filtered.
    TwPropertyValueList read;
    TwPropertyValueList& values = out.Count() == 0 ? out : read;
    Inner()->GetValues(object, askedForMode ? rest : names, values);
    handler_->FilterValues(object, values);
    if (askedForMode) AppendAccessMode(values, handler_->GetAccessMode(object));
    if (&values == &read) {
        for (uint16_t i = 0; i < read.Count(); ++i) out.Append(*read.At(i));
    }
}

void TwRightsFilterContainer::ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                                            const TwPropertyValueList& changed) {
    handler_->ObjectChanged(object, previous, changed);
    if (OwnListeners().Count() == 0) return;
    TwPropertyValueList before(previous);
    TwPropertyValueList after;
    // Only an item has an access level; another class may use the handle.
    const bool levelChanged =
        dynamic_cast<const TwScheduleItem*>(object) != nullptr && HasHandle(changed, AccessLevelHandle());
    if (levelChanged) {
        Inner()->GetValues(object, TwPropertyNameList(), after);
    } else {
        after = changed;
    }
    handler_->FilterValues(object, after);
    handler_->FilterValues(object, before);
    if (levelChanged) {
        AppendAccessMode(after, handler_->GetAccessMode(object));
    } else {
        DropHidden(changed, after, before);
        // Nothing this reader sees changed.
        if (after.Count() == 0 && changed.Count() > 0) return;
    }
    OwnListeners().NotifyChanged(object, before, after);
}

void TwRightsFilterContainer::ObjectInserted(TwObject* object) {
    handler_->ObjectInserted(object);
    OwnListeners().NotifyInserted(object);
}

void TwRightsFilterContainer::ObjectRemoved(TwObject* object) {
    handler_->ObjectRemoved(object);
    OwnListeners().NotifyRemoved(object);
}
