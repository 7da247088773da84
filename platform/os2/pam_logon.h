// User log-on through PAM: a user name and password are checked by the
// service's auth and account stacks. The password is handed to PAM as given
// and never kept: our copies are wiped before the call returns, and no
// diagnostic names it.
#pragma once

#include <string>
#include <string_view>

namespace os2 {

inline constexpr std::string_view kDefaultPamService = "tidewell";

enum class LogonResult {
    kAccepted,
    kRefused,      // wrong password, unknown user, account not allowed
    kUnavailable,  // PAM could not be asked (no service, a module failed to load)
};

// The PAM service asked; "tidewell" unless set. Empty restores the default.
void SetPamServiceName(std::string name);
std::string GetPamServiceName();

// Checks the password. A user name that is empty or holds control
// characters is refused without asking PAM.
[[nodiscard]] LogonResult CheckLogon(std::string_view user, std::string_view password);

}  // namespace os2
