/*
 * Reads one daemon's settings straight from the profile object and writes them through the profile
 * operations, after a check of length and key. Integers pass through the text methods and so obey
 * the same checks.
 */
#include "daemons/skeleton/DaemonPropertySection.h"

#include "daemons/manager/DaemonMessage.h"
#include "daemons/manager/DaemonProfileOps.h"

#include <charconv>

std::optional<std::string> DaemonPropertySection::ReadText(std::string_view key) const {
    DaemonProfile* profile = GetDaemonProfile();
    // Without a profile a key looks unset, so ReadInteger gives its default.
    if (profile == nullptr) return std::nullopt;
    return profile->FindDaemonValue(daemonName_, key);
}

int32_t DaemonPropertySection::ReadInteger(std::string_view key, int32_t defaultValue) const {
    const std::optional<std::string> text = ReadText(key);
    if (!text) return defaultValue;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Leading digits are enough: "7x" gives 7, while "x" or a number beyond 32 bits gives the
    // default.
    return error == std::errc{} && end != text->data() ? value : defaultValue;
}

bool DaemonPropertySection::WriteText(std::string_view key, std::string_view value) {
    if (value.size() > kMaxDaemonText || DaemonProfile::IsDescriptionKey(key)) return false;
    return GetDaemonProfileOps().WriteDaemonValue(daemonName_, std::nullopt, key, value);
}

bool DaemonPropertySection::WriteInteger(std::string_view key, int32_t value) {
    return WriteText(key, std::to_string(value));
}
