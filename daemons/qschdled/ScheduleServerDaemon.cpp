/*
 * Turns the numbered server entries of the profile into runners and passes the daemon's start,
 * pause, continue and stop on to them. Initialize reads and checks the settings and fills
 * runners_; the thread methods then walk that list, so with no successful entries they have only
 * the skeleton's own threads to handle. GetProperties and VerifyProperty are the configuration
 * side: one lists the present values, the other judges a single proposed value, and neither
 * touches runners_. Folder and binary checks are shared by VerifyProperty and Initialize, so a
 * value that reached the profile another way meets the same rules at start-up.
 */
#include "daemons/qschdled/ScheduleServerDaemon.h"

#include "daemons/qdaemon/DaemonProgram.h"
#include "platform/tools/diagnostics.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

constexpr const char* kName = "qschdled";
constexpr const char* kDescription = "Quorvel Schedule Server";
constexpr const char* kVendor = "Kelvarn Corp.";

constexpr std::string_view kBinary = "Binary";
constexpr std::string_view kConfigDir = "ConfigDir";
constexpr std::string_view kMaxNoOfServers = "MaxNoOfServers";
// Seconds a server may take to end after byte 1 before it is terminated.
constexpr std::string_view kStopTimeout = "StopTimeout";
constexpr uint32_t kDefaultServers = 10;
constexpr uint32_t kDefaultStopTimeout = 5;
// A hand-edited count must not make start-up walk millions of entries.
constexpr uint32_t kMostServers = 1000;
// Upper bound in seconds; a larger StopTimeout is cut to it without a message, so 7200 becomes
// 3600.
constexpr uint32_t kLongestStopTimeout = 3600;

struct Rejection {
    ScheduleServerDaemon::Code code;
    const char* message;
};
// Reject looks the message up by code, so a new rejection code needs a row here or the caller's
// message stays as it was.
constexpr Rejection kRejections[] = {
    {ScheduleServerDaemon::kUnknownProperty, "Unknown Property"},
    {ScheduleServerDaemon::kEmptyDataDir, "Name of Data Dir must not be empty"},
    {ScheduleServerDaemon::kZeroPort, "Port must not be 0"},
    {ScheduleServerDaemon::kEmptyConfigDir, "Name of Config Dir must not be empty"},
    {ScheduleServerDaemon::kEmptyBinary, "Name of Server Binary must not be empty"},
    {ScheduleServerDaemon::kBinaryOutsideBin, "Server Binary must be a program of the install's bin folder"},
    {ScheduleServerDaemon::kPathNotAbsolute, "Directory must be an absolute path without \"..\""},
};

// The result is false for every code, which lets a check end with "return Reject(...)" and fill
// both outputs in one step.
bool Reject(ScheduleServerDaemon::Code code, uint32_t& outCode, std::string& message) {
    outCode = code;
    for (const Rejection& rejection : kRejections) {
        if (rejection.code == code) message = rejection.message;
    }
    return false;
}

// The size test comes first because the subtraction is unsigned: "port" against ".port" would give
// 4 - 5 and wrap round.
bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Entry 3 and "Port" give "Server3.Port", the spelling used for profile lookups; VerifyProperty
// receives its names in lower case, as "server3.port".
std::string ServerKey(uint32_t n, std::string_view field) {
    return "Server" + std::to_string(n) + "." + std::string(field);
}

void Report(tools::DiagnosticLevel level, const std::string& text) { tools::Diagnose(level, kName, text); }

