// Bytes from a handheld: the frame header and the user-record frame decode
// without reading past what was given, and a record that decodes is the
// frame it came from.
#include "client/session/handheld/handheld_link.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t kind = 0;
    uint32_t length = 0;
    if (handheld::DecodeFrameHeader(data, size, kind, length) == handheld::DecodeStatus::kOk &&
        length > handheld::kMaxFrameLength) {
        std::abort();
    }
    uint8_t record[handheld::kUserRecordSize];
    if (handheld::DecodeUserRecordFrame(data, size, record) == handheld::DecodeStatus::kOk) {
        uint8_t header[handheld::kFrameHeaderSize];
        handheld::EncodeFrameHeader(handheld::kUserFrame, handheld::kUserRecordSize, header);
        if (size != sizeof header + sizeof record || std::memcmp(data, header, sizeof header) != 0 ||
            std::memcmp(data + sizeof header, record, sizeof record) != 0) {
            std::abort();
        }
    }
    return 0;
}
