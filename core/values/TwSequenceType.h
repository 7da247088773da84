// The sequence type []X of a descriptor X: a value is one TwValueList of
// element type X. Made on demand by GetSequenceType and owned by X.
#pragma once

#include <cstdint>

#include "core/values/TwNamedObject.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwSequenceType final : public TwNamedObject {
public:
    // Longest list of void elements a read accepts: void takes no bytes, so
    // the data cannot bound their count and this cap does.
    static constexpr uint16_t kMaxVoidElements = 16;

    TwNamedObject* GetElementType() const { return element_; }

    void Construct(void* storage) const override;
    void Destruct(void* storage) const override;
    void Assign(const void* source, void* destination) const override;
    uint32_t GetSize() const override;
    bool Equals(const void* a, const void* b) const override;
    // A 16-bit count, then each element from the first to the last.
    void Write(const void* value, tools::Stream& stream) const override;
    // Replaces the list with the elements read; stops at the first element
    // the stream could not deliver, keeping those read before it. A count
    // larger than the bytes left (EndOfData) or, for void elements, than
    // kMaxVoidElements (ReadFailed) reads nothing.
    void Read(void* value, tools::Stream& stream) const override;
    // Lists of objects with flag 0 cross as the object-list interface of a
    // wrapper over the list (and read back as a copy of a local wrapper's
    // list), through the installed TwListReferenceForm; every other list as a
    // remote sequence of the element's remote type. A sequence of another
    // element type, one longer than a list holds, or an element the element
    // type refuses gives the void holder.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override;
    void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const override;
    void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const override;
    // Flag 0: the joined titles as one "UString"; otherwise each element,
    // last first.
    void AppendToList(TwValueList& list, const void* value, uint8_t flag) const override;

private:
    friend TwNamedObject* GetSequenceType(TwNamedObject* type);
    // A copy of the list behind a local list wrapper of this type.
    void ListFromWrapper(TwValueHolder& out, const binding::Any& any) const;
    TwSequenceType(TwNamedObject* element, bool registered);

    TwNamedObject* const element_;  // not owned: it owns this
};

// []X, made once and cached in X.
TwNamedObject* GetSequenceType(TwNamedObject* type);

// The title texts of the objects of a list of a registered object class,
// joined by ", " (no separator while the text is still empty); empty for
// lists of anything else. sequenceType is []X, list a value of it.
void JoinObjectTitles(const TwNamedObject* sequenceType, const TwValueList& list, binding::UString& out);

// The by-reference remote form of lists of objects comes from the list
// wrapper of the remote glue, which installs these functions as it loads.
// Without them such a list has no by-reference form (the void any) and an
// interface read back gives the void holder.
struct TwListReferenceForm {
    // Stores into out the list's wrapper, made for context and cached in the
    // list, as the object-list interface type.
    void (*wrap)(binding::Any& out, TwValueList& list, binding::XInterface* context);
    // Copies into out the list behind an interface when it is a local list
    // wrapper whose list still lives and has out's element type; false
    // otherwise, out untouched.
    bool (*copy)(const binding::Reference<binding::XInterface>& reference, TwValueList& out);
};
// Null uninstalls. The form must outlive every use.
void SetTwListReferenceForm(const TwListReferenceForm* form);
const TwListReferenceForm* GetTwListReferenceForm();
