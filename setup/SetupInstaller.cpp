/*
 * Installs or removes one tree of services, with Run holding the setup lock throughout. An
 * installation fixes the target, asks before it takes daemon records from another tree, copies the
 * files through a staging folder, points the records at the new programs and runs the custom
 * action out of the new tree; the changes are then recorded inside it. A removal reads that
 * record, runs the custom action, puts the profile back and deletes what the record lists. Steps
 * report through Fail, which fills error_. Once the tree is in place, Run does the rollback, not
 * the failing step.
 */
#include "setup/SetupInstaller.h"

#include "daemons/manager/DaemonProfileOps.h"
#include "setup/SetupLock.h"
#include "platform/gui/message_box.h"
#include "platform/os2/profile_file.h"
#include "platform/osl/mutex.h"
#include "platform/tools/text.h"
#include "setup/CustomAction.h"
#include "setup/GuiCall.h"
#include "setup/ProfileUndo.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTree = "install";
constexpr std::string_view kResponseSection = "Setup";
constexpr size_t kBlockSize = 32000;
// The record of an installation, in the tree: what setup changed in the
// daemon profile, and the files and folders it made.
constexpr std::string_view kRecordFolder = "share/tidewell";
constexpr std::string_view kProfileRecord = "setup-profile.ini";
constexpr std::string_view kFileRecord = "setup-files.txt";
// What marks a tree as an installation: its install script, or setup's record.
constexpr std::string_view kServerTreeScript = "installs.scr";
// The response file's consent to take the daemon records of another
// installation over.
constexpr std::string_view kTakeOverKey = "TakeOverServices";

struct DaemonSeed {
    const char* identifier;
    const char* displayName;
};
// The identifier serves twice: as the record's section in the daemon profile and as the program's
// file name in bin. OtherInstallation and AddDaemonRecords depend on both.
constexpr DaemonSeed kDaemonSeeds[] = {
    {"qadmind", "Administration daemon"},
    {"qschdled", "Scheduling server daemon"},
};

// The number of the file, counted from 1 in CopyTree, at which copying is to fail. 0 matches no
// file and so turns the hook off.
std::atomic<uint32_t> g_failCopyAt{0};

// What keeps a tree after its removal, named inside it: the files (and
// empty folders) setup did not put there. At most kNamedLeftOvers by name.
constexpr size_t kNamedLeftOvers = 3;

// Builds a short list for the error text of Remove: five left-overs a to e give "a, b, c and 2
// more". An empty result means that nothing could be named.
std::string NameLeftOvers(const fs::path& tree) {
    std::vector<std::string> left;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(tree, fs::directory_options::skip_permission_denied, error), end;
         !error && walk != end; walk.increment(error)) {
        const bool folder = walk->is_directory(error) && !walk->is_symlink(error);
        // A folder with content is passed over because its entries are listed themselves. A link
        // to a folder counts as a file here.
        if (folder && !fs::is_empty(walk->path(), error)) continue;
        left.push_back(walk->path().lexically_relative(tree).string());
    }
    // Directory order is not fixed; sorting makes the names shown the same on each run.
    std::sort(left.begin(), left.end());
    std::string names;
    for (size_t i = 0; i < left.size() && i < kNamedLeftOvers; ++i) names += (i == 0 ? "" : ", ") + left[i];
    if (left.size() > kNamedLeftOvers) names += " and " + std::to_string(left.size() - kNamedLeftOvers) + " more";
    return names;
}

// One mutex for the whole process, made at first use. The calls of OpenDaemonProfile here all pass
// this one, so they lock against each other.
osl::Mutex& ProfileMutex() {
    static osl::Mutex mutex;
    return mutex;
}

