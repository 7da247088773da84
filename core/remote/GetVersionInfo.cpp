/*
 * Builds a fresh zeroed version record and writes each text at its fixed offset; time and date are
 * those of this file's compilation.
 */
#include "core/remote/GetVersionInfo.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kRelease = "517";
constexpr char kLetter = 'i';
constexpr const char* kBuildNumber = "4191";

// Copies text into its field, cut to leave room for the NUL.
void Put(TwVersionRecord& record, size_t offset, size_t size, const char* text) {
    // For "4191" in a field of 5, min(4, 4) copies four bytes to 46 through 49 and the NUL goes to
    // 50, the record's last byte.
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(record.data() + offset, text, length);
    record[offset + length] = '\0';
}

}  // namespace

std::unique_ptr<TwVersionRecord> GetVersionInfo() {
    auto record = std::make_unique<TwVersionRecord>();
    record->fill('\0');
    Put(*record, kTwVersionTimeOffset, 20, __TIME__);
    Put(*record, kTwVersionDateOffset, 20, __DATE__);
    Put(*record, kTwVersionReleaseOffset, 4, kRelease);
    (*record)[kTwVersionLetterOffset] = kLetter;
    Put(*record, kTwVersionBuildOffset, 5, kBuildNumber);
    return record;
}
