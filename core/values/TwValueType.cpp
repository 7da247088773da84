// The generic descriptor's operations for every representation the basic
// types use. Values move into and out of anys only through the remote types'
// own setters and getters, never as raw bytes; an any that does not hold the
// representation's remote type gives the void holder.
#include "core/values/TwValueType.h"

#include <string>

#include "core/values/TwUStringStream.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/any.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/tools/date_time.h"
#include "platform/tools/stream.h"
#include "platform/tools/string.h"

namespace {

using binding::Any;
using binding::TypeDescription;

// ---------------------------------------------------------------------------
// Stream forms and equality of the representations.

void WriteRep(tools::Stream& s, uint8_t v) { s.WriteByte(v); }
// Each overload writes at the width of its representation, and ReadRep reads the same width back.
// The two sets must change together, or existing streams are read out of step.
void WriteRep(tools::Stream& s, int16_t v) { s.WriteInt16(v); }
void WriteRep(tools::Stream& s, uint16_t v) { s.WriteUInt16(v); }
void WriteRep(tools::Stream& s, uint32_t v) { s.WriteUInt32(v); }
void WriteRep(tools::Stream& s, int32_t v) { s.WriteInt32(v); }
void WriteRep(tools::Stream& s, double v) { s.WriteDouble(v); }
void WriteRep(tools::Stream& s, tools::Time v) { s.WriteInt32(v.GetTime()); }
void WriteRep(tools::Stream& s, tools::Date v) { s.WriteUInt32(v.GetDate()); }
void WriteRep(tools::Stream& s, const tools::String& v) { s.WriteString(v.view()); }
// Wide texts use the UString stream form, not the one of tools::String above, so the two text
// representations cannot read each other's overload by assumption.
void WriteRep(tools::Stream& s, const binding::UString& v) { WriteUString(s, v); }
// Date first, then time, as two 32-bit numbers; ReadRep takes them in the same order.
void WriteRep(tools::Stream& s, const tools::DateTime& v) {
    s.WriteUInt32(v.GetDate().GetDate());
    s.WriteInt32(v.GetTime().GetTime());
}

// A failed read leaves the value as it was.
void ReadRep(tools::Stream& s, uint8_t& v) { s.ReadByte(v); }
void ReadRep(tools::Stream& s, int16_t& v) { s.ReadInt16(v); }
void ReadRep(tools::Stream& s, uint16_t& v) { s.ReadUInt16(v); }
void ReadRep(tools::Stream& s, uint32_t& v) { s.ReadUInt32(v); }
void ReadRep(tools::Stream& s, int32_t& v) { s.ReadInt32(v); }
void ReadRep(tools::Stream& s, double& v) { s.ReadDouble(v); }
// Read into a plain number first, so the time is built only from a complete read.
void ReadRep(tools::Stream& s, tools::Time& v) {
    int32_t t = 0;
    if (s.ReadInt32(t)) v = tools::Time(t);
}
void ReadRep(tools::Stream& s, tools::Date& v) {
    uint32_t d = 0;
    if (s.ReadUInt32(d)) v = tools::Date(d);
}
// The text is read into a temporary and moved in on success, which keeps the old string when the
// read fails.
void ReadRep(tools::Stream& s, tools::String& v) {
    std::string text;
    if (s.ReadString(text)) v = tools::String(std::move(text));
}
void ReadRep(tools::Stream& s, binding::UString& v) { ReadUString(s, v); }
// Both halves must arrive before the value is replaced, so an old time is not combined with a new
// date. The stream may already have moved past the date when the time fails.
void ReadRep(tools::Stream& s, tools::DateTime& v) {
    uint32_t d = 0;
    int32_t t = 0;
    if (s.ReadUInt32(d) && s.ReadInt32(t)) v = tools::DateTime(tools::Date(d), tools::Time(t));
}

// ---------------------------------------------------------------------------
// Each representation's remote type and its moves into and out of an any.
// "String" values have their own conversions (TwStringType); the generic
// forms for them here are never reached.

const TypeDescription* RoxTypeOf(const uint8_t*) { return binding::BooleanType(); }
const TypeDescription* RoxTypeOf(const int16_t*) { return binding::Int16Type(); }
const TypeDescription* RoxTypeOf(const uint16_t*) { return binding::Int16Type(); }
// Announced as signed 32-bit, which agrees with the casts in PutRox and TakeRox below.
const TypeDescription* RoxTypeOf(const uint32_t*) { return binding::Int32Type(); }
const TypeDescription* RoxTypeOf(const int32_t*) { return binding::Int32Type(); }
const TypeDescription* RoxTypeOf(const double*) { return binding::DoubleType(); }
const TypeDescription* RoxTypeOf(const tools::Time*) { return objmodel::TimeType(); }
const TypeDescription* RoxTypeOf(const tools::Date*) { return objmodel::DateType(); }
const TypeDescription* RoxTypeOf(const tools::DateTime*) { return objmodel::DateTimeType(); }
const TypeDescription* RoxTypeOf(const binding::UString*) { return binding::StringType(); }
// Present so that the instantiation for tools::String compiles; PutRox and TakeRox have matching
// stubs.
const TypeDescription* RoxTypeOf(const tools::String*) { return nullptr; }

// The byte is reduced to true or false, so values other than 0 and 1 do not survive a round trip:
// 2 comes back as 1.
void PutRox(Any& out, uint8_t v) { out.SetBool(v != 0); }
void PutRox(Any& out, int16_t v) { out.SetInt16(v); }
void PutRox(Any& out, uint16_t v) { out.SetUInt16(v); }
// The 32-bit pattern: an unsigned value above INT32_MAX comes back intact.
void PutRox(Any& out, uint32_t v) { out.SetInt32(static_cast<int32_t>(v)); }
void PutRox(Any& out, int32_t v) { out.SetInt32(v); }
void PutRox(Any& out, double v) { out.SetDouble(v); }
void PutRox(Any& out, tools::Time v) { out = objmodel::ToAny(v); }
void PutRox(Any& out, tools::Date v) { out = objmodel::ToAny(v); }
void PutRox(Any& out, const tools::DateTime& v) { out = objmodel::ToAny(v); }
void PutRox(Any& out, const binding::UString& v) { out.SetString(v); }
void PutRox(Any& out, const tools::String&) { out.Clear(); }

bool TakeRox(const Any& in, uint8_t& v) {
    bool b = false;
    if (!in.GetBool(b)) return false;
    v = b ? 1 : 0;
    return true;
}
bool TakeRox(const Any& in, int16_t& v) { return in.GetInt16(v); }
bool TakeRox(const Any& in, uint16_t& v) { return in.GetUInt16(v); }
// Casts the signed number back to its bit pattern: 4294967295 is sent as -1 and becomes 4294967295
// again. The value is left alone when the any does not hold a fitting number.
bool TakeRox(const Any& in, uint32_t& v) {
    int32_t w = 0;
    if (!in.GetInt32(w)) return false;
    v = static_cast<uint32_t>(w);
    return true;
}
bool TakeRox(const Any& in, int32_t& v) { return in.GetInt32(v); }
bool TakeRox(const Any& in, double& v) { return in.GetDouble(v); }
bool TakeRox(const Any& in, tools::Time& v) { return objmodel::FromAny(in, v); }
bool TakeRox(const Any& in, tools::Date& v) { return objmodel::FromAny(in, v); }
bool TakeRox(const Any& in, tools::DateTime& v) { return objmodel::FromAny(in, v); }
bool TakeRox(const Any& in, binding::UString& v) { return in.GetString(v); }
bool TakeRox(const Any&, tools::String&) { return false; }

}  // namespace

