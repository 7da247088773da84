// Stand-in for the handheld's outside libraries: the link to a handheld that
// the socket library and the conduit library share (both load this one
// library, so they see one connection). The "port" is the path of a local
// socket the handheld side listens on; the computer connects to it and
// waits for the handheld to start a synchronisation.
//
// Wire: frames of {u8 kind, u32 big-endian length, length bytes}, a length
// never above kMaxFrameLength. The handheld starts with its user record
// ('U', 156 bytes); the computer answers with the written record ('W'),
// then sends the conduit record ('C'); the handheld answers the conduit
// with its 32-bit little-endian result ('R').
#pragma once

#include <cstddef>
#include <cstdint>

namespace handheld {

constexpr size_t kUserRecordSize = 156;
constexpr size_t kConduitRecordSize = 1189;
constexpr size_t kFrameHeaderSize = 5;
constexpr uint32_t kMaxFrameLength = 4096;

constexpr uint8_t kUserFrame = 'U';
constexpr uint8_t kWrittenFrame = 'W';
constexpr uint8_t kConduitFrame = 'C';
constexpr uint8_t kResultFrame = 'R';

enum class DecodeStatus { kOk, kShort, kTooLong, kWrongKind, kWrongSize };

// Reads a frame header: its kind and length. kShort when fewer than
// kFrameHeaderSize bytes are given, kTooLong past kMaxFrameLength.
DecodeStatus DecodeFrameHeader(const uint8_t* data, size_t size, uint8_t& kind, uint32_t& length);
// Reads a whole user-record frame (header and payload) into record.
DecodeStatus DecodeUserRecordFrame(const uint8_t* data, size_t size, uint8_t (&record)[kUserRecordSize]);
// Writes a frame header for kind and length into out.
void EncodeFrameHeader(uint8_t kind, uint32_t length, uint8_t (&out)[kFrameHeaderSize]);

// The link's operations behind the exported entry points. Any thread;
// EndListening may come from another thread while StartListening waits.
int32_t StartListening(const char* port, const char* rate);
void ReadUserId(void* record);
void WriteUserId(const void* record);
int32_t RunConduit(int32_t (*progress)(int32_t), void* record);
void EndListening();

}  // namespace handheld
