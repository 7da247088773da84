#include "core/protocols/TwSendQueue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/protocols/MapValuesToItemClass.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyValue.h"
#include "platform/tools/descriptor_io.h"
#include "platform/tools/memory_stream.h"

namespace {

constexpr char kMagic[8] = {'T', 'W', 'S', 'E', 'N', 'D', 'Q', '1'};
constexpr uint32_t kValueFormat = 5170;
constexpr std::string_view kSuffix = ".msg";
constexpr std::string_view kTempPrefix = ".tmp-";

std::string ErrnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

bool WriteText(tools::Stream& out, const binding::UString& text) {
    const std::string bytes = binding::Narrow(text);
    if (bytes.size() > UINT16_MAX) return false;
    out.WriteString(bytes);
    return out.Good();
}

bool ReadText(tools::Stream& in, binding::UString& text) {
    std::string bytes;
    if (!in.ReadString(bytes)) return false;
    text = binding::Wide(bytes);
    return true;
}

bool MakePrivateFolder(const std::string& path, std::string& why) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = ErrnoText("the send queue folder " + path + " could not be made", errno);
        return false;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        why = path + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        why = "the send queue folder " + path + " belongs to another user";
        return false;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        why = ErrnoText("the send queue folder " + path + " could not be made private", errno);
        return false;
    }
    return true;
}

bool IsQueueName(std::string_view name) {
    return name.size() > kSuffix.size() && name.front() != '.' && name.ends_with(kSuffix) &&
           name.find('/') == std::string_view::npos;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = ::readdir(dir)) names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

}  // namespace

std::string TwSendQueue::Format(const TwCoreSendMessage& message) {
    TwPropertyValueList typed;
    MapValuesToItemClass(message.Values, message.Container, typed);
    if (typed.Count() > kMaxValues) return {};
    tools::MemoryStream out;
    out.SetVersion(kValueFormat);
    out.SetSizeLimit(kMaxFileSize);
    out.WriteBytes(kMagic, sizeof kMagic);
    out.WriteUInt16(message.Method);
    if (!WriteText(out, message.Url) || !WriteText(out, message.Container) || !WriteText(out, message.Uid)) return {};
    out.WriteUInt32(message.Attempts);
    if (!WriteText(out, message.Reason)) return {};
    out.WriteUInt16(typed.Count());
    // The typed list runs backwards (MapValuesToItemClass): the file keeps
    // the values in the order they were posted.
    for (uint16_t i = typed.Count(); i-- > 0;) {
        const TwPropertyValue* entry = TwStructAt<TwPropertyValue>(typed, i);
        if (entry == nullptr || !WriteText(out, entry->PropertyName)) return {};
        GetAnyType()->Write(&entry->Value, out);
    }
    if (!out.Good()) return {};
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
}

bool TwSendQueue::Parse(std::string_view bytes, TwCoreSendMessage& out, std::string& why) {
    if (bytes.size() > kMaxFileSize) {
        why = "the queue file is too large";
        return false;
    }
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        why = "not a send queue file";
        return false;
    }
    tools::MemoryStream in(bytes.data() + sizeof kMagic, static_cast<uint32_t>(bytes.size() - sizeof kMagic));
    in.SetVersion(kValueFormat);
    TwCoreSendMessage message;
    uint16_t count = 0;
    if (!in.ReadUInt16(message.Method) || !ReadText(in, message.Url) || !ReadText(in, message.Container) ||
        !ReadText(in, message.Uid) || !in.ReadUInt32(message.Attempts) || !ReadText(in, message.Reason) ||
        !in.ReadUInt16(count)) {
        why = "the queue file's header is cut";
        return false;
    }
    if (count > kMaxValues) {
        why = "the queue file holds " + std::to_string(count) + " values, more than " + std::to_string(kMaxValues);
        return false;
    }
    TwPropertyValueList typed;
    for (uint16_t i = 0; i < count; ++i) {
        binding::UString name;
        TwValueHolder value;
        if (!ReadText(in, name)) {
            why = "the queue file's values are cut";
            return false;
        }
        GetAnyType()->Read(&value, in);
        if (!in.Good()) {
            why = "value " + binding::Narrow(name) + " of the queue file cannot be read";
            return false;
        }
        TwPropertyValue* entry = typed.Append();
        if (entry == nullptr) {
            why = "the queue file holds too many values";
            return false;
        }
        entry->PropertyName = name;
        entry->Value = value;
    }
    if (in.Remaining() != 0) {
        why = "the queue file has bytes after its values";
        return false;
    }
    PropertyValuesToRox(typed, message.Values);
    out = std::move(message);
    return true;
}

