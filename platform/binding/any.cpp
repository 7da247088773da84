/*
 * Holds one value through its type description alone: storage comes from detail::AllocateValues,
 * and the description constructs, assigns and destroys what lies in it. Copies and the typed
 * setters go through Set, while moves only swap the two members. Most typed getters go through
 * Get, which compares descriptions by pointer; GetInterface and GetSequence look at the kind
 * instead.
 */
#include "platform/binding/any.h"

#include "platform/binding/sequence.h"
#include "platform/binding/value_memory.h"

#include <utility>

namespace binding {

Any::Any() noexcept : type_(VoidType()) {}

Any::Any(const TypeDescription* type, const void* value) : Any() { Set(type, value); }

// Starts as the void any because Set ends by clearing the old members, which must be valid by
// then.
Any::Any(const Any& other) : Any() { Set(other.type_, other.value_); }

Any::Any(Any&& other) noexcept : Any() { Swap(other); }

Any& Any::operator=(const Any& other) {
    if (this != &other) Set(other.type_, other.value_);
    return *this;
}

Any& Any::operator=(Any&& other) noexcept {
    // The temporary takes other's value, then leaves with this any's old one and destroys it.
    // Moving an any onto itself therefore keeps its value.
    Any(std::move(other)).Swap(*this);
    return *this;
}

Any::~Any() { Clear(); }

void Any::Set(const TypeDescription* type, const void* value) {
    if (!type) type = VoidType();
    void* fresh = detail::AllocateValues(type, 1);
    // Null for a type without storage, which then has nothing to construct.
    if (fresh) {
        try {
            type->Construct(fresh, value);
        } catch (...) {
            detail::FreeValues(type, fresh);
            throw;
        }
    }
    // Nothing after this point throws, so a failed copy leaves the old value in place.
    Clear();
    type_ = type;
    value_ = fresh;
}

void Any::Clear() noexcept {
    if (value_) {
        // Needs the old type_, so the type is reset only afterwards.
        type_->Destroy(value_);
        detail::FreeValues(type_, value_);
        value_ = nullptr;
    }
    type_ = VoidType();
}

bool Any::IsVoid() const noexcept { return type_->Kind() == TypeClass::Void; }

bool Any::Get(const TypeDescription* type, void* out) const {
    // With a null out, a match is only a type test.
    if (!type || type != type_) return false;
    if (value_ && out) type_->Assign(out, value_);
    return true;
}

void Any::Swap(Any& other) noexcept {
    std::swap(type_, other.type_);
    std::swap(value_, other.value_);
}

void Any::SetBool(bool v) { Set(BooleanType(), &v); }
void Any::SetByte(uint8_t v) { Set(ByteType(), &v); }
void Any::SetInt16(int16_t v) { Set(Int16Type(), &v); }
// 65535 is held as -1, and GetUInt16 casts it back to 65535.
void Any::SetUInt16(uint16_t v) { SetInt16(static_cast<int16_t>(v)); }
void Any::SetInt32(int32_t v) { Set(Int32Type(), &v); }
void Any::SetDouble(double v) { Set(DoubleType(), &v); }
void Any::SetString(const UString& v) { Set(StringType(), &v); }

void Any::SetInterface(const Reference<XInterface>& v, const TypeDescription* type) {
    // A type of another kind is replaced too, since the value passed to Set is a Reference.
    if (!type || type->Kind() != TypeClass::Interface) type = XInterfaceType();
    Set(type, &v);
}

void Any::SetSequence(const Sequence& v) { Set(v.ElementType()->SequenceType(), &v); }

bool Any::GetBool(bool& out) const { return Get(BooleanType(), &out); }
bool Any::GetByte(uint8_t& out) const { return Get(ByteType(), &out); }
bool Any::GetInt16(int16_t& out) const { return Get(Int16Type(), &out); }

bool Any::GetUInt16(uint16_t& out) const {
    int16_t v = 0;
    if (!GetInt16(v)) return false;
    out = static_cast<uint16_t>(v);
    return true;
}

bool Any::GetInt32(int32_t& out) const { return Get(Int32Type(), &out); }
bool Any::GetDouble(double& out) const { return Get(DoubleType(), &out); }
bool Any::GetString(UString& out) const { return Get(StringType(), &out); }

bool Any::GetInterface(Reference<XInterface>& out) const {
    if (type_->Kind() != TypeClass::Interface || !value_) return false;
    out = *static_cast<const Reference<XInterface>*>(value_);
    return true;
}

bool Any::GetSequence(Sequence& out) const {
    if (type_->Kind() != TypeClass::Sequence || !value_) return false;
    out = *static_cast<const Sequence*>(value_);
    return true;
}

}  // namespace binding