// Copies a plain file into a new one, never through a link; cause is the
// system's error of a failure (ENOSPC: the disk is full).
bool CopyFile(const fs::path& from, const fs::path& to, mode_t mode, int& cause) {
    cause = 0;
    // Keeps the first cause, so a later failure does not hide it, and turns an errno of 0 into
    // EIO, so that a failure always has a cause.
    const auto failed = [&cause] {
        if (cause == 0) cause = errno != 0 ? errno : EIO;
        return false;
    };
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return failed();
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        // Called before the close, which could change errno.
        failed();
        ::close(in);
        return false;
    }
    auto buffer = std::make_unique<char[]>(kBlockSize);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kBlockSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = failed();
        if (n <= 0) break;
        // A write may take less than it was offered: if 20000 of 32000 bytes go out, the next
        // round offers the remaining 12000.
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.get() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) ok = failed();
            else if (w == 0) {
                errno = ENOSPC;  // a write that takes nothing has no room
                ok = failed();
            }
            else done += w;
        }
        if (!ok) break;
    }
    // The mode is set last, on the complete file: a source of 0775 ends as 0755, one of 0644
    // stays. fsync makes a full disk show up here instead of after success was reported.
    if (ok && (::fchmod(out, mode & 0755) != 0 || ::fsync(out) != 0)) ok = failed();
    ::close(in);
    if (::close(out) != 0 && ok) ok = failed();
    return ok;
}

}  // namespace

void SetupInstaller::FailCopyAtForTesting(uint32_t n) {
    g_failCopyAt = n;
}

SetupInstaller::SetupInstaller(std::string source, std::vector<std::string> arguments)
    : source_(std::move(source)), arguments_(std::move(arguments)) {}

// Returns false so that a step can record its reason and leave in one statement.
bool SetupInstaller::Fail(std::string why) {
    error_ = std::move(why);
    return false;
}

int SetupInstaller::Run() {
    error_.clear();
    // Held to the end: the records are read, judged and changed by one run.
    const std::optional<std::string> profileFile = DaemonProfileFileName();
    if (!profileFile) {
        Fail("cannot tell where the daemon profile is; nothing was changed");
        return 1;
    }
    // The lock is tied to the profile's file, not to the target, since installations in different
    // folders change the same profile. It is a named local so that it lives until Run returns.
    SetupLock lock(*profileFile);
    if (std::string why; !lock.Take(why)) {
        Fail(why + "; nothing was changed");
        return 1;
    }
    if (IsRemoval()) return Remove() ? 0 : 1;
    // The order matters: the first two steps change nothing on disk and CopyTree clears its own
    // staging folder, so a failure in this line needs no rollback.
    if (!FindTarget(false) || !MayTakeOverRecords() || !CopyTree()) return 1;
    // From here on a failure takes back what was done: the profile's changes
    // first (the records name programs in the tree), then the tree.
    ProfileUndo undo;
    std::string why;
    // Take must come before AddDaemonRecords, as it captures the state to go back to. If it fails,
    // the profile has not been changed yet, and the rollback below only removes the tree.
    const bool taken = OpenDaemonProfile(ProfileMutex()) && undo.Take(GetDaemonProfile()->GetFileName(), why);
    if (!taken) {
        Fail(why.empty() ? "cannot open the daemon profile" : why);
    } else if (AddDaemonRecords() && RunCustomAction(false)) {
        // What a removal run takes back later.
        if (undo.Settle(why) && undo.Save(RecordFile(kProfileRecord), why) && SaveFileList(why)) return 0;
        // Remove refuses a tree without these records, so an installation that cannot write them
        // counts as failed and is taken back.
        Fail("cannot write the record of the installation: " + why);
    }
    // Collects what the rollback could not do. It is appended to error_, which keeps the first
    // failure as the start of the message.
    std::vector<std::string> left;
    if (taken && !(undo.Settle(why) && undo.Undo(why))) {
        left.push_back("the daemon profile could not be put back as it was: " + why);
    }
    std::error_code error;
    // Deleting the whole tree is right here because FindTarget and the rename in CopyTree both
    // refuse a target that exists: all of it came from this run.
    fs::remove_all(target_, error);
    if (error) left.push_back("cannot remove " + target_ + ": " + error.message());
    error_ += left.empty() ? "; nothing of the installation is left" : "";
    for (const std::string& line : left) error_ += "; " + line;
    return 1;
}

bool SetupInstaller::IsRemoval() const {
    for (size_t i = 0; i < arguments_.size(); ++i) {
        // Skips the value of an option, so that "--prefix /remove" installs into the folder
        // /remove and does not start a removal.
        if (arguments_[i] == "--prefix" || arguments_[i] == "--response") {
            ++i;
        } else if (tools::EqualsNoCase(arguments_[i], "/REMOVE")) {
            return true;
        }
    }
    return false;
}

