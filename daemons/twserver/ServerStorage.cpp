#include "daemons/twserver/ServerStorage.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwStorageFile.h"
#include "core/dataview/TwStorageRebuild.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwPasswordCheckMemory.h"
#include "core/items/TwResource.h"
#include "core/protocols/BuildNotificationHtml.h"
#include "core/values/TwObjectStream.h"
#include "platform/binding/ustring.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/installed_copy.h"
#include "platform/tools/path.h"

namespace {

using binding::UString;
using binding::Wide;

constexpr std::string_view kProgram = "twserver";
constexpr const char* kStorageFileName = "schedule.cal";
constexpr const char* kFormatFileName = "format.cal";
constexpr const char* kDataStorageName = "data";
constexpr const char* kDefaultDataFileName = "defcal.txt";
constexpr const char* kRestoreSteps =
    "stop the server and restore the data folder from a backup (docs/administration.md, "
    "\"Backup and restore of a server's data\")";
// What a server leaves beside its storage, or with it in a backup: a folder
// that holds any of these but no storage file is no new one.
constexpr const char* kStorageTraces[] = {kFormatFileName, "format.cal-wal", "schedule.cal-wal", "schedule.cal-stamp",
                                          "schedule.cal.before-replace", "mail-spool", "send-queue"};
constexpr const char* kKeptFileName = "schedule.cal.before-replace";

// A line may name its level first ("warning: ..."), as the server's problems do.
void Complain(const std::string& line, tools::DiagnosticLevel level = tools::DiagnosticLevel::kError) {
    std::string_view text = line;
    level = tools::TakeDiagnosticLevel(text, level);
    tools::Diagnose(level, kProgram, text);
}

void Say(const std::string& line) {
    std::fprintf(stdout, "twserver: %s\n", line.c_str());
    std::fflush(stdout);
}

class ConfigDefaultDataProvider final : public TwDefaultDataProvider {
public:
    explicit ConfigDefaultDataProvider(std::string path) : path_(std::move(path)) {}
    void GetDefaultDataPath(UString& path) override { path = Wide(path_); }

private:
    std::string path_;
};

// Creates the data folder (owner only) when it does not exist.
bool PrepareDataDir(const std::string& dir, std::string& why) {
    const tools::Path path(dir);
    if (tools::IsDirectory(path)) return true;
    if (tools::Exists(path)) {
        why = "the data folder " + dir + " is not a folder";
        return false;
    }
    std::error_code error;
    if (!tools::CreateDirectories(path, &error)) {
        why = "the data folder " + dir + " could not be made: " + error.message();
        return false;
    }
    ::chmod(dir.c_str(), 0700);
    return true;
}

// A configuration folder without default data gets the installed copy, so a
// new storage takes its time zones from it. An existing file is the
// operator's and stays as it is.
void ProvideDefaultData(const std::string& configDir) {
    const tools::InstalledCopy copy = tools::ProvideInstalledCopy(configDir, kDefaultDataFileName);
    if (!copy.problem.empty()) Complain("warning: " + copy.problem + "; a new storage gets no time zones");
    if (copy.copied) Say("default time zones copied into " + tools::Path(configDir).Append(kDefaultDataFileName).GetText());
}

// A warning when users other than the owner have any access to path.
void WarnIfOpenToOthers(const std::string& what, const std::string& path, mode_t meant) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
    char modes[2][8];
    std::snprintf(modes[0], sizeof modes[0], "%04o", static_cast<unsigned>(info.st_mode & 07777));
    std::snprintf(modes[1], sizeof modes[1], "%04o", static_cast<unsigned>(meant));
    Complain("warning: " + what + " " + path + " is open to other users (mode " + modes[0] + "); make it " + modes[1]);
}

// A link whose target is missing: opening through it would create a file
// wherever it points. True (why set) when path is one.
bool IsDanglingLink(const std::string& path, std::string& why) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(path, error).string();
    why = path + " is a link to " + (target.empty() ? std::string("a file") : target) +
          ", which does not exist; twserver does not create a storage through a link";
    return true;
}

