#include "setup/SetupInstaller.h"

#include "daemons/manager/DaemonProfileOps.h"
#include "platform/os2/profile_file.h"
#include "platform/osl/mutex.h"
#include "setup/CustomAction.h"
#include "setup/GuiCall.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTree = "install";
constexpr std::string_view kResponseSection = "Setup";
constexpr size_t kBlockSize = 32000;

struct DaemonSeed {
    const char* identifier;
    const char* displayName;
};
constexpr DaemonSeed kDaemonSeeds[] = {
    {"qadmind", "Administration daemon"},
    {"qschdled", "Scheduling server daemon"},
};

std::atomic<uint32_t> g_failCopyAt{0};

osl::Mutex& ProfileMutex() {
    static osl::Mutex mutex;
    return mutex;
}

// Copies a plain file into a new one, never through a link.
bool CopyFile(const fs::path& from, const fs::path& to, mode_t mode) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    auto buffer = std::make_unique<char[]>(kBlockSize);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kBlockSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.get() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else done += w;
        }
        if (!ok) break;
    }
    ok = ok && ::fchmod(out, mode & 0755) == 0 && ::fsync(out) == 0;
    ::close(in);
    return ::close(out) == 0 && ok;
}

}  // namespace

void SetupInstaller::FailCopyAtForTesting(uint32_t n) {
    g_failCopyAt = n;
}

SetupInstaller::SetupInstaller(std::string source, std::vector<std::string> arguments)
    : source_(std::move(source)), arguments_(std::move(arguments)) {}

bool SetupInstaller::Fail(std::string why) {
    error_ = std::move(why);
    return false;
}

int SetupInstaller::Run() {
    error_.clear();
    const bool ok = FindTarget() && CopyTree() && AddDaemonRecords() && RunCustomAction();
    return ok ? 0 : 1;
}

bool SetupInstaller::FindTarget() {
    std::string prefix;
    for (size_t i = 0; i + 1 < arguments_.size(); ++i) {
        if (arguments_[i] == "--prefix") prefix = arguments_[i + 1];
        if (arguments_[i] == "--response") responseFile_ = arguments_[i + 1];
    }
    if (!responseFile_.empty()) {
        std::error_code error;
        responseFile_ = fs::absolute(responseFile_, error).string();
        if (prefix.empty()) {
            const std::unique_ptr<os2::ProfileFile> response = os2::ProfileFile::Open(responseFile_);
            if (response) prefix = response->ReadString(kResponseSection, "Prefix", "").value_or("");
        }
    }
    if (prefix.empty()) return Fail("no target folder: give --prefix or a response file naming one");
    std::error_code error;
    const fs::path target = fs::absolute(prefix, error).lexically_normal();
    if (error || !target.has_filename()) return Fail("the target folder " + prefix + " cannot be used");
    target_ = target.string();
    if (fs::exists(fs::symlink_status(target, error))) return Fail("the target folder " + target_ + " exists already");
    return true;
}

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
    const auto failCopy = [&](std::string why) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return Fail(std::move(why));
    };

    std::error_code error;
    uint32_t files = 0;
    fs::recursive_directory_iterator walk(tree, error);
    if (error) return failCopy("the archive holds no install tree: " + error.message());
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
        if (error) return failCopy("cannot read the install tree: " + error.message());
        const fs::path relative = walk->path().lexically_relative(tree);
        const fs::path to = staging / relative;
        struct stat info {};
        if (::lstat(walk->path().c_str(), &info) != 0) return failCopy("cannot read " + walk->path().string());
        if (S_ISDIR(info.st_mode)) {
            if (::mkdir(to.c_str(), 0755) != 0) return failCopy("cannot make " + to.string());
        } else if (S_ISREG(info.st_mode)) {
            ++files;
            if (files == g_failCopyAt.load() || !CopyFile(walk->path(), to, info.st_mode)) {
                return failCopy("cannot copy " + relative.string() + " into the staging folder");
            }
        } else {
            return failCopy(relative.string() + " is neither a file nor a folder");
        }
        if (error) break;
    }
    if (error) return failCopy("cannot read the install tree: " + error.message());
    if (::chmod(staging.c_str(), 0755) != 0 ||
        ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        return failCopy("cannot move the staging folder to " + target_ + ": " + std::strerror(errno));
    }
    return true;
}

bool SetupInstaller::AddDaemonRecords() {
    if (!OpenDaemonProfile(ProfileMutex())) return Fail("cannot open the daemon profile");
    DaemonProfile* profile = GetDaemonProfile();
    for (const DaemonSeed& seed : kDaemonSeeds) {
        if (profile->DaemonExists(seed.identifier)) continue;
        DaemonRecord record;
        const std::string path = target_ + "/bin/" + seed.identifier;
        if (path.size() >= sizeof record.path) return Fail("the path " + path + " is too long for a daemon record");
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

bool SetupInstaller::RunCustomAction() {
    const std::string module = target_ + "/lib/" + kCustomActionModule;
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Fail("cannot load " + module + ": " + ::dlerror());
    const auto init = reinterpret_cast<CustomInitFunction>(::dlsym(handle, kCustomInitName));
    unsigned char host[kHostRecordSize] = {kHighestHostVersion, 0};
    unsigned char action[kActionRecordSize] = {};
    CustomActionFunction function = nullptr;
    bool done = false;
    if (init != nullptr && init(host, action)) {
        std::memcpy(&function, action + kActionAddressOffset, sizeof function);
    }
    if (function != nullptr) {
        CustomActionContext context;
        context.targetFolder = target_.c_str();
        context.responseFile = responseFile_.c_str();
        context.unattended = responseFile_.empty() ? 0 : 1;
        context.servicesSelected = 1;
        CustomActionContext* pointer = &context;
        GuiCall::Run([&] { done = function(&pointer); });
    }
    // The module stays loaded: it may have left state (the daemon profile's
    // lock, GUI handlers) that outlives the call.
    if (function == nullptr) return Fail(module + " offers no custom action");
    return done || Fail("the custom action for the server services failed");
}