std::string SetupInstaller::RecordFile(std::string_view name) const {
    return (fs::path(target_) / kRecordFolder / name).string();
}

bool SetupInstaller::SaveFileList(std::string& why) const {
    const std::string file = RecordFile(kFileRecord);
    std::ofstream out(file, std::ios::trunc);
    // One entry a line, with "d " for a folder and "f " for a file, as in "f bin/qadmind". Remove
    // relies on this two-character prefix.
    for (const std::string& entry : installed_) out << entry << "\n";
    // Flushed before the test, since a full disk may only show when the buffer is written out.
    out.flush();
    if (!out) why = "cannot write " + file;
    return static_cast<bool>(out);
}

bool SetupInstaller::Remove() {
    if (!FindTarget(true)) return false;
    std::string why;
    if (!OpenDaemonProfile(ProfileMutex())) return Fail("cannot open the daemon profile");
    // Both records are opened before anything is changed, so a tree without them is refused
    // untouched. The file list is read further down through the same stream.
    const std::optional<ProfileUndo> undo =
        ProfileUndo::Load(RecordFile(kProfileRecord), GetDaemonProfile()->GetFileName(), why);
    std::ifstream list(RecordFile(kFileRecord));
    if (!undo || !list) {
        return Fail(target_ + " holds no record of an installation by setup (" + std::string(kRecordFolder) + "/" +
                    std::string(kFileRecord) + "): nothing was removed");
    }
    // The services stop and go first, with the programs still in place.
    if (!RunCustomAction(true)) return false;
    // The profile goes back before the files are deleted; if that fails, the tree and its records
    // are still on disk.
    if (!undo->Undo(why)) return Fail("the daemon profile could not be put back as it was: " + why);

    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    for (std::string line; std::getline(list, line);) {
        // Cuts the "d " or "f " off; a line too short to hold a name becomes empty and is skipped.
        // Normalizing turns "a/../../x" into "../x", which the next test catches by its first
        // part.
        const fs::path relative = fs::path(line.size() > 2 ? line.substr(2) : std::string()).lexically_normal();
        // Only what lies inside the tree, as the record of this run wrote it.
        if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") continue;
        (line.starts_with("d ") ? folders : files).push_back(fs::path(target_) / relative);
    }
    // The record, and the lock file its profile writer leaves beside it.
    files.push_back(RecordFile(kProfileRecord));
    files.push_back(RecordFile(kProfileRecord) + ".lock");
    files.push_back(RecordFile(kFileRecord));
    // Results are ignored on purpose: a file already gone is no obstacle, and anything that stays
    // is noticed by the test of the target below.
    for (const fs::path& file : files) (void)::unlink(file.c_str());
    // Deepest first; a folder that holds what setup did not put there stays.
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) { return a.string() > b.string(); });
    // Added after the sort so that the root goes last. The descending order puts "share/tidewell"
    // ahead of "share", and rmdir removes a folder only when it is empty.
    folders.push_back(target_);
    for (const fs::path& folder : folders) (void)::rmdir(folder.c_str());
    std::error_code error;
    if (fs::exists(fs::symlink_status(target_, error))) {
        const std::string left = NameLeftOvers(target_);
        return Fail("the services and the profile records are removed, but " + target_ +
                    " stays: it holds files setup did not install" + (left.empty() ? "" : " (" + left + ")"));
    }
    return true;
}

