// twserver -adduser: adds one user to a data folder while no server runs on
// it, the way an administrating client does it: through a data view of the
// schedule server, as an insertion into "Rights.Resources", so the server's
// own rules apply (the password is stored only as its Argon2id hash, a login
// in use is refused). The administrator flags are always written, never
// left to the class defaults, and so is MayRemoveForeignItems, true for
// every user: each may take other organisers' invitations out of his own
// calendar. The user is a schedulable resource, so others find and invite
// the user by name.
//
// The password is one line of standard input, read with echo off when it
// comes from a terminal. The command acts as the storage's in-process
// anonymous account, which administrates a storage no server holds.
#pragma once

#include <cstdio>
#include <string>

class ServerStorage;

class AddUserCommand {
public:
    // Longer password lines are refused rather than cut.
    static constexpr size_t kLongestPassword = 1024;

    struct Request {
        std::string login;
        std::string name;  // empty: the login
        bool administrator = false;
    };

    // Opens the storage of configDir and dataDir, reads the password from
    // input and adds the user; the exit code (0, or 1 with one line said).
    static int Run(const std::string& configDir, const std::string& dataDir, const Request& request,
                   std::FILE* input);
};
