/*
 * Keeps one error code per thread and maps codes to fixed texts. The exported getter goes through
 * Take, so a second call without a new failure returns 0; the text lookup works on the code it is
 * given and leaves the stored one alone.
 */
#include "rox/RoxLastError.h"

#include <cstring>

namespace {

thread_local int lastError = RoxLastError::kNone;

struct ErrorText {
    int code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {RoxLastError::kNone, "no error"},
    {RoxLastError::kConnectionLost, "connection lost"},
    {RoxLastError::kIncompatibleProtocol, "incompatible protocol"},
    {RoxLastError::kException, "unknown error"},
};

}  // namespace

int RoxLastError::Get() { return lastError; }
void RoxLastError::Set(int code) { lastError = code; }

int RoxLastError::Take() {
    const int code = lastError;
    lastError = kNone;
    return code;
}

const char* RoxLastError::Text(int code) {
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) return entry.text;
    }
    return nullptr;
}

ROX_EXPORT uint8_t ROX_getLastError() { return static_cast<uint8_t>(RoxLastError::Take()); }

ROX_EXPORT int ROX_getErrorText(uint8_t code, char* buffer, uint32_t length) {
    const char* text = RoxLastError::Text(code);
    // A null buffer is accepted with length 0, so a caller can ask whether a code has a text
    // without receiving it.
    if (!text || (!buffer && length > 0)) return 0;
    // strncpy's bounded copy: zero-filled when shorter, unterminated when not.
    if (length > 0) std::strncpy(buffer, text, length);
    return 1;
}
