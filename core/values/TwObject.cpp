// Every handle that reaches a member is checked against the object's own
// schema first: entries resolved against another class, or sent by a peer,
// may name any handle, and none of them may reach outside the instance.
#include "core/values/TwObject.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/values/TwObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/immortal.h"

namespace {

constexpr char16_t kPathSeparator = u'.';

// The wrappers of the objects that have one, by the object's address.
struct WrapperTable {
    std::mutex lock;
    std::unordered_map<const TwObject*, TwObjectWrapperLink*> wrappers;  // guarded by lock
};

WrapperTable& Wrappers() {
    // Never destroyed: objects may still go away on threads running at exit.
    static binding::detail::Immortal<WrapperTable> table;
    return *table.get();
}

// The entry as a TwPropertyValue when list holds such entries.
TwPropertyValue* AppendEntry(TwValueList* list) {
    if (list == nullptr || list->GetElementType() != TwPropertyValue::StaticDescriptor()) return nullptr;
    return static_cast<TwPropertyValue*>(list->InsertDefault(list->Count()));
}

void AppendEntry(TwValueList* list, const TwPropertyDescriptor& d, const void* value) {
    if (TwPropertyValue* entry = AppendEntry(list)) {
        entry->handle = static_cast<int16_t>(d.GetHandle());
        entry->PropertyName = d.GetName();
        entry->Value.SetValue(value, d.GetType());
    }
}

// The sub-object held inline in the named member, or null.
TwObject* InlineSubObject(TwObject& object, const binding::UString& name) {
    const TwObjectClass* cls = object.GetClass();
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(name));
    if (d == nullptr || d->GetType()->GetKind() != TwNamedObject::kKindObjectClass) return nullptr;
    return static_cast<const TwObjectClass*>(d->GetType())->ObjectFromValue(d->MemberOf(object));
}

// Walks every name of path but the last; null when one does not resolve.
TwObject* WalkToLast(TwObject& object, const binding::UString& path, binding::UString& last) {
    TwObject* current = &object;
    int32_t start = 0;
    for (int32_t dot = path.Find(kPathSeparator); dot != binding::UString::kNotFound;
         dot = path.Find(kPathSeparator, start)) {
        current = InlineSubObject(*current, path.Copy(start, dot - start));
        if (current == nullptr) return nullptr;
        start = dot + 1;
    }
    last = path.Copy(start);
    return current;
}

}  // namespace

TwObject::~TwObject() { DetachWrapper(); }

void TwObject::DetachWrapper() noexcept {
    if (linked_ == 0) return;
    TwObjectWrapperLink* wrapper = nullptr;
    {
        WrapperTable& table = Wrappers();
        std::lock_guard guard(table.lock);
        if (const auto found = table.wrappers.find(this); found != table.wrappers.end()) {
            wrapper = found->second;
            table.wrappers.erase(found);
        }
    }
    linked_ = 0;
    if (wrapper != nullptr) wrapper->ObjectDestroyed(this);
}

TwObjectWrapperLink* TwObject::LinkedWrapper() const {
    WrapperTable& table = Wrappers();
    std::lock_guard guard(table.lock);
    const auto found = table.wrappers.find(this);
    return found != table.wrappers.end() ? found->second : nullptr;
}

void TwObject::SetWrapper(TwObjectWrapperLink* wrapper) {
    if (wrapper == nullptr && linked_ == 0) return;
    WrapperTable& table = Wrappers();
    std::lock_guard guard(table.lock);
    if (wrapper != nullptr) {
        table.wrappers[this] = wrapper;
        linked_ = 1;
    } else {
        table.wrappers.erase(this);
        linked_ = 0;
    }
}

bool TwObject::GetPropertyValue(uint16_t handle, TwValueHolder& out) const {
    const TwPropertyDescriptor* d = GetClass()->GetPropertyDescriptor(handle);
    if (d == nullptr) return false;
    out.SetValue(d->MemberOf(*this), d->GetType());
    return true;
}

bool TwObject::SetPropertyValue(uint16_t handle, const TwValueHolder& value) {
    const TwPropertyDescriptor* d = GetClass()->GetPropertyDescriptor(handle);
    if (d == nullptr) return false;
    TwNamedObject* type = d->GetType();
    if (value.GetType() == type) {
        type->Assign(value.GetValue(), d->MemberOf(*this));
        return true;
    }
    TwValueHolder converted;
    type->Convert(converted, value);
    if (converted.GetType() != type) return false;
    type->Assign(converted.GetValue(), d->MemberOf(*this));
    return true;
}

void* TwObject::GetMemberPointer(const binding::UString& name) {
    const TwObjectClass* cls = GetClass();
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(name));
    return d != nullptr ? d->MemberOf(*this) : nullptr;
}

const void* TwObject::GetMemberPointer(const binding::UString& name) const {
    const TwObjectClass* cls = GetClass();
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(name));
    return d != nullptr ? d->MemberOf(*this) : nullptr;
}

