// Files the installation ships beside its resource files that a program
// takes into its configuration folder once (the default time zones): the
// copy there is the user's or the operator's to change, so one that is
// there already is never replaced.
#pragma once

#include <string>
#include <string_view>

namespace tools {

struct InstalledCopy {
    bool copied = false;  // the folder had no such file and has it now
    std::string problem;  // why the folder has none; empty when it has one
};

// Copies the installed file name into folder unless folder has one: a
// missing folder is made for the owner alone, and the copy is the owner's
// alone. Problems are returned, never raised.
InstalledCopy ProvideInstalledCopy(const std::string& folder, std::string_view name);

}  // namespace tools
