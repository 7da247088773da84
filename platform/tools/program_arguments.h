// The command line of a program, read once by its main on getopt_long_only.
// An option is taken as "-name" or "--name" (never abbreviated), a letter as
// "-x"; its value follows as the next word or after "=". The help shows
// each as the program documents it. Every program
// answers "--help" (what it is and its usage, on standard output) and
// "--version" (its name and the project's version) by ending with 0 and
// starting nothing; a command line it cannot take is one line on standard
// error, "program: error: text; try program --help", and exit code 2.
// The argv given is never changed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools {

// The exit codes every program keeps to.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct ProgramOption {
    std::string_view name;   // with the dashes the help shows ("-adduser"); empty for a letter only
    char letter = 0;         // 0 for none
    std::string_view value;  // the value's name in the help ("PORT"); empty when it takes none
    std::string_view help;   // one line
};

struct ProgramDescription {
    ProgramDescription(std::string_view programName, std::string_view what)
        : program(programName), summary(what) {}

    std::string_view program;             // the name in every message
    std::string_view summary;             // one line: what the program is
    std::vector<std::string_view> usage;  // each line follows "usage: program "
    std::vector<ProgramOption> options;   // besides --help and --version
    size_t minOperands = 0;
    size_t maxOperands = 0;
    // Options stand only before the first operand, so operands may start
    // with "-" (a property value, say).
    bool optionsFirst = false;
    std::string_view notes;  // lines after the options; may be empty
};

class ProgramArguments {
public:
    // Reads argv. Nothing when the program ends at once with exitCode: after
    // --help or --version (0), or a usage error (2), each written out.
    static std::optional<ProgramArguments> Parse(const ProgramDescription& description, int argc,
                                                 const char* const* argv, int& exitCode);

    // Whether the option was given; name with or without its dashes, or the
    // letter of an option without a name.
    bool Has(std::string_view name) const;
    // Its value; nothing when it was not given.
    std::optional<std::string> Get(std::string_view name) const;
    // The words that are no options, in their order.
    const std::vector<std::string>& Operands() const { return operands_; }

private:
    std::vector<std::pair<std::string, std::string>> options_;  // name, value
    std::vector<std::string> operands_;
};

// "Tidewell 5.17": the project and its version.
std::string GetProjectVersion();
// The --help text.
std::string FormatProgramHelp(const ProgramDescription& description);
// Writes "program: error: text; try program --help" through the
// diagnostics; kExitUsage.
int ReportUsageError(std::string_view program, std::string_view text);

}  // namespace tools
