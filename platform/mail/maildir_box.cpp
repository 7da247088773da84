#include "platform/mail/maildir_box.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace mail {

namespace {

constexpr char kFileScheme[] = "file://";

std::atomic<void (*)()> g_readHook{nullptr};

std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a "file:" URL with its escapes decoded; false for another
// URL, a host part, a bad escape or an escaped NUL.
bool FilePath(const std::string& url, std::string& path) {
    if (url.rfind(kFileScheme, 0) != 0) return false;
    const std::string rest = url.substr(std::strlen(kFileScheme));
    if (rest.empty() || rest.front() != '/') return false;
    path.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return false;
        const int high = HexDigit(rest[i + 1]);
        const int low = HexDigit(rest[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool IsOwnFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// Why path (never followed if a link) is no folder of this user; empty
// when it is one.
std::string NotOwnFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return path + " cannot be opened: " + std::strerror(errno);
    if (S_ISLNK(info.st_mode)) return path + " is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return path + " is no folder";
    if (info.st_uid != ::geteuid()) return path + " belongs to another user";
    return {};
}

// The path with its components split at "/", empty ones left out.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The absolute path with every symbolic link on it followed, at most
// kMostInTrayLinks in all (the kernel's own limit, so no link that the
// system would follow is refused); false with why.
bool FollowLinks(const std::string& path, std::string& resolved, std::string& why) {
    std::vector<std::string> pending = Components(path);
    std::reverse(pending.begin(), pending.end());
    std::string done;  // resolved, no link on it; empty for the root
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            done.resize(done.empty() ? 0 : done.rfind('/'));
            continue;
        }
        const std::string next = done + "/" + part;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0) {
            why = next + " cannot be opened: " + std::strerror(errno);
            return false;
        }
        if (!S_ISLNK(info.st_mode)) {
            done = next;
            continue;
        }
        if (++links > kMostInTrayLinks) {
            why = "more than " + std::to_string(kMostInTrayLinks) + " symbolic links lead from " + path +
                  " to its folder";
            return false;
        }
        char target[PATH_MAX];
        const ssize_t got = ::readlink(next.c_str(), target, sizeof target);
        if (got <= 0 || static_cast<std::size_t>(got) >= sizeof target) {
            why = next + " cannot be followed: " + (got < 0 ? std::strerror(errno) : "its target is too long");
            return false;
        }
        const std::string text(target, static_cast<std::size_t>(got));
        if (text.front() == '/') done.clear();
        std::vector<std::string> more = Components(text);
        pending.insert(pending.end(), more.rbegin(), more.rend());
    }
    resolved = done.empty() ? "/" : done;
    return true;
}

// A file name inside new/: no folder part, no way out.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The room RenameToFree's suffix takes at most ("-1000").
constexpr std::size_t kSuffixRoom = 5;

// The name of a read message: the "2," info with the "S" flag, its flags
// kept in order. A name that would be longer than longest (with room for
// a suffix) loses the end of its unique part, cut between characters:
// new/ may hold a name that cur/ cannot once the flags are added.
std::string SeenName(const std::string& name, std::size_t longest) {
    const std::size_t info = name.find(":2,");
    std::string flags = info == std::string::npos ? std::string() : name.substr(info + 3);
    if (flags.find('S') == std::string::npos) {
        flags += 'S';
        std::sort(flags.begin(), flags.end());
    }
    std::string unique = name.substr(0, info);
    const std::size_t tail = 3 + flags.size();
    if (unique.size() + tail > longest && longest > tail + kSuffixRoom) {
        std::size_t cut = longest - tail - kSuffixRoom;
        while (cut > 0 && (static_cast<unsigned char>(unique[cut]) & 0xC0) == 0x80) --cut;
        unique.resize(cut);
    }
    return unique + ":2," + flags;
}

