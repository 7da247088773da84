/*
 * Supplies the shared behaviour of type descriptions, the raw memory values live in, and the table
 * that finds a type by name. A value passes through allocation, Construct, Destroy and release,
 * and each step must use the same description. The registry's constructor gathers the built-in
 * descriptions, which their getters make on first use. A lookup strips leading "[]" pairs, finds
 * the rest in the map and climbs back through SequenceType, so sequence types need no entries of
 * their own.
 */
#include "platform/binding/type_description.h"

#include "platform/binding/any.h"
#include "platform/binding/immortal.h"
#include "platform/binding/native_type.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"
#include "platform/binding/service_manager.h"
#include "platform/binding/value_memory.h"

#include <memory>
#include <new>
#include <unordered_map>

namespace binding {

namespace detail {

namespace {
// Aligned operator new needs a power of two, which a & (a - 1) tests: 8 & 7 is 0 and passes, 12 &
// 11 is 8 and falls back.
size_t SafeAlignment(const TypeDescription* type) {
    const size_t a = type->Alignment();
    // A description that gives no usable alignment gets the strictest one.
    if (a == 0 || (a & (a - 1)) != 0) return alignof(std::max_align_t);
    return a;
}
}  // namespace

// The memory comes back raw, so the caller still has to Construct each value. A size of 0, as for
// void, or a count of 0 gives null.
void* AllocateValues(const TypeDescription* type, size_t count) {
    const size_t bytes = type->Size() * count;
    if (bytes == 0) return nullptr;
    return ::operator new(bytes, std::align_val_t(SafeAlignment(type)));
}

// Values must already be destroyed. The type must be the one used to allocate, because delete has
// to be given the same alignment as new.
void FreeValues(const TypeDescription* type, void* memory) noexcept {
    if (memory) ::operator delete(memory, std::align_val_t(SafeAlignment(type)));
}

}  // namespace detail

TypeDescription::TypeDescription(TypeClass kind, UString name) : kind_(kind), name_(std::move(name)) {}

// Also destroys the sequence type made by SequenceType, and through it any deeper levels, so
// pointers to them must not outlive this object.
TypeDescription::~TypeDescription() = default;

void TypeDescription::GetMember(Any& out, const void*, uint32_t) const { out.Clear(); }

void TypeDescription::SetMember(void*, uint32_t, const Any&) const {}

bool TypeDescription::Marshal(MarshalStream&, const void*) const { return false; }

bool TypeDescription::Unmarshal(MarshalStream&, void*) const { return false; }

void TypeDescription::InvokeMethod(Any& result, XInterface*, uint32_t, const Sequence&) const { result.Clear(); }

Exception* TypeDescription::ExceptionIn(void*) const noexcept { return nullptr; }

// Concurrent first callers wait for one object, which comparison by identity depends on. If making
// it throws, the flag stays unset and the next call tries again.
const TypeDescription* TypeDescription::SequenceType() const {
    std::call_once(sequenceOnce_, [this] { sequence_ = std::make_unique<SequenceTypeDescription>(this); });
    return sequence_.get();
}

// A null element counts as void; the test is needed here too, because Name is called before the
// other constructor replaces the null.
SequenceTypeDescription::SequenceTypeDescription(const TypeDescription* element)
    : SequenceTypeDescription(element, UString(u"[]").Concat((element ? element : VoidType())->Name())) {}

SequenceTypeDescription::SequenceTypeDescription(const TypeDescription* element, UString name)
    : TypeDescription(TypeClass::Sequence, std::move(name)), element_(element ? element : VoidType()) {}

size_t SequenceTypeDescription::Size() const noexcept { return sizeof(Sequence); }

size_t SequenceTypeDescription::Alignment() const noexcept { return alignof(Sequence); }

void SequenceTypeDescription::Construct(void* memory, const void* source) const {
    if (source)
        ::new (memory) Sequence(*static_cast<const Sequence*>(source));
    else
        ::new (memory) Sequence(element_);
}

void SequenceTypeDescription::Destroy(void* value) const noexcept { static_cast<Sequence*>(value)->~Sequence(); }

void SequenceTypeDescription::Assign(void* target, const void* source) const {
    *static_cast<Sequence*>(target) = *static_cast<const Sequence*>(source);
}

InterfaceTypeDescription::InterfaceTypeDescription(UString name, InterfaceKey key)
    : TypeDescription(TypeClass::Interface, std::move(name)), key_(key) {}

InterfaceTypeDescription::InterfaceTypeDescription(UString name, const InterfaceId& id)
    : InterfaceTypeDescription(std::move(name), KeyOf(id)) {}

size_t InterfaceTypeDescription::Size() const noexcept { return sizeof(Reference<XInterface>); }

size_t InterfaceTypeDescription::Alignment() const noexcept { return alignof(Reference<XInterface>); }

// Both pointers lead to a Reference object, not to the interface itself. So a null source means
// there is nothing to copy, while an empty reference is copied like any other.
void InterfaceTypeDescription::Construct(void* memory, const void* source) const {
    if (source)
        ::new (memory) Reference<XInterface>(*static_cast<const Reference<XInterface>*>(source));
    else
        ::new (memory) Reference<XInterface>();
}

void InterfaceTypeDescription::Destroy(void* value) const noexcept {
    std::destroy_at(static_cast<Reference<XInterface>*>(value));
}

void InterfaceTypeDescription::Assign(void* target, const void* source) const {
    *static_cast<Reference<XInterface>*>(target) = *static_cast<const Reference<XInterface>*>(source);
}

namespace {

// Does nothing in its value operations, so they can be called even though AllocateValues gives
// void no memory.
class VoidTypeDescription : public TypeDescription {
public:
    VoidTypeDescription() : TypeDescription(TypeClass::Void, u"void") {}
    size_t Size() const noexcept override { return 0; }
    size_t Alignment() const noexcept override { return 1; }
    void Construct(void*, const void*) const override {}
    void Destroy(void*) const noexcept override {}
    void Assign(void*, const void*) const override {}
};

// Does not own the descriptions: whoever registers one must keep it alive while its entry can be
// found.
class TypeRegistry {
public:
    static constexpr int32_t kMaxSequenceDepth = 16;

