// Notification templates from arbitrary bytes: every placeholder is filled
// once, left to right, whatever the braces; values that hold placeholders
// are never expanded again, so the output is bounded by the input and the
// values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/protocols/BuildNotificationHtml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TwPlaceholderValues values = {
        {"Title", "${Title}${Title}"}, {"Description", "${"}, {"StartDate,LocalTime", "}"}, {"Yahoo!", ""}};
    const std::string out = ExpandPlaceholders(text, values);
    // Each placeholder is at least 3 bytes and becomes at most 16.
    if (out.size() > size * 6) std::abort();
    std::string replaced(text);
    ReplaceAll(replaced, "${Title}", "x${Title}");
    return 0;
}