// The longest file name folder takes.
std::size_t LongestName(const std::string& folder) {
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// refused/ of maildir, made 0700 when missing; false with why when it
// cannot be made or is no folder of this user.
bool MakeRefusedFolder(const std::string& maildir, std::string& folder, std::string& why) {
    folder = maildir + "/" + kRefusedFolder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = folder + " cannot be made: " + std::strerror(errno);
        return false;
    }
    if (!IsOwnFolder(folder)) {
        why = folder + " is no folder of this user";
        return false;
    }
    return true;
}

// Marks name as being read by this process: the marker's path, or empty
// when it cannot be made (the message is then read unmarked).
std::string MarkReading(const std::string& maildir, const std::string& name) {
    std::string folder;
    std::string why;
    if (!MakeRefusedFolder(maildir, folder, why)) return {};
    const std::string marker = folder + "/" + kReadingMarker + std::to_string(::getpid()) + "." + name;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    ::close(fd);
    return marker;
}

// Renames from to to, or, when to is taken, to to with "-2", "-3" … put
// before suffixAt (the flags of a read message) or at its end; false with
// errno. The path used is in to.
bool RenameToFree(const std::string& from, std::string& to, std::size_t suffixAt) {
    constexpr int kMostSuffixes = 1000;
    const std::string head = to.substr(0, suffixAt);
    const std::string tail = suffixAt < to.size() ? to.substr(suffixAt) : std::string();
    for (int n = 1; n <= kMostSuffixes; ++n) {
        const std::string path = n == 1 ? to : head + "-" + std::to_string(n) + tail;
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            to = path;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void SetReadHookForTests(void (*hook)()) { g_readHook = hook; }

bool MaildirBox::ResolveInTray(const std::string& url, const std::vector<std::string>& allowed, std::string& path,
                               std::string& why) {
    std::string candidate;
    if (!FilePath(url, candidate)) {
        why = "an in-tray is the \"file:\" URL of a Maildir: " + url;
        return false;
    }
    candidate = Trimmed(candidate);
    const bool named = std::any_of(allowed.begin(), allowed.end(), [&candidate](const std::string& entry) {
        return !entry.empty() && Trimmed(entry) == candidate;
    });
    if (!named) {
        why = "the folder is not one of the mail in-trays set up for this client: " + candidate;
        return false;
    }
    // A link is followed once, here; the box keeps the folder it leads to,
    // which must be the user's own as a folder named directly must be.
    std::string resolved;
    if (!FollowLinks(candidate, resolved, why)) {
        why = "the folder is no Maildir of this user: " + why;
        return false;
    }
    for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
        if (std::string wrong = NotOwnFolder(resolved + sub); !wrong.empty()) {
            why = "the folder is no Maildir of this user: " + wrong;
            if (resolved != candidate) why += " (" + candidate + " leads to " + resolved + ")";
            return false;
        }
    }
    path = resolved;
    return true;
}

MaildirBox::MaildirBox(std::string path) : path_(std::move(path)), context_(std::make_unique<QObject>()) {}

MaildirBox::~MaildirBox() {
    Close();
    {
        std::lock_guard<std::mutex> guard(readLock_);
        stopping_ = true;
        readJobs_.clear();
    }
    readWake_.notify_all();
    // A read under way ends with its reader killed; its result, posted to
    // context_, is dropped with it.
    mailReader_.Cancel();
    if (reader_.joinable()) reader_.join();
}

void MaildirBox::SetPropertyValues(const std::vector<binding::NamedValue>& values) {
    for (const binding::NamedValue& value : values) {
        auto it = std::find_if(properties_.begin(), properties_.end(),
                               [&value](const binding::NamedValue& v) { return v.name == value.name; });
        if (it != properties_.end()) {
            it->value = value.value;
        } else {
            properties_.push_back(value);
        }
    }
}

binding::Any MaildirBox::GetPropertyValue(const std::u16string& name) const {
    for (const binding::NamedValue& value : properties_) {
        if (value.name.View() == name) return value.value;
    }
    return {};
}

bool MaildirBox::Open(Listener listener, std::string& why) {
    listener_ = std::move(listener);
    if (IsOpen()) return true;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        why = std::string("arrivals cannot be watched: ") + std::strerror(errno);
        return false;
    }
    const std::string folder = path_ + "/new";
    if (::inotify_add_watch(inotify_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR) < 0) {
        why = "arrivals in " + folder + " cannot be watched: " + std::strerror(errno);
        ::close(inotify_);
        inotify_ = -1;
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, context_.get(), [this] { ReadNotifications(); });
    SetAsideUnfinished();
    LoadLeft();
    // What is there already goes out after the caller has returned.
    QTimer::singleShot(0, context_.get(), [this] { ScanNew(); });
    return true;
}

