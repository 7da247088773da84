// Invariant: object_ is set exactly while the object lives and names this
// wrapper in its cache; both links change only under lock_, so an operation
// that found the object live keeps it live until it returns.
#include "core/remote/TwPropertySet.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/remote/TwWrapperContext.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::Sequence;
using binding::UString;

constexpr char16_t kDiedText[] = u"Object died before wrapper";
constexpr char16_t kRefusedValueText[] = u"value of another type";

// Hidden properties still have a handle and a record, but GetPropertyValue reads them as void,
// SetPropertyValue and SetValues pass over them, and AddChangeListener takes no listener for them.
// SetPropertyValues and ChangePropertyValue do write them.
bool IsHidden(const TwPropertyDescriptor& d) { return (d.GetFlags() & TwPropertyFlags::kHidden) != 0; }

// A value the type refused comes back void while the any was not.
bool Refused(const TwValueHolder& converted, const Any& any) {
    return !any.IsVoid() && converted.GetType() == GetVoidType();
}

// The reference form of objects that every object class uses.
void WrapObject(Any& out, TwObject& object, binding::XInterface* context) {
    Reference<binding::XPropertyAccessor> wrapper;
    TwPropertySet::GetWrapper(wrapper, context, &object);
    out.SetInterface(Reference<binding::XInterface>(wrapper), binding::XPropertyAccessorType());
}

TwObject* UnwrapObject(const Reference<binding::XInterface>& reference) {
    TwPropertySet* wrapper = TwPropertySet::CastTo(reference.get());
    return wrapper != nullptr ? wrapper->GetWrappedObject() : nullptr;
}

constexpr TwObjectReferenceForm kReferenceForm{WrapObject, UnwrapObject};

}  // namespace

// The lock is looked up from context_, because the parameter has been moved from by then; context_
// must therefore stay declared before lock_. Only the link to the object is set here; GetWrapper
// sets the one back.
TwPropertySet::TwPropertySet(Key, Reference<binding::XInterface> context, TwObject* object, bool owner)
    : context_(std::move(context)), lock_(TwWrapperLockOf(context_.get())), object_(object), owner_(owner) {}

void TwPropertySet::GetWrapper(Reference<binding::XPropertyAccessor>& out, binding::XInterface* context,
                               TwObject* object, uint8_t owner) {
    out.Clear();
    if (object == nullptr) return;
    // Declared before the guard, so the context, and the lock found through it, outlast the guard
    // even when an existing wrapper is returned.
    Reference<binding::XInterface> keep(context);
    osl::Guard guard(TwWrapperLockOf(context));
    // context and owner count only for a new wrapper; an existing one keeps what it was made with.
    // The lookup and SetWrapper below share one hold of the lock, so two threads using that lock
    // cannot both make a wrapper.
    if (auto* existing = dynamic_cast<TwPropertySet*>(object->GetWrapper())) {
        out = existing;
        return;
    }
    const Reference<TwPropertySet> made = tools::Make<TwPropertySet>(Key{}, std::move(keep), object, owner != 0);
    object->SetWrapper(made.get());
    out = made.get();
}

void TwPropertySet::GetWrapper(Reference<binding::XPropertyAccessor>& out, osl::Lockable& lock, TwObject* object,
                               uint8_t owner) {
    const Reference<binding::XInterface> context = MakeTwWrapperContext(lock);
    GetWrapper(out, context.get(), object, owner);
}

binding::Sequence TwPropertySet::ReadValues(osl::Lockable& lock, TwObject* object) {
    Reference<binding::XPropertyAccessor> wrapper;
    GetWrapper(wrapper, lock, object);
    binding::Sequence values;
    if (TwPropertySet* set = CastTo(wrapper.get())) set->GetPropertyValues(values, 1);
    return values;
}

void TwPropertySet::WriteValues(osl::Lockable& lock, TwObject* object, const binding::Sequence& values) {
    Reference<binding::XPropertyAccessor> wrapper;
    GetWrapper(wrapper, lock, object);
    if (TwPropertySet* set = CastTo(wrapper.get())) set->SetPropertyValues(values, 1);
}