void TwObject::GetPropertyValues(TwValueList& out, const TwValueList* names) const {
    const TwObjectClass* cls = GetClass();
    if (names != nullptr && names->Count() > 0) {
        for (uint16_t i = names->Count(); i > 0; --i) {
            const TwPropertyName* entry = TwStructAt<TwPropertyName>(*names, i - 1);
            if (entry == nullptr) continue;
            // An unresolved -1 reads as kTwNoProperty, which no class has.
            const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(static_cast<uint16_t>(entry->handle));
            if (d != nullptr) AppendEntry(&out, *d, d->MemberOf(*this));
        }
        return;
    }
    for (uint16_t h = cls->GetPropertyCount(); h > 0; --h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h - 1);
        AppendEntry(&out, d, d.MemberOf(*this));
    }
}

void TwObject::SetPropertyValues(const TwValueList& values, TwValueList* changed, TwValueList* previous) {
    const TwObjectClass* cls = GetClass();
    // Appends to changed or previous never move the entries still to visit,
    // even when one of them is values itself.
    for (uint16_t i = values.Count(); i > 0; --i) {
        const TwPropertyValue* entry = TwStructAt<TwPropertyValue>(values, i - 1);
        if (entry == nullptr) continue;
        const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(static_cast<uint16_t>(entry->handle));
        if (d == nullptr) continue;
        TwNamedObject* type = d->GetType();
        TwValueHolder converted;
        type->Convert(converted, entry->Value);
        if (converted.GetType() != type) continue;
        // Compared first as read, so an unchanged value makes no side block.
        if (type->Equals(d->MemberOf(std::as_const(*this)), converted.GetValue())) continue;
        void* member = d->MemberOf(*this);
        AppendEntry(changed, *d, converted.GetValue());
        AppendEntry(previous, *d, member);
        type->Assign(converted.GetValue(), member);
    }
}

void TwObject::AssignByName(const TwObject& other) {
    const TwObjectClass* cls = GetClass();
    const TwObjectClass* otherClass = other.GetClass();
    for (uint16_t h = otherClass->GetPropertyCount(); h > 0; --h) {
        const TwPropertyDescriptor& from = *otherClass->GetPropertyDescriptor(h - 1);
        const TwPropertyDescriptor* to = cls->GetPropertyDescriptor(cls->FindProperty(from.GetName()));
        if (to == nullptr || to->GetType() != from.GetType()) continue;
        // A member of a side block not yet made already holds the default.
        if (to->IsInSide() && to->FindMember(*this) == nullptr &&
            to->GetType()->Equals(from.MemberOf(other), to->MemberOf(std::as_const(*this)))) {
            continue;
        }
        to->GetType()->Assign(from.MemberOf(other), to->MemberOf(*this));
    }
}

bool TwObject::AssignMembers(const TwObject& other) {
    const TwObjectClass* cls = GetClass();
    // Members of another class sit at other offsets: copying them would corrupt both.
    if (other.GetClass() != cls) return false;
    for (uint16_t h = cls->GetPropertyCount(); h > 0; --h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h - 1);
        d.GetType()->Assign(d.MemberOf(other), d.MemberOf(*this));
    }
    return true;
}

bool TwObject::Equals(const TwObject& other) const {
    const TwObjectClass* cls = GetClass();
    // Objects of two classes differ; one class's members are never read in the other's layout.
    if (other.GetClass() != cls) return false;
    return cls->Equals(cls->ValueFromObject(this), cls->ValueFromObject(&other));
}

void TwObject::Deleter::operator()(TwObject* object) const {
    if (object == nullptr) return;
    const TwObjectClass* cls = object->GetClass();
    DeleteValue(cls, cls->ValueFromObject(object));
}

TwObject::Ptr TwObject::Clone() const {
    const TwObjectClass* cls = GetClass();
    void* value = nullptr;
    CreateValue(cls, cls->ValueFromObject(this), &value);
    return Ptr(cls->ObjectFromValue(value));
}

TwObject* TwObject::GetSubObject(const binding::UString& path) {
    binding::UString last;
    TwObject* parent = WalkToLast(*this, path, last);
    return parent != nullptr ? InlineSubObject(*parent, last) : nullptr;
}

const TwObject* TwObject::GetSubObject(const binding::UString& path) const {
    return const_cast<TwObject*>(this)->GetSubObject(path);
}

void TwObject::GetPropertyValueByPath(const binding::UString& path, TwValueHolder& out) const {
    binding::UString last;
    const TwObject* target = WalkToLast(const_cast<TwObject&>(*this), path, last);
    if (target != nullptr) target->GetPropertyValue(target->GetClass()->FindProperty(last), out);
}

void TwObject::SetPropertyValueByPath(const binding::UString& path, const TwValueHolder& value) {
    binding::UString last;
    TwObject* target = WalkToLast(*this, path, last);
    if (target != nullptr) target->SetPropertyValue(target->GetClass()->FindProperty(last), value);
}

void TwObject::Write(tools::Stream& stream) const { TwObjectStream::Write(*this, stream); }

// Through the class, which may mend what it read.
void TwObject::Read(tools::Stream& stream) {
    const TwObjectClass* cls = GetClass();
    cls->Read(cls->ValueFromObject(this), stream);
}
