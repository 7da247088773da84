/*
 * Supplies a default span query and uid lookup on top of Query and GetUid, so a level that
 * implements Query has both working without more code.
 */
#include "core/dataview/TwContainer.h"
#include "core/values/TwContainerObject.h"

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"

namespace {
constexpr const char16_t* kUidName = u"Uid";
}

TwContainer::~TwContainer() = default;

// The span is ignored here, so the cursor may hand out objects outside it and the caller still has
// to test each one.
std::unique_ptr<TwContainerCursor> TwContainer::QueryTimeSpan(const TwPropertySetQuery& query, const TwTimeSpan&) {
    return Query(query);
}

bool TwContainer::GetUid(TwObject* object, binding::UString& out) {
    if (object == nullptr) return false;
    if (const auto* stored = dynamic_cast<const TwContainerObject*>(object)) {
        out = stored->Uid;
        return true;
    }
    // Objects of other classes (a level's computed objects) may still carry
    // a text property of that name.
    const TwObjectClass* cls = object->GetClass();
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(kUidName));
    // The cast below holds only for a member of the text type.
    if (d == nullptr || d->GetType() != GetUStringType()) return false;
    out = *static_cast<const binding::UString*>(d->MemberOf(*object));
    return true;
}

TwObject* TwContainer::FindLiveObject(const binding::UString& uid) {
    std::unique_ptr<TwContainerCursor> cursor = Query(TwPropertySetQuery());
    if (!cursor) return nullptr;
    while (cursor->HasNext()) {
        TwObject* object = cursor->Next();
        const auto* stored = dynamic_cast<const TwContainerObject*>(object);
        // Going on past a removed object matters when its uid is in use again: the walk then still
        // reaches the live one.
        if (stored == nullptr || stored->removed != 0) continue;
        binding::UString objectUid;
        if (GetUid(object, objectUid) && objectUid == uid) return object;
    }
    return nullptr;
}
