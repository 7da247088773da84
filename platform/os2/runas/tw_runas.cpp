// tw_runas USER PROGRAM [ARGUMENT...]: run as root by StartProgram, drops to
// USER (its groups, its group, then the user, for good) and runs PROGRAM
// with the arguments, PROGRAM itself being argv[0]. Descriptors and the
// environment pass through; HOME, USER and LOGNAME are set for the user.
// Any failure before the program runs ends with code 126 and a diagnostic;
// like every program it answers --help and --version, and a command line it
// cannot take ends with the usage code.
#include "platform/os2/program_start.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/program_arguments.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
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
    tools::ProgramDescription description(kComponent, "runs a program as another user, for a process running as root");
    description.usage = {"USER PROGRAM [ARGUMENT...]"};
    description.minOperands = 2;
    description.maxOperands = SIZE_MAX;
    // The program's own arguments may start with "-".
    description.optionsFirst = true;
    description.notes = "PROGRAM is a path; it gets the arguments, and HOME, USER and LOGNAME of the user.\n";
    int code = 0;
    const std::optional<tools::ProgramArguments> arguments =
        tools::ProgramArguments::Parse(description, argc, argv, code);
    if (!arguments) return code;
    // The operands are argv's last words (after a "--", when one was given).
    char** const words = argv + (argc - static_cast<int>(arguments->Operands().size()));
    const char* const userName = words[0];
    char** const program = words + 1;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* user = nullptr;
    if (::getpwnam_r(userName, &entry, buffer.data(), buffer.size(), &user) != 0 || user == nullptr) {
        return Fail(std::string("no such user: ") + userName);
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
    ::execv(program[0], program);
    return Fail(std::string("cannot run ") + program[0] + ": " + std::strerror(errno));
}