void MaildirBox::Close() {
    notifier_.reset();
    if (inotify_ >= 0) ::close(inotify_);
    inotify_ = -1;
}

std::vector<std::string> MaildirBox::TakeUnfinished() { return std::exchange(unfinished_, {}); }

void MaildirBox::SetAsideUnfinished() {
    const std::string folder = path_ + "/" + kRefusedFolder;
    std::vector<std::string> markers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kReadingMarker)) markers.push_back(name);
        // The mark of a message no longer waiting goes with it.
        if (name.starts_with(kEndedMarker) && !Exists(path_ + "/new/" + name.substr(std::strlen(kEndedMarker)))) {
            ::unlink(entry.path().c_str());
        }
    }
    std::sort(markers.begin(), markers.end());
    for (const std::string& marker : markers) {
        // ".reading.PID.NAME"
        const std::string rest = marker.substr(std::strlen(kReadingMarker));
        const std::size_t dot = rest.find('.');
        if (dot == std::string::npos || dot == 0 || dot > 9 ||
            rest.find_first_not_of("0123456789") != dot) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(rest.substr(0, dot)));
        if (pid == ::getpid() || IsProcessAlive(pid)) continue;
        const std::string name = rest.substr(dot + 1);
        // The client ended while it waited for the reader, a process of its
        // own that did not fail: the message is read again, as one whose
        // reader was ended from outside once. Twice is the message's.
        const std::string ended = folder + "/" + kEndedMarker + name;
        if (IsPlainName(name) && Exists(ended)) {
            ::unlink(ended.c_str());
            std::string why;
            std::string where;
            if (SetAside(name, why, &where)) {
                unfinished_.push_back(path_ + "/new/" + name + " is set aside as " + where +
                                      ": the client stopped twice while reading it, it is not read again");
            }
        } else if (IsPlainName(name) && Exists(path_ + "/new/" + name)) {
            const int fd = ::open(ended.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        ::unlink((folder + "/" + marker).c_str());
    }
}

void MaildirBox::OpenMessage(std::function<void()> done) {
    QTimer::singleShot(0, context_.get(), [this, done = std::move(done)] {
        if (IsOpen()) done();
    });
}

void MaildirBox::Report(const std::string& name) {
    if (!IsOpen() || !IsPlainName(name) || name.front() == '.' || reported_.count(name) != 0 ||
        left_.count(name) != 0) {
        return;
    }
    reported_.insert(name);
    if (listener_) listener_(name);
}

void MaildirBox::ScanNew() {
    if (!IsOpen()) return;
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path_ + "/new", error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) Report(name);
}

