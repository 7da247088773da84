// The root of every type descriptor: one object per type that builds, copies,
// compares, streams and matches values held in untyped storage blocks, plus
// the generic value lifecycle (CreateValue, DeleteValue), the default match
// and value text, and the remote description of a property of a type.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/binding/ustring.h"

namespace tools {
class Stream;
}
namespace binding {
class Any;
struct Property;
class TypeDescription;
class XInterface;
}  // namespace binding

class TwValueHolder;
class TwValueList;
class TwOptionalType;
class TwSequenceType;

// Filter operator word: low 12 bits the operator, the high bits flags.
namespace TwMatchOp {
constexpr uint16_t kGreater = 1;
constexpr uint16_t kEqual = 2;
constexpr uint16_t kSet = 4;
constexpr uint16_t kContains = 8;
constexpr uint16_t kGreaterOrEqual = 16;
constexpr uint16_t kOperatorMask = 0x0FFF;
constexpr uint16_t kPattern = 0x1000;
constexpr uint16_t kIgnoreCase = 0x2000;
constexpr uint16_t kNot = 0x4000;

constexpr uint16_t OperatorOf(uint16_t op) { return op & kOperatorMask; }
constexpr bool IsNegated(uint16_t op) { return (op & kNot) != 0; }
}  // namespace TwMatchOp

// Property attributes of a remote description.
namespace TwRoxAttribute {
constexpr uint16_t kOptional = 0x0001;
constexpr uint16_t kDefault = 0x0002;  // every description has it
constexpr uint16_t kObject = 0x0010;   // an object or a list of objects
}  // namespace TwRoxAttribute

class TwNamedObject {
public:
    static constexpr uint16_t kKindValue = 0;
    static constexpr uint16_t kKindObjectClass = 1;
    static constexpr uint16_t kKindOptional = 2;
    static constexpr uint16_t kKindSequence = 3;
    static constexpr uint16_t kKindGenericObjectClass = 4;  // never registered

    // Registers the name unless the kind is 4; a name already registered
    // keeps its first descriptor and this one stays out of the registry.
    TwNamedObject(const binding::UString& name, uint16_t kind);
    TwNamedObject(const TwNamedObject&) = delete;
    TwNamedObject& operator=(const TwNamedObject&) = delete;

    // 1. Removes its own registry entry, then its derived types ([]X, ?X).
    virtual ~TwNamedObject();
    // 2. The remote type for the flag (0 by reference, 1 by value); null: none.
    virtual const binding::TypeDescription* GetRoxType(uint8_t flag) const;
    // 3. Stores the value into out; context owns remote wrappers (may be null).
    virtual void ToRoxAny(binding::Any& out, const void* value, uint8_t flag, binding::XInterface* context) const;
    // 4. Makes a holder of this type from an any.
    virtual void FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t flag) const;
    // 5. Coerces a value towards this type; the caller checks the result's type.
    virtual void Convert(TwValueHolder& out, const TwValueHolder& in) const;
    // 6. Builds a default value; null storage does nothing.
    virtual void Construct(void* storage) const = 0;
    // 7. Destroys a value in place without freeing the storage.
    virtual void Destruct(void* storage) const = 0;
    // 8. Copies source over an existing destination value.
    virtual void Assign(const void* source, void* destination) const = 0;
    // 9. Bytes of one value; 0 means no storage (void).
    virtual uint32_t GetSize() const = 0;
    // 10.
    virtual bool Equals(const void* a, const void* b) const = 0;
    // 11. The value in the type's stream form.
    virtual void Write(const void* value, tools::Stream& stream) const = 0;
    // 12. Reads the stream form over an existing value.
    virtual void Read(void* value, tools::Stream& stream) const = 0;
    // 13. One filter term (value, operator word, operand).
    virtual bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const;
    // 14. Appends the value's text form to a list of "TwAny" values.
    virtual void AppendToList(TwValueList& list, const void* value, uint8_t flag) const;
    // 15. Reserved; no effect.
    virtual void Reserved() const {}

    // Builds a copy of source in storage: Construct then Assign, unless a
    // type can copy directly (a basic type whose default reads the clock).
    virtual void ConstructCopy(void* storage, const void* source) const;
    // Builds a value that a Read overwrites at once: the default, except that
    // a basic type whose default reads the clock leaves the value at zero, as
    // the read replaces it whole or fails.
    virtual void ConstructForRead(void* storage) const { Construct(storage); }

    const binding::UString& GetName() const { return name_; }
    uint16_t GetKind() const { return kind_; }

protected:
    // Derived types pass registered = false when their base is not itself
    // the registered descriptor of its name, so the registry never names a
    // type that cannot be reached from a registered one.
    TwNamedObject(const binding::UString& name, uint16_t kind, bool registered);

    // One-time set-up of an object class, run by GetTypeByName for kind 1
    // outside the registry lock; overrides must be safe to call from several
    // threads at once and cheap once done.
    virtual void EnsureInitialized() {}

private:
    friend TwNamedObject* GetTypeByName(const binding::UString& name);
    friend TwNamedObject* GetOptionalType(TwNamedObject* type);
    friend TwNamedObject* GetSequenceType(TwNamedObject* type);

    const binding::UString name_;
    const uint16_t kind_;
    // Both guarded by the registry lock (TwTypeRegistry::Lock).
    std::unique_ptr<TwNamedObject> sequenceType_;
    std::unique_ptr<TwNamedObject> optionalType_;
};

// Allocates GetSize bytes (none for 0), constructs a default value and copies
// source over it when given. *storage is null for types without storage.
void CreateValue(const TwNamedObject* type, const void* source, void** storage);
// As CreateValue without a source, for a value that a Read overwrites at once
// (ConstructForRead). Freed with DeleteValue.
void CreateValueForRead(const TwNamedObject* type, void** storage);
// Destroys and frees a value made by CreateValue; null does nothing.
void DeleteValue(const TwNamedObject* type, void* storage);

// The holder's type with every optional level removed.
TwNamedObject* GetNonOptionalType(const TwValueHolder& holder);

// The default match: equality against an operand of this very type, and
// "greater" / "greater or equal" against a void operand; anything else false.
bool MatchDefault(const TwNamedObject* type, const void* value, uint16_t op, const TwValueHolder& operand);

// The default AppendToList: a "TwAny" holding a copy of value as type. A full
// list, or a list that does not hold "TwAny" values, takes nothing.
void AppendToListDefault(const TwNamedObject* type, TwValueList& list, const void* value);

// Handle -1, the attributes and the remote type of type for the flag; the
// name is left to the caller.
void FillRoxProperty(const TwNamedObject* type, binding::Property& out, uint8_t flag);