// Sets target_ and responseFile_ for the later steps. The last --prefix wins and goes before the
// response file's Prefix key; an option at the very end has no value and is ignored.
bool SetupInstaller::FindTarget(bool mustExist) {
    std::string prefix;
    for (size_t i = 0; i + 1 < arguments_.size(); ++i) {
        if (arguments_[i] == "--prefix") prefix = arguments_[i + 1];
        if (arguments_[i] == "--response") responseFile_ = arguments_[i + 1];
    }
    if (!responseFile_.empty()) {
        std::error_code error;
        // Made absolute because the path is used again by MayTakeOverRecords and handed to the
        // custom action.
        responseFile_ = fs::absolute(responseFile_, error).string();
        // A file that cannot be read is told as such, not as a missing key;
        // a pipe or a device is no file of settings, and is never waited on.
        const int fd = ::open(responseFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat info {};
        std::string cause;
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            cause = std::strerror(errno);
        } else if (S_ISDIR(info.st_mode)) {
            cause = std::strerror(EISDIR);
        } else if (!S_ISREG(info.st_mode)) {
            cause = std::string("not a regular file but ") +
                    (S_ISFIFO(info.st_mode) ? "a named pipe" : S_ISSOCK(info.st_mode) ? "a socket" : "a device");
        } else if (char first = 0; ::read(fd, &first, 1) < 0) {
            // Reading one byte brings out errors that open and fstat do not show. An empty file
            // reads 0 bytes and passes.
            cause = std::strerror(errno);
        }
        if (fd >= 0) ::close(fd);
        if (!cause.empty()) {
            return Fail("the response file " + responseFile_ + " cannot be read (" + cause + "): nothing was " +
                        (mustExist ? "removed" : "installed"));
        }
        if (prefix.empty()) {
            const std::unique_ptr<os2::ProfileFile> response = os2::ProfileFile::Open(responseFile_);
            if (response) prefix = response->ReadString(kResponseSection, "Prefix", "").value_or("");
        }
    }
    if (prefix.empty()) return Fail("no target folder: give --prefix or a response file naming one");
    std::error_code error;
    const fs::path target = fs::absolute(prefix, error).lexically_normal();
    // CopyTree builds its staging name from the last part of the path, so there must be one: "/"
    // is refused, and so is "/opt/app/" with its slash at the end.
    if (error || !target.has_filename()) return Fail("the target folder " + prefix + " cannot be used");
    target_ = target.string();
    // The link itself is looked at, not what it points to, so a dangling link also counts as
    // existing. For the same reason a removal does not accept a link to a folder as its target.
    const bool exists = fs::exists(fs::symlink_status(target, error));
    if (mustExist && !fs::is_directory(fs::symlink_status(target, error))) {
        return Fail("there is no installation in " + target_ + ": nothing was removed");
    }
    if (!mustExist && exists) return Fail("the target folder " + target_ + " exists already");
    return true;
}

// Fills a hidden folder beside the target and renames it in one step, so the target appears
// complete or not at all. It has to be a sibling because a rename cannot cross file systems. For
// "/opt/app" the pattern is "/opt/.app.staging-XXXXXX", whose X characters mkdtemp replaces.
bool SetupInstaller::CopyTree() {
    const fs::path tree = fs::path(source_) / kTree;
    const fs::path target(target_);
    std::string stagingName = target.filename().string();
    stagingName.insert(0, 1, '.');
    stagingName += ".staging-XXXXXX";
    std::string pattern = (target.parent_path() / stagingName).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return Fail("cannot make a staging folder beside " + target_ + ": " + std::strerror(errno));
    }
    const fs::path staging(pattern);
    // The reason is passed in as finished text, so deleting the staging folder cannot disturb the
    // errno it was made from.
    const auto failCopy = [&](std::string why) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return Fail(std::move(why));
    };

    std::error_code error;
    uint32_t files = 0;
    installed_.clear();
    fs::recursive_directory_iterator walk(tree, error);
    if (error) return failCopy("the archive holds no install tree: " + error.message());
    // The walk gives a folder before its contents, so each mkdir comes ahead of the files that
    // need it, and installed_ gets the same order.
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) return failCopy("cannot read the install tree: " + error.message());
        const fs::path relative = walk->path().lexically_relative(tree);
        const fs::path to = staging / relative;
        struct stat info {};
        // lstat does not follow links, so a link in the source tree reaches the last branch and
        // ends the copy.
        if (::lstat(walk->path().c_str(), &info) != 0) return failCopy("cannot read " + walk->path().string());
        if (S_ISDIR(info.st_mode)) {
            if (::mkdir(to.c_str(), 0755) != 0) return failCopy("cannot make " + to.string());
            installed_.push_back("d " + relative.string());
        } else if (S_ISREG(info.st_mode)) {
            installed_.push_back("f " + relative.string());
            ++files;
            // The test hook stands for a disk that fills up at that file.
            int cause = ENOSPC;
            if (files == g_failCopyAt.load() || !CopyFile(walk->path(), to, info.st_mode, cause)) {
                return failCopy("cannot copy " + relative.string() + " into the staging folder: " +
                                (cause == ENOSPC || cause == EDQUOT ? "the disk is full (" : "(") +
                                std::strerror(cause) + ")");
            }
        } else {
            return failCopy(relative.string() + " is neither a file nor a folder");
        }
        if (error) break;
    }
    if (error) return failCopy("cannot read the install tree: " + error.message());
    // mkdtemp makes the folder with mode 0700, which would shut other users out of the installed
    // tree. RENAME_NOREPLACE covers the time since FindTarget looked: a target made meanwhile
    // fails the rename and is not replaced.
    if (::chmod(staging.c_str(), 0755) != 0 ||
        ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        return failCopy("cannot move the staging folder to " + target_ + ": " + std::strerror(errno));
    }
    return true;
}

