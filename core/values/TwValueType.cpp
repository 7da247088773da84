// The basic types and the one table that makes every built-in descriptor when
// the library loads. Registration order is the order of the table's members,
// whoever touches a getter first; destruction runs in reverse at unload.
#include "core/values/TwValueType.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/TwDuration.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwUStringStream.h"
#include "platform/tools/collator.h"
#include "platform/tools/stream.h"
#include "platform/tools/text_search.h"

// ---------------------------------------------------------------------------
// Stream forms, equality and order of the representations.

namespace {

void WriteRep(tools::Stream& s, uint8_t v) { s.WriteByte(v); }
void WriteRep(tools::Stream& s, int16_t v) { s.WriteInt16(v); }
void WriteRep(tools::Stream& s, uint16_t v) { s.WriteUInt16(v); }
void WriteRep(tools::Stream& s, uint32_t v) { s.WriteUInt32(v); }
void WriteRep(tools::Stream& s, int32_t v) { s.WriteInt32(v); }
void WriteRep(tools::Stream& s, double v) { s.WriteDouble(v); }
void WriteRep(tools::Stream& s, tools::Time v) { s.WriteInt32(v.GetTime()); }
void WriteRep(tools::Stream& s, tools::Date v) { s.WriteUInt32(v.GetDate()); }
void WriteRep(tools::Stream& s, const tools::String& v) { s.WriteString(v.view()); }
void WriteRep(tools::Stream& s, const binding::UString& v) { WriteUString(s, v); }
void WriteRep(tools::Stream& s, const tools::DateTime& v) {
    s.WriteUInt32(v.GetDate().GetDate());
    s.WriteInt32(v.GetTime().GetTime());
}
void WriteRep(tools::Stream& s, const TwValueHolder& v) {
    WriteUString(s, v.GetType()->GetName());
    v.GetType()->Write(v.GetValue(), s);
}

// A failed read leaves the value as it was.
void ReadRep(tools::Stream& s, uint8_t& v) { s.ReadByte(v); }
void ReadRep(tools::Stream& s, int16_t& v) { s.ReadInt16(v); }
void ReadRep(tools::Stream& s, uint16_t& v) { s.ReadUInt16(v); }
void ReadRep(tools::Stream& s, uint32_t& v) { s.ReadUInt32(v); }
void ReadRep(tools::Stream& s, int32_t& v) { s.ReadInt32(v); }
void ReadRep(tools::Stream& s, double& v) { s.ReadDouble(v); }
void ReadRep(tools::Stream& s, tools::Time& v) {
    int32_t t = 0;
    if (s.ReadInt32(t)) v = tools::Time(t);
}
void ReadRep(tools::Stream& s, tools::Date& v) {
    uint32_t d = 0;
    if (s.ReadUInt32(d)) v = tools::Date(d);
}
void ReadRep(tools::Stream& s, tools::String& v) {
    std::string text;
    if (s.ReadString(text)) v = tools::String(std::move(text));
}
void ReadRep(tools::Stream& s, binding::UString& v) { ReadUString(s, v); }
void ReadRep(tools::Stream& s, tools::DateTime& v) {
    uint32_t d = 0;
    int32_t t = 0;
    if (s.ReadUInt32(d) && s.ReadInt32(t)) v = tools::DateTime(tools::Date(d), tools::Time(t));
}
void ReadRep(tools::Stream& s, TwValueHolder& v);  // below, with its bounds

template <class T>
bool EqualRep(const T& a, const T& b) {
    return a == b;
}
// Equal only when both hold the same type and that type says equal, so
// "INT16" 3 and "INT32" 3 differ.
bool EqualRep(const TwValueHolder& a, const TwValueHolder& b) {
    return a.GetType() == b.GetType() && a.GetType()->Equals(a.GetValue(), b.GetValue());
}

bool Negated(uint16_t op) { return (op & TwMatchOp::kNot) != 0; }
uint16_t OperatorOf(uint16_t op) { return op & TwMatchOp::kOperatorMask; }

}  // namespace

// ---------------------------------------------------------------------------
// The generic descriptor.

template <class T>
void TwValueType<T>::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) T();
}

template <class T>
void TwValueType<T>::Destruct(void* storage) const {
    if (storage != nullptr) Of(storage).~T();
}

template <class T>
void TwValueType<T>::Assign(const void* source, void* destination) const {
    Of(destination) = Of(source);
}

template <class T>
bool TwValueType<T>::Equals(const void* a, const void* b) const {
    return EqualRep(Of(a), Of(b));
}

template <class T>
void TwValueType<T>::Write(const void* value, tools::Stream& stream) const {
    WriteRep(stream, Of(value));
}

