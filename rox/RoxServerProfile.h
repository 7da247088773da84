// The server profile "rox.ini" in the profile folder: per object name, or
// per pattern whose leading components are "*", the URL of the server that
// provides it, the program that starts that server, and how often and how
// long apart to try connecting after the start.
//
// The section for a name is found by replacing its leading components by
// "*" one at a time: a.b.c tries a.b.c, *.b.c, *.c; a section named "*"
// alone is never tried. A key is present only when its value is not empty;
// a value longer than kMaxValueBytes is refused, never cut.
#pragma once

#include "platform/os2/profile_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class RoxServerProfile {
public:
    static constexpr const char* kBaseName = "rox";
    static constexpr size_t kMaxValueBytes = 255;
    static constexpr const char* kUrlKey = "URL";
    static constexpr const char* kExecutableKey = "Executable";
    static constexpr const char* kRetryKey = "Retry";
    static constexpr const char* kTimeoutKey = "Timeout";

    // The profile in the profile folder; null when no folder is known.
    static std::unique_ptr<RoxServerProfile> Open();
    explicit RoxServerProfile(std::unique_ptr<os2::ProfileFile> file) : file_(std::move(file)) {}

    // The section that serves name, or nothing.
    std::optional<std::string> FindServerSection(std::string_view name);
    // The values of name's section; false (out unchanged) when not present.
    bool ReadServerUrl(std::string_view name, std::string& out);
    bool ReadServerExecutable(std::string_view name, std::string& out);
    bool ReadServerRetry(std::string_view name, int32_t& out);
    bool ReadServerTimeout(std::string_view name, int32_t& out);

private:
    bool ReadText(std::string_view name, const char* key, std::string& out);
    bool ReadNumber(std::string_view name, const char* key, int32_t& out);
    bool HasSection(const std::string& section);

    std::unique_ptr<os2::ProfileFile> file_;
};