const binding::ClassRecord* TwPropertySet::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(
        binding::ClassRecord{u"TwPropertySet", binding::RemoteObject::StaticClassRecord(), {}, [] {
                                 // Made without an object, so it behaves like a wrapper whose
                                 // object has died: GetPropertyValue throws
                                 // ObjectDisposedException, GetPropertyValues gives an empty
                                 // sequence.
                                 const Reference<TwPropertySet> made =
                                     tools::Make<TwPropertySet>(Key{}, Reference<binding::XInterface>(), nullptr, false);
                                 return Reference<binding::XInterface>(
                                     static_cast<binding::XPropertyAccessor*>(made.get()));
                             }});
    return record.get();
}

// A second record under the same name. This one lists the interfaces, has no creator and is what
// GetClasses hands out; the one above has a creator and lists no interfaces.
const binding::ClassRecord* TwPropertySet::GetInterfaceClass() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwPropertySet",
        binding::RemoteObject::StaticClassRecord(),
        {objmodel::XObjectCopyType(), binding::XPropertyAccessorType(), binding::XPropertyCatalogType(),
         binding::XPropertyBatchType()},
        {}});
    return record.get();
}

Sequence TwPropertySet::GetClasses() {
    Sequence classes(binding::ClassRecordType(), 1);
    classes.Element<const binding::ClassRecord*>(0) = GetInterfaceClass();
    return classes;
}

TwPropertySet* TwPropertySet::CastTo(binding::XInterface* object) { return binding::CastTo<TwPropertySet>(object); }

binding::RemoteObject* TwPropertySet::castTo(const binding::ClassRecord* record) {
    return record == nullptr ? this : RemoteObject::castTo(record);
}

// The lock is free again when the caller gets the pointer. A caller that goes on using the object
// holds the lock around both the call and the use, as PrivateCursorDescriptor does, so the lock
// must be one a thread can take twice.
TwObject* TwPropertySet::GetWrappedObject() {
    osl::Guard guard(lock_);
    return object_;
}

bool TwPropertySet::queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) {
    switch (key) {
        case binding::keys::kXPropertyAccessor:
            out.Set(static_cast<binding::XPropertyAccessor*>(this));
            return true;
        case binding::keys::kXPropertyCatalog:
            out.Set(static_cast<binding::XPropertyCatalog*>(this));
            return true;
        case binding::keys::kXPropertyBatch:
            out.Set(static_cast<binding::XPropertyBatch*>(this));
            return true;
        default:
            if (key == objmodel::ObjectCopyKey()) {
                out.Set(static_cast<objmodel::XObjectCopy*>(this));
                return true;
            }
            return RemoteObject::queryInterface(key, out);
    }
}

// Call with lock_ held: the reference is good only until the lock is let go.
TwObject& TwPropertySet::LiveObject() {
    if (object_ == nullptr) throw binding::ObjectDisposedException(kDiedText);
    return *object_;
}

// Throws rather than returning kTwNoProperty, which is why callers dereference the handle's
// descriptor without a null check.
uint16_t TwPropertySet::ResolveHandle(TwObject& object, const UString& name) {
    const uint16_t handle = object.GetClass()->FindProperty(name);
    if (handle == kTwNoProperty) throw binding::UnknownPropertyException(UString());
    return handle;
}

Any TwPropertySet::ValueToAny(const TwNamedObject* type, const void* value, uint8_t mode) {
    Any out;
    type->ToRoxAny(out, value, mode, context_.get());
    return out;
}

