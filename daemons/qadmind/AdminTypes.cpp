/*
 * Describes the package's records to the runtime and converts them to and from plain C++ values.
 * Each type record carries the functions that build, copy, free and marshal one cell; the marshal
 * functions pass the addresses of a cell's members, with a matching member list, to
 * MarshalMembers, which runs the runtime's parameter walk. The sequence types are copies of the
 * runtime's own sequence records under the package's name. The conversions near the end identify a
 * sequence by the address of its element type, so these records must keep one address each.
 */
#include "daemons/qadmind/AdminTypes.h"

#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeRegistry.h"

namespace admin {

namespace {

// Members travel in both walks: bit 1 for writing, bit 2 for reading.
constexpr uint8_t kBoth = 3;
// The order here is the order on the wire, and entry by entry it must match the address array in
// the marshal function that uses the list.
constexpr RoxParamDesc kDaemonMembers[] = {{kRoxString, kBoth, nullptr}, {kRoxString, kBoth, nullptr}};
constexpr RoxParamDesc kPropertyMembers[] = {
    {kRoxString, kBoth, nullptr}, {kRoxTypeHeader, kBoth, nullptr}, {kRoxString, kBoth, nullptr}};
constexpr RoxParamDesc kResultMembers[] = {{kRoxUShort, kBoth, nullptr}, {kRoxString, kBoth, nullptr}};

// flag 0 frees the string in place; flag 1 makes a copy of source's, or an
// empty one.
void InitString(ROX_String*& cell, ROX_String* const* source, int flag) {
    if (flag == 0) {
        ROX_deleteString(cell);
        cell = nullptr;
    } else {
        // The old handle is overwritten without being freed, so a cell may be built only where it
        // holds no string yet. Without a source the string is empty rather than null.
        cell = source ? ROX_newString(ROX_getString(*source)) : ROX_newEmptyString();
    }
}

// One function builds, copies and frees: a null source with a nonzero flag gives two empty
// strings, and flag 0 ignores the source.
void InitDaemon(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    auto* to = static_cast<Daemon*>(cell);
    const auto* from = static_cast<const Daemon*>(source);
    InitString(to->Name, from ? &from->Name : nullptr, flag);
    InitString(to->DisplayName, from ? &from->DisplayName : nullptr, flag);
}

void InitProperty(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    auto* to = static_cast<Property*>(cell);
    const auto* from = static_cast<const Property*>(source);
    InitString(to->Name, from ? &from->Name : nullptr, flag);
    InitString(to->Value, from ? &from->Value : nullptr, flag);
    // The type is copied only when a source is given; a cell built without one, or just freed,
    // holds 0, which is kBoolean.
    to->Type = flag != 0 && from ? from->Type : 0;
}

void InitResult(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    auto* to = static_cast<ResultOfVerification*>(cell);
    const auto* from = static_cast<const ResultOfVerification*>(source);
    InitString(to->Message, from ? &from->Message : nullptr, flag);
    to->Code = flag != 0 && from ? from->Code : 0;
}

int MarshalDaemon(void* cell, RoxRequest* request, int direction) {
    auto* daemon = static_cast<Daemon*>(cell);
    void* values[] = {&daemon->Name, &daemon->DisplayName};
    return MarshalMembers(request, direction, values, kDaemonMembers, 2);
}

int MarshalProperty(void* cell, RoxRequest* request, int direction) {
    auto* property = static_cast<Property*>(cell);
    // The type travels between the two strings, as in kPropertyMembers; swapping two addresses
    // would make the walk read a member as the wrong type.
    void* values[] = {&property->Name, &property->Type, &property->Value};
    return MarshalMembers(request, direction, values, kPropertyMembers, 3);
}

int MarshalResult(void* cell, RoxRequest* request, int direction) {
    auto* result = static_cast<ResultOfVerification*>(cell);
    void* values[] = {&result->Code, &result->Message};
    return MarshalMembers(request, direction, values, kResultMembers, 2);
}

constexpr RoxTypeInfo kDaemonType = {sizeof(Daemon), kRoxStruct, "Daemon", kPackage, InitDaemon, MarshalDaemon,
                                     nullptr, nullptr};
constexpr RoxTypeInfo kPropertyType = {sizeof(Property), kRoxStruct, "Property", kPackage, InitProperty,
                                       MarshalProperty, nullptr, nullptr};
constexpr RoxTypeInfo kResultType = {sizeof(ResultOfVerification), kRoxStruct, "ResultOfVerification", kPackage,
                                     InitResult, MarshalResult, nullptr, nullptr};
// An enumeration is a bare 32-bit number that owns nothing, so its record needs no init or marshal
// function.
constexpr RoxTypeInfo kStatusType = {sizeof(uint32_t), kRoxTypeHeader, "StatusOfDaemon", kPackage, nullptr, nullptr,
                                     nullptr, nullptr};
constexpr RoxTypeInfo kTypeOfPropertyType = {sizeof(uint32_t), kRoxTypeHeader, "TypeOfProperty", kPackage, nullptr,
                                             nullptr, nullptr, nullptr};

// A sequence record of the package's own name, over the runtime's sequence
// functions (taken from the record the runtime builds for the element).
RoxTypeInfo MakeSequence(const RoxTypeInfo* element, const char* name) {
    // The runtime's record is copied before it is changed, so the name and package set here do not
    // show in the record the runtime holds for the same element.
    RoxTypeInfo made = *ROX_createSeqTypeInfo(element, 1);
    made.name = name;
    made.package = kPackage;
    made.elementType = element;
    return made;
}

// A null handle reads as empty text, so a cell with unset strings can still be converted.
std::string Text(const ROX_String* string) { return string ? ROX_getString(string) : ""; }

}  // namespace

std::string DaemonManagerObjectName() { return std::string("DaemonManager.qadmind.daemons.") + kAdminDomainName; }
std::string PasswordManagerObjectName() {
    return std::string("PasswordManager.qadmind.daemons.") + kAdminDomainName;
}
std::string ListenPath() { return std::string("/qadmind.daemons.") + kAdminDomainName; }

const RoxTypeInfo* DaemonType() { return &kDaemonType; }
const RoxTypeInfo* PropertyType() { return &kPropertyType; }
const RoxTypeInfo* ResultOfVerificationType() { return &kResultType; }
const RoxTypeInfo* StatusOfDaemonType() { return &kStatusType; }
const RoxTypeInfo* TypeOfPropertyType() { return &kTypeOfPropertyType; }

const RoxTypeInfo* SeqOfDaemonsType() {
    // Built once, on the first call, and then at a fixed address; C++ makes concurrent first calls
    // wait for that one construction.
    static const RoxTypeInfo type = MakeSequence(&kDaemonType, "SeqOfDaemons");
    return &type;
}

const RoxTypeInfo* SeqOfPropertiesType() {
    static const RoxTypeInfo type = MakeSequence(&kPropertyType, "SeqOfProperties");
    return &type;
}

int MarshalMembers(RoxRequest* request, int direction, void* const* values, const RoxParamDesc* members,
                   int32_t count) {
    // Any nonzero direction writes and 0 reads; values and members run in parallel and must both
    // hold count entries.
    const int done = direction != 0 ? ROX_marshal(request, values, members, count)
                                    : ROX_unmarshal(request, values, members, count);
    if (done) return 1;
    // The walk recorded its failure: raise it, so the outer walk fails too.
    (void)ROX_handleException(1);
    return 0;
}

PropertyEntry ToEntry(const Property& cell) { return {Text(cell.Name), cell.Type, Text(cell.Value)}; }

void ToCell(const PropertyEntry& entry, Property& cell) {
    // A cell may arrive with null strings, for example one that was only zeroed; it gets empty
    // ones first, because the text is written into an existing handle.
    if (!cell.Name) cell.Name = ROX_newEmptyString();
    if (!cell.Value) cell.Value = ROX_newEmptyString();
    ROX_setString(cell.Name, entry.name.c_str());
    ROX_setString(cell.Value, entry.value.c_str());
    cell.Type = entry.type;
}

std::vector<DaemonEntry> DaemonsOf(const RoxSequence* sequence) {
    std::vector<DaemonEntry> daemons;
    // The element type is compared by address before the cells are cast to Daemon. A null
    // sequence, or one with other elements such as Property, gives an empty list instead of
    // misread memory.
    if (!sequence || ROX_getElementInfoSeq(sequence) != &kDaemonType) return daemons;
    const auto* cells = static_cast<const Daemon*>(ROX_getPointerSeq(sequence));
    for (uint32_t i = 0; i < ROX_getLengthSeq(sequence); ++i) {
        daemons.push_back({Text(cells[i].Name), Text(cells[i].DisplayName)});
    }
    return daemons;
}

void SetDaemons(RoxSequence* sequence, const std::vector<DaemonEntry>& daemons) {
    // Resizing comes first, and the element pointer is fetched only afterwards, because a pointer
    // taken earlier need not hold once the length changes. A list of three entries leaves exactly
    // three cells.
    ROX_setLengthSeq(sequence, static_cast<uint32_t>(daemons.size()));
    auto* cells = static_cast<Daemon*>(ROX_getPointerSeq(sequence));
    for (size_t i = 0; i < daemons.size(); ++i) {
        ROX_setString(cells[i].Name, daemons[i].name.c_str());
        ROX_setString(cells[i].DisplayName, daemons[i].displayName.c_str());
    }
}

std::vector<PropertyEntry> PropertiesOf(const RoxSequence* sequence) {
    std::vector<PropertyEntry> properties;
    // The same guard as in DaemonsOf: only a sequence built over this package's own property
    // record is read.
    if (!sequence || ROX_getElementInfoSeq(sequence) != &kPropertyType) return properties;
    const auto* cells = static_cast<const Property*>(ROX_getPointerSeq(sequence));
    for (uint32_t i = 0; i < ROX_getLengthSeq(sequence); ++i) properties.push_back(ToEntry(cells[i]));
    return properties;
}

void SetProperties(RoxSequence* sequence, const std::vector<PropertyEntry>& properties) {
    ROX_setLengthSeq(sequence, static_cast<uint32_t>(properties.size()));
    auto* cells = static_cast<Property*>(ROX_getPointerSeq(sequence));
    for (size_t i = 0; i < properties.size(); ++i) ToCell(properties[i], cells[i]);
}

}  // namespace admin
