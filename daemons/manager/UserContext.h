// Users as the daemon manager knows them: the local user (the account the
// manager runs under, whose home folder is the profile location) and users
// logged on with a password, checked by PAM. A password is handed to PAM as
// typed, not upper-cased: the system's passwords tell case apart, so an
// upper-cased one would refuse the right password. It is never kept or
// reported.
//
// The socket layer that other ports loaded by name is not here: nothing in
// the manager uses it, and the platform's sockets serve directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct UserContext {
    enum Kind : uint16_t {
        kLocalLogon = 1,
        kDomainLogon = 3,
    };
    static constexpr size_t kMaxUserName = 255;
    static constexpr size_t kMaxDomain = 259;

    std::string userName;
    std::string domain;      // empty for a local user
    std::string homeFolder;
    Kind kind = kLocalLogon;
};

// Results of LogonUser.
inline constexpr uint32_t kLogonDone = 0;
inline constexpr uint32_t kLogonFailed = 1;

// The local user, filled on first use; never logged off.
const UserContext& GetLocalUser();

// "domain/user" logs on to the domain (the whole text goes to PAM, which
// decides what the domain means), a plain name logs on locally. kLogonDone
// with a new context, else kLogonFailed and no context.
uint32_t LogonUser(std::string_view userText, std::string_view password, std::unique_ptr<UserContext>& context);
// Ends a log-on; the local user stays.
void LogoffUser(std::unique_ptr<UserContext>& context);

// Copy the home folder or user name into buffer (cut to size - 1 characters
// and NUL-ended); false for a missing context or buffer.
bool GetUserHomeFolder(const UserContext* context, char* buffer, size_t size);
bool GetUserName(const UserContext* context, char* buffer, size_t size);