// Returns the tree that the daemon records point to when it is a different, still present
// installation, else an empty string. A profile that cannot be opened gives an empty string too;
// Run opens it again after the copy and reports the failure there.
std::string SetupInstaller::OtherInstallation() {
    if (!OpenDaemonProfile(ProfileMutex())) return {};
    const std::unique_ptr<os2::ProfileFile> file = os2::ProfileFile::Open(GetDaemonProfile()->GetFileName());
    if (!file) return {};
    for (const DaemonSeed& seed : kDaemonSeeds) {
        const std::string path = file->ReadString(seed.identifier, "Path", "").value_or("");
        if (path.empty() || path[0] != '/') continue;
        // "/opt/old/bin/qadmind" gives the bin folder "/opt/old/bin" and the tree "/opt/old".
        const fs::path bin = fs::path(path).parent_path();
        const fs::path tree = bin.parent_path();
        std::error_code error;
        // A moved or removed tree is nobody's: its record is simply taken.
        if (bin.filename() != "bin" || tree == fs::path(target_)) continue;
        if (fs::exists(tree / kServerTreeScript, error) || fs::exists(tree / kRecordFolder / kFileRecord, error)) {
            return tree.string();
        }
    }
    return {};
}

// Called before CopyTree, so a refusal leaves the disk as it was. With a response file the answer
// comes from its key and no message box is shown; otherwise the user is asked.
bool SetupInstaller::MayTakeOverRecords() {
    const std::string other = OtherInstallation();
    if (other.empty()) return true;
    const std::string what = "the daemon profile's qadmind and qschdled belong to the installation in " + other +
                             ": installing here points them at this installation's programs and settings, and " +
                             other + " can no longer start its daemons";
    if (!responseFile_.empty()) {
        const std::unique_ptr<os2::ProfileFile> response = os2::ProfileFile::Open(responseFile_);
        const std::string answer =
            response ? response->ReadString(kResponseSection, kTakeOverKey, "0").value_or("0") : std::string("0");
        // A missing key reads as "0". That and a blank value refuse; any other value is taken as
        // consent.
        if (tools::Trim(answer) != "0" && !tools::Trim(answer).empty()) return true;
        return Fail(what + "; nothing was installed (remove it first with its setup /REMOVE, or set " +
                    std::string(kTakeOverKey) + "=1 in the section [" + std::string(kResponseSection) +
                    "] of the response file to take them over)");
    }
    // Starts as No, so that only an explicit Yes lets the installation go on.
    int16_t answer = gui::kAnswerNo;
    // The lambda writes to locals by reference, and answer is read right after, so the call has to
    // be finished when Run returns.
    GuiCall::Run([&] {
        std::string text = what + ".\n\nRemove that installation first (its setup /REMOVE) unless this one is "
                                  "to replace it.\n\nInstall here and take them over?";
        // The sentence starts in lower case for use in error texts; only the copy for the message
        // box gets a capital. The cast is needed because toupper is undefined for negative char
        // values.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        answer = gui::MessageBox(gui::Window(), gui::kMessageYesNo | gui::kMessageQuestion, text).Execute();
    });
    if (answer == gui::kAnswerYes) return true;
    return Fail(what + "; nothing was installed");
}

