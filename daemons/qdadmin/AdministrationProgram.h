// The program qdadmin: raises the file-handle limit, starts the GUI, reads
// the user's UI language, and runs the administration dialog over a
// DaemonMonitor until it is closed.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <optional>
#include <string>

class AdministrationProgram {
public:
    AdministrationProgram() = delete;

    static constexpr rlim_t kExtraFileHandles = 500;
    static constexpr size_t kMaxLanguageText = 31;
    // The resource manager's language when the user names none.
    static constexpr uint16_t kDefaultLanguage = 1023;

    // The whole program; its exit code.
    static int Run();

    // Raises the soft limit on open files by kExtraFileHandles, at most to
    // the hard limit. The soft limit now; 0 when it cannot be read.
    static rlim_t RaiseFileLimit();
    // Whether a GUI can start here: a display or a named Qt platform, and a
    // child process that starts the GUI ends well (where the GUI cannot
    // start, it ends the process that tries).
    static bool CanStartGui();
    // "User"/"Language" of the suite's profile "kelvarn" (in the profile
    // location) as a number; nothing when it is empty, missing or no number.
    static std::optional<uint16_t> ReadUiLanguage();
    // Makes language the formatting language of the application as well;
    // false (and nothing changes) for a code no locale stands for.
    static bool ApplyFormattingLanguage(uint16_t language);
};
