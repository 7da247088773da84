/*
 * Reads and writes one daemon's settings in the shared profile as text, converting numbers on the
 * way. The constructor opens the profile and looks for the daemon's entry; without one valid_
 * stays false, writes fail and reads give the caller's default. An atomic pointer names the
 * process's current accessor: one registers itself when made if the place is free, and gives it up
 * when destroyed.
 */
#include "daemons/skeleton/DaemonPropertyAccessor.h"

#include "daemons/manager/DaemonProfileOps.h"
#include "daemons/manager/ProcessRecord.h"
#include "platform/osl/mutex.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <optional>

namespace {

std::atomic<DaemonPropertyAccessor*> current{nullptr};

// The daemon process's own lock over the profile it shares with the manager
// (the profile file itself serialises the two processes).
osl::Mutex& ProfileMutex() {
    // Made on first use, so it is ready even for an accessor constructed during static
    // initialisation.
    static osl::Mutex mutex;
    return mutex;
}

constexpr uint32_t kTextBuffer = 512;
constexpr uint32_t kNumberBuffer = 128;

// Takes the leading digits and ignores what follows: "12ab" gives 12, "ab" nothing. A number too
// large for T gives nothing either, and neither blanks nor a "+" in front are passed over.
template <typename T>
std::optional<T> ParseDecimal(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) return std::nullopt;
    return value;
}

}  // namespace

DaemonPropertyAccessor::DaemonPropertyAccessor(std::string daemonName) : daemonName_(std::move(daemonName)) {
    char program[4096];
    if (GetOwnProgramName(program, sizeof program) == kExecuteDone) {
        programDirectory_ = std::filesystem::path(program).parent_path().string();
    }
    if (OpenDaemonProfile(ProfileMutex())) valid_ = GetDaemonProfileOps().DaemonExists(daemonName_);
    RegisterCurrent();
}

DaemonPropertyAccessor::~DaemonPropertyAccessor() {
    // Clears the pointer only if it still names this accessor, so destroying a second one leaves
    // the current one in place. The copy is needed because a failed exchange overwrites its first
    // argument.
    DaemonPropertyAccessor* self = this;
    current.compare_exchange_strong(self, nullptr);
}

void DaemonPropertyAccessor::RegisterCurrent() {
    DaemonPropertyAccessor* none = nullptr;
    current.compare_exchange_strong(none, this);
}

DaemonPropertyAccessor* DaemonPropertyAccessor::GetCurrent() { return current.load(); }

bool DaemonPropertyAccessor::SetString(std::string_view key, std::string_view value) {
    return valid_ && GetDaemonProfileOps().WriteDaemonValue(daemonName_, std::nullopt, key, value);
}

std::string DaemonPropertyAccessor::GetString(std::string_view key, std::string_view defaultValue) const {
    char buffer[kTextBuffer];
    if (!valid_ || !GetDaemonProfileOps().ReadDaemonValue(daemonName_, std::nullopt, key, buffer, sizeof buffer,
                                                          defaultValue)) {
        return std::string(defaultValue);
    }
    return buffer;
}

bool DaemonPropertyAccessor::SetNumber(std::string_view key, uint32_t value) {
    return SetString(key, std::to_string(value));
}

uint32_t DaemonPropertyAccessor::GetNumber(std::string_view key, uint32_t defaultValue) const {
    char buffer[kNumberBuffer];
    // The profile read takes its default as text, so an unset key comes back as this text and is
    // parsed like a stored one.
    const std::string fallback = std::to_string(defaultValue);
    if (!valid_ || !GetDaemonProfileOps().ReadDaemonValue(daemonName_, std::nullopt, key, buffer, sizeof buffer,
                                                          fallback)) {
        return defaultValue;
    }
    // Read as a decimal scan reads it: blanks first and a "+" are passed
    // over. A "-" gives the default: a negative count or port would come
    // back as a huge unsigned one.
    std::string_view text(buffer);
    // On a text of blanks the search gives npos, which min turns into the full length; the text
    // becomes empty and the default is returned. " +80" ends up as 80.
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\n\v\f\r")));
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return ParseDecimal<uint32_t>(text).value_or(defaultValue);
}

// Stricter than GetNumber, so that a mistyped setting can be reported instead of being half read
// or replaced by the default.
std::optional<uint32_t> DaemonPropertyAccessor::ReadNumber(std::string_view key, uint32_t defaultValue,
                                                           std::string& why) const {
    const std::string text = GetString(key, "");
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return defaultValue;
    const size_t last = text.find_last_not_of(" \t");
    const std::string_view digits = std::string_view(text).substr(first, last - first + 1);
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The parse must reach the last character: " 4400 " gives 4400, while "80x", which GetNumber
    // takes as 80, is refused.
    if (error == std::errc{} && end == digits.data() + digits.size() && digits.front() != '+' && digits.front() != '-') {
        return value;
    }
    // Quotes the text untrimmed, as the profile read gave it. For 4294967296, one above the
    // largest value, the message ends in "is no number it can take".
    why = "\"" + std::string(key) + "=" + text + "\" in the section [" + daemonName_ +
          "] of the daemon profile is no number" + (error == std::errc::result_out_of_range ? " it can take" : "");
    return std::nullopt;
}

bool DaemonPropertyAccessor::SetInteger(std::string_view key, int32_t value) {
    return SetString(key, std::to_string(value));
}

// Unlike GetNumber it keeps a "-", so "-5" gives -5, but a text that starts with a blank or a "+"
// gives the default.
int32_t DaemonPropertyAccessor::GetInteger(std::string_view key, int32_t defaultValue) const {
    char buffer[kNumberBuffer];
    const std::string fallback = std::to_string(defaultValue);
    if (!valid_ || !GetDaemonProfileOps().ReadDaemonValue(daemonName_, std::nullopt, key, buffer, sizeof buffer,
                                                          fallback)) {
        return defaultValue;
    }
    return ParseDecimal<int32_t>(buffer).value_or(defaultValue);
}
