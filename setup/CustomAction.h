// The custom action's entry points, as the installer finds them in the
// module isv517tx, and the records it exchanges with them. _CustomInit takes
// the host information record {u16 version, u32, u32} and writes the
// action function's address at offset 2 of the action record (a full
// pointer, so the record holds kActionRecordSize bytes). The action gets a
// pointer to a pointer to the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kHostRecordSize = 10;
inline constexpr size_t kActionRecordSize = 2 + sizeof(void*);
inline constexpr size_t kActionAddressOffset = 2;
inline constexpr uint16_t kHighestHostVersion = 1;

struct CustomActionContext {
    const char* text0 = "";
    const char* text1 = "";
    const char* targetFolder = "";  // empty: derived from the installer's folder
    const char* text3 = "";
    const char* responseFile = "";  // settings of an unattended run
    uint8_t unattended = 0;         // 1: no dialogs, no message boxes
    uint8_t flag1 = 0;
    uint8_t servicesSelected = 0;  // 1: the server services are (or stay) installed
    uint8_t removal = 0;           // 1: a removal run
};

using CustomActionFunction = bool (*)(CustomActionContext** context);
using CustomInitFunction = bool (*)(const unsigned char* hostRecord, unsigned char* actionRecord);

inline constexpr const char* kCustomInitName = "_CustomInit";
inline constexpr const char* kCustomActionModule = "libisv517tx.so";

extern "C" {
// Checks the host record (present, version at most 1) and hands out the action.
bool _CustomInit(const unsigned char* hostRecord, unsigned char* actionRecord);
}

// The action with the installer's folder given (the exported action takes
// the running program's): installs or removes the server services.
bool RunCustomAction(const CustomActionContext& context, const std::string& setupFolder);
