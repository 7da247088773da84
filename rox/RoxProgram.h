// The programs the runtime starts. They come only from the install's bin
// folder (the running program's folder unless set): a plain name resolves
// there, an absolute name must name a file right in it, and nothing else is
// started. Programs start by posix_spawn with an argv, never a shell.
// Servers started to be connected to later run on; they are reaped once
// they end.
#pragma once

#include "platform/os2/program_start.h"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class RoxProgram {
public:
    // Points the runtime at another bin folder (tests, installs); empty
    // restores the running program's folder.
    static void SetFolder(std::string folder);
    static std::string GetFolder();

    // The absolute file name of name in the bin folder, or nothing.
    static std::optional<std::string> Locate(std::string_view name);
    // A command text: the program and its arguments, separated by blanks.
    static std::vector<std::string> SplitWords(std::string_view text);

    // Starts command (program and arguments) from the bin folder and keeps
    // the child to be reaped when it ends.
    [[nodiscard]] static std::error_code StartServer(std::string_view command);
};