// Callers hold lock_, so listeners run under it. The new value is stored by then; an exception
// from a listener passes to the caller and leaves the later listeners untold.
void TwPropertySet::Notify(const TwPropertyDescriptor& d, const TwValueHolder& before, const void* after) {
    binding::PropertyChangeEvent event;
    event.propertyName = d.GetName();
    event.propertyHandle = d.GetHandle();
    event.oldValue = ValueToAny(d.GetType(), before.GetValue(), 0);
    event.newValue = ValueToAny(d.GetType(), after, 0);
    // Listeners of this property come first, then those added under the empty name, which are told
    // whatever property changed. One added under both is called twice.
    for (const UString& name : {d.GetName(), UString()}) {
        for (const Reference<binding::XInterface>& l : listeners_.Find(name)) {
            if (auto* listener = dynamic_cast<binding::XPropertyChangeListener*>(l.get())) {
                listener->propertyChange(event);
            }
        }
    }
}

Reference<binding::XPropertyCatalog> TwPropertySet::GetInfo() {
    return Reference<binding::XPropertyCatalog>(static_cast<binding::XPropertyCatalog*>(this));
}

void TwPropertySet::SetPropertyValue(const UString& name, const Any& value) {
    osl::Guard guard(lock_);
    TwObject& object = LiveObject();
    const uint16_t handle = ResolveHandle(object, name);
    const TwPropertyDescriptor& d = *object.GetClass()->GetPropertyDescriptor(handle);
    if (IsHidden(d)) return;
    TwValueHolder converted;
    d.GetType()->FromRoxAny(converted, value, 0);
    if (Refused(converted, value)) throw binding::IllegalArgumentException(kRefusedValueText, 1);
    TwValueHolder before;
    object.GetPropertyValue(handle, before);
    if (!object.SetPropertyValue(handle, converted)) throw binding::IllegalArgumentException(kRefusedValueText, 1);
    // Compared with what the object holds after the write, not with converted, so writing the
    // value it already has tells nobody.
    if (d.GetType()->Equals(before.GetValue(), d.MemberOf(object))) return;
    Notify(d, before, d.MemberOf(object));
}

Any TwPropertySet::GetPropertyValue(const UString& name) {
    osl::Guard guard(lock_);
    TwObject& object = LiveObject();
    const TwPropertyDescriptor& d = *object.GetClass()->GetPropertyDescriptor(ResolveHandle(object, name));
    if (IsHidden(d)) return Any();
    return ValueToAny(d.GetType(), d.MemberOf(object), 0);
}

void TwPropertySet::AddChangeListener(const UString& name,
                                      const Reference<binding::XPropertyChangeListener>& listener) {
    osl::Guard guard(lock_);
    // The empty name stands for all properties and needs no live object; a named one must exist,
    // or ResolveHandle throws.
    if (!name.IsEmpty()) {
        TwObject& object = LiveObject();
        if (IsHidden(*object.GetClass()->GetPropertyDescriptor(ResolveHandle(object, name)))) return;
    }
    listeners_.Add(name, Reference<binding::XInterface>(listener.get()));
}

void TwPropertySet::RemoveChangeListener(const UString& name,
                                         const Reference<binding::XPropertyChangeListener>& listener) {
    osl::Guard guard(lock_);
    // Called only for its exceptions: a dead object or an unknown name is reported even when the
    // listener was never added.
    if (!name.IsEmpty()) ResolveHandle(LiveObject(), name);
    listeners_.Remove(name, Reference<binding::XInterface>(listener.get()));
}

Sequence TwPropertySet::GetProperties() {
    osl::Guard guard(lock_);
    const TwObjectClass* cls = LiveObject().GetClass();
    Sequence out(binding::PropertyType(), cls->GetPropertyCount());
    // The handle is unsigned, so the loop runs from the count down to 1 and uses h - 1: three
    // properties fill slots 2, 1 and 0. The sort then moves the entries, so a position in the
    // result is not a handle.
    for (uint16_t h = cls->GetPropertyCount(); h > 0; --h) {
        cls->GetRoxProperty(static_cast<uint16_t>(h - 1), out.Element<binding::Property>(h - 1), 0);
    }
    SortPropertiesByName(out);
    return out;
}

void TwPropertySet::SortPropertiesByName(Sequence& properties) {
    if (properties.ElementType() != binding::PropertyType()) return;
    auto* first = static_cast<binding::Property*>(properties.MutableData());
    std::stable_sort(first, first + properties.Length(),
                     [](const binding::Property& a, const binding::Property& b) { return a.name.Compare(b.name) < 0; });
}

