// The wire contract of the administration daemon's package: the names under
// which its objects are offered, the interface keys, and the records that
// travel (daemon, property, verification result, the two enumerations and
// the two sequences) as runtime value cells with their type records.
//
// Cells are the runtime's: strings are ROX_String handles, sequences
// RoxSequence handles, enumerations 32-bit numbers that travel as typecode
// 16. Every record's init and marshal functions use only the runtime's flat
// functions, so the daemon and its clients may link rox517tx alone.
#pragma once

#include "rox/ROX_String.h"
#include "rox/Rik.h"
#include "rox/RoxParamDesc.h"
#include "rox/RoxSequence.h"
#include "rox/RoxTypeInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace admin {

constexpr const char* kPackage = "kelvarn.daemons.qadmind";
// The maker's domain that completes every object name and the listening
// URL; the daemon and all its clients use this one constant.
constexpr const char* kAdminDomainName = "tarnwell.com";

// "DaemonManager.qadmind.daemons." + the domain, and so on.
std::string DaemonManagerObjectName();
std::string PasswordManagerObjectName();
// "/qadmind.daemons." + the domain: the path of the listening URL.
std::string ListenPath();

// {73CDC210-EBF5-11D2-6000-A7AB56799708}
constexpr Rik kXPasswordManagerKey = {0x73CDC210, 0xEBF5, 0x11D2, {0x60, 0x00, 0xA7, 0xAB, 0x56, 0x79, 0x97, 0x08}};
// {E21A8AB2-86CD-11D2-6000-4AAB56799708}
constexpr Rik kXDaemonManagerKey = {0xE21A8AB2, 0x86CD, 0x11D2, {0x60, 0x00, 0x4A, 0xAB, 0x56, 0x79, 0x97, 0x08}};
// {D34B6E00-85FD-11D2-6000-49AB56799708}
constexpr Rik kXDaemonControllerKey = {0xD34B6E00, 0x85FD, 0x11D2, {0x60, 0x00, 0x49, 0xAB, 0x56, 0x79, 0x97, 0x08}};
// {19F2EFE0-B9DD-11D2-6000-67AB56799708}
constexpr Rik kXObserverKey = {0x19F2EFE0, 0xB9DD, 0x11D2, {0x60, 0x00, 0x67, 0xAB, 0x56, 0x79, 0x97, 0x08}};
// {CB052400-8B59-11D2-6000-4EAB56799708}
constexpr Rik kXObservableKey = {0xCB052400, 0x8B59, 0x11D2, {0x60, 0x00, 0x4E, 0xAB, 0x56, 0x79, 0x97, 0x08}};

enum StatusOfDaemon : uint32_t {
    kUnknown = 0,
    kStartPending = 1,
    kRunning = 2,
    kPausePending = 3,
    kPaused = 4,
    kStopPending = 5,
    kStopped = 6,
};

enum TypeOfProperty : uint32_t {
    kBoolean = 0,
    kUnsigned = 1,
    kString = 2,
};

// The value cells.
struct Daemon {
    ROX_String* Name;
    ROX_String* DisplayName;
};
struct Property {
    ROX_String* Name;
    uint32_t Type;  // a TypeOfProperty
    ROX_String* Value;
};
struct ResultOfVerification {
    uint16_t Code;
    ROX_String* Message;
};

// The same records as plain values, for the code on either side.
struct DaemonEntry {
    std::string name;
    std::string displayName;
    bool operator==(const DaemonEntry&) const = default;
};
struct PropertyEntry {
    std::string name;
    uint32_t type = kString;
    std::string value;
    bool operator==(const PropertyEntry&) const = default;
};

const RoxTypeInfo* DaemonType();
const RoxTypeInfo* SeqOfDaemonsType();
const RoxTypeInfo* StatusOfDaemonType();
const RoxTypeInfo* TypeOfPropertyType();
const RoxTypeInfo* PropertyType();
const RoxTypeInfo* SeqOfPropertiesType();
const RoxTypeInfo* ResultOfVerificationType();

// Between cells and plain values. Strings of the cells are set, never
// replaced; a sequence is resized to the list.
PropertyEntry ToEntry(const Property& cell);
void ToCell(const PropertyEntry& entry, Property& cell);
std::vector<DaemonEntry> DaemonsOf(const RoxSequence* sequence);
void SetDaemons(RoxSequence* sequence, const std::vector<DaemonEntry>& daemons);
std::vector<PropertyEntry> PropertiesOf(const RoxSequence* sequence);
void SetProperties(RoxSequence* sequence, const std::vector<PropertyEntry>& properties);

// Writes (direction 1) or reads (0) the members of a record at the
// request's parameters through the runtime's parameter walk; a failure is
// raised as the runtime's marshalling exception.
int MarshalMembers(RoxRequest* request, int direction, void* const* values, const RoxParamDesc* members,
                   int32_t count);

}  // namespace admin
