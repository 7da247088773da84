// The byte forms of typed objects: the object header, the full form (every
// stored value), the change form (only what differs from a base object), the
// protected form of properties flagged kProtected, and the reading of objects
// written under an older version of their class through the installed
// definition source (TwClassDefinitionSource.h).
//
// Errors: nothing here throws for bad data. A malformed or unreadable stream
// sets the stream's error (EndOfData when bytes run out, ReadFailed for data
// the schema cannot take) and the call returns false; the object being read is
// then left as it was: reads go into a copy that replaces the object only when
// everything was read, or, for an object at its class's defaults, in place,
// the defaults put back after a failure. Failed writes show in the stream's
// error and in the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/binding/ustring.h"

namespace tools {
class Stream;
}

class TwNamedObject;
class TwObject;
class TwObjectClass;
class TwPropertyDescriptor;

// Bit 31 of the first header word marks the current header form.
constexpr uint32_t kTwObjectHeaderMark = 0x80000000u;
// End of the entries of the change form.
constexpr uint16_t kTwChangeFormEnd = 0xFFFF;

// Why the last object read of this thread did not complete.
enum class TwObjectReadStatus : uint8_t {
    kOk = 0,
    kNoDefinition,  // written under a class version without a usable stored definition
    kMalformed,     // bytes missing, or counts, handles or lengths the schema cannot take
};

class TwObjectStream {
public:
    // Objects nest through their values (a list of objects inside an object,
    // say); deeper data is refused so no input can exhaust the stack.
    static constexpr int kMaxNesting = 32;

    // The key that scrambles protected values: a setting, the same for the
    // writers and readers of one installation. An empty key is refused.
    static bool SetProtectionKey(std::string_view key);
    static std::string GetProtectionKey();
    // Back to the built-in default.
    static void ResetProtectionKey();

    // The 8-byte header with marker 1 (format version 5170).
    static void WriteObjectHeader(tools::Stream& stream, uint32_t version);
    // Reads a header of either form and sets the stream's format version
    // (5020 for the oldest form and marker 0, 5170 for marker 1). A marker of
    // any other value is malformed: ReadFailed, false.
    static bool ReadObjectHeader(tools::Stream& stream, uint32_t& version);

    // The full form; TwObject::Write and TwObject::Read are these.
    static bool Write(const TwObject& object, tools::Stream& stream);
    static bool Read(TwObject& object, tools::Stream& stream);

    // The change form relative to base, an object of the same class (usually
    // a fresh default one). Properties whose type's default depends on the
    // clock are always written, so a stored value never reads back as a
    // later "now". Sets the stream's format version to 5170.
    static bool WriteChanges(const TwObject& object, const TwObject& base, tools::Stream& stream);
    // The same against a freshly made default object of the object's class.
    static bool WriteChanges(const TwObject& object, tools::Stream& stream);
    // Reads the change form over object (which should hold its class's
    // defaults). False when not read: see LastReadStatus for why.
    static bool ReadChanges(TwObject& object, tools::Stream& stream);

    // Why the last outermost Read or ReadChanges of this thread failed.
    static TwObjectReadStatus LastReadStatus();
    static const char* StatusText(TwObjectReadStatus status);

    // One value written under a stored property definition (its name, type
    // name and flag word): into the object's member of that name when its
    // type's name matches, otherwise read and dropped. A type name no type
    // answers to cannot be skipped: ReadFailed, false.
    static bool ReadStoredProperty(TwObject& object, const binding::UString& propertyName,
                                   const binding::UString& typeName, uint32_t flags, tools::Stream& stream);

    // A member in the protected form when the descriptor has kProtected,
    // otherwise in its type's form.
    static bool WriteProtectedProperty(const TwPropertyDescriptor& descriptor, const void* member,
                                       tools::Stream& stream);
    static bool ReadProtectedProperty(const TwPropertyDescriptor& descriptor, void* member, tools::Stream& stream);
    // The same by type and flag word (for values read under a stored
    // definition, whose flags may differ from the class's own).
    static bool WriteValue(TwNamedObject* type, uint32_t flags, const void* value, tools::Stream& stream);
    static bool ReadValue(TwNamedObject* type, uint32_t flags, void* value, tools::Stream& stream);

    // Hands the class's definition to the installed definition source, when
    // there is one, before the first object of the class is written. Each
    // thread hands a class over once per installed source (again after the
    // source refused it); later calls only look it up.
    static void EnsureFormatRegistered(TwObjectClass* cls);

    // True when a value of the type may hold a 16-bit text: a text type, an
    // any, or an optional, list or object class that may hold one (deeply
    // nested classes are taken to). lasting as for DefaultDependsOnClock.
    static bool MayHoldText(const TwNamedObject* type, bool& lasting);

    // True when the type's default value depends on the clock: "Date",
    // "Time", "DateTime", and object classes holding such a member inline.
    static bool DefaultDependsOnClock(const TwNamedObject* type);
    // The same; lasting tells whether the answer holds for good (false when
    // a generic class, whose schema may change, took part).
    static bool DefaultDependsOnClock(const TwNamedObject* type, bool& lasting);
};
