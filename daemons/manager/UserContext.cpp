/*
 * Builds user contexts from the account system and copies their text out. One shared context is
 * made for the local user and lives until the program ends; LogonUser makes others, each owned by
 * its caller and handed over only after PAM has accepted the password. The two getters read either
 * sort through a plain pointer.
 */
#include "daemons/manager/UserContext.h"

#include "platform/os2/pam_logon.h"
#include "platform/os2/profile_name.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The home folder a logged-on context reports.
constexpr std::string_view kLogonHomeFolder = ".";

// Uses the effective user id, so a manager started under a changed id reports the account it acts
// as. An id without an account entry becomes its number: 1001 gives "1001".
std::string RunningAccount() {
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r returns 0 for an unknown id as well and then leaves found null, so both tests are
    // needed.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        // pw_name points into buffer; returning a std::string copies it before buffer goes away.
        return found->pw_name;
    }
    return std::to_string(::geteuid());
}

bool CopyText(const std::string& text, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return false;
    // One byte is kept for the NUL: "admin" into a buffer of 4 gives "adm".
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

}  // namespace

const UserContext& GetLocalUser() {
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const UserContext local = [] {
        UserContext user;
        user.userName = RunningAccount().substr(0, UserContext::kMaxUserName);
        user.homeFolder = os2::GetProfileFolder();
        user.kind = UserContext::kLocalLogon;
        return user;
    }();
    return local;
}

uint32_t LogonUser(std::string_view userText, std::string_view password, std::unique_ptr<UserContext>& context) {
    // Dropped before any check, so a failed log-on also costs the caller the context it passed in.
    context.reset();
    auto user = std::make_unique<UserContext>();
    // Only the first slash splits: "a/b/c" is user "b/c" of domain "a", and "a/" is refused for
    // its empty user name.
    const size_t slash = userText.find('/');
    if (slash == std::string_view::npos) {
        user->userName = std::string(userText);
        user->kind = UserContext::kLocalLogon;
    } else {
        user->domain = std::string(userText.substr(0, slash));
        user->userName = std::string(userText.substr(slash + 1));
        user->kind = UserContext::kDomainLogon;
    }
    // Names that do not fit are refused, not cut: a cut name is another user.
    if (user->userName.empty() || user->userName.size() > UserContext::kMaxUserName ||
        user->domain.size() > UserContext::kMaxDomain) {
        return kLogonFailed;
    }
    if (os2::CheckLogon(userText, password) != os2::LogonResult::kAccepted) return kLogonFailed;
    user->homeFolder = std::string(kLogonHomeFolder);
    context = std::move(user);
    return kLogonDone;
}

void LogoffUser(std::unique_ptr<UserContext>& context) {
    // PAM keeps nothing open for a checked log-on, so ending one only forgets it.
    context.reset();
}

bool GetUserHomeFolder(const UserContext* context, char* buffer, size_t size) {
    return context != nullptr && CopyText(context->homeFolder, buffer, size);
}

bool GetUserName(const UserContext* context, char* buffer, size_t size) {
    return context != nullptr && CopyText(context->userName, buffer, size);
}