template <class T>
void TwValueType<T>::Read(void* value, tools::Stream& stream) const {
    ReadRep(stream, Of(value));
}

template <class T>
bool TwOrderedType<T>::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    if (operand.GetType() == this) {
        const T& a = this->Of(value);
        const T& b = this->Of(operand.GetValue());
        switch (OperatorOf(op)) {
            case TwMatchOp::kGreater: return (a > b) != Negated(op);
            case TwMatchOp::kGreaterOrEqual: return (a >= b) != Negated(op);
            default: break;
        }
    }
    return MatchDefault(this, value, op, operand);
}

template class TwValueType<uint8_t>;
template class TwValueType<int16_t>;
template class TwValueType<uint16_t>;
template class TwValueType<uint32_t>;
template class TwValueType<int32_t>;
template class TwValueType<double>;
template class TwValueType<tools::Time>;
template class TwValueType<tools::Date>;
template class TwValueType<tools::String>;
template class TwValueType<TwValueHolder>;
template class TwValueType<binding::UString>;
template class TwValueType<tools::DateTime>;
template class TwOrderedType<uint8_t>;
template class TwOrderedType<int16_t>;
template class TwOrderedType<uint16_t>;
template class TwOrderedType<uint32_t>;
template class TwOrderedType<int32_t>;
template class TwOrderedType<double>;
template class TwOrderedType<tools::Time>;
template class TwOrderedType<tools::Date>;

// ---------------------------------------------------------------------------
// String matching, shared by "String" and the UString family.

namespace {

// tools::String holds at most 64 KiB and simple upper-casing grows UTF-8 by
// at most half, so pieces of this size never get cut.
constexpr size_t kUpperChunk = 32 * 1024;

std::string UpperUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t n = std::min(text.size() - pos, kUpperChunk);
        if (pos + n < text.size()) {
            // Cut before a continuation byte's lead, never inside a character.
            size_t cut = n;
            while (cut > 0 && (static_cast<uint8_t>(text[pos + cut]) & 0xC0) == 0x80) --cut;
            if (cut > 0) n = cut;
        }
        tools::String piece(text.substr(pos, n));
        piece.ToUpper();
        out.append(piece.view());
        pos += n;
    }
    return out;
}

// Texts as the collation, pattern and ignore-case tests see them (UTF-8),
// and as the exact tests see them (the stored characters).
std::string_view Narrow(const tools::String& text) { return text.view(); }
using binding::Narrow;
std::string_view Exact(const tools::String& text) { return text.view(); }
std::u16string_view Exact(const binding::UString& text) { return text.View(); }

template <class Text>
bool MatchText(const Text& value, const Text& operand, uint16_t op) {
    const uint16_t code = OperatorOf(op);
    const bool ignoreCase = (op & TwMatchOp::kIgnoreCase) != 0;
    if ((op & TwMatchOp::kPattern) != 0) {
        const auto text = Narrow(value);
        const auto pattern = Narrow(operand);
        tools::TextSearcher searcher(pattern, tools::TextSearcher::kKindRegex, !ignoreCase);
        // A pattern that does not compile (or is too long) fails the term,
        // with or without the not flag.
        if (!searcher.IsValid()) return false;
        const std::string_view view(text);
        size_t start = 0;
        size_t end = 0;
        bool hit = searcher.Search(view, 0, view.size(), start, end);
        if (hit && code != TwMatchOp::kContains) hit = start == 0 && end == view.size();
        return hit != Negated(op);
    }
    bool result = false;
    switch (code) {
        case TwMatchOp::kGreater:
            result = tools::Collate(Narrow(value), Narrow(operand), ignoreCase) == tools::Collation::Greater;
            break;
        case TwMatchOp::kGreaterOrEqual:
            result = tools::Collate(Narrow(value), Narrow(operand), ignoreCase) != tools::Collation::Less;
            break;
        case TwMatchOp::kEqual:
            result = ignoreCase ? UpperUtf8(Narrow(value)) == UpperUtf8(Narrow(operand))
                                : Exact(value) == Exact(operand);
            break;
        case TwMatchOp::kContains:
            result = ignoreCase ? UpperUtf8(Narrow(value)).find(UpperUtf8(Narrow(operand))) != std::string::npos
                                : Exact(value).find(Exact(operand)) != decltype(Exact(value))::npos;
            break;
        default:
            return false;
    }
    return result != Negated(op);
}

bool IsUStringFamily(const TwNamedObject* type) { return type == GetUStringType() || type == GetSplitUStringType(); }

// Leading "[]" and "?" levels of a type name.
int DerivedLevels(std::u16string_view name) {
    int levels = 0;
    for (;;) {
        if (name.substr(0, 2) == u"[]") {
            name.remove_prefix(2);
        } else if (name.substr(0, 1) == u"?") {
            name.remove_prefix(1);
        } else {
            return levels;
        }
        ++levels;
    }
}

