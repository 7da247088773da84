// Type descriptions: one object per type that knows how to build, copy and
// destroy values of that type in raw memory, and for structs how to read and
// write them member by member. Anys and sequences hold values only through
// these operations, never by copying bytes. Descriptions are compared by
// identity; the sequence type of a description is made once, on first use,
// and owned by its element type.
#pragma once

#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace binding {

class Any;
class Exception;
class MarshalStream;
class Sequence;

// The runtime's typecodes. 16-bit signed and unsigned values share Short.
enum class TypeClass : uint8_t {
    Void = 1,
    Byte = 3,
    Short = 7,
    Long = 9,
    Double = 14,
    Boolean = 15,
    Struct = 17,
    String = 18,
    Sequence = 19,
    Interface = 20,
    Any = 22,
    Exception = 23,
};

class TypeDescription {
public:
    TypeDescription(TypeClass kind, UString name);
    TypeDescription(const TypeDescription&) = delete;
    TypeDescription& operator=(const TypeDescription&) = delete;
    virtual ~TypeDescription();

    TypeClass Kind() const noexcept { return kind_; }
    const UString& Name() const noexcept { return name_; }

    // Bytes and alignment of one value in memory; void has 0 bytes.
    virtual size_t Size() const noexcept = 0;
    virtual size_t Alignment() const noexcept = 0;
    // Builds a value in raw memory: a copy of source, or the default value
    // when source is null.
    virtual void Construct(void* memory, const void* source) const = 0;
    // Destroys a value in place without freeing its memory.
    virtual void Destroy(void* value) const noexcept = 0;
    // Copies source over an existing value.
    virtual void Assign(void* target, const void* source) const = 0;

    // Structs and exceptions: members numbered from 0 in wire order. A
    // member number past the last reads as the void any and is ignored on
    // set.
    virtual uint32_t MemberCount() const noexcept { return 0; }
    virtual void GetMember(Any& out, const void* value, uint32_t member) const;
    virtual void SetMember(void* value, uint32_t member, const Any& in) const;

    // Structs and exceptions with a wire form of their own: write or read the
    // whole value and return true. False (the default) sends the value
    // member by member.
    virtual bool Marshal(MarshalStream& stream, const void* value) const;
    virtual bool Unmarshal(MarshalStream& stream, void* value) const;

    // Sequences: the element type; null for every other kind.
    virtual const TypeDescription* ElementType() const noexcept { return nullptr; }
    // Interfaces: the key objects are asked with; 0 for every other kind.
    virtual InterfaceKey Key() const noexcept { return 0; }
    // Interfaces: the stub. Calls method number `method` of the interface on
    // target with the argument anys and puts its result into result; an
    // unknown method number calls nothing and gives the void any.
    virtual void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence& arguments) const;
    // Exceptions: the binding exception that a value is, or null.
    virtual Exception* ExceptionIn(void* value) const noexcept;
    const Exception* ExceptionIn(const void* value) const noexcept {
        return ExceptionIn(const_cast<void*>(value));
    }

    // The sequence type []this, named "[]" followed by this name.
    const TypeDescription* SequenceType() const;

private:
    const TypeClass kind_;
    const UString name_;
    mutable std::once_flag sequenceOnce_;
    mutable std::unique_ptr<const TypeDescription> sequence_;  // set once under sequenceOnce_
};

// A sequence type; its values are Sequence objects of the element type.
class SequenceTypeDescription : public TypeDescription {
public:
    // The default name is "[]" followed by the element's name.
    explicit SequenceTypeDescription(const TypeDescription* element);
    SequenceTypeDescription(const TypeDescription* element, UString name);

    size_t Size() const noexcept override;
    size_t Alignment() const noexcept override;
    void Construct(void* memory, const void* source) const override;
    void Destroy(void* value) const noexcept override;
    void Assign(void* target, const void* source) const override;
    const TypeDescription* ElementType() const noexcept override { return element_; }

private:
    const TypeDescription* element_;
};

// An interface type; its values are Reference<XInterface>. Derived classes
// supply the stub (InvokeMethod).
class InterfaceTypeDescription : public TypeDescription {
public:
    InterfaceTypeDescription(UString name, InterfaceKey key);
    InterfaceTypeDescription(UString name, const InterfaceId& id);

    size_t Size() const noexcept override;
    size_t Alignment() const noexcept override;
    void Construct(void* memory, const void* source) const override;
    void Destroy(void* value) const noexcept override;
    void Assign(void* target, const void* source) const override;
    InterfaceKey Key() const noexcept override { return key_; }
    std::optional<InterfaceId> Id() const { return IdOf(key_); }

private:
    const InterfaceKey key_;
};

// The built-in types; each getter returns the same object every time.
const TypeDescription* VoidType();
const TypeDescription* BooleanType();  // bool
const TypeDescription* ByteType();     // uint8_t
const TypeDescription* Int16Type();    // int16_t, also for unsigned 16-bit values
const TypeDescription* Int32Type();    // int32_t
const TypeDescription* DoubleType();   // double
const TypeDescription* StringType();   // UString
const TypeDescription* AnyType();      // Any
const TypeDescription* XInterfaceType();

// Types by name, so a value read from outside can be given its type. The
// binding's own types are there from the start; a name "[]X" finds the
// sequence type of X. Registering a name again replaces the earlier entry.
void RegisterType(const TypeDescription* type);
// Removes the entry only when it is this description.
void UnregisterType(const TypeDescription* type);
const TypeDescription* FindType(const UString& name);

}  // namespace binding
