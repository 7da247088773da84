/*
 * Carries out one prpctl command and gathers its output in out, returning the exit code. Run tests
 * the right first, then the form of the command, and hands over to Set, Get or Script. Set and Get
 * work on one property through the section the registry opens for the daemon; Script repeats that
 * writing step for each key of its file. A daemon without a section ends Set and Get, but is
 * passed over by Script.
 */
#include "daemons/prpctl/PropertyTool.h"

#include "daemons/manager/AdministrationRight.h"
#include "daemons/manager/DaemonClient.h"
#include "daemons/manager/DaemonProfileOps.h"
#include "daemons/skeleton/DaemonRegistry.h"
#include "platform/os2/profile_file.h"
#include "platform/os2/profile_name.h"
#include "platform/tools/text.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace {

constexpr std::string_view kUsage = "Usage: prpctl [set|get] nameOfDaemon nameOfProperty value\n";
constexpr std::string_view kNoRights = "Security violation! You have no rights to administrate.\n";
constexpr std::string_view kNoManager = "daemon manager is not running\n";
constexpr std::string_view kWritten = "ok\n";
// The script's name in this text is as users have always seen it.
constexpr std::string_view kNoScript = "Could not open \"prfctl.scr";
constexpr std::string_view kScriptSuffix = ".scr";
// No ".exe" here: the second "%s" of a script value becomes nothing.
constexpr std::string_view kProgramSuffix = "";

std::string CouldNotSet(std::string_view key, std::string_view value) {
    return "Could not set entry " + std::string(key) + " to value " + std::string(value) + ".\n";
}
std::string CouldNotSet(std::string_view key, std::string_view value, std::string_view why) {
    return "Could not set entry " + std::string(key) + " to value " + std::string(value) + ": " + std::string(why) +
           ".\n";
}
// Set and Get answer with this when the registry opens no section for the daemon.
std::string NoProfile(std::string_view daemon) {
    return "No profile for daemon " + std::string(daemon) + "!\n";
}
std::string NotFound(std::string_view property) {
    return "No entry with name " + std::string(property) + " found.\n";
}

}  // namespace

PropertyTool::PropertyTool(std::string scriptFile, std::string shortName)
    : scriptFile_(std::move(scriptFile)), shortName_(std::move(shortName)) {}

// "/opt/d/prpctl" gives "/opt/d/prpctl.scr". An unknown program path gives an empty name, which
// Script treats as a script that cannot be opened.
std::string PropertyTool::GetDefaultScriptFile() {
    const std::string program = os2::GetProgramPath();
    return program.empty() ? std::string() : program + std::string(kScriptSuffix);
}

// Slashes stay as written: paths here are POSIX ones, where a backslash is
// an ordinary character of a name.
std::string PropertyTool::FormatScriptValue(std::string_view value, std::string_view folder) {
    const std::string_view fills[] = {folder, kProgramSuffix};
    std::string result;
    size_t filled = 0;
    for (size_t at = 0; at < value.size(); ++at) {
        // At the last character compare sees one character only, so a lone "%" at the end is
        // copied and nothing is read past the end.
        if (filled < std::size(fills) && value.compare(at, 2, "%s") == 0) {
            // The filled-in text is not scanned again, so a "%s" inside folder itself stays as it
            // is.
            result += fills[filled++];
            // Steps over the "s"; the loop's own step passes the "%".
            ++at;
            continue;
        }
        result += value[at];
    }
    return result;
}

int PropertyTool::Run(const std::vector<std::string>& arguments, std::string& out) const {
    // The right alone decides; no setting of the environment widens it.
    if (!AdministrationRight::IsGranted()) {
        out += kNoRights;
        return kExitFailed;
    }
    const std::string command = arguments.empty() ? std::string() : arguments[0];
    // The counts are exact, so a value with spaces must arrive as one argument. A known command
    // with a wrong count gets the usage, like an unknown one.
    const bool set = command == "set" && arguments.size() == 4;
    const bool get = command == "get" && arguments.size() == 3;
    const bool script = command == "script" && arguments.size() == 2;
    if (!set && !get && !script) {
        out += kUsage;
        return kExitUsage;
    }
    // Leaves before the manager test below, because Script makes that test itself once its file is
    // open. A missing script is thus reported even when no manager runs.
    if (script) return Script(arguments[1], out);
    if (!DaemonClient::IsManagerRunning(shortName_)) {
        out += kNoManager;
        return kExitFailed;
    }
    const DaemonRegistry registry(shortName_);
    return set ? Set(registry, arguments[1], arguments[2], arguments[3], out)
               : Get(registry, arguments[1], arguments[2], out);
}

int PropertyTool::Set(const DaemonRegistry& registry, const std::string& daemon, const std::string& property,
                      const std::string& value, std::string& out) const {
    // Opened before the test for "Path", so that a Path for an unknown daemon ends here and
    // SetPath is never reached.
    std::unique_ptr<DaemonPropertySection> section = registry.OpenPropertySection(daemon);
    if (section == nullptr) {
        out += NoProfile(daemon);
        return kExitFailed;
    }
    // The one description key a tool may change, so that a moved
    // installation can be pointed at its programs again.
    if (tools::EqualsNoCase(property, "Path")) return SetPath(daemon, value, out);
    if (!section->WriteText(property, value)) {
        out += CouldNotSet(property, value);
        return kExitFailed;
    }
    out += kWritten;
    return kExitDone;
}

