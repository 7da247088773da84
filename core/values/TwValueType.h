// The fifteen basic value types: static descriptors (kind 0) built from one
// generic template over their representation, registered by fixed names that
// are part of the stream formats. The getters return the one descriptor of
// each type; all are made together, in registration order, when the library
// loads.
#pragma once

#include <cstdint>
#include <new>

#include "core/values/TwNamedObject.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"
#include "platform/tools/string.h"

// Copy, size, equality and stream form come from the representation T.
// A fresh value is T's value-initialised one (zero for numbers).
template <class T>
class TwValueType : public TwNamedObject {
public:
    using Representation = T;

    explicit TwValueType(const char16_t* name) : TwNamedObject(binding::UString(name), kKindValue) {}

    void Construct(void* storage) const override;
    void ConstructCopy(void* storage, const void* source) const override { new (storage) T(Of(source)); }
    void Destruct(void* storage) const override;
    void Assign(const void* source, void* destination) const override;
    uint32_t GetSize() const override { return sizeof(T); }
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, tools::Stream& stream) const override;
    void Read(void* value, tools::Stream& stream) const override;

    // The remote form: the representation's remote type, values moved with
    // that type's own setters and getters. An any of another type gives the
    // void holder.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;

    static const T& Of(const void* value) { return *static_cast<const T*>(value); }
    static T& Of(void* value) { return *static_cast<T*>(value); }
};

// Adds "greater" and "greater or equal" against an operand of the same type,
// in the representation's order (a NaN compares false before the not flag).
template <class T>
class TwOrderedType : public TwValueType<T> {
public:
    using TwValueType<T>::TwValueType;
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
};

class TwBoolType final : public TwOrderedType<uint8_t> {  // one byte, 0 or 1
public:
    TwBoolType();
};

class TwInt16Type final : public TwOrderedType<int16_t> {
public:
    TwInt16Type();
};

class TwUInt16Type final : public TwOrderedType<uint16_t> {
public:
    TwUInt16Type();
};

class TwUInt32Type final : public TwOrderedType<uint32_t> {
public:
    TwUInt32Type();
};

class TwInt32Type final : public TwOrderedType<int32_t> {
public:
    TwInt32Type();
};

class TwDoubleType final : public TwOrderedType<double> {
public:
    TwDoubleType();
};

class TwTimeType final : public TwOrderedType<tools::Time> {
public:
    TwTimeType();
    void Construct(void* storage) const override;  // the current time of day
};

class TwDateType final : public TwOrderedType<tools::Date> {
public:
    TwDateType();
    void Construct(void* storage) const override;  // today
};

class TwStringType final : public TwValueType<tools::String> {
public:
    TwStringType();
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
    // No remote type of its own; a value crosses as a remote string (UTF-8
    // text widened) and comes back from one, so no text is lost in a "TwAny".
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
};

// A signed count of seconds; streamed as a sign byte and the 32-bit value.
class TwDurationType final : public TwValueType<int32_t> {
public:
    TwDurationType();
    void Write(const void* value, tools::Stream& stream) const override;
    void Read(void* value, tools::Stream& stream) const override;
    // The object model's duration type, not the plain 32-bit one.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
};

// A holder: a value of any type. Streamed as the type's name, then the value.
// Reading an unknown or too deeply nested type name leaves the holder void
// and sets ReadFailed on the stream; any failed read leaves it void.
class TwAnyType final : public TwValueType<TwValueHolder> {
public:
    // Values nest through "TwAny" only, so this bounds the recursion of a
    // read however the bytes are made.
    static constexpr int kMaxNesting = 32;
    // Optional and sequence levels a streamed type name may carry.
    static constexpr int kMaxDerivedLevels = 16;

    TwAnyType();
    // The held value crosses as itself, never as an any inside an any.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    // The inner type is found from the any's type; nesting deeper than
    // kMaxNesting gives the void holder.
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
};

class TwUStringType : public TwValueType<binding::UString> {
public:
    TwUStringType();
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
    // The text as an 8-bit "String" in the system character set.
    void AppendToList(TwValueList& list, const void* value, uint8_t flag) const override;

protected:
    explicit TwUStringType(const char16_t* name);
};

// A UString that by convention holds a comma-separated list of texts.
class TwSplitUStringType final : public TwUStringType {
public:
    TwSplitUStringType();
    // A "UString" holder becomes a "TwSplitUString" holder of the same text.
    void Convert(TwValueHolder& out, const TwValueHolder& in) const override;
    // Flag 0: the whole text. Otherwise each trimmed token as a "String",
    // last token first; a text without tokens gives one empty "String".
    void AppendToList(TwValueList& list, const void* value, uint8_t flag) const override;
};

class TwDateTimeType final : public TwValueType<tools::DateTime> {
public:
    TwDateTimeType();
    void Construct(void* storage) const override;  // today, now
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
};

// No value and no storage: the value pointer is null.
class TwVoidType final : public TwNamedObject {
public:
    TwVoidType();
    void Construct(void*) const override {}
    void Destruct(void*) const override {}
    void Assign(const void*, void*) const override {}
    uint32_t GetSize() const override { return 0; }
    bool Equals(const void*, const void*) const override { return true; }
    void Write(const void*, tools::Stream&) const override {}
    void Read(void*, tools::Stream&) const override {}
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
};

TwNamedObject* GetVoidType();
TwNamedObject* GetBoolType();
TwNamedObject* GetInt16Type();
TwNamedObject* GetUInt16Type();
TwNamedObject* GetUInt32Type();
TwNamedObject* GetInt32Type();
TwNamedObject* GetDoubleType();
TwNamedObject* GetTimeType();
TwNamedObject* GetDateType();
TwNamedObject* GetStringType();
TwNamedObject* GetDurationType();
TwNamedObject* GetAnyType();
TwNamedObject* GetUStringType();
TwNamedObject* GetSplitUStringType();
TwNamedObject* GetDateTimeType();
