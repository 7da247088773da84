// twserver.conf texts: parsed or refused with a reason, never half applied,
// and what was accepted holds values the setters accept again.
#include "core/dataview/TwServerSettings.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Parses the text into fresh settings. On refusal the error must be non-empty, the password and
// protection key empty, and the anonymous flag and listen address equal to those of an untouched
// object. On success the password, the listen address and a non-empty protection key are passed to
// a second object's setters, which must take them; warnings are collected but not checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TwServerSettings settings;
    std::vector<std::string> warnings;
    std::string error;
    if (!settings.Parse(text, &warnings, &error)) {
        const TwServerSettings defaults;
        if (error.empty() || !settings.GetInteroperabilityPassword().IsEmpty() ||
            settings.GetAllowAnonymousRemote() != defaults.GetAllowAnonymousRemote() ||
            settings.GetListenAddress() != defaults.GetListenAddress() || !settings.GetProtectionKey().empty()) {
            std::abort();
        }
        return 0;
    }
    TwServerSettings copy;
    if (!copy.SetInteroperabilityPassword(settings.GetInteroperabilityPassword()) ||
        !copy.SetListenAddress(settings.GetListenAddress()) ||
        (!settings.GetProtectionKey().empty() && !copy.SetProtectionKey(settings.GetProtectionKey()))) {
        std::abort();
    }
    return 0;
}