// Makes folder and any missing parents for the owner only. 0, or an errno value.
int MakeFolder(const std::string& folder) {
    std::string partial;
    // The path grows by one step a turn: "/srv/a" tries "/", "/srv" and "/srv/a". Folders already
    // there answer EEXIST and are passed over, keeping the mode they have.
    for (const auto& step : std::filesystem::path(folder)) {
        partial = (std::filesystem::path(partial) / step).string();
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    // EEXIST is also the answer for a plain file of that name, so only this look at the finished
    // path tells whether it is a folder. A link to a folder counts as one, since stat follows
    // links.
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

ScheduleServerDaemon::ScheduleServerDaemon() : DaemonSkeleton(kName, kDescription, kVendor) {}

// Runs before members and base class are destroyed, so the runners end while the rest of the
// daemon still exists.
ScheduleServerDaemon::~ScheduleServerDaemon() { ReleaseResources(); }

std::optional<std::string> ScheduleServerDaemon::LocateBinary(const std::string& binary) {
    if (binary.empty()) return std::nullopt;
    return DaemonProgram::Locate(binary);
}

// Judges the text alone; the folder need not exist. Whole steps are compared, so "/srv/../etc" is
// refused while "/srv/a..b" passes.
bool ScheduleServerDaemon::IsSafeFolder(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    for (const auto& step : std::filesystem::path(path)) {
        if (step == "..") return false;
    }
    return true;
}

// All or nothing: with too little capacity it returns 0 and leaves values untouched. Without a
// current accessor the full list still comes back, with empty texts, false and 0. The count
// returned is the constant, so a property added here needs kPropertyCount changed with it.
uint32_t ScheduleServerDaemon::GetProperties(std::vector<DaemonPropertyValue>& values, uint32_t capacity) {
    if (capacity < kPropertyCount) return 0;
    const DaemonPropertyAccessor* accessor = DaemonPropertyAccessor::GetCurrent();
    auto text = [&](std::string_view key) {
        return accessor != nullptr ? accessor->GetString(key, "") : std::string();
    };
    values.clear();
    values.push_back(DaemonPropertyValue::String(kBinary, text(kBinary)));
    values.push_back(DaemonPropertyValue::String(kConfigDir, text(kConfigDir)));
    for (uint32_t n = 1; n <= kServerEntries; ++n) {
        const std::string enabled = ServerKey(n, "Enabled");
        const std::string port = ServerKey(n, "Port");
        values.push_back(DaemonPropertyValue::String(ServerKey(n, "Name"), text(ServerKey(n, "Name"))));
        values.push_back(DaemonPropertyValue::Boolean(
            enabled, accessor != nullptr && accessor->GetInteger(enabled, 0) != 0));
        values.push_back(DaemonPropertyValue::Number(port, accessor != nullptr ? accessor->GetNumber(port, 0) : 0));
        values.push_back(DaemonPropertyValue::String(ServerKey(n, "DataDir"), text(ServerKey(n, "DataDir"))));
    }
    return kPropertyCount;
}

// A name counts only together with its type: "binary" sent as a number ends as an unknown
// property. Names and enabled flags are accepted whatever they hold. On acceptance only code is
// set; message keeps what the caller had in it.
bool ScheduleServerDaemon::VerifyProperty(const DaemonPropertyValue& value, int /*flag*/, uint32_t& code,
                                          std::string& message) {
    const std::string& name = value.name;
    int n = 0;
    // "server3.port" gives 3; a name without such a number gives 0.
    if (std::sscanf(name.c_str(), "server%d", &n) != 1) n = 0;
    const DaemonPropertyAccessor* accessor = DaemonPropertyAccessor::GetCurrent();
    // Asks the current accessor, not the request being verified, so a port or data folder is
    // judged by the Enabled value readable at that moment. It is a lambda so that the lookup
    // happens only for a zero port or an empty folder.
    const auto enabled = [&] {
        return accessor != nullptr && accessor->GetInteger(ServerKey(static_cast<uint32_t>(n), "Enabled"), 0) != 0;
    };
    const bool isText = value.type == DaemonProperty::kText;
    if (name == "binary" && isText) {
        if (value.text.empty()) return Reject(kEmptyBinary, code, message);
        if (!LocateBinary(value.text)) return Reject(kBinaryOutsideBin, code, message);
    } else if (name == "configdir" && isText) {
        if (value.text.empty()) return Reject(kEmptyConfigDir, code, message);
        if (!IsSafeFolder(value.text)) return Reject(kPathNotAbsolute, code, message);
    } else if (EndsWith(name, ".name") && isText) {
    } else if (EndsWith(name, ".enabled") && value.type == DaemonProperty::kBoolean) {
    } else if (EndsWith(name, ".port") && value.type == DaemonProperty::kInteger) {
        // A disabled entry may keep port 0, so a half-filled server can be stored; for an enabled
        // one it is refused.
        if (value.number == 0 && enabled()) return Reject(kZeroPort, code, message);
    } else if (EndsWith(name, ".datadir") && isText) {
        if (value.text.empty()) {
            if (enabled()) return Reject(kEmptyDataDir, code, message);
        } else if (!IsSafeFolder(value.text)) {
            // A folder that is given must be well formed even when its server is disabled.
            return Reject(kPathNotAbsolute, code, message);
        }
    } else {
        // MaxNoOfServers and StopTimeout end here too: Initialize reads them, but they are not
        // accepted as properties.
        return Reject(kUnknownProperty, code, message);
    }
    code = kAccepted;
    return true;
}

// Returns false only when StopTimeout or MaxNoOfServers cannot be read; every other problem costs
// one server or all of them, but the daemon still comes up.
bool ScheduleServerDaemon::Initialize() {
    // Servers it cannot run are told; the daemon itself serves on.
    runners_.clear();
    const DaemonPropertyAccessor* accessor = DaemonPropertyAccessor::GetCurrent();
    if (accessor == nullptr) return true;
    const std::string binary = accessor->GetString(kBinary, "");
    const std::string configDir = accessor->GetString(kConfigDir, "");
    if (binary.empty() || configDir.empty()) {
        Report(tools::DiagnosticLevel::kWarning, "Binary or ConfigDir is not set: no server is started");
        return true;
    }
    const std::optional<std::string> program = LocateBinary(binary);
    if (!program) {
        Report(tools::DiagnosticLevel::kError,
               "Binary \"" + binary + "\" is no program of the install's bin folder: no server is started");
        return true;
    }
    if (!IsSafeFolder(configDir)) {
        Report(tools::DiagnosticLevel::kError,
               "ConfigDir \"" + configDir + "\" is not an absolute path without \"..\": no server is started");
        return true;
    }
    // A number it cannot read is refused, not taken as its default: the
    // administrator meant something else, and the line says where.
    std::string why;
    const std::optional<uint32_t> stopSeconds = accessor->ReadNumber(kStopTimeout, kDefaultStopTimeout, why);
    // Read only if StopTimeout was readable, so why still holds the first failure when it is
    // reported.
    const std::optional<uint32_t> servers =
        stopSeconds ? accessor->ReadNumber(kMaxNoOfServers, kDefaultServers, why) : std::nullopt;
    if (!servers) {
        Report(tools::DiagnosticLevel::kError, why + ": the daemon does not start");
        return false;
    }
    const std::chrono::seconds stopTimeout(std::min(*stopSeconds, kLongestStopTimeout));
    // A count of 5000 looks at entries 1 to 1000 only.
    const uint32_t count = std::min(*servers, kMostServers);
    // Ports claimed so far. The lower entry number wins: if entries 2 and 5 both name 8120, entry
    // 5 is skipped. Disabled or incomplete entries are passed over before they can claim one.
    std::set<uint32_t> ports;
    for (uint32_t n = 1; n <= count; ++n) {
        if (accessor->GetInteger(ServerKey(n, "Enabled"), 0) == 0) continue;
        const std::string name = accessor->GetString(ServerKey(n, "Name"), "");
        const std::string server = name.empty() ? "server " + std::to_string(n) : "server \"" + name + "\"";
        // The fallback handed over is 0, which the test below treats as no port.
        const std::optional<uint32_t> port = accessor->ReadNumber(ServerKey(n, "Port"), 0, why);
        if (!port) {
            Report(tools::DiagnosticLevel::kError, server + ": " + why + ": not started");
            continue;
        }
        const std::string dataDir = accessor->GetString(ServerKey(n, "DataDir"), "");
        if (*port == 0 || dataDir.empty()) {
            Report(tools::DiagnosticLevel::kWarning, server + " has no port or no data folder: not started");
            continue;
        }
        if (!IsSafeFolder(dataDir)) {
            Report(tools::DiagnosticLevel::kError,
                   server + ": data folder \"" + dataDir + "\" is not an absolute path without \"..\": not started");
            continue;
        }
        // A second server on a port another one holds could never bind it
        // and would only run out its short-run restarts; it is told once here.
        if (!ports.insert(*port).second) {
            Report(tools::DiagnosticLevel::kError,
                   server + ": port " + std::to_string(*port) + " belongs to another server: not started");
            continue;
        }
        // A server without its data folder could store nothing; the system's
        // reason is told here instead of a run of failed starts.
        if (const int error = MakeFolder(dataDir); error != 0) {
            Report(tools::DiagnosticLevel::kError, server + ": data folder \"" + dataDir +
                                                       "\" cannot be made: " + std::strerror(error) +
                                                       "; not started");
            continue;
        }
        // Only prepares the runner; its server is started later, from StartThreads.
        runners_.push_back(std::make_unique<ServerRunner>(*program, *port, configDir, dataDir, stopTimeout, name));
    }
    return true;
}

// Destroys the runners from last to first, an order that vector's clear does not promise. A
// repeated call, such as the destructor's, finds the list empty and does nothing.
void ScheduleServerDaemon::ReleaseResources() {
    while (!runners_.empty()) runners_.pop_back();
}

// Lists the servers that passed Initialize, in entry order, whether or not their runner could be
// started.
std::vector<uint32_t> ScheduleServerDaemon::GetRunnerPorts() const {
    std::vector<uint32_t> ports;
    for (const auto& runner : runners_) ports.push_back(runner->GetPort());
    return ports;
}

// A runner that fails to start is reported but stays in the list, so later pause, continue and
// stop calls reach it as well. The skeleton's own threads start after the runners.
void ScheduleServerDaemon::StartThreads() {
    for (auto runner = runners_.rbegin(); runner != runners_.rend(); ++runner) {
        if (!(*runner)->Start()) Report(tools::DiagnosticLevel::kError, "a server's runner cannot be started");
    }
    DaemonSkeleton::StartThreads();
}

void ScheduleServerDaemon::PauseThreads() {
    for (auto runner = runners_.rbegin(); runner != runners_.rend(); ++runner) (*runner)->Pause();
    DaemonSkeleton::PauseThreads();
}

void ScheduleServerDaemon::ContinueThreads() {
    for (auto runner = runners_.rbegin(); runner != runners_.rend(); ++runner) (*runner)->Continue();
    DaemonSkeleton::ContinueThreads();
}

void ScheduleServerDaemon::StopThreads() {
    // All are told first, so the servers end side by side: the stop takes
    // the longest one's time, not the sum.
    for (auto runner = runners_.rbegin(); runner != runners_.rend(); ++runner) (*runner)->Terminate();
    // Waiting has to stay in a second loop: joined inside the first, each server would be told to
    // end only after the one before it had finished, and three servers needing 5 seconds each
    // would take 15 instead of about 5.
    for (auto runner = runners_.rbegin(); runner != runners_.rend(); ++runner) (*runner)->Join();
}
