/*
 * Installs and removes the server services by running the programs that a script in the target
 * folder names. Install takes the ports and the start choice from a response file when unattended,
 * else from a dialog it repeats until a try succeeds or the user gives up; Remove leads to
 * UninstallServices. Resources are opened first, then the script is found and opened, since the
 * later steps read from both. Programs are started through RunProgram, which checks them against
 * target_, so target_ is set beforehand. Failures collect in reported_, from which the dialog loop
 * builds its message.
 */
#include "setup/ServiceInstaller.h"

#include "daemons/manager/AdministrationRight.h"
#include "daemons/manager/DaemonClient.h"
#include "daemons/manager/DaemonProfileOps.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/os2/profile_file.h"
#include "platform/os2/program_start.h"
#include "platform/osl/mutex.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/text.h"
#include "setup/ServiceSettingsDialog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

constexpr std::string_view kComponent = "isv517tx";
constexpr std::string_view kResourceFile = "isv517";
// Written out here because it is shown when the resource file, the source of the other texts, did
// not open.
constexpr std::string_view kNoResourcesText = "Could not open resource file!";
constexpr std::string_view kServerScript = "installs.scr";
constexpr std::string_view kOwnScript = "installd.scr";
constexpr std::string_view kResponseSection = "Server";
constexpr std::string_view kDefaultAdminPort = "8120";
constexpr std::string_view kDefaultHttpPort = "80";
// Words of an argument line beyond this number are ignored.
constexpr size_t kMaxWords = 4;
// What a failed program said: its last lines, from at most this much of its end.
constexpr off_t kMostOutputShown = 2048;
constexpr size_t kMostLinesShown = 3;

// "StartServices" is a number: a text that is none ("no") starts nothing.
bool IsNonZeroNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // from_chars accepts a minus sign but no plus sign, so a plus is skipped by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for long long is certainly not zero.
    if (read.ec == std::errc::result_out_of_range) return true;
    // Text behind the digits does not matter: "1x" counts as 1, while "no" has no digits and gives
    // false.
    return read.ec == std::errc() && value != 0;
}

// Whether the text reads as a number at all, as IsNonZeroNumber reads it.
bool IsNumberText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), value);
    // Here the whole text must be read, unlike above: "1x" is no number, but " -3 " is, and so is
    // one too large to hold.
    return !text.empty() && read.ptr == text.data() + text.size() &&
           (read.ec == std::errc() || read.ec == std::errc::result_out_of_range);
}

// Splits at spaces only and knows no quoting; several spaces in a row give no empty words.
std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size() && words.size() < kMaxWords) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// The last lines a program wrote to fd (a file of its output), joined by "; ".
std::string LastLines(int fd) {
    // The end gives the size; pread below reads at an offset of its own, so it does not matter
    // where this leaves the file position.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size <= 0) return {};
    const off_t from = size > kMostOutputShown ? size - kMostOutputShown : 0;
    std::string text(static_cast<size_t>(size - from), '\0');
    const ssize_t n = ::pread(fd, text.data(), text.size(), from);
    // A short read keeps the bytes that came, a failed one leaves an empty text.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!tools::Trim(line).empty()) lines.push_back(std::move(line));
        // Without a final newline, end is the text's size, so this steps past it and the loop
        // ends.
        at = end + 1;
    }
    // A cut first line is no line of its own.
    if (from > 0 && !lines.empty()) lines.erase(lines.begin());
    std::string joined;
    // With five lines first is 2, and the lines at 2, 3 and 4 are joined.
    const size_t first = lines.size() > kMostLinesShown ? lines.size() - kMostLinesShown : 0;
    for (size_t i = first; i < lines.size(); ++i) joined += (joined.empty() ? "" : "; ") + lines[i];
    return joined;
}

// One mutex serves the whole process; it is made at the first call.
osl::Mutex& ProfileMutex() {
    static osl::Mutex mutex;
    return mutex;
}

}  // namespace

ServiceInstaller::ServiceInstaller(bool unattended, std::string responseFile)
    : unattended_(unattended), responseFile_(std::move(responseFile)) {}

ServiceInstaller::~ServiceInstaller() = default;