thread_local int t_anyReadDepth = 0;

void ReadRep(tools::Stream& s, TwValueHolder& v) {
    v = TwValueHolder();
    binding::UString name;
    if (!ReadUString(s, name)) return;
    if (DerivedLevels(name.View()) > TwAnyType::kMaxDerivedLevels || t_anyReadDepth >= TwAnyType::kMaxNesting) {
        s.SetError(tools::StreamError::ReadFailed);
        return;
    }
    TwNamedObject* type = GetTypeByName(name);
    if (type == nullptr) {
        s.SetError(tools::StreamError::ReadFailed);
        return;
    }
    TwValueHolder read;
    read.CreateDefault(type);
    struct DepthGuard {
        DepthGuard() { ++t_anyReadDepth; }
        ~DepthGuard() { --t_anyReadDepth; }
    } guard;
    type->Read(read.GetMutableValue(), s);
    // A value the stream could not deliver in full is dropped at every level.
    if (s.Good()) v = read;
}

}  // namespace

// ---------------------------------------------------------------------------
// The basic types.

TwBoolType::TwBoolType() : TwOrderedType(u"BOOL") {}
TwInt16Type::TwInt16Type() : TwOrderedType(u"INT16") {}
TwUInt16Type::TwUInt16Type() : TwOrderedType(u"UINT16") {}
TwUInt32Type::TwUInt32Type() : TwOrderedType(u"UINT32") {}
TwInt32Type::TwInt32Type() : TwOrderedType(u"INT32") {}
TwDoubleType::TwDoubleType() : TwOrderedType(u"double") {}

TwTimeType::TwTimeType() : TwOrderedType(u"Time") {}

void TwTimeType::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) tools::Time(tools::Time::Now());
}

TwDateType::TwDateType() : TwOrderedType(u"Date") {}

void TwDateType::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) tools::Date(tools::Date::Today());
}

TwStringType::TwStringType() : TwValueType(u"String") {}

bool TwStringType::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    if (operand.GetType() != this) return MatchDefault(this, value, op, operand);
    return MatchText(Of(value), Of(operand.GetValue()), op);
}

TwDurationType::TwDurationType() : TwValueType(u"TwDuration") {}

void TwDurationType::Write(const void* value, tools::Stream& stream) const {
    WriteDurationToStream(stream, TwDuration(Of(value)));
}

void TwDurationType::Read(void* value, tools::Stream& stream) const {
    ReadDurationFromStream(stream, Of(value));
}

TwAnyType::TwAnyType() : TwValueType(u"TwAny") {}

TwUStringType::TwUStringType() : TwUStringType(u"UString") {}
TwUStringType::TwUStringType(const char16_t* name) : TwValueType(name) {}

bool TwUStringType::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    if (!IsUStringFamily(operand.GetType())) return MatchDefault(this, value, op, operand);
    return MatchText(Of(value), Of(operand.GetValue()), op);
}

TwSplitUStringType::TwSplitUStringType() : TwUStringType(u"TwSplitUString") {}

void TwSplitUStringType::Convert(TwValueHolder& out, const TwValueHolder& in) const {
    if (in.GetType() != GetUStringType()) {
        TwNamedObject::Convert(out, in);
        return;
    }
    TwValueHolder result;
    result.CreateCopy(in.GetValue(), const_cast<TwSplitUStringType*>(this));
    out = result;
}

TwDateTimeType::TwDateTimeType() : TwValueType(u"DateTime") {}

void TwDateTimeType::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) tools::DateTime(tools::DateTime::Now());
}

bool TwDateTimeType::Match(const void* value, uint16_t op, const TwValueHolder& operand) const {
    if (operand.GetType() == GetDateType()) {
        // Against a date only the date part counts, by the date's own rules.
        const tools::Date date = Of(value).GetDate();
        return GetDateType()->Match(&date, op, operand);
    }
    if (operand.GetType() == this) {
        const tools::DateTime& a = Of(value);
        const tools::DateTime& b = Of(operand.GetValue());
        switch (OperatorOf(op)) {
            case TwMatchOp::kGreater: return (a > b) != Negated(op);
            case TwMatchOp::kGreaterOrEqual: return (a >= b) != Negated(op);
            default: break;
        }
    }
    return MatchDefault(this, value, op, operand);
}

TwVoidType::TwVoidType() : TwNamedObject(binding::UString(u"TwVoid"), kKindValue) {}

