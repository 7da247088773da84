// A value together with its type descriptor, cheap to copy: holders share one
// reference-counted body and copy the value only when a shared one is about
// to change. A holder without a value shares the static void body, so a
// default holder and every holder copy allocate nothing. Beside the holder:
// typed access for the basic types, and its remote and byte forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/values/TwNamedObject.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"
#include "platform/tools/ref.h"
#include "platform/tools/string.h"

namespace binding {
class Sequence;
}

class TwValueHolder {
public:
    class BodyBatch;

    // Shares the void body.
    TwValueHolder() noexcept;
    TwValueHolder(const TwValueHolder& other) noexcept;
    TwValueHolder& operator=(const TwValueHolder& other) noexcept { return Assign(other); }
    ~TwValueHolder();

    // A new body with a default value of type.
    void CreateDefault(TwNamedObject* type);
    // A new body with a copy of value as type.
    void CreateCopy(const void* value, TwNamedObject* type);
    // A new body with a value of type that a read overwrites at once
    // (CreateValueForRead: a default that reads the clock is left unset).
    void CreateForRead(TwNamedObject* type);
    // As CreateForRead, with the body made in batch; returns the value for
    // the read to fill (null for void).
    void* CreateForRead(TwNamedObject* type, BodyBatch& batch);
    // Shares other's body.
    TwValueHolder& Assign(const TwValueHolder& other) noexcept;

    TwNamedObject* GetType() const { return body_->type; }
    // Null for void.
    const void* GetValue() const { return body_->value; }
    // Copies a shared value first, so the result is this holder's own.
    void* GetMutableValue();
    // Holds a copy of value as type; a null value holds type's default.
    void SetValue(const void* value, TwNamedObject* type);
    // Holds a default value of the named type unless it has that type
    // already. False, and nothing changes, for a name no type answers to.
    bool SetTypeByName(const binding::UString& name);
    // False for void and for an unset optional.
    bool HasValue() const;
    // The value as an any: its type's conversion with flag 0, no context.
    void ToRoxAny(binding::Any& out) const;
    // The value byte form: the held value in its type's stream form (format
    // version 5170), without header or type; out becomes a byte sequence.
    // False (out untouched) when the value could not be written.
    bool ToBytes(binding::Sequence& out) const;
    // Reads a value of the held type from a byte sequence made by ToBytes.
    // The holder changes only when the bytes hold exactly one such value;
    // otherwise false and the holder keeps what it had.
    bool FromBytes(const binding::Sequence& bytes);

    // Holders sharing this holder's body (the void body counts one more).
    int32_t GetShareCount() const { return static_cast<int32_t>(body_->HolderCount()); }
    bool SharesBodyWith(const TwValueHolder& other) const { return body_ == other.body_; }

private:
    struct Body : tools::RefCounted {
        explicit Body(TwNamedObject* t) noexcept : type(t) {}
        // Held by its maker from the start (tools::Ref::AdoptFirst).
        Body(TwNamedObject* t, HeldByMaker held) noexcept : RefCounted(held), type(t) {}
        ~Body() override;

        // A value of type in the room when it fits, else in a block of its
        // own: a copy of source, or a default (forRead: one a read fills).
        void MakeValue(const void* source, bool forRead);
        // Destroys the value wherever it lives.
        void DropValue() noexcept;

        void* value = nullptr;  // owned: the room or a block from CreateValue; null for void
        TwNamedObject* type;    // never null
        // Texts, times and numbers live here, saving an allocation each.
        alignas(std::max_align_t) unsigned char room[16];
    };

    struct BatchBody;
    struct BodyBlock;

    static tools::Ref<Body> NewBody(TwNamedObject* type, const void* source);
    static Body* VoidBody() noexcept;
    // Only this holder's own body may be written.
    bool OwnsBody() const noexcept { return body_->HolderCount() == 1; }

    tools::Ref<Body> body_;  // never null

public:
    // Bodies for many holders made together, such as the values of one block
    // read from a peer: they come from shared blocks of a few dozen, one
    // allocation each, instead of one allocation per body. A body gives its room
    // back when its last holder lets go, and a block is freed with its last
    // body, so a holder kept alone keeps its whole block. A batch belongs to one
    // thread; its holders, like all holders, may cross threads.
    class BodyBatch {
    public:
        BodyBatch() noexcept = default;
        ~BodyBatch();
        BodyBatch(const BodyBatch&) = delete;
        BodyBatch& operator=(const BodyBatch&) = delete;

    private:
        friend class TwValueHolder;

        // A new body of type in the batch's block, or in a fresh one when that
        // is full.
        tools::Ref<Body> Make(TwNamedObject* type);

        BodyBlock* block_ = nullptr;
    };
};

// A holder of the type registered for the any's remote type (flag 0); the
// void holder when no type answers to it. Remote types that several basic
// types share give "INT16", "INT32" and "UString".
void HolderFromRoxAny(TwValueHolder& out, const binding::Any& any);

// Typed access for one fixed type each. Insert holds a copy of the value as
// that type; Extract copies the held value out only when the holder's type
// is exactly that type (no conversion, no unwrapping of optionals) and
// otherwise leaves the output alone and returns false.
void InsertBool(TwValueHolder& holder, bool value);
bool ExtractBool(const TwValueHolder& holder, bool& out);

void InsertUInt16(TwValueHolder& holder, uint16_t value);
bool ExtractUInt16(const TwValueHolder& holder, uint16_t& out);

void InsertUInt32(TwValueHolder& holder, uint32_t value);
bool ExtractUInt32(const TwValueHolder& holder, uint32_t& out);

void InsertDate(TwValueHolder& holder, tools::Date value);
bool ExtractDate(const TwValueHolder& holder, tools::Date& out);

void InsertDateTime(TwValueHolder& holder, const tools::DateTime& value);
bool ExtractDateTime(const TwValueHolder& holder, tools::DateTime& out);

void InsertString(TwValueHolder& holder, const tools::String& value);

void InsertUString(TwValueHolder& holder, const binding::UString& value);
bool ExtractUString(const TwValueHolder& holder, binding::UString& out);

bool ExtractSplitUString(const TwValueHolder& holder, binding::UString& out);

// Holds a copy of a list of "UString" values as []UString. A list of another
// element type is refused: the holder is left as it was.
void InsertUStringList(TwValueHolder& holder, const TwValueList& list);
