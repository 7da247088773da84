// Invariants: every descriptor's handle is its index in the schema, and the
// stored count is the number of descriptors without kNotStored. A class is
// initialised exactly once, under one process-wide lock shared by all
// classes, so two classes that need each other while they initialise on two
// threads cannot deadlock, and nobody sees a half-built schema.
#include "core/values/TwObjectClass.h"

#include <cassert>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/binding/immortal.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"
#include "platform/tools/stream.h"

namespace {

// The mutex is recursive because a class's Initialize can bring up other classes, such as its
// parent, on the same thread while the lock is already held. A plain mutex would block on that
// nested call.
std::recursive_mutex& ClassInitLock() {
    static binding::detail::Immortal<std::recursive_mutex> lock;
    return *lock.get();
}

// Null until a form is installed. The struct is not owned, only pointed at. The release store on
// install and the acquire loads on use let a converting thread see the struct's contents as well
// as its address.
std::atomic<const TwObjectReferenceForm*> g_referenceForm{nullptr};

const binding::TypeDescription* RecordSequenceType() { return binding::PropertyValueType()->SequenceType(); }

// A value made by CreateValue and deleted with its class when it goes.
class ScratchInstance {
public:
    // Passes a null source, so the value starts with the class's defaults. GetPropertyInfos reads
    // from such a private instance because the shared default object is handed out as non-const
    // and may have been altered by a caller.
    explicit ScratchInstance(const TwObjectClass* cls) : cls_(cls) { CreateValue(cls, nullptr, &value_); }
    ~ScratchInstance() { DeleteValue(cls_, value_); }
    ScratchInstance(const ScratchInstance&) = delete;
    ScratchInstance& operator=(const ScratchInstance&) = delete;
    const TwObject* Object() const { return cls_->ObjectFromValue(static_cast<const void*>(value_)); }

private:
    const TwObjectClass* cls_;
    void* value_ = nullptr;
};

}  // namespace

TwObjectClass::TwObjectClass(uint32_t version, const binding::UString& name, uint16_t kind)
    : TwNamedObject(name, kind), version_(version) {
    schema_.reserve(4);
}

TwObjectClass::~TwObjectClass() {
    // The concrete class dropped it while it could still destroy its value.
    assert(PeekDefaultObject() == nullptr);
}

// Double-checked: the unlocked acquire load is the fast path, and the flag is read again under the
// lock because another thread may have finished the build while this one waited.
void TwObjectClass::EnsureInitialized() {
    if (initialized_.load(std::memory_order_acquire)) return;
    std::lock_guard guard(ClassInitLock());
    // A call from within our own Initialize sees the flag set, as the schema
    // is still being built by the caller further up.
    if (initialized_.load(std::memory_order_relaxed) || initializing_) return;
    // Set before Initialize so that a nested call on this thread returns instead of recursing
    // without end. Other threads cannot mistake it for completion, since they read it only after
    // getting the lock.
    initializing_ = true;
    try {
        Initialize();
    } catch (...) {
        initializing_ = false;
        throw;
    }
    // Stored last, with release order: a thread that sees true on the fast path takes no lock, so
    // the schema, parent and version must be complete and visible by then.
    initialized_.store(true, std::memory_order_release);
}

void TwObjectClass::InitializeRoot() { DefineProperties(this); }

// The parent must be initialised first, or its version would lack its own ancestors' share. With a
// parent summed to 5 and an own stamp of 2, the version becomes 7.
void TwObjectClass::InitializeWithParent(TwObjectClass* parent) {
    parent_ = parent;
    version_ += parent->GetVersion();
    DefineProperties(this);
}

void TwObjectClass::DefineProperties(TwObjectClass*) const {}

// The handle is the index the descriptor is about to take, so with three entries present the new
// one gets 3. At the cap of 0xFFFE entries the highest handle is 0xFFFD, which keeps kTwNoProperty
// free.
bool TwObjectClass::AppendPropertyDescriptor(std::unique_ptr<TwPropertyDescriptor> descriptor) {
    if (!descriptor || schema_.size() >= kMaxProperties) return false;
    descriptor->handle_ = static_cast<uint16_t>(schema_.size());
    if (descriptor->IsStored()) ++storedCount_;
    schema_.push_back(std::move(descriptor));
    return true;
}

void TwObjectClass::SetPropertyFlags(uint16_t handle, uint32_t flags) {
    if (handle >= schema_.size()) return;
    TwPropertyDescriptor& d = *schema_[handle];
    // The descriptor is taken out of the count under its old flags and put back under the new
    // ones. Going from stored to not stored turns a count of 5 into 4, and a change that leaves
    // storage alone nets to zero.
    if (d.IsStored()) --storedCount_;
    d.flags_ = flags;
    if (d.IsStored()) ++storedCount_;
}

