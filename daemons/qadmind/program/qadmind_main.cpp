// qadmind: the administration daemon, started by the daemon manager; or,
// with "-setpassword", sets the administration password to the one line
// read from standard input (not echoed on a terminal) and ends. Input that
// gives no usable password is a failure (1), not a usage error.
#include "daemons/qadmind/AdminDaemon.h"
#include "daemons/qadmind/PasswordStore.h"
#include "daemons/skeleton/DaemonPropertyAccessor.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/password_line.h"
#include "platform/tools/program_arguments.h"

#include <unistd.h>

#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr const char* kSetPassword = "-setpassword";
// Longer lines are refused rather than cut.
constexpr size_t kLongestPassword = 1024;

void Complain(const std::string& text) { tools::Diagnose(tools::DiagnosticLevel::kError, AdminDaemon::kName, text); }

int SetPassword() {
    std::string line;
    bool tooLong = false;
    const bool read = tools::ReadPasswordLine(stdin, line, tooLong, kLongestPassword);
    int status = 0;
    if (tooLong) {
        Complain("the password is longer than " + std::to_string(kLongestPassword) + " characters");
        status = 1;
    } else if (!read || line.empty()) {
        Complain("-setpassword reads one non-empty line from standard input");
        status = 1;
    } else {
        DaemonPropertyAccessor accessor(AdminDaemon::kName);
        if (!accessor.IsValid()) {
            Complain("the daemon profile has no entry for qadmind");
            status = 1;
        } else if (!PasswordStore("", &accessor).SetPlainPassword(line)) {
            Complain("the password could not be stored");
            status = 1;
        }
    }
    std::memset(line.data(), 0, line.size());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    tools::ProgramDescription description(AdminDaemon::kName,
                                          "the administration daemon: offers the daemon manager and the password "
                                          "manager to administration clients");
    description.usage = {"", "-setpassword < PASSWORD"};
    description.options = {{kSetPassword, 0, {}, "store the password read as one line from standard input, then end"}};
    description.notes = "Without arguments it runs as a daemon: the daemon manager qdaemon starts it.\n";
    int code = 0;
    const std::optional<tools::ProgramArguments> arguments =
        tools::ProgramArguments::Parse(description, argc, argv, code);
    if (!arguments) return code;
    if (arguments->Has(kSetPassword)) return SetPassword();
    AdminDaemon daemon;
    return DaemonSkeleton::Main(daemon, argc, argv);
}