// What the storage layer said, as a line for the operator.
std::string DescribeOpenFailure(const std::string& file, const tools::Storage& storage,
                                const TwStorageRebuild& rebuild) {
    std::string text;
    switch (storage.GetError()) {
        case tools::kErrorInUse:
            text = "the storage " + file + " is in use by another process (is another twserver running on it?)";
            break;
        case tools::kErrorNotStorage:
            text = "the file " + file + " is not a usable schedule storage (" + storage.GetErrorText() + ")";
            break;
        case tools::kErrorForeignLog:
            text = "the storage " + file + " is not opened: " + storage.GetErrorText() + "; or " + kRestoreSteps;
            break;
        default:
            text = "the storage " + file + " could not be opened: " + storage.GetErrorText();
            break;
    }
    if (rebuild.outcome != TwStorageRebuild::Outcome::kNotTried) text += "; " + rebuild.Describe();
    if (storage.GetError() == tools::kErrorNotStorage) text += std::string("; to serve it again, ") + kRestoreSteps;
    return text;
}

// A data folder without its storage file that still holds what a server
// left beside one: a storage removed, or a backup restored without it. It
// is refused with the way back, never served as a new, empty storage. True
// (why set) when dataDir is one.
bool LacksItsStorage(const std::string& dataDir, const std::string& storageFile, std::string& why) {
    struct stat info {};
    if (::lstat(storageFile.c_str(), &info) == 0 || errno != ENOENT) return false;
    std::string found;
    for (const char* name : kStorageTraces) {
        const std::string path = tools::Path(dataDir).Append(name).GetText();
        if (::lstat(path.c_str(), &info) != 0) continue;
        found += (found.empty() ? "" : ", ") + std::string(name) + (S_ISDIR(info.st_mode) ? "/" : "");
    }
    if (found.empty()) return false;
    // The copy kept last, where there are several (schedule.cal.before-replace.1, ...).
    std::string kept;
    std::filesystem::file_time_type latest{};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(kKeptFileName) || !entry.is_regular_file(error)) continue;
        const auto when = entry.last_write_time(error);
        if (!error && (kept.empty() || when > latest)) {
            kept = entry.path().string();
            latest = when;
        }
    }
    why = "the data folder " + dataDir + " holds what a server leaves beside its storage (" + found + ") but no " +
          kStorageFileName + ": the storage was removed or not restored, and no new one is made over what is left; ";
    if (!kept.empty()) {
        why += "a server kept the storage's last content in " + kept + ": with the server stopped, rename it to " +
               storageFile + " (moving " + storageFile + "-wal and " + storageFile +
               "-stamp, where they are, out of the folder), then start the server; or " + kRestoreSteps;
    } else {
        why += std::string(kRestoreSteps) + "; to start with a new, empty storage instead, move " + found +
               " out of the folder";
    }
    return true;
}

}  // namespace

ServerStorage::ServerStorage(std::string configDir, std::string dataDir)
    : configDir_(std::move(configDir)), dataDir_(std::move(dataDir)) {}

ServerStorage::~ServerStorage() {
    CloseServer();
    data_.Clear();
    if (formatManager_) DeleteFormatManager();
    root_.Clear();
}

bool ServerStorage::LoadSettings(std::string& why) {
    const std::string file = tools::Path(configDir_).Append(TwServerSettings::kFileName).GetText();
    std::vector<std::string> warnings;
    const bool loaded = settings_.LoadFile(file, &warnings, &why);
    for (const std::string& warning : warnings) Complain(warning, tools::DiagnosticLevel::kWarning);
    if (!loaded) {
        why = "bad settings: " + why;
        return false;
    }
    if (!settings_.IsLoopbackListenAddress() && !settings_.GetAllowClearTextRemote()) {
        why = "the listen address " + settings_.GetListenAddress() +
              " is not a loopback address and the wire carries passwords in clear; set " +
              TwServerSettings::kAllowClearTextRemoteKey + "=true in " + file + " to allow it";
        return false;
    }
    // Before any stored object is read: protected properties use this key.
    if (!settings_.GetProtectionKey().empty()) TwObjectStream::SetProtectionKey(settings_.GetProtectionKey());
    // Checked when read, so it is taken here.
    (void)SetWebCalendarAddress(settings_.GetWebCalendarAddress());
    // Both within what a verifier accepts, as the settings checked.
    (void)SetPasswordHashCost({settings_.GetPasswordHashPasses(),
                               size_t{settings_.GetPasswordHashMemoryKiB()} * 1024});
    // Hashes running at once take at most two new hashes' memory, whatever
    // number of guesses arrives.
    TwPasswordCheckMemory::SetBudget(2 * uint64_t{settings_.GetPasswordHashMemoryKiB()} * 1024);
    return true;
}

