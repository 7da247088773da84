// The optional type ?X of a descriptor X. Made on demand by GetOptionalType
// and owned by X. A value takes one of three forms, fixed by X, so that
// common optionals cost no allocation of their own:
//  - X a text type: the 16 bytes of a UString, unset being the form no text
//    takes (binding::UString::MarkAbsent);
//  - X another basic type of at most 8 bytes: the X value, then a byte that
//    is 1 when set, padded to the alignment of X (see InlineSize);
//  - otherwise one pointer, null when unset, owning a separately allocated
//    X value.
// GetPointee finds the X value in every form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/values/TwNamedObject.h"

class TwOptionalType final : public TwNamedObject {
public:
    TwNamedObject* GetTarget() const { return target_; }

    void Convert(TwValueHolder& out, const TwValueHolder& in) const override;
    void Construct(void* storage) const override;
    void Destruct(void* storage) const override;
    void Assign(const void* source, void* destination) const override;
    uint32_t GetSize() const override;
    bool Equals(const void* a, const void* b) const override;
    void Write(const void* value, tools::Stream& stream) const override;
    void Read(void* value, tools::Stream& stream) const override;
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
    // The remote forms are the target's; unset is the void any. An any the
    // target refuses gives the void holder, not an unset optional.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
    // Unset appends one void element.
    void AppendToList(TwValueList& list, const void* value, uint8_t flag) const override;

    // The X value of an optional value; null when unset.
    const void* GetPointee(const void* value) const { return GetPointee(const_cast<void*>(value)); }
    void* GetPointee(void* value) const {
        switch (form_) {
            case Form::kText: return binding::UString::IsAbsent(value) ? nullptr : value;
            case Form::kFlag: return static_cast<const unsigned char*>(value)[flagByte_] != 0 ? value : nullptr;
            case Form::kPointer: break;
        }
        return *static_cast<void**>(value);
    }

    // Bytes and alignment of the flag form for an X of size bytes: X's own
    // alignment (the lowest set bit of its size, at most 8) and room for the
    // flag after it. A struct member of ?X (TwOptionalMember) uses the same.
    static constexpr size_t InlineAlignment(size_t size) {
        const size_t lowest = size & (~size + 1);
        return lowest != 0 && lowest < 8 ? lowest : 8;
    }
    static constexpr size_t InlineSize(size_t size) {
        return (size + 1 + InlineAlignment(size) - 1) / InlineAlignment(size) * InlineAlignment(size);
    }
    static constexpr size_t kMaxInlineTarget = 8;

private:
    friend TwNamedObject* GetOptionalType(TwNamedObject* type);
    friend void AssignOptionalValue(const TwNamedObject* optionalType, const void* source, void* destination);
    TwOptionalType(TwNamedObject* target, bool registered);

    enum class Form : uint8_t { kText, kFlag, kPointer };
    // Makes a default X for a value that is unset (inline forms only).
    void MakeInline(void* value, bool forRead) const;
    // Leaves the value unset, destroying what it held.
    void Clear(void* value) const;

    TwNamedObject* const target_;  // not owned: it owns this
    const Form form_;
    const uint32_t flagByte_;  // the flag form: where the flag is
    const uint32_t size_;
};

// ?X, made once and cached in X.
TwNamedObject* GetOptionalType(TwNamedObject* type);

// When in holds ?X: out becomes a new X holder with a copy of the pointed
// value, or the void holder when unset. Otherwise out shares in.
void UnwrapOptional(const TwValueHolder& in, TwValueHolder& out);

// Copies an X value (or null for "unset") over an optional value of ?X.
void AssignOptionalValue(const TwNamedObject* optionalType, const void* source, void* destination);