    // Runs while the static in Registry is being initialised, so it needs no lock, and none of
    // these getters may call back into the registry.
    TypeRegistry() {
        const TypeDescription* builtIns[] = {
            VoidType(),        BooleanType(),           ByteType(),
            Int16Type(),       Int32Type(),             DoubleType(),
            StringType(),      AnyType(),               XInterfaceType(),
            XComponentType(),  XEventListenerType(),    EventObjectType(),
            PropertyType(),    PropertyValueType(),     PropertyChangeEventType(),
            NamedValueType(),  XPropertyAccessorType(), XPropertyCatalogType(),
            XPropertyBatchType(), XPropertyChangeListenerType(), XVetoableChangeListenerType(),
            XConnectionType(), XInstanceProviderType(), XClassTableType(),
            ClassRecordType(), XElementAccessType(), XIndexAccessType(),
        };
        for (const TypeDescription* t : builtIns) byName_[t->Name()] = t;
    }

    void Register(const TypeDescription* type) {
        std::lock_guard lock(mutex_);
        byName_[type->Name()] = type;
    }

    // The pointer test protects a successor: if B has replaced A under the same name,
    // unregistering A leaves B in place.
    void Unregister(const TypeDescription* type) {
        std::lock_guard lock(mutex_);
        auto it = byName_.find(type->Name());
        if (it != byName_.end() && it->second == type) byName_.erase(it);
    }

    // For "[][]long" the loop counts two levels, the map is asked for "long", and SequenceType is
    // applied twice. Null means an unknown name or too many levels.
    const TypeDescription* Find(const UString& name) {
        // Peel "[]" levels first; each level is the sequence type of the next.
        int32_t depth = 0;
        // At gives 0 past the end, so a short name ends the loop without a length test.
        while (name.At(2 * depth) == u'[' && name.At(2 * depth + 1) == u']') {
            // Names come from peers; every level made is kept for good.
            if (++depth > kMaxSequenceDepth) return nullptr;
        }
        const TypeDescription* type = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = byName_.find(depth == 0 ? name : name.Copy(2 * depth));
            if (it == byName_.end()) return nullptr;
            type = it->second;
        }
        for (int32_t i = 0; i < depth; ++i) type = type->SequenceType();
        return type;
    }

private:
    std::mutex mutex_;
    std::unordered_map<UString, const TypeDescription*, UStringHash> byName_;  // guarded by mutex_
};

// Made on first use, so types can be registered while other files' globals are still being
// initialised.
TypeRegistry& Registry() {
    static detail::Immortal<TypeRegistry> registry;
    return *registry.get();
}

}  // namespace

// As in the getters below, a function-local static is made once even when several threads call, so
// its address can serve as the type's identity.
const TypeDescription* VoidType() {
    static detail::Immortal<const VoidTypeDescription> type;
    return type.get();
}

const TypeDescription* BooleanType() {
    static detail::Immortal<const NativeTypeDescription<bool>> type(TypeClass::Boolean, u"boolean");
    return type.get();
}

const TypeDescription* ByteType() {
    static detail::Immortal<const NativeTypeDescription<uint8_t>> type(TypeClass::Byte, u"byte");
    return type.get();
}

const TypeDescription* Int16Type() {
    static detail::Immortal<const NativeTypeDescription<int16_t>> type(TypeClass::Short, u"short");
    return type.get();
}

const TypeDescription* Int32Type() {
    static detail::Immortal<const NativeTypeDescription<int32_t>> type(TypeClass::Long, u"long");
    return type.get();
}

const TypeDescription* DoubleType() {
    static detail::Immortal<const NativeTypeDescription<double>> type(TypeClass::Double, u"double");
    return type.get();
}

const TypeDescription* StringType() {
    static detail::Immortal<const NativeTypeDescription<UString>> type(TypeClass::String, u"string");
    return type.get();
}

const TypeDescription* AnyType() {
    static detail::Immortal<const NativeTypeDescription<Any>> type(TypeClass::Any, u"any");
    return type.get();
}

// Uses the plain interface description, which has no stub, so InvokeMethod on it only clears the
// result.
const TypeDescription* XInterfaceType() {
    static detail::Immortal<const InterfaceTypeDescription> type(u"kelvarn.rox.XInterface", keys::kXInterface);
    return type.get();
}

// Null is dropped here because Register reads the name without a test.
void RegisterType(const TypeDescription* type) {
    if (type) Registry().Register(type);
}

void UnregisterType(const TypeDescription* type) {
    if (type) Registry().Unregister(type);
}

const TypeDescription* FindType(const UString& name) { return Registry().Find(name); }

}  // namespace binding
