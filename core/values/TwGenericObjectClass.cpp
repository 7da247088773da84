// Members are placed behind the TwGenericObject header, each at the next
// offset aligned for its size, so no member ever overlaps the header or
// another member. A class that already has a default object carries its
// values across every change of layout: the default object is never read
// with a schema other than the one it was built with.
#include "core/values/TwGenericObjectClass.h"

#include <cassert>
#include <limits>
#include <new>

#include "core/values/TwGenericObject.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueList.h"

namespace {

constexpr uint32_t kBareInstanceSize = sizeof(TwGenericObject);
constexpr char16_t kGenericClassName[] = u"TwGenericObjectClass";

// A member is aligned to its size up to 8 bytes (the lowest set bit of an
// odd size, which a real type's alignment always divides), to 8 above.
uint32_t AlignmentFor(uint32_t size) {
    if (size == 0) return 1;
    if (size > 8) return 8;
    return size & (~size + 1);
}

}  // namespace

TwGenericObjectClass::TwGenericObjectClass()
    : TwGenericObjectClass(CopyTag(), 0, binding::UString(kGenericClassName)) {}

TwGenericObjectClass::TwGenericObjectClass(CopyTag, uint32_t version, const binding::UString& name)
    : TwObjectClass(version, name, kKindGenericObjectClass), instanceSize_(kBareInstanceSize) {}

TwGenericObjectClass::TwGenericObjectClass(const binding::UString& name, uint32_t version)
    : TwGenericObjectClass(CopyTag(), version, name) {}

TwGenericObjectClass::~TwGenericObjectClass() { DropDefaultObject(); }

bool TwGenericObjectClass::Place(const binding::UString& name, TwNamedObject* type, uint32_t flags) {
    if (type == nullptr || GetPropertyCount() >= kMaxProperties) return false;
    const uint64_t size = type->GetSize();
    const uint64_t alignment = AlignmentFor(type->GetSize());
    const uint64_t offset = (uint64_t{instanceSize_} + alignment - 1) / alignment * alignment;
    if (offset + size > std::numeric_limits<uint32_t>::max()) return false;
    auto descriptor = std::make_unique<TwPropertyDescriptor>(name, static_cast<uint32_t>(offset), type, flags);
    if (!AppendPropertyDescriptor(std::move(descriptor))) return false;
    instanceSize_ = static_cast<uint32_t>(offset + size);
    return true;
}

uint16_t TwGenericObjectClass::AddProperty(const binding::UString& name, TwNamedObject* type) {
    if (type == nullptr || type->GetSize() == 0) return kRefused;
    // The old default object cannot be read under the new layout: its values
    // travel by handle into a new one.
    TwPropertyValueList defaults;
    const bool hadDefaults = PeekDefaultObject() != nullptr;
    if (hadDefaults) PeekDefaultObject()->GetPropertyValues(defaults);
    DropDefaultObject();
    const bool placed = Place(name, type, 0);
    if (hadDefaults) GetDefaultObject()->SetPropertyValues(defaults);
    return placed ? GetStoredCount() : kRefused;
}

void TwGenericObjectClass::Clear() {
    DropDefaultObject();
    ClearSchema();
    instanceSize_ = kBareInstanceSize;
}

std::unique_ptr<TwGenericObjectClass> TwGenericObjectClass::CopyClass(TwObjectClass& other) {
    other.EnsureInitialized();
    auto copy = std::make_unique<TwGenericObjectClass>(CopyTag(), other.GetVersion(), other.GetName());
    for (uint16_t h = 0; h < other.GetPropertyCount(); ++h) {
        const TwPropertyDescriptor& d = *other.GetPropertyDescriptor(h);
        // Placed anew behind the generic header (the source's offsets belong
        // to its own instance layout); other's schema fits, as it fits there.
        [[maybe_unused]] const bool placed = copy->Place(d.GetName(), d.GetType(), d.GetFlags());
        assert(placed);
    }
    TwPropertyValueList defaults;
    other.GetDefaultObject()->GetPropertyValues(defaults);
    copy->GetDefaultObject()->SetPropertyValues(defaults);
    return copy;
}

void TwGenericObjectClass::Construct(void* storage) const {
    if (storage == nullptr) return;
    auto* object = ::new (storage) TwGenericObject(const_cast<TwGenericObjectClass*>(this));
    assert(static_cast<void*>(static_cast<TwObject*>(object)) == storage);
    const auto& schema = Schema();
    size_t built = 0;
    try {
        for (; built < schema.size(); ++built) schema[built]->GetType()->Construct(schema[built]->MemberOf(*object));
        if (const TwObject* defaults = PeekDefaultObject()) Assign(ValueFromObject(defaults), storage);
    } catch (...) {
        for (size_t i = built; i > 0; --i) schema[i - 1]->GetType()->Destruct(schema[i - 1]->MemberOf(*object));
        object->~TwGenericObject();
        throw;
    }
}

void TwGenericObjectClass::Destruct(void* storage) const {
    if (storage == nullptr) return;
    auto* object = static_cast<TwGenericObject*>(storage);
    object->DetachWrapper();
    for (const auto& d : Schema()) d->GetType()->Destruct(d->MemberOf(*object));
    object->~TwGenericObject();
}

void TwGenericObjectClass::Assign(const void* source, void* destination) const {
    const TwObject& from = *ObjectFromValue(source);
    TwObject& to = *ObjectFromValue(destination);
    for (const auto& d : Schema()) d->GetType()->Assign(d->MemberOf(from), d->MemberOf(to));
}

TwObject* TwGenericObjectClass::ObjectFromValue(void* value) const { return static_cast<TwGenericObject*>(value); }

void* TwGenericObjectClass::ValueFromObject(TwObject* object) const { return static_cast<TwGenericObject*>(object); }