bool ServerStorage::Open(std::string& why) {
    ProvideDefaultData(configDir_);
    if (!PrepareDataDir(dataDir_, why)) return false;
    const std::string full = tools::Path(dataDir_).GetFullText();
    if (full.empty()) {
        why = "the data folder " + dataDir_ + " has no full path";
        return false;
    }
    dataDir_ = full;
    storageFile_ = tools::Path(dataDir_).Append(kStorageFileName).GetText();
    const std::string formatFile = tools::Path(dataDir_).Append(kFormatFileName).GetText();
    for (const std::string& file : {storageFile_, formatFile}) {
        if (IsDanglingLink(file, why)) return false;
    }
    WarnIfOpenToOthers("the data folder", dataDir_, 0700);
    if (LacksItsStorage(dataDir_, storageFile_, why)) return false;

    TwStorageRebuild rebuild;
    OpenStorageFile(root_, Wide(storageFile_), &rebuild);
    if (!root_ || root_->GetError() != tools::kStorageOk) {
        why = root_ ? DescribeOpenFailure(storageFile_, *root_, rebuild)
                    : "the storage " + storageFile_ + " could not be opened";
        root_.Clear();
        return false;
    }
    if (rebuild.outcome == TwStorageRebuild::Outcome::kReplaced) {
        Complain("warning: the file " + storageFile_ + " was not a usable schedule storage; " + rebuild.Describe());
    }
    // The open reads only the pages it starts from; damage deeper in the
    // file would otherwise be served until a client's write met it.
    std::string damage;
    if (const uint32_t checked = root_->VerifyIntegrity(&damage); checked != tools::kStorageOk) {
        why = checked == tools::kErrorNotStorage
                  ? "the storage " + storageFile_ + " is damaged and is not served (" + damage + "); " + kRestoreSteps
                  : "the storage " + storageFile_ + " could not be checked: " + damage;
        root_.Clear();
        return false;
    }
    WarnIfOpenToOthers("the storage file", storageFile_, 0600);
    root_->SetCommitLimits(settings_.GetCommitGroupWrites(),
                           std::chrono::milliseconds(settings_.GetCommitGroupDelayMs()));
    // A file or log removed or replaced while no client writes is found,
    // and what was stored kept, before a kill can take it.
    root_->SetPlaceCheckPeriod(std::chrono::milliseconds(settings_.GetStorageCheckIntervalMs()));
    std::string part;
    data_ = root_->OpenSubStorage(kDataStorageName, std::string_view(), tools::kStorageReadWrite, &part);
    if (!data_) {
        why = "the storage " + storageFile_ + " has no usable \"" + kDataStorageName + "\" part: " + part;
        return false;
    }

    // Before any stored container: it decides how their objects are read.
    TwFormatManager* manager = CreateFormatManager(Wide(formatFile));
    formatManager_ = true;
    if (!manager->IsUsable()) {
        why = "the class definitions " + formatFile + " are not usable: " + manager->GetErrorText();
        return false;
    }
    return true;
}

TwScheduleServer* ServerStorage::StartServer(const std::string& port, std::string& why) {
    const std::string defaultData = tools::Path(configDir_).Append(kDefaultDataFileName).GetText();
    // Served even without a port: -adduser on a new folder makes what a
    // first start makes, so invitations arrive whichever runs first.
    server_ = tools::Make<TwScheduleServer>(data_, std::make_unique<ConfigDefaultDataProvider>(defaultData),
                                            Wide(port), settings_, TwScheduleServer::Role::kServed);
    bool usable = true;
    for (const char16_t* name : {TwScheduleServer::kResourcesName, TwScheduleServer::kTimeZonesName}) {
        const TwStoredContainer* container = server_->GetBaseContainer(UString(name), UString());
        usable = usable && container != nullptr && container->GetLoadError() == 0;
    }
    for (const std::string& problem : server_->TakeProblems()) Complain(problem);
    if (!usable || server_->GetWriteFailureCount() != 0) {
        why = "the storage " + storageFile_ + " cannot be served";
        return nullptr;
    }
    return server_.get();
}

bool ServerStorage::FlushServer() {
    if (!server_) return true;
    server_->GetScheduler()->WaitUntilIdle();
    // Once more here, where a failure can still change the exit code.
    const bool stored = server_->ApplyServerOptions();
    for (const std::string& problem : server_->TakeProblems()) Complain(problem);
    return stored;
}

void ServerStorage::CloseServer() {
    // The last reference: options written, containers closed. A view's
    // clean-up may still hold the server on a worker; it ends first, so the
    // server closes here, before the format manager goes.
    if (server_) server_->WaitForRequests();
    server_.Clear();
}