bool TwVoidType::Match(const void*, uint16_t op, const TwValueHolder& operand) const {
    switch (OperatorOf(op)) {
        case TwMatchOp::kGreater: return Negated(op);
        case TwMatchOp::kEqual:
        case TwMatchOp::kGreaterOrEqual: return (operand.GetType() == this) != Negated(op);
        default: return false;
    }
}

// ---------------------------------------------------------------------------
// The built-in descriptors, in registration order.
//
// Members are constructed top to bottom and destroyed bottom to top; each
// destructor also removes its derived types. Constructors in this table must
// not call the getters below (the table is still being built): object classes
// resolve their property types in EnsureInitialized.

namespace {

struct TwBuiltinTypes {
    TwVoidType voidType;
    TwBoolType boolType;
    TwInt16Type int16Type;
    TwUInt16Type uint16Type;
    TwUInt32Type uint32Type;
    TwInt32Type int32Type;
    TwDoubleType doubleType;
    TwTimeType timeType;
    TwDateType dateType;
    TwStringType stringType;
    TwDurationType durationType;
    TwStructClass<TwPropertyName> propertyNameClass;
    TwStructClass<TwPropertyInfx> propertyInfxClass;
    TwStructClass<TwPropertyQuery> propertyQueryClass;
    TwStructClass<TwPropertySetQuery> propertySetQueryClass;
    TwStructClass<TwPropertyValue> propertyValueClass;
    TwStructClass<TwPropertySetUpdate> propertySetUpdateClass;
    TwStructClass<TwContainerObject> containerObjectClass;
    TwAnyType anyType;
    TwUStringType ustringType;
    TwSplitUStringType splitUStringType;
    TwDateTimeType dateTimeType;
    TwStructClass<TwSortInfx> sortInfxClass;
    TwStructClass<TwCursorDescriptor> cursorDescriptorClass;
};

TwBuiltinTypes& Builtins() {
    static TwBuiltinTypes types;
    return types;
}

// Builds the table and initialises its classes while the library loads, so
// the registry holds every built-in name before any caller looks one up and
// no two threads race to a class's first use.
[[maybe_unused]] const bool g_builtinsLoaded = [] {
    Builtins();
    for (auto getter : {&GetTwPropertyNameClass, &GetTwPropertyInfxClass, &GetTwPropertyQueryClass,
                        &GetTwPropertySetQueryClass, &GetTwPropertyValueClass, &GetTwPropertySetUpdateClass,
                        &GetTwContainerObjectClass, &GetTwSortInfxClass, &GetTwCursorDescriptorClass})
        getter();
    return true;
}();

}  // namespace

TwNamedObject* GetVoidType() { return &Builtins().voidType; }
TwNamedObject* GetBoolType() { return &Builtins().boolType; }
TwNamedObject* GetInt16Type() { return &Builtins().int16Type; }
TwNamedObject* GetUInt16Type() { return &Builtins().uint16Type; }
TwNamedObject* GetUInt32Type() { return &Builtins().uint32Type; }
TwNamedObject* GetInt32Type() { return &Builtins().int32Type; }
TwNamedObject* GetDoubleType() { return &Builtins().doubleType; }
TwNamedObject* GetTimeType() { return &Builtins().timeType; }
TwNamedObject* GetDateType() { return &Builtins().dateType; }
TwNamedObject* GetStringType() { return &Builtins().stringType; }
TwNamedObject* GetDurationType() { return &Builtins().durationType; }
TwNamedObject* GetAnyType() { return &Builtins().anyType; }
TwNamedObject* GetUStringType() { return &Builtins().ustringType; }
TwNamedObject* GetSplitUStringType() { return &Builtins().splitUStringType; }
TwNamedObject* GetDateTimeType() { return &Builtins().dateTimeType; }

// The struct classes as the table holds them; their getters initialise them.
TwObjectClass* TwPropertyName::StaticDescriptor() { return &Builtins().propertyNameClass; }
TwObjectClass* TwPropertyInfx::StaticDescriptor() { return &Builtins().propertyInfxClass; }
TwObjectClass* TwPropertyQuery::StaticDescriptor() { return &Builtins().propertyQueryClass; }
TwObjectClass* TwPropertySetQuery::StaticDescriptor() { return &Builtins().propertySetQueryClass; }
TwObjectClass* TwPropertyValue::StaticDescriptor() { return &Builtins().propertyValueClass; }
TwObjectClass* TwPropertySetUpdate::StaticDescriptor() { return &Builtins().propertySetUpdateClass; }
TwObjectClass* TwContainerObject::StaticDescriptor() { return &Builtins().containerObjectClass; }
TwObjectClass* TwSortInfx::StaticDescriptor() { return &Builtins().sortInfxClass; }
TwObjectClass* TwCursorDescriptor::StaticDescriptor() { return &Builtins().cursorDescriptorClass; }