bool SetupInstaller::AddDaemonRecords() {
    if (!OpenDaemonProfile(ProfileMutex())) return Fail("cannot open the daemon profile");
    DaemonProfile* profile = GetDaemonProfile();
    for (const DaemonSeed& seed : kDaemonSeeds) {
        DaemonRecord record;
        const std::string path = target_ + "/bin/" + seed.identifier;
        // Equal length is refused as well, because the memcpy below also copies the terminating
        // zero. A path that does not fit fails here and is not cut short.
        if (path.size() >= sizeof record.path) return Fail("the path " + path + " is too long for a daemon record");
        if (profile->DaemonExists(seed.identifier)) {
            // A record of an earlier installation (perhaps moved or gone)
            // names this one's program from now on; its settings stay, and
            // a removal of this installation puts the old path back.
            const std::unique_ptr<os2::ProfileFile> file = os2::ProfileFile::Open(profile->GetFileName());
            // Only the Path key is written, straight into the profile's file. The snapshot taken
            // in Run is what brings the former value back.
            if (!file || !file->WriteString(seed.identifier, "Path", path)) {
                return Fail(std::string("cannot set the program of the daemon record of ") + seed.identifier);
            }
            continue;
        }
        std::strncpy(record.identifier, seed.identifier, sizeof record.identifier - 1);
        std::strncpy(record.displayName, seed.displayName, sizeof record.displayName - 1);
        std::strncpy(record.manufactor, "Tidewell", sizeof record.manufactor - 1);
        std::memcpy(record.path, path.c_str(), path.size() + 1);
        record.version = 1;
        record.onDemand = 1;
        if (profile->AddDaemonRecord(record) != kDaemonDone) {
            return Fail(std::string("cannot add the daemon record of ") + seed.identifier);
        }
    }
    return true;
}

// Loads the module from the target tree, so an installation can call this only after CopyTree, and
// a removal must call it before the files are deleted.
bool SetupInstaller::RunCustomAction(bool removal) {
    const std::string module = target_ + "/lib/" + kCustomActionModule;
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Fail("cannot load " + module + ": " + ::dlerror());
    const auto init = reinterpret_cast<CustomInitFunction>(::dlsym(handle, kCustomInitName));
    // The host record carries the highest supported version in its first byte and zeros after it.
    // The module's init function answers by filling the action record.
    unsigned char host[kHostRecordSize] = {kHighestHostVersion, 0};
    unsigned char action[kActionRecordSize] = {};
    CustomActionFunction function = nullptr;
    bool done = false;
    if (init != nullptr && init(host, action)) {
        // The address lies at a byte offset in a plain array, where a pointer may not be aligned,
        // so it is copied out and not read through a cast. If init is absent or returns false,
        // function stays null and is reported below.
        std::memcpy(&function, action + kActionAddressOffset, sizeof function);
    }
    if (function != nullptr) {
        CustomActionContext context;
        // The context borrows the character data of target_ and responseFile_, so neither string
        // may change until the call has returned.
        context.targetFolder = target_.c_str();
        context.responseFile = responseFile_.c_str();
        // A response file is what makes a run unattended; without one the custom action may show
        // its dialog.
        context.unattended = responseFile_.empty() ? 0 : 1;
        // A removal run keeps nothing: the services go with the tree.
        context.servicesSelected = removal ? 0 : 1;
        context.removal = removal ? 1 : 0;
        CustomActionContext* pointer = &context;
        // The action runs through GuiCall because it may open windows. done keeps its false unless
        // the action itself reports success.
        GuiCall::Run([&] { done = function(&pointer); });
    }
    // The module stays loaded: it may have left state (the daemon profile's
    // lock, GUI handlers) that outlives the call.
    if (function == nullptr) return Fail(module + " offers no custom action");
    if (removal) return done || Fail("the server services could not be stopped and removed: nothing was removed");
    return done || Fail("the server services were not set up: their settings were cancelled, a port was refused, "
                        "or a step of the install script failed");
}