template <class T>
void TwValueType<T>::Construct(void* storage) const {
    // The parentheses value-initialise, so numbers start at zero; a plain "new T" would leave them
    // indeterminate. Null storage is accepted and ignored.
    if (storage != nullptr) ::new (storage) T();
}

template <class T>
void TwValueType<T>::Destruct(void* storage) const {
    // Ends the object's lifetime but does not release the memory, which stays with whoever
    // provided it.
    if (storage != nullptr) Of(storage).~T();
}

template <class T>
void TwValueType<T>::Assign(const void* source, void* destination) const {
    // Both pointers must refer to live objects of T, since neither is checked for null. Raw
    // storage has to go through Construct or ConstructCopy first.
    Of(destination) = Of(source);
}

template <class T>
bool TwValueType<T>::Equals(const void* a, const void* b) const {
    // Uses T's own comparison. For double this is exact, so a NaN is not equal even to itself, and
    // 0.0 equals -0.0.
    return Of(a) == Of(b);
}

template <class T>
void TwValueType<T>::Write(const void* value, tools::Stream& stream) const {
    // The overload for T fixes the stream form, and no type or length of the value is added here.
    // The reader must already know which descriptor to use.
    WriteRep(stream, Of(value));
}

template <class T>
void TwValueType<T>::Read(void* value, tools::Stream& stream) const {
    // The value must already be constructed, because a failed read keeps its content. Nothing is
    // returned, so a caller that needs to know about a failure has to ask the stream.
    ReadRep(stream, Of(value));
}

template <class T>
const TypeDescription* TwValueType<T>::GetRoxType(uint8_t) const {
    // The null pointer serves only to pick the overload by type.
    return RoxTypeOf(static_cast<const T*>(nullptr));
}

template <class T>
void TwValueType<T>::ToRoxAny(Any& out, const void* value, uint8_t, binding::XInterface*) const {
    // No value becomes a void any, so it stays distinct from a zero or an empty text.
    if (value == nullptr) {
        out.Clear();
        return;
    }
    PutRox(out, Of(value));
}

template <class T>
void TwValueType<T>::FromRoxAny(TwValueHolder& out, const Any& any, uint8_t) const {
    // The any's type is checked: a peer's value of another size is never read as this one.
    T value{};
    // A refusal is reported by the void holder, not by a default value; callers compare the
    // holder's type to notice it.
    if (!TakeRox(any, value)) {
        out = TwValueHolder();
        return;
    }
    // The holder gets a copy, which matters because value is a local that ends with this call.
    out.CreateCopy(&value, const_cast<TwValueType*>(this));
}

// The member definitions are in this source file, so only the representations listed here can be
// linked from elsewhere. A new one needs WriteRep, ReadRep, RoxTypeOf, PutRox and TakeRox
// overloads and an equality operator.
template class TwValueType<uint8_t>;
template class TwValueType<int16_t>;
template class TwValueType<uint16_t>;
template class TwValueType<uint32_t>;
template class TwValueType<int32_t>;
template class TwValueType<double>;
template class TwValueType<tools::Time>;
template class TwValueType<tools::Date>;
template class TwValueType<tools::String>;
template class TwValueType<binding::UString>;
template class TwValueType<tools::DateTime>;
