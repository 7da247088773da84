// Failures of the OS/2 stand-in layer that errno has no clear word for. They
// travel as std::error_code in their own category, beside plain errno codes,
// so a caller can tell "users cannot be switched" from a missing file.
#pragma once

#include <system_error>

namespace os2 {

enum class Error {
    kBadName = 1,         // a section or key name the profile format cannot hold
    kBadValue,            // a value holding CR, LF or NUL
    kLockTimeout,         // another process kept the profile's lock too long
    kFileTooLarge,        // a profile beyond the size the reader takes
    kBadProgram,          // not an absolute path to a program
    kBadEnvironment,      // an environment entry that is not name=value, or LD_*
    kCannotSwitchUser,    // a start under another user needs root
    kUnknownUser,         // no such user account
    kRunAsHelperMissing,  // the helper that drops to the user is not there
};

const std::error_category& GetErrorCategory() noexcept;
std::error_code MakeError(Error error) noexcept;

}  // namespace os2