// Empty until OpenResources has succeeded, which is why callers open the resources before they ask
// for a text.
std::string ServiceInstaller::Text(uint16_t id) const {
    return resources_ ? resources_->LoadString(id).str() : std::string();
}

// The text is reported in both kinds of run, but the box waits for an answer and so appears only
// when someone is there to give it.
void ServiceInstaller::ShowError(const std::string& text, uint16_t id) const {
    Report(text);
    if (unattended_) return;
    (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError, text, id).Execute();
}

// Besides the diagnostics, the text goes to reported_, which Install shows after a failed try.
void ServiceInstaller::Report(const std::string& text) const {
    reported_.push_back(text);
    tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, text);
}

// Puts target in place of a single %s: with /opt/x, "%s/bin/prpctl" becomes /opt/x/bin/prpctl. A
// value without a percent sign passes unchanged. A second percent sign, or one not followed by s,
// gives nullopt, and callers refuse the value. Percent signs inside target are not looked at.
std::optional<std::string> ServiceInstaller::Substitute(std::string_view value, std::string_view target) {
    const size_t percent = value.find('%');
    if (percent == std::string_view::npos) return std::string(value);
    if (value.compare(percent, 2, "%s") != 0 || value.find('%', percent + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(value.substr(0, percent)) + std::string(target) + std::string(value.substr(percent + 2));
}

bool ServiceInstaller::IsPortNumber(std::string_view text) {
    // Five digits make at most 99999, so the sum below cannot overflow; 65536 and 0 then fail the
    // range check. Signs and spaces are refused too, so a text that passes can be given to
    // std::stoul without it throwing.
    if (text.empty() || text.size() > 5) return false;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool ServiceInstaller::IsInBinFolder(const std::string& program, const std::string& target) {
    namespace fs = std::filesystem;
    // Normalizing settles dot segments before the parent is compared: /opt/x/bin/../prpctl becomes
    // /opt/x/prpctl and is refused. A program in a folder below bin is refused as well, since its
    // parent is not bin itself.
    const fs::path file = fs::path(program).lexically_normal();
    const fs::path bin = (fs::path(target) / "bin").lexically_normal();
    if (!file.is_absolute() || !bin.is_absolute() || file.parent_path() != bin) return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link in bin is refused even when it leads to a
    // regular file.
    return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ServiceInstaller::OpenResources(const std::string& /*setupFolder*/) {
    // The installer's texts lie in its own res folder.
    resources_ = tools::ResourceManager::Create(kResourceFile, kResourceLanguage);
    return resources_ != nullptr;
}

bool ServiceInstaller::FindScript(const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    scriptFound_ = false;
    serverScript_ = false;
    // The order matters: where both scripts exist, kOwnScript is taken and serverScript_ stays
    // false, which also decides the title of the settings dialog.
    for (const std::string_view name : {kOwnScript, kServerScript}) {
        const fs::path file = fs::path(target) / name;
        if (fs::is_regular_file(file, ignored)) {
            scriptFile_ = file.string();
            scriptFound_ = true;
            serverScript_ = name == kServerScript;
            return true;
        }
    }
    return false;
}

bool ServiceInstaller::OpenScript() {
    // With no script found this clears script_, and RunSection then returns false.
    script_ = scriptFound_ ? os2::ProfileFile::Open(scriptFile_) : nullptr;
    return script_ != nullptr;
}

bool ServiceInstaller::HasAdminRights() const {
    return AdministrationRight::IsGranted();
}

bool ServiceInstaller::CreateSettingsDialog() {
    dialog_ = std::make_unique<ServiceSettingsDialog>(Text(serverScript_ ? kServerTitleText : kOwnTitleText),
                                                      Text(kSettingsHelpText));
    return true;
}

int16_t ServiceInstaller::RunSettingsDialog() {
    return dialog_ ? dialog_->Execute() : 0;
}

void ServiceInstaller::CloseSettingsDialog() {
    dialog_.reset();
}

// Probes the port by binding a socket of its own to it. Only EADDRINUSE counts as in use; other
// failures, such as a missing right to bind a low port, answer false. A text that is no port
// number also answers false, so callers check it with IsPortNumber first.
bool ServiceInstaller::IsPortInUse(std::string_view port) const {
    if (!IsPortNumber(port)) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoul(std::string(port))));
    // Loopback stands for the host name's address: a name lookup may stall,
    // and the services listen on loopback unless told otherwise.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // errno is read before close, which could overwrite it.
    const bool inUse = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       errno == EADDRINUSE;
    ::close(fd);
    return inUse;
}

bool ServiceInstaller::Install(const std::string& setupFolder, const std::string& target, bool selected) {
    target_ = target;
    std::string failure;
    uint16_t failureId = 0;
    // The text for a missing script comes from the resources, so they have to be open before the
    // script is looked for.
    if (!OpenResources(setupFolder)) {
        failure = kNoResourcesText;
    } else if (!FindScript(target)) {
        failure = Text(kNoScriptText);
        failureId = kNoScriptText;
    }
    if (!failure.empty()) {
        ShowError(failure, failureId);
        return false;
    }
    if (!selected) return false;

    if (unattended_) {
        const std::unique_ptr<os2::ProfileFile> response = os2::ProfileFile::Open(responseFile_);
        if (!response) {
            Report("the response file " + responseFile_ + " cannot be read: nothing was changed");
            return false;
        }
        // A failed read gives an empty text, which the port check below refuses; for StartServices
        // it gives "0", so nothing is started.
        const std::string admin = response->ReadString(kResponseSection, "AdminPort", kDefaultAdminPort).value_or("");
        const std::string http = response->ReadString(kResponseSection, "HttpPort", kDefaultHttpPort).value_or("");
        const std::string start = response->ReadString(kResponseSection, "StartServices", "0").value_or("0");
        // Each refusal names the key and its value: nobody sees a dialog.
        for (const auto& [key, value] : {std::pair{"AdminPort", admin}, std::pair{"HttpPort", http}}) {
            if (!IsPortNumber(value)) {
                Report("the response file's " + std::string(key) + " \"" + value +
                       "\" is no port number (1 to 65535): nothing was changed");
                return false;
            }
        }
        // http has passed IsPortNumber here; for any other text the probe would just answer false.
        if (IsPortInUse(http)) {
            Report("the HTTP port " + http +
                   " is in use by another program (address in use): nothing was changed; free it, or name "
                   "another HttpPort in the response file");
            return false;
        }
        // The second test keeps the warning from being wrong: "1x" is no number as a whole, yet it
        // is read as 1 and does start the services.
        if (!IsNumberText(start) && !IsNonZeroNumber(start)) {
            // Read as 0, as before; but a "yes" that starts nothing is said.
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            "the response file's StartServices \"" + start +
                                "\" is no number: the services are not started (1 starts them)");
        }
        // OpenScript comes first because InstallServices reads its sections through script_.
        return OpenScript() && InstallServices(target, admin, http, IsNonZeroNumber(start));
    }

    bool result = false;
    CreateSettingsDialog();
    // The loop ends when a try succeeds or the dialog is left with another answer than OK; in that
    // case result is still false. The same dialog object serves each round.
    while (RunSettingsDialog() == gui::kAnswerOk) {
        const std::string admin = dialog_->GetAdminPort();
        const std::string http = dialog_->GetHttpPort();
        const bool start = dialog_->GetStartServices();
        if (!IsPortNumber(admin) || !IsPortNumber(http)) {
            (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError, Text(kNotANumberText),
                                  kNotANumberText)
                .Execute();
            continue;
        }
        // Yes goes back to the dialog for another port; any other answer installs with this port
        // although it is in use.
        if (IsPortInUse(http) &&
            gui::MessageBox(gui::Window(), gui::kMessageYesNo | gui::kMessageQuestion, Text(kHttpPortInUseText),
                            kHttpPortInUseText)
                    .Execute() == gui::kAnswerYes) {
            continue;
        }
        // Messages of an earlier try go, so the box tells only what failed this time.
        reported_.clear();
        result = OpenScript() && InstallServices(target, admin, http, start);
        if (result) break;
        // The box says which program failed and how.
        std::string text = Text(kProgramFailedText);
        for (const std::string& line : reported_) text += "\n" + line;
        // ShowError adds this text to reported_ too, and the next try clears it again.
        ShowError(text, kProgramFailedText);
    }
    CloseSettingsDialog();
    return result;
}

bool ServiceInstaller::Remove(const std::string& setupFolder, const std::string& target, bool selected) {
    target_ = target;
    std::string failure;
    uint16_t failureId = 0;
    // The first check that fails decides the message, so a user without rights is told that before
    // the script is even looked for.
    if (!OpenResources(setupFolder)) {
        failure = kNoResourcesText;
    } else if (!HasAdminRights()) {
        failure = Text(kNoRightsText);
        failureId = kNoRightsText;
    } else if (!FindScript(target)) {
        failure = Text(kNoScriptText);
        failureId = kNoScriptText;
    }
    if (!failure.empty()) {
        ShowError(failure, failureId);
        return false;
    }
    // In a removal run, selected means that the services stay installed, so there is nothing to do
    // and the run succeeds.
    if (selected) return true;
    return OpenScript() && UninstallServices(target);
}

// Runs the install section, makes sure a manager is there, lets prpctl carry out its script and
// set the ports, and starts the services if asked. A failed step makes the result false but does
// not keep later steps from running; only an unusable prpctl value ends the work at once, as the
// steps after it need that program.
bool ServiceInstaller::InstallServices(const std::string& target, const std::string& adminPort,
                                       const std::string& httpPort, bool start) {
    target_ = target;
    bool ok = RunSection(PlatformSection("install"), target);
    const std::string value =
        script_ ? script_->ReadString(PlatformSection("install"), "prpctl", "").value_or("") : std::string();
    const std::optional<std::string> tool = Substitute(value, target);
    if (!tool || tool->empty()) {
        Report("the install script names no usable prpctl");
        return false;
    }
    // prpctl needs a running manager: where none runs, this installation's
    // serves, and it stays only when the services are to run.
    const std::string managerValue =
        script_ ? script_->ReadString(PlatformSection("install"), "manager", "").value_or("") : std::string();
    const std::optional<std::string> manager = Substitute(managerValue, target);
    // True only when the manager was started here, so one that ran before is never stopped at the
    // end.
    bool startedManager = false;
    if (manager && !manager->empty() && !DaemonClient::IsManagerRunning()) {
        startedManager = RunProgram(*manager, {"-start"});
        // A manager that would not start fails the installation, though the steps below are still
        // tried.
        ok = startedManager && ok;
    }
    // The call stands to the left of ok so that it runs even after an earlier failure; in the
    // other order && would skip it.
    ok = RunProgram(*tool, {"script", target}) && ok;
    // With port 8120 this makes the arguments set, qadmind, Port and 8120, exactly the four words
    // that kMaxWords allows.
    ok = RunCommandLine(*tool, "set qadmind Port " + adminPort) && ok;
    // Installations without the web daemon have no HTTP port to set.
    if (OpenDaemonProfile(ProfileMutex()) && GetDaemonProfileOps().DaemonExists("qhttpd")) {
        ok = RunCommandLine(*tool, "set qhttpd Port " + httpPort) && ok;
    }
    if (start) ok = RunSection(PlatformSection("start"), target) && ok;
    // A failed installation goes, and its programs with it.
    if (startedManager && (!ok || !start)) ok = RunProgram(*manager, {"-stop"}) && ok;
    return ok;
}

bool ServiceInstaller::UninstallServices(const std::string& target) {
    target_ = target;
    // Both results are stored before they are combined, so the uninstall section runs even when
    // stopping failed.
    const bool stopped = RunSection(PlatformSection("stop"), target);
    const bool removed = RunSection(PlatformSection("uninstall"), target);
    return stopped && removed;
}

// The script keeps a section for each platform: "install" becomes "unix-install" under kUnix.
std::string ServiceInstaller::PlatformSection(std::string_view name) const {
    switch (platform_) {
        case Platform::kUnix: return "unix-" + std::string(name);
        case Platform::kWin32: return "win32-" + std::string(name);
        case Platform::kOs2: return "os/2-" + std::string(name);
    }
    return std::string(name);
}

// Runs the commands of a section in the order of its keys, pairing by position and not by the
// number in the name. The keys cmd1, arg1, cmd2, cmd3, arg3 run cmd1 and cmd3; cmd2 is passed over
// because no arg key follows it.
bool ServiceInstaller::RunSection(const std::string& section, const std::string& target) {
    if (!script_) return false;
    // A section that is missing or cannot be listed gives no keys, so nothing runs and the result
    // is true.
    const std::vector<std::string> keys = script_->ListKeys(section).value_or(std::vector<std::string>{});
    bool ok = true;
    for (size_t i = 0; i < keys.size();) {
        if (!tools::StartsWithNoCase(keys[i], "cmd")) {
            ++i;
            continue;
        }
        // A command runs only with its argument key right behind it.
        if (i + 1 >= keys.size() || !tools::StartsWithNoCase(keys[i + 1], "arg")) {
            ++i;
            continue;
        }
        const std::string command = script_->ReadString(section, keys[i], "").value_or("");
        const std::string line = script_->ReadString(section, keys[i + 1], "").value_or("");
        i += 2;
        const std::optional<std::string> program = Substitute(command, target);
        std::vector<std::string> words;
        bool refused = !program;
        // The line is split before %s is replaced, so a target folder with spaces in its name
        // stays a single argument.
        for (const std::string& word : SplitWords(line)) {
            const std::optional<std::string> argument = Substitute(word, target);
            if (!argument) refused = true;
            else words.push_back(*argument);
        }
        // A refused command does not run, but the commands after it still do; the section as a
        // whole then returns false.
        if (refused) {
            Report("refused the command " + command + " " + line + ": only one %s may stand in a value");
            ok = false;
            continue;
        }
        ok = RunProgram(*program, words) && ok;
    }
    return ok;
}

bool ServiceInstaller::RunCommandLine(const std::string& program, std::string_view line) {
    return RunProgram(program, SplitWords(line));
}

bool ServiceInstaller::RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // Commands from the script and those built in InstallServices both pass this check; target_
    // must already hold the folder being worked on.
    if (!IsInBinFolder(program, target_)) {
        Report("refused to run " + program + ": programs run only from " + target_ + "/bin");
        return false;
    }
    struct Run {
        std::atomic<bool> done{false};
        std::string failure;  // written by the runner before done
    };
    // The runner and this call share ownership, and the runner has its own copies of program and
    // arguments.
    auto run = std::make_shared<Run>();
    // A thread of its own waits for the program, so that a call on the GUI thread can go on
    // handling events in RunUntil. On other threads the call simply blocks in join.
    std::thread runner([run, program, arguments] {
        // Its output goes to a file rather than a pipe: a manager it starts
        // keeps the descriptors and would hold a pipe open.
        FILE* output = std::tmpfile();
        const int fd = output != nullptr ? ::fileno(output) : -1;
        os2::Process process;
        const std::error_code error = os2::StartProgram(
            {.program = program, .arguments = arguments, .standardOutput = fd, .standardError = fd, .nullInput = true},
            process);
        if (error) {
            run->failure = "cannot start " + program + ": " + error.message();
        } else {
            const std::optional<os2::ExitStatus> status = process.Wait();
            if (!status || !status->exited) {
                run->failure = program + " did not end normally";
            } else if (status->code != 0) {
                run->failure = program + " ended with code " + std::to_string(status->code);
            }
            // The output is read only after a failure. Without a temporary file fd is -1, and the
            // failure is told without the program's own words.
            const std::string said = fd >= 0 && !run->failure.empty() ? LastLines(fd) : std::string();
            if (!said.empty()) run->failure += ": " + said;
        }
        if (output != nullptr) std::fclose(output);
        // failure is complete before done is set, and done is set before the wake, so a woken
        // RunUntil finds its condition true.
        run->done = true;
        gui::Application::Wake();
    });
    if (gui::Application::IsGuiThread()) gui::Application::RunUntil([&run] { return run->done.load(); });
    // Once the runner is joined, failure can be read without a lock. Reporting also waits until
    // here, so the runner never touches reported_.
    runner.join();
    if (!run->failure.empty()) {
        Report(run->failure);
        return false;
    }
    return true;
}