void MaildirBox::ReadNotifications() {
    alignas(inotify_event) char buffer[4096];
    std::vector<std::string> names;
    bool overflowed = false;
    for (;;) {
        const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Arrivals the kernel could not queue are found by looking again.
            if ((event->mask & IN_Q_OVERFLOW) != 0) overflowed = true;
            if (event->len > 0) names.emplace_back(event->name, ::strnlen(event->name, event->len));
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    for (const std::string& name : names) Report(name);
    if (overflowed) ScanNew();
}

bool MaildirBox::ReadMessage(const std::string& name, MaildirMessage& out, std::string& why) const {
    return ReadMessageFile(path_, name, out, why) == ReadOutcome::kRead;
}

ReadOutcome MaildirBox::ReadMessageFile(const std::string& maildir, const std::string& name, MaildirMessage& out,
                                        std::string& why, MailReader* reader) {
    if (!IsPlainName(name)) {
        why = "not a message name: " + name;
        return ReadOutcome::kMissing;
    }
    const std::string file = maildir + "/new/" + name;
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = file + " cannot be read: " + std::strerror(errno);
        return ReadOutcome::kMissing;
    }
    struct stat info {};
    std::string bytes;
    ReadOutcome outcome = ReadOutcome::kRefused;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = file + " is no regular file";
        outcome = ReadOutcome::kMissing;
    } else if (static_cast<std::size_t>(info.st_size) > kMaxMessageFileSize) {
        why = file + " is larger than a message may be";
    } else {
        // One byte past the size, so a file growing meanwhile is caught.
        bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t have = 0;
        while (have < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
        bytes.resize(have);
        if (have > static_cast<std::size_t>(info.st_size)) {
            why = file + " changed while it was read";
            outcome = ReadOutcome::kMissing;
        } else if (!CheckMessageShape(ScanMessageShape(bytes), why)) {
            // Refused at once, no reader started.
            why = file + ": " + why;
        } else {
            ::close(fd);
            fd = -1;
            // An end of the client while a message is read leaves the
            // marker: the next Open gives the message its second read.
            const std::string marker = MarkReading(maildir, name);
            if (void (*hook)() = g_readHook.load()) hook();
            std::optional<MailReader> own;
            if (reader == nullptr) reader = &own.emplace();
            const std::string ended = maildir + "/" + kRefusedFolder + "/" + kEndedMarker + name;
            switch (reader->Read(bytes, out, why)) {
                case ReaderVerdict::kRead:
                    outcome = ReadOutcome::kRead;
                    ::unlink(ended.c_str());
                    break;
                case ReaderVerdict::kRefused:
                    why = file + ": " + why;
                    ::unlink(ended.c_str());
                    break;
                case ReaderVerdict::kEndedFromOutside:
                    // Once may be the machine's doing; twice is the message's.
                    if (Exists(ended)) {
                        ::unlink(ended.c_str());
                        why = file + ": its mail reader was ended twice while reading it, not by its limits; the "
                                     "last time: " + why;
                        break;
                    }
                    if (std::string folder, unused; MakeRefusedFolder(maildir, folder, unused)) {
                        const int fd = ::open(ended.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
                        if (fd >= 0) ::close(fd);
                    }
                    why = file + " is left in new/ and read again at the next start: " + why;
                    outcome = ReadOutcome::kDeferred;
                    break;
                case ReaderVerdict::kHeldUp:
                    // A message cannot stop its reader, nor starve it: no
                    // mark, however often it happens.
                    why = file + " is left in new/ and read again at the next start: " + why;
                    outcome = ReadOutcome::kDeferred;
                    break;
                case ReaderVerdict::kNotStarted:
                case ReaderVerdict::kCancelled:
                    why = file + " is left unread: " + why;
                    outcome = ReadOutcome::kMissing;
                    break;
            }
            if (!marker.empty()) ::unlink(marker.c_str());
        }
    }
    if (fd >= 0) ::close(fd);
    return outcome;
}

void MaildirBox::ReadMessageLater(const std::string& name, ReadDone done) {
    {
        std::lock_guard<std::mutex> guard(readLock_);
        readJobs_.push_back({name, std::move(done)});
    }
    readWake_.notify_one();
    if (!reader_.joinable()) reader_ = std::thread([this] { RunReader(); });
}

void MaildirBox::RunReader() {
    for (;;) {
        ReadJob job;
        {
            std::unique_lock<std::mutex> guard(readLock_);
            readWake_.wait(guard, [this] { return stopping_ || !readJobs_.empty(); });
            if (stopping_) return;
            job = std::move(readJobs_.front());
            readJobs_.pop_front();
        }
        auto message = std::make_shared<MaildirMessage>();
        auto why = std::make_shared<std::string>();
        const ReadOutcome outcome = ReadMessageFile(path_, job.name, *message, *why, &mailReader_);
        // context_ lives until this worker is joined; a call still queued
        // when it goes is dropped.
        QMetaObject::invokeMethod(
            context_.get(),
            [this, outcome, message, why, done = std::move(job.done)] {
                if (IsOpen()) done(outcome, *message, *why);
            },
            Qt::QueuedConnection);
    }
}

bool MaildirBox::SetAside(const std::string& name, std::string& why, std::string* where) {
    if (!IsPlainName(name)) {
        why = "not a message name: " + name;
        return false;
    }
    std::string folder;
    if (!MakeRefusedFolder(path_, folder, why)) return false;
    const std::string from = path_ + "/new/" + name;
    std::string to = folder + "/" + name;
    if (!RenameToFree(from, to, to.size())) {
        why = from + " cannot be moved to " + kRefusedFolder + "/: " + std::strerror(errno);
        return false;
    }
    ::unlink((folder + "/" + kEndedMarker + name).c_str());
    if (where != nullptr) *where = to;
    return true;
}

bool MaildirBox::MarkRead(const std::string& name, std::string& why) {
    if (!IsPlainName(name)) {
        why = "not a message name: " + name;
        return false;
    }
    const std::string from = path_ + "/new/" + name;
    const std::string seen = SeenName(name, LongestName(path_ + "/cur"));
    std::string to = path_ + "/cur/" + seen;
    if (!RenameToFree(from, to, to.size() - (seen.size() - seen.find(":2,")))) {
        why = from + " cannot be moved to cur/: " + std::strerror(errno);
        return false;
    }
    return true;
}

void MaildirBox::LoadLeft() {
    left_.clear();
    const std::string list = path_ + "/" + kRefusedFolder + "/" + kLeftList;
    const int fd = ::open(list.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    std::string bytes(kMaxLeftListBytes + 1, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // Only this box writes the list, under its cap; what is past the cap
    // (or after the last NUL) is no name it wrote.
    bytes.resize(std::min(have, kMaxLeftListBytes));
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
        std::string name = bytes.substr(start, end - start);
        // A name gone from new/ is a new message when it comes again.
        if (IsPlainName(name) && Exists(path_ + "/new/" + name)) left_.insert(std::move(name));
    }
}

bool MaildirBox::LeaveInNew(const std::string& name, std::string& why) {
    if (!IsPlainName(name)) {
        why = "not a message name: " + name;
        return false;
    }
    std::string folder;
    if (!MakeRefusedFolder(path_, folder, why)) return false;
    left_.insert(name);
    std::erase_if(left_, [this](const std::string& entry) { return !Exists(path_ + "/new/" + entry); });
    std::string text;
    for (const std::string& entry : left_) text += entry + '\0';
    if (text.size() > kMaxLeftListBytes) {
        left_.erase(name);
        why = "the list of messages left in new/ is full: it holds " + std::to_string(left_.size()) +
              " names, at most " + std::to_string(kMaxLeftListBytes) + " bytes";
        return false;
    }
    // Written whole and renamed over the old list: a crash keeps one or
    // the other.
    const std::string list = folder + "/" + kLeftList;
    const std::string fresh = list + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        std::size_t done = 0;
        while (error == 0 && done < text.size()) {
            const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) error = wrote < 0 ? errno : EIO;
            if (wrote > 0) done += static_cast<std::size_t>(wrote);
        }
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        if (::close(fd) != 0 && error == 0) error = errno;
    }
    if (error == 0 && ::rename(fresh.c_str(), list.c_str()) != 0) error = errno;
    if (error != 0) {
        why = list + " cannot be written: " + std::strerror(error);
        if (fd >= 0) ::unlink(fresh.c_str());
        left_.erase(name);
        return false;
    }
    return true;
}

}  // namespace mail
