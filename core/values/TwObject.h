// Typed objects: the header every instance of an object class starts with,
// and property access by handle, by name and by dotted path. Members sit at
// the offsets the class's property descriptors give, counted from the
// TwObject base. Names and handles a class lacks are skipped, never raised.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/binding/ustring.h"

namespace tools {
class Stream;
}

class TwObject;
class TwObjectClass;
class TwValueHolder;
class TwValueList;

// The remote wrapper that represents an object to peers. The object tells
// it when it goes away; the wrapper then no longer refers to the object.
class TwObjectWrapperLink {
public:
    virtual void ObjectDestroyed(TwObject* object) noexcept = 0;

protected:
    ~TwObjectWrapperLink() = default;
};

class TwObject {
public:
    TwObject() noexcept = default;
    // A copy never takes over the wrapper: it belongs to the original.
    TwObject(const TwObject&) noexcept {}
    // The destination keeps its own wrapper, which still represents it.
    TwObject& operator=(const TwObject&) noexcept { return *this; }

    // Copies every property of other whose name this class has with the very
    // same type descriptor; the rest is left alone.
    virtual void AssignByName(const TwObject& other);
    // Tells the wrapper, when there is one, that the object is gone.
    virtual ~TwObject();
    virtual TwObjectClass* GetClass() const = 0;

    // False, out untouched, for a handle the class lacks.
    bool GetPropertyValue(uint16_t handle, TwValueHolder& out) const;
    // Assigns value, converted by the member's type when its type differs;
    // false (nothing changes) for an unknown handle or a value that cannot
    // be coerced.
    bool SetPropertyValue(uint16_t handle, const TwValueHolder& value);
    // The member of the named property; null for a name the class lacks.
    void* GetMemberPointer(const binding::UString& name);
    const void* GetMemberPointer(const binding::UString& name) const;

    // Appends {name, handle, copy} entries to out (a list of TwPropertyValue):
    // for the resolved entries of names from its last entry to the first, or,
    // without names (null or empty), for every property from the last handle
    // down. out is never cleared.
    void GetPropertyValues(TwValueList& out, const TwValueList* names = nullptr) const;
    // Applies the resolved entries of values (TwPropertyValue) from the last to
    // the first, so an earlier entry for the same property wins. Each real
    // change appends the new value to changed and the old one to previous
    // (either may be null); both come out in the reverse order of values.
    void SetPropertyValues(const TwValueList& values, TwValueList* changed = nullptr, TwValueList* previous = nullptr);
    // Overwrites every member with other's; refused (false) when other is of
    // another class, whose layout this one cannot read.
    bool AssignMembers(const TwObject& other);
    // Same class and every property equal.
    bool Equals(const TwObject& other) const;

    struct Deleter {
        void operator()(TwObject* object) const;
    };
    using Ptr = std::unique_ptr<TwObject, Deleter>;
    // A new object of the same class with a copy of every member.
    Ptr Clone() const;

    // Paths are names joined by "." (Owner.ResourceUid); every name but the
    // last must be an inline sub-object. A path that does not resolve ends
    // without effect.
    TwObject* GetSubObject(const binding::UString& path);
    const TwObject* GetSubObject(const binding::UString& path) const;
    void GetPropertyValueByPath(const binding::UString& path, TwValueHolder& out) const;
    void SetPropertyValueByPath(const binding::UString& path, const TwValueHolder& value);

    // The full form of the object stream (TwObjectStream::Write and Read).
    void Write(tools::Stream& stream) const;
    void Read(tools::Stream& stream);

    // The wrapper cache: set by the wrapper factory under its owner's lock.
    // Few objects have a wrapper: it is kept in a table beside the objects,
    // under the object's address, and the object only notes that it has one.
    TwObjectWrapperLink* GetWrapper() const { return linked_ != 0 ? LinkedWrapper() : nullptr; }
    void SetWrapper(TwObjectWrapperLink* wrapper);
    // Tells the wrapper the object is going and forgets it. Class operations
    // call it before they release the members, so the wrapper never sees a
    // half-destroyed object.
    void DetachWrapper() noexcept;

private:
    TwObjectWrapperLink* LinkedWrapper() const;

    // The object has an entry in the wrapper table. The only member: a
    // derived class places its first small members in the bytes after it.
    uint8_t linked_ = 0;
};
