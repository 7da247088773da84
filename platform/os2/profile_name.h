// Where profiles live. The profile location is the folder named by QUORHOME
// when set and not empty, else $XDG_CONFIG_HOME/quorvel, else
// ~/.config/quorvel. Profile names with a prefix ("?$", "?~", "?^", "?#")
// resolve to files there or in the install.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace os2 {

// The profile location (not created here).
std::string GetProfileFolder();

// The running program's full file name; empty when it cannot be read.
std::string GetProgramPath();
// The running program's base name: its file name cut at the first ".".
std::string GetProgramBaseName();

// The full name of a profile. fileName gets ".ini" when its last part has
// no "."; an empty fileName is the program's base name with ".ini". The
// folder comes from the prefix: none, "?$", "?~" and "?^" name the profile
// location; "?#" the program's folder, or its parent when that folder is
// "bin"; any other text is the folder itself. A prefix counts only when the
// text ends after it or goes on with "/" or "\", and what follows that
// character is a sub-folder. Nothing when the name holds NUL or the folder
// cannot be found.
std::optional<std::string> ResolveProfileName(std::optional<std::string_view> prefix, std::string_view fileName);

}  // namespace os2