binding::Property TwPropertySet::GetPropertyByName(const UString& name) {
    osl::Guard guard(lock_);
    TwObject& object = LiveObject();
    binding::Property out;
    object.GetClass()->GetRoxProperty(ResolveHandle(object, name), out, 0);
    return out;
}

bool TwPropertySet::HasPropertyByName(const UString& name) {
    osl::Guard guard(lock_);
    return LiveObject().GetClass()->FindProperty(name) != kTwNoProperty;
}

Sequence TwPropertySet::GetValues() {
    Sequence out;
    GetPropertyValues(out, 0);
    return out;
}

// GetValues gives hidden properties a void value; skipping them here lets its result be written
// back without touching them.
void TwPropertySet::SetValues(const Sequence& values) { SetRecords(values, 0, true); }

void TwPropertySet::GetPropertyValues(Sequence& out, uint8_t mode) {
    osl::Guard guard(lock_);
    if (object_ == nullptr) {
        out = Sequence(binding::PropertyValueType());
        return;
    }
    const TwObjectClass* cls = object_->GetClass();
    // Filled aside and moved to out at the end, so a conversion that throws leaves out as it was.
    Sequence records(binding::PropertyValueType(), cls->GetPropertyCount());
    for (uint16_t h = cls->GetPropertyCount(); h > 0; --h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(static_cast<uint16_t>(h - 1));
        auto& record = records.Element<binding::PropertyValue>(h - 1);
        binding::Property description;
        FillRoxProperty(d.GetType(), description, mode);
        record.name = d.GetName();
        record.handle = description.handle;
        record.type = description.type;
        record.attributes = description.attributes;
        if (!IsHidden(d)) record.value = ValueToAny(d.GetType(), d.MemberOf(*object_), mode);
    }
    out = std::move(records);
}

void TwPropertySet::SetPropertyValues(const Sequence& values, uint8_t mode) { SetRecords(values, mode, false); }

// A dead object or another element type makes the call do nothing; an unknown name or a refused
// value drops just its own record and the rest still apply. SetPropertyValue throws in these
// cases.
void TwPropertySet::SetRecords(const Sequence& values, uint8_t mode, bool skipHidden) {
    osl::Guard guard(lock_);
    if (object_ == nullptr || values.ElementType() != binding::PropertyValueType()) return;
    TwObject& object = *object_;
    const TwObjectClass* cls = object.GetClass();
    // The value each changed property had before the first change to it.
    std::map<uint16_t, TwValueHolder> before;
    // Last record first, so for a name given twice the one nearer the front wins. With A at 0 and
    // the records A=1, A=2, A becomes 2, then 1.
    for (size_t i = values.Length(); i > 0; --i) {
        const auto& record = values.Element<binding::PropertyValue>(i - 1);
        const uint16_t handle = cls->FindProperty(record.name);
        const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(handle);
        if (d == nullptr || (skipHidden && IsHidden(*d))) continue;
        TwValueHolder converted;
        d->GetType()->FromRoxAny(converted, record.value, mode);
        if (Refused(converted, record.value)) continue;
        TwValueHolder old;
        object.GetPropertyValue(handle, old);
        // emplace keeps the first entry of a handle: in that example 0 stays the old value and the
        // second write does not replace it by 2.
        if (object.SetPropertyValue(handle, converted)) before.emplace(handle, old);
    }
    // Told only after all writes, highest handle first, so listeners see the finished state. The
    // example gives one event, from 0 to 1; had A been 1 at the start, there would be none.
    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(it->first);
        if (!d.GetType()->Equals(it->second.GetValue(), d.MemberOf(object))) Notify(d, it->second, d.MemberOf(object));
    }
}

