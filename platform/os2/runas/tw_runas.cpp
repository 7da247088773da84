// tw_runas USER PROGRAM [ARGUMENT...]: run as root by StartProgram, drops to
// USER (its groups, its group, then the user, for good) and runs PROGRAM
// with the arguments, PROGRAM itself being argv[0]. Descriptors and the
// environment pass through; HOME, USER and LOGNAME are set for the user.
// Any failure before the program runs ends with code 126 and a diagnostic.
#include "platform/os2/program_start.h"
#include "platform/tools/diagnostics.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kComponent = "tw_runas";

int Fail(const std::string& what) {
    tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, what);
    return os2::kRunAsFailedCode;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Fail("usage: tw_runas USER PROGRAM [ARGUMENT...]");
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* user = nullptr;
    if (::getpwnam_r(argv[1], &entry, buffer.data(), buffer.size(), &user) != 0 || user == nullptr) {
        return Fail(std::string("no such user: ") + argv[1]);
    }
    if (::initgroups(user->pw_name, user->pw_gid) != 0) return Fail(std::string("initgroups: ") + std::strerror(errno));
    if (::setgid(user->pw_gid) != 0) return Fail(std::string("setgid: ") + std::strerror(errno));
    if (::setuid(user->pw_uid) != 0) return Fail(std::string("setuid: ") + std::strerror(errno));
    // The drop must be final: a way back to root means it did not happen.
    if (user->pw_uid != 0 && (::setuid(0) == 0 || ::geteuid() != user->pw_uid || ::getuid() != user->pw_uid)) {
        return Fail("could not give up root");
    }
    if (::setenv("HOME", user->pw_dir, 1) != 0 || ::setenv("USER", user->pw_name, 1) != 0 ||
        ::setenv("LOGNAME", user->pw_name, 1) != 0) {
        return Fail("cannot set the user's environment");
    }
    ::execv(argv[2], argv + 2);
    return Fail(std::string("cannot run ") + argv[2] + ": " + std::strerror(errno));
}
