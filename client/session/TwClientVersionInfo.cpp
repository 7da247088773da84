/*
 * Builds the client's version record by clearing the whole record and then copying each text of a
 * constant table to its offset.
 */
#include "client/session/TwClientVersionInfo.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace {

struct Field {
    size_t offset;
    size_t width;  // with the NUL
    std::string_view text;
};
constexpr Field kFields[] = {
    {kTwVersionTimeOffset, 20, "18:56:27"},
    {kTwVersionDateOffset, 20, "Aug 23 1999"},
    {kTwVersionReleaseOffset, 5, "517"},
    {kTwVersionBuildOffset, 5, "4212"},
};
constexpr char kLetter = 'i';

}  // namespace

std::unique_ptr<TwVersionRecord> GetClientVersionInfo() {
    auto record = std::make_unique<TwVersionRecord>();
    record->fill('\0');
    for (const Field& field : kFields) {
        // One byte of the width stays for the NUL, so "4212" fits its 5 bytes whole and a longer
        // text would be cut.
        const size_t length = std::min(field.text.size(), field.width - 1);
        std::copy_n(field.text.data(), length, record->data() + field.offset);
    }
    (*record)[kTwVersionLetterOffset] = kLetter;
    return record;
}
