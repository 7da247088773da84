// Which programs the daemon manager may start: only files of the install's
// bin folder (the running program's folder unless set). A record's Path may
// be added by any client of the pipe, so a Path elsewhere is never run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class DaemonProgram {
public:
    // Points the manager at another bin folder (tests, installs); empty
    // restores the running program's folder.
    static void SetFolder(std::string folder);
    static std::string GetFolder();

    // The full name of the executable file path names in the bin folder: an
    // absolute path whose file, links resolved, lies right in the folder, or
    // a plain name there. Nothing for anything else.
    static std::optional<std::string> Locate(std::string_view path);
};