Reference<objmodel::XObjectCopy> TwPropertySet::CreateCopy() {
    osl::Guard guard(lock_);
    TwObject::Ptr copy = LiveObject().Clone();
    // The wrapper gets the pointer while copy still owns the clone, so if Make throws, copy frees
    // it. The new wrapper shares context_, and so the lock, and deletes its clone on the last
    // release.
    const Reference<TwPropertySet> made = tools::Make<TwPropertySet>(Key{}, context_, copy.get(), true);
    (void)copy.release();  // the wrapper owns it now
    return Reference<objmodel::XObjectCopy>(made.get());
}

// Brackets changes made directly on the object, which no setter here reports; EndChange finds them
// by comparing with this clone. A second call before EndChange replaces the clone, so only changes
// after it are told.
void TwPropertySet::BeginChange() {
    osl::Guard guard(lock_);
    if (object_ != nullptr) snapshot_ = object_->Clone();
}

void TwPropertySet::EndChange() {
    osl::Guard guard(lock_);
    // Taken out before the checks, so the clone is dropped even when the object has died, and an
    // EndChange without a BeginChange does nothing.
    TwObject::Ptr before = std::move(snapshot_);
    if (before == nullptr || object_ == nullptr) return;
    const TwObjectClass* cls = object_->GetClass();
    for (uint16_t handle = cls->GetPropertyCount(); handle > 0; --handle) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(static_cast<uint16_t>(handle - 1));
        if (d.GetType()->Equals(d.MemberOf(*before), d.MemberOf(*object_))) continue;
        TwValueHolder old;
        before->GetPropertyValue(static_cast<uint16_t>(handle - 1), old);
        Notify(d, old, d.MemberOf(*object_));
    }
}

// For callers that have a handle and a value already in the property's form: nothing is converted
// and hidden properties are not held back. A value the object refuses is dropped silently, where
// SetPropertyValue throws.
void TwPropertySet::ChangePropertyValue(uint16_t handle, const TwValueHolder& value) {
    osl::Guard guard(lock_);
    TwObject& object = LiveObject();
    const TwPropertyDescriptor* d = object.GetClass()->GetPropertyDescriptor(handle);
    if (d == nullptr) throw binding::UnknownPropertyException(UString());
    TwValueHolder old;
    object.GetPropertyValue(handle, old);
    if (!object.SetPropertyValue(handle, value)) return;
    if (!d->GetType()->Equals(old.GetValue(), d->MemberOf(object))) Notify(*d, old, d->MemberOf(object));
}

void TwPropertySet::ObjectDestroyed(TwObject* object) noexcept {
    // Declared outside the block so that dispose can run with the lock free. If this is the last
    // reference, its release at return leads to OnLastRelease, which finds object_ null and just
    // deletes the wrapper.
    Reference<binding::XPropertyAccessor> self;
    {
        osl::Guard guard(lock_);
        if (object_ != object) return;
        object_ = nullptr;
        // Held across dispose: a last release elsewhere must wait for it.
        self = this;
    }
    try {
        dispose();
    } catch (...) {
        // The object is going away whatever its listeners do.
    }
}

// The count reaches zero before the lock is taken. If ObjectDestroyed holds the lock at that
// moment, it takes a reference, this call sees a count of 1 and returns, and the release in
// ObjectDestroyed comes here again and deletes.
void TwPropertySet::OnLastRelease() noexcept {
    {
        osl::Guard guard(lock_);
        // GetWrapper may have handed out a new reference meanwhile.
        if (RefCount() > 0) return;
        if (object_ != nullptr) {
            // Cut before the deletion, so an ObjectDestroyed call coming from it finds no match
            // and returns.
            TwObject* object = std::exchange(object_, nullptr);
            if (object->GetWrapper() == this) object->SetWrapper(nullptr);
            if (owner_) TwObject::Deleter()(object);
        }
    }
    // After the block, because the guard has to unlock before context_, which the lock came from,
    // is let go.
    delete this;
}

namespace {
// Object classes convert by reference through this wrapper from load on.
[[maybe_unused]] const bool kFormInstalled = (SetTwObjectReferenceForm(&kReferenceForm), true);
}  // namespace