// With the parent's properties first in the schema, searching backwards lets a derived class's
// property win over an inherited one of the same name. If handles 1 and 4 share a name, the result
// is 4.
uint16_t TwObjectClass::FindProperty(const binding::UString& name) const {
    for (size_t i = schema_.size(); i > 0; --i) {
        if (schema_[i - 1]->GetName() == name) return static_cast<uint16_t>(i - 1);
    }
    return kTwNoProperty;
}

void TwObjectClass::ClearSchema() {
    schema_.clear();
    storedCount_ = 0;
}

TwObject* TwObjectClass::GetDefaultObject() {
    Ready();
    if (TwObject* object = defaultObject_.load(std::memory_order_acquire)) return object;
    // Held while the instance is made, so racing first callers get one object between them. This
    // mutex is not recursive, so making the value must not ask this same class for its default
    // object.
    std::lock_guard guard(defaultLock_);
    if (TwObject* object = defaultObject_.load(std::memory_order_relaxed)) return object;
    void* value = nullptr;
    CreateValue(this, nullptr, &value);
    TwObject* object = ObjectFromValue(value);
    defaultObject_.store(object, std::memory_order_release);
    return object;
}

// Deleting needs the concrete class's own overrides, ValueFromObject among them, which is pure
// virtual here. The base destructor would therefore be too late. The exchange leaves null behind,
// so a second call does nothing.
void TwObjectClass::DropDefaultObject() noexcept {
    std::lock_guard guard(defaultLock_);
    TwObject* old = defaultObject_.exchange(nullptr, std::memory_order_acq_rel);
    if (old != nullptr) DeleteValue(this, ValueFromObject(old));
}

// Starts at the class itself, so a class counts as derived from itself. A null argument gives
// false.
bool TwObjectClass::IsDerivedFrom(const TwObjectClass* other) const {
    for (const TwObjectClass* cls = this; cls != nullptr; cls = cls->parent_) {
        if (cls == other) return true;
    }
    return false;
}

void TwObjectClass::GetPropertyNames(TwValueList& out) const {
    Ready();
    // The entries are cast without a further check below, so a list of another element type is
    // left untouched.
    if (out.GetElementType() != TwPropertyName::StaticDescriptor()) return;
    for (size_t i = schema_.size(); i > 0; --i) {
        auto* entry = static_cast<TwPropertyName*>(out.InsertDefault(out.Count()));
        if (entry == nullptr) return;
        entry->PropertyName = schema_[i - 1]->GetName();
    }
}

void TwObjectClass::GetPropertyInfos(TwValueList& out) const {
    Ready();
    if (out.GetElementType() != TwPropertyInfx::StaticDescriptor()) return;
    const ScratchInstance defaults(this);
    for (size_t i = schema_.size(); i > 0; --i) {
        const TwPropertyDescriptor& d = *schema_[i - 1];
        auto* info = static_cast<TwPropertyInfx*>(out.InsertDefault(out.Count()));
        if (info == nullptr) return;
        info->PropertyName = d.GetName();
        info->Type = d.GetType()->GetName();
        info->Flags = 0;  // the flag word stays inside the class
        info->Default.SetValue(d.MemberOf(*defaults.Object()), d.GetType());
    }
}

// Does not initialise the class itself, so the caller must have done so for the schema to hold its
// handles.
bool TwObjectClass::GetRoxProperty(uint16_t handle, binding::Property& out, uint8_t flag) const {
    const TwPropertyDescriptor* d = GetPropertyDescriptor(handle);
    if (d == nullptr) return false;
    FillRoxProperty(d->GetType(), out, flag);
    out.name = d->GetName();
    out.handle = handle;
    return true;
}

// ---------------------------------------------------------------------------
// The type operations every object class shares.

bool TwObjectClass::Equals(const void* a, const void* b) const {
    Ready();
    const TwObject* x = ObjectFromValue(a);
    const TwObject* y = ObjectFromValue(b);
    for (size_t i = schema_.size(); i > 0; --i) {
        const TwPropertyDescriptor& d = *schema_[i - 1];
        if (!d.GetType()->Equals(d.MemberOf(*x), d.MemberOf(*y))) return false;
    }
    return true;
}

void TwObjectClass::Write(const void* value, tools::Stream& stream) const {
    // The version is set before the first byte goes out, replacing whatever the caller had set on
    // the stream.
    stream.SetVersion(kTwStreamVersionCurrent);
    TwObjectStream::Write(*ObjectFromValue(value), stream);
}

void TwObjectClass::Read(void* value, tools::Stream& stream) const {
    TwObjectStream::Read(*ObjectFromValue(value), stream);
}