bool TwSendQueue::Prepare(std::string& why) const {
    if (!MakePrivateFolder(folder_, why) || !MakePrivateFolder(folder_ + "/" + kFailedFolder, why)) return false;
    for (const std::string& name : Names(folder_)) {
        if (name.starts_with(kTempPrefix)) ::unlink((folder_ + "/" + name).c_str());
    }
    return true;
}

bool TwSendQueue::Place(const std::string& name, const std::string& bytes, std::string& why) const {
    const std::string temp = folder_ + "/" + std::string(kTempPrefix) + name;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = ErrnoText("the queue file could not be made in " + folder_, errno);
        return false;
    }
    const bool written = tools::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), (folder_ + "/" + name).c_str()) != 0) {
        why = ErrnoText("the queue file could not be written in " + folder_, written ? errno : error);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename is stored only once the folder is.
    if (const int synced = tools::SyncPath(folder_); synced != 0) {
        why = ErrnoText("the send queue folder " + folder_ + " could not be synced", synced);
        return false;
    }
    return true;
}

bool TwSendQueue::Write(const TwCoreSendMessage& message, std::string& name, std::string& why) const {
    const std::string bytes = Format(message);
    if (bytes.empty()) {
        why = "the message cannot be queued (too large, or a value without a stored form)";
        return false;
    }
    static std::atomic<uint64_t> counter{0};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char text[96];
    std::snprintf(text, sizeof text, "%020lld-%010llu-%d", static_cast<long long>(std::chrono::nanoseconds(now).count()),
                  static_cast<unsigned long long>(counter.fetch_add(1)), static_cast<int>(::getpid()));
    const std::string finalName = std::string(text) + std::string(kSuffix);
    if (!Place(finalName, bytes, why)) {
        ::unlink((folder_ + "/" + finalName).c_str());
        return false;
    }
    name = finalName;
    return true;
}

bool TwSendQueue::Rewrite(const std::string& name, const TwCoreSendMessage& message, std::string& why) const {
    if (!IsQueueName(name)) {
        why = "not a queue file name";
        return false;
    }
    const std::string bytes = Format(message);
    if (bytes.empty()) {
        why = "the message cannot be queued (too large, or a value without a stored form)";
        return false;
    }
    return Place(name, bytes, why);
}

std::vector<std::string> TwSendQueue::List() const {
    std::vector<std::string> names = Names(folder_);
    std::erase_if(names, [](const std::string& n) { return !IsQueueName(n); });
    std::sort(names.begin(), names.end());
    return names;
}

bool TwSendQueue::Read(const std::string& name, TwCoreSendMessage& out, std::string& why) const {
    if (!IsQueueName(name)) {
        why = "not a queue file name";
        return false;
    }
    const int fd = ::open((folder_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        why = ErrnoText("the queue file " + name + " could not be opened", errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
        ::close(fd);
        why = "the queue file " + name + " is not a regular file of a usable size";
        return false;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > kMaxFileSize) break;
    }
    ::close(fd);
    if (!Parse(bytes, out, why)) {
        why = "the queue file " + name + ": " + why;
        return false;
    }
    out.File = name;
    return true;
}

bool TwSendQueue::Remove(const std::string& name, std::string& why) const {
    if (!IsQueueName(name) || ::unlink((folder_ + "/" + name).c_str()) != 0) {
        why = ErrnoText("the queue file " + name + " could not be removed", errno);
        return false;
    }
    // A delivered message must not come back after a crash.
    if (const int synced = tools::SyncPath(folder_); synced != 0) {
        why = ErrnoText("the send queue folder " + folder_ + " could not be synced", synced);
        return false;
    }
    return true;
}

bool TwSendQueue::MoveToFailed(const std::string& name, const std::string& reason, std::string& why) const {
    if (!IsQueueName(name)) {
        why = "not a queue file name";
        return false;
    }
    const std::string failed = folder_ + "/" + kFailedFolder + "/";
    const int fd =
        ::open((failed + name + kReasonSuffix).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        (void)tools::WriteAll(fd, reason + "\n");
        (void)::fsync(fd);
        ::close(fd);
    }
    if (::rename((folder_ + "/" + name).c_str(), (failed + name).c_str()) != 0) {
        why = ErrnoText("the queue file " + name + " could not be moved to " + kFailedFolder, errno);
        return false;
    }
    (void)tools::SyncPath(failed);
    (void)tools::SyncPath(folder_);
    return true;
}
