// The optional type ?X of a descriptor X: a value is one pointer, null when
// unset, otherwise owning a separately allocated X value. Made on demand by
// GetOptionalType and owned by X.
#pragma once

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

    // The X value an optional value points to; null when unset.
    static const void* GetPointee(const void* value) { return *static_cast<void* const*>(value); }
    static void* GetPointee(void* value) { return *static_cast<void**>(value); }

private:
    friend TwNamedObject* GetOptionalType(TwNamedObject* type);
    TwOptionalType(TwNamedObject* target, bool registered);

    TwNamedObject* const target_;  // not owned: it owns this
};

// ?X, made once and cached in X.
TwNamedObject* GetOptionalType(TwNamedObject* type);

// When in holds ?X: out becomes a new X holder with a copy of the pointed
// value, or the void holder when unset. Otherwise out shares in.
void UnwrapOptional(const TwValueHolder& in, TwValueHolder& out);

// Copies an X value (or null for "unset") over an optional value of ?X.
void AssignOptionalValue(const TwNamedObject* optionalType, const void* source, void* destination);