void TwObjectClass::AppendToList(TwValueList& list, const void* value, uint8_t) const {
    Ready();
    if (list.GetElementType() != GetAnyType()) return;
    TwValueHolder title;
    // A class without a title keeps kTwNoProperty here, a handle that never exists, so the lookup
    // fails and nothing is appended.
    if (!ObjectFromValue(value)->GetPropertyValue(titleProperty_, title)) return;
    list.Insert(list.Count(), &title);
}

const binding::TypeDescription* TwObjectClass::GetRoxType(uint8_t flag) const {
    switch (flag) {
        case 0: return binding::XPropertyAccessorType();
        case 1: return RecordSequenceType();
        default: return nullptr;
    }
}

void TwObjectClass::ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const {
    Ready();
    // Cleared up front so that each early exit below, for an unsupported flag or a missing
    // reference form, yields the void any and not an old value.
    out.Clear();
    if (flag == 0) {
        const TwObjectReferenceForm* form = g_referenceForm.load(std::memory_order_acquire);
        if (form != nullptr && form->wrap != nullptr) {
            form->wrap(out, *const_cast<TwObject*>(ObjectFromValue(value)), context);
        }
        return;
    }
    if (flag != 1) return;
    const TwObject& object = *ObjectFromValue(value);
    // Properties hidden from peers leave no record by value either, as
    // through the wrapper they read empty.
    size_t visible = 0;
    for (const auto& d : schema_) visible += d->IsForPeers() ? 1 : 0;
    // The count found above sizes the sequence and then serves as the write position. With four
    // properties and handle 2 hidden it is 3, so handle 3 goes to slot 2, handle 1 to slot 1 and
    // handle 0 to slot 0.
    binding::Sequence records(binding::PropertyValueType(), visible);
    // Filled from the last handle down; the records keep handle order.
    for (size_t i = schema_.size(); i > 0; --i) {
        const TwPropertyDescriptor& d = *schema_[i - 1];
        if (!d.IsForPeers()) continue;
        auto& record = records.Element<binding::PropertyValue>(--visible);
        binding::Property description;
        GetRoxProperty(d.GetHandle(), description, flag);
        record.name = description.name;
        record.handle = description.handle;
        record.type = description.type;
        record.attributes = description.attributes;
        // Members are always converted with flag 1, so an object held as a member travels as
        // nested records and not as a wrapper.
        d.GetType()->ToRoxAny(record.value, d.MemberOf(object), 1, context);
    }
    out.SetSequence(records);
}

void TwObjectClass::FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const {
    Ready();
    auto* self = const_cast<TwObjectClass*>(this);
    if (flag == 1) {
        const auto* records = any.ValueAs<binding::Sequence>(RecordSequenceType());
        // An any that holds no record sequence gives an empty holder, whereas an empty sequence
        // gives an object with all its defaults.
        if (records == nullptr) {
            out = TwValueHolder();
            return;
        }
        TwValueHolder result;
        result.CreateDefault(self);
        TwObject& object = *ObjectFromValue(result.GetMutableValue());
        // Last record first, so the earlier of two records for one name wins.
        for (size_t i = records->Length(); i > 0; --i) {
            const auto& record = records->Element<binding::PropertyValue>(i - 1);
            const uint16_t handle = FindProperty(record.name);
            // An unknown name comes back as kTwNoProperty, which lies beyond any schema size, so
            // the descriptor is null and the record is skipped.
            const TwPropertyDescriptor* d = GetPropertyDescriptor(handle);
            if (d == nullptr || !d->IsForPeers()) continue;  // a peer never sets a hidden property
            TwValueHolder value;
            d->GetType()->FromRoxAny(value, record.value, 1);
            // The result is not checked: a value the property refuses leaves the default in place,
            // and the remaining records are still applied.
            object.SetPropertyValue(handle, value);
        }
        out = result;
        return;
    }
    binding::Reference<binding::XInterface> reference;
    // Tested in this order so the interface is only extracted once flag and type fit. Failing here
    // gives an empty holder, unlike a foreign interface, which passes and ends as a default
    // object.
    if (flag != 0 || any.Type() != binding::XPropertyAccessorType() || !any.GetInterface(reference)) {
        out = TwValueHolder();
        return;
    }
    TwValueHolder result;
    result.CreateDefault(self);
    const TwObjectReferenceForm* form = g_referenceForm.load(std::memory_order_acquire);
    const TwObject* local = form != nullptr && form->unwrap != nullptr ? form->unwrap(reference) : nullptr;
    // Only an object of exactly this class has this layout.
    if (local != nullptr && local->GetClass() == this) Assign(ValueFromObject(local), result.GetMutableValue());
    out = result;
}

void SetTwObjectReferenceForm(const TwObjectReferenceForm* form) {
    g_referenceForm.store(form, std::memory_order_release);
}

const TwObjectReferenceForm* GetTwObjectReferenceForm() { return g_referenceForm.load(std::memory_order_acquire); }