// Checks the program fully before anything is written, so a refused value leaves the profile as it
// was.
int PropertyTool::SetPath(const std::string& daemon, const std::string& value, std::string& out) const {
    namespace fs = std::filesystem;
    std::error_code error;
    // A relative or empty value becomes an empty path and is refused below, so the tool's working
    // folder has no influence. canonical follows symbolic links and reports a missing file through
    // error.
    const fs::path program = value.empty() || value.front() != '/' ? fs::path() : fs::canonical(value, error);
    // The length test is on value, since that is the text stored, and it must be shorter than the
    // record's field. The test of error must come before is_regular_file, which sets error anew.
    if (program.empty() || error || value.size() >= sizeof DaemonRecord{}.path || !fs::is_regular_file(program, error) ||
        ::access(program.c_str(), X_OK) != 0) {
        out += CouldNotSet("Path", value, "a daemon's Path is the absolute name of an executable program");
        return kExitFailed;
    }
    // The manager runs only programs of its own folder: a Path elsewhere
    // would be refused at every start.
    if (const std::optional<std::string> manager = DaemonClient::ManagerProgram(shortName_)) {
        const fs::path folder = fs::path(*manager).parent_path();
        // program is already resolved here: a link in the manager's folder that leads to
        // /usr/bin/x has the parent /usr/bin and is refused.
        if (program.parent_path() != folder) {
            out += CouldNotSet("Path", value,
                               "the daemon manager " + *manager + " starts daemons only from " + folder.string());
            return kExitFailed;
        }
    }
    // Stores the text as typed, not the resolved path, so a link named in it is still a link when
    // the profile is read.
    if (!GetDaemonProfileOps().WriteDaemonValue(daemon, std::nullopt, "Path", value)) {
        out += CouldNotSet("Path", value);
        return kExitFailed;
    }
    out += kWritten;
    return kExitDone;
}

int PropertyTool::Get(const DaemonRegistry& registry, const std::string& daemon, const std::string& property,
                      std::string& out) const {
    std::unique_ptr<DaemonPropertySection> section = registry.OpenPropertySection(daemon);
    if (section == nullptr) {
        out += NoProfile(daemon);
        return kExitFailed;
    }
    const std::optional<std::string> value = section->ReadText(property);
    // No value means no such entry. An entry with empty text is a success and prints a bare line
    // end.
    if (!value) {
        out += NotFound(property);
        return kExitFailed;
    }
    out += *value + "\n";
    return kExitDone;
}

// Applies the file key by key. A failed key is reported and the rest still run; writes already
// made stay, as nothing is rolled back.
int PropertyTool::Script(const std::string& folder, std::string& out) const {
    // A missing file would read as an empty profile: it must be there.
    std::error_code error;
    // Stays null unless the name is a regular file this process can read, and null leads to the
    // error below.
    std::unique_ptr<os2::ProfileFile> file;
    if (!scriptFile_.empty() && std::filesystem::is_regular_file(scriptFile_, error) &&
        ::access(scriptFile_.c_str(), R_OK) == 0) {
        file = os2::ProfileFile::Open(scriptFile_);
    }
    // Brings two failures, no file and no list of sections, into one empty result, so that a
    // single test covers both.
    const std::optional<std::vector<std::string>> sections =
        file != nullptr ? file->ListSections() : std::optional<std::vector<std::string>>();
    if (!sections) {
        out += kNoScript;
        return kExitFailed;
    }
    if (!DaemonClient::IsManagerRunning(shortName_)) {
        out += kNoManager;
        return kExitFailed;
    }
    const DaemonRegistry registry(shortName_);
    // Once set to kExitFailed it is never set back, so one bad key decides the exit code however
    // many follow.
    int exitCode = kExitDone;
    for (const std::string& daemon : *sections) {
        // A daemon this machine does not have is no fault of the script.
        std::unique_ptr<DaemonPropertySection> section = registry.OpenPropertySection(daemon);
        if (section == nullptr) continue;
        for (const std::string& key : file->ListKeys(daemon).value_or(std::vector<std::string>{})) {
            const std::optional<std::string> value = file->ReadString(daemon, key);
            if (!value) {
                // The key was listed but gave no text, so the message shows an empty value.
                out += CouldNotSet(key, "");
                exitCode = kExitFailed;
                continue;
            }
            if (!section->WriteText(key, FormatScriptValue(*value, folder))) {
                // Shows the value as the script has it, with its "%s" unfilled, so the user can
                // find it in the file.
                out += CouldNotSet(key, *value);
                exitCode = kExitFailed;
                continue;
            }
            // One line for each key written, so the output of a script holds as many as there were
            // successful writes.
            out += kWritten;
        }
    }
    return exitCode;
}
