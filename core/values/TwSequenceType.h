// The sequence type []X of a descriptor X: a value is one TwValueList of
// element type X. Made on demand by GetSequenceType and owned by X.
#pragma once

#include "core/values/TwNamedObject.h"

class TwSequenceType final : public TwNamedObject {
public:
    TwNamedObject* GetElementType() const { return element_; }

    void Construct(void* storage) const override;
    void Destruct(void* storage) const override;
    void Assign(const void* source, void* destination) const override;
    uint32_t GetSize() const override;
    bool Equals(const void* a, const void* b) const override;
    // A 16-bit count, then each element from the first to the last.
    void Write(const void* value, tools::Stream& stream) const override;
    // Replaces the list with the elements read; stops at the first element
    // the stream could not deliver, keeping those read before it.
    void Read(void* value, tools::Stream& stream) const override;

private:
    friend TwNamedObject* GetSequenceType(TwNamedObject* type);
    TwSequenceType(TwNamedObject* element, bool registered);

    TwNamedObject* const element_;  // not owned: it owns this
};

// []X, made once and cached in X.
TwNamedObject* GetSequenceType(TwNamedObject* type);
