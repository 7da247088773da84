// A started daemon's properties: its settings in the daemon profile, under
// the daemon's name (key names compare without regard to case), and the
// folder of the running program. The first accessor made in the process is
// the current one, through which the daemon reads its properties.
//
// Numbers are kept as decimal text; booleans and integers likewise. Texts
// are read whole, not cut to a fixed buffer: the buffer bounded memory only,
// and a cut path or name would name something else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DaemonPropertyAccessor {
public:
    explicit DaemonPropertyAccessor(std::string daemonName);
    ~DaemonPropertyAccessor();
    DaemonPropertyAccessor(const DaemonPropertyAccessor&) = delete;
    DaemonPropertyAccessor& operator=(const DaemonPropertyAccessor&) = delete;

    // Becomes the current accessor when there is none.
    void RegisterCurrent();
    static DaemonPropertyAccessor* GetCurrent();

    // The folder of the running program (from /proc/self/exe); empty when
    // it cannot be read.
    const std::string& GetProgramDirectory() const { return programDirectory_; }
    // Whether the daemon profile has an entry for the daemon.
    bool IsValid() const { return valid_; }

    [[nodiscard]] bool SetInteger(std::string_view key, int32_t value);
    int32_t GetInteger(std::string_view key, int32_t defaultValue) const;
    [[nodiscard]] bool SetNumber(std::string_view key, uint32_t value);
    uint32_t GetNumber(std::string_view key, uint32_t defaultValue) const;
    // The number of key, defaultValue when it is not set or empty; nothing
    // when its text is not all decimal digits (blanks around them aside)
    // or too large, and why then names the daemon's line ("KEY=TEXT").
    std::optional<uint32_t> ReadNumber(std::string_view key, uint32_t defaultValue, std::string& why) const;
    [[nodiscard]] bool SetString(std::string_view key, std::string_view value);
    std::string GetString(std::string_view key, std::string_view defaultValue) const;

private:
    const std::string daemonName_;
    std::string programDirectory_;
    bool valid_ = false;
};
