// A message on the daemon manager's pipe, request or reply, and its wire
// form: a 12-byte header (magic, version, payload length) and a payload of
// name, done, type and result followed by the fields of the type.
//
// The receiving side trusts nothing: every length and count is checked
// against the bytes left and a fixed cap before anything is allocated, and
// a message that breaks a limit is refused as a whole (kResultMalformed).
// The sending side refuses what the receiver would refuse, so a message
// that leaves is always one the other end can read.
#pragma once

#include "daemons/manager/DaemonProperty.h"
#include "daemons/manager/DaemonRecord.h"
#include "daemons/manager/MessageBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum DaemonMessageType : uint8_t {
    kMessageShutDown = 0,
    kMessageDrop = 1,
    kMessagePing = 2,
    kMessageReadRecord = 3,
    kMessageCount = 4,
    kMessageNameByIndex = 5,
    kMessageRegister = 6,
    kMessageAddRecord = 7,
    kMessageRemoveRecord = 8,
    kMessageControl = 9,
    kMessageQueryState = 10,
    kMessagePropertyCount = 11,
    kMessageGetProperties = 12,
    kMessagePropertyRequest = 13,
    kMessageListSections = 14,
    kMessageListKeys = 15,
    kMessageReadSetting = 16,
    kMessageWriteSetting = 17,
    kMessageRemoveSetting = 18,
    kLastMessageType = 18,
};

// Results carried in replies and returned by the pipe operations.
enum DaemonResult : uint32_t {
    kResultDone = 0,
    kResultNotInProfile = 1,
    kResultExistsAlready = 2,
    kResultInUse = 3,          // registered and alive already; or start refused, not stopped
    kResultNotReachable = 4,   // not registered, not answering, or not running
    kResultNotPaused = 5,
    kResultPipeFailed = 6,
    kResultStateTimeout = 7,
    kResultMalformed = 11,     // also: a type or command outside the defined ones, a program that cannot start
    kResultRefused = 12,       // a property request the daemon refused (type 13 reply)
};

// Control commands (type 9) and the states a daemon reports (type 10).
enum DaemonCommand : uint32_t {
    kCommandStart = 0,
    kCommandStop = 1,
    kCommandPause = 2,
    kCommandContinue = 3,
    kCommandShutDown = 4,
};
enum DaemonState : uint32_t {
    kStateStartPending = 0,
    kStateStopPending = 1,
    kStatePausePending = 2,
    kStateRunning = 3,
    kStateStopped = 4,
    kStatePaused = 5,
};

struct DaemonMessage {
    static constexpr uint32_t kSize = 90;
    static constexpr size_t kMaxName = 63;

    uint32_t size = kSize;
    char name[kMaxName + 1] = {};
    uint8_t done = 0;  // 0 in a request, 1 in a reply
    uint8_t type = 0;
    uint32_t result = kResultDone;
    // A number; for a property array (type 12 reply, type 13 request) its
    // count, which the sender takes from properties.
    uint32_t arg = 0;
    std::unique_ptr<DaemonRecord> record;    // types 3 and 7
    std::vector<DaemonProperty> properties;  // types 12 and 13 (data1)
    std::vector<std::string> names;          // type 14 (arg), type 15 (data1)
    std::string argText;                     // types 15 to 18: the section
    std::string data1Text;                   // types 16 to 18: the key
    std::string data2Text;                   // type 16 reply, type 17: the value
    std::string data3Text;                   // type 13 reply: the daemon's message; type 16: the default
    uint32_t data2 = 0;                      // type 13 reply: the daemon's result

    // False (nothing changed) for a name over kMaxName characters or
    // holding NUL: a cut name could be another daemon's.
    bool SetName(std::string_view text);
    std::string_view GetName() const;
};

// The wire format's fixed parts and limits.
inline constexpr uint32_t kDaemonMessageMagic = 0xDAEF37B1;
inline constexpr uint32_t kDaemonMessageVersion = 1;
inline constexpr size_t kDaemonMessageHeaderSize = 12;
inline constexpr uint32_t kMaxDaemonPayload = 1u << 20;
// Texts without a limit of their own (settings, messages, list names).
inline constexpr size_t kMaxDaemonText = 1023;
inline constexpr uint32_t kMaxDaemonProperties = 1024;
inline constexpr uint32_t kMaxDaemonListElements = 4096;
inline constexpr uint32_t kMaxDaemonNames = 4096;

// A zero-filled message of the type; types 3 and 7 with an empty record.
std::unique_ptr<DaemonMessage> NewDaemonMessage(uint8_t type);
// Frees the message with everything it holds.
void FreeDaemonMessage(std::unique_ptr<DaemonMessage>& message);

// The payload of message: kResultDone, or kResultMalformed when it holds
// something the receiver would refuse (payload is then incomplete).
[[nodiscard]] uint32_t EncodeDaemonMessage(const DaemonMessage& message, MessageBuffer& payload);
// The header for a payload of length bytes.
void EncodeDaemonHeader(uint32_t length, uint8_t (&header)[kDaemonMessageHeaderSize]);
// The payload length a header announces: kResultDone, or kResultMalformed
// for a wrong magic or version or a length beyond kMaxDaemonPayload.
[[nodiscard]] uint32_t DecodeDaemonHeader(const uint8_t (&header)[kDaemonMessageHeaderSize], uint32_t& length);
// The message a payload holds: kResultDone with out set, or
// kResultMalformed with out empty.
[[nodiscard]] uint32_t DecodeDaemonMessage(MessageBuffer& payload, std::unique_ptr<DaemonMessage>& out);
