#include "platform/mail/mail_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/mail/reader_answer.h"
#include "platform/os2/profile_name.h"
#include "platform/os2/program_start.h"

namespace mail {

namespace {

std::mutex g_folderLock;
std::string g_folder;  // guarded by g_folderLock

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The message's bytes as a sealed memory file the reader takes as its
// standard input: nothing can change them under it.
int MessageFile(std::string_view bytes, std::string& why) {
    const int fd = ::memfd_create("mail", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        why = Errno("no memory file for the message");
        return -1;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            why = Errno("the message cannot be handed to the mail reader");
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(wrote);
    }
    (void)::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        why = Errno("the message cannot be handed to the mail reader");
        ::close(fd);
        return -1;
    }
    return fd;
}

// Ends a reader without waiting for it: a thread of its own reaps it.
void Kill(os2::Process& reader) {
    (void)reader.Signal(SIGKILL);
    if (!reader.ReapInBackground()) (void)reader.Wait();
}

std::string EndReason(const os2::ExitStatus& status, const MailReaderLimits& limits) {
    if (status.exited && status.code == kReaderOutOfMemoryCode) {
        return "reading it needs more than " + std::to_string(limits.memoryBytes >> 20) + " MiB of memory";
    }
    // The soft limit sends SIGXCPU, the hard one a second later SIGKILL;
    // nobody else kills the reader but this side, which says so itself.
    if (!status.exited && (status.signal == SIGXCPU || status.signal == SIGKILL)) {
        return "reading it takes more than " + std::to_string(limits.cpuSeconds) + " s of processor time";
    }
    if (!status.exited) return "the mail reader crashed reading it (signal " + std::to_string(status.signal) + ")";
    return "the mail reader crashed reading it (exit code " + std::to_string(status.code) + ")";
}

}  // namespace

void SetMailReaderFolder(std::string folder) {
    std::lock_guard<std::mutex> hold(g_folderLock);
    g_folder = std::move(folder);
}

std::string GetMailReaderFolder() {
    {
        std::lock_guard<std::mutex> hold(g_folderLock);
        if (!g_folder.empty()) return g_folder;
    }
    const std::string program = os2::GetProgramPath();
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

MailReader::MailReader(MailReaderLimits limits)
    : limits_(limits), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MailReader::~MailReader() {
    if (wake_ >= 0) ::close(wake_);
}

void MailReader::Cancel() {
    cancelled_ = true;
    if (wake_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
}

ReaderVerdict MailReader::Read(std::string_view bytes, MaildirMessage& out, std::string& why) {
    out = MaildirMessage();
    if (cancelled_) return ReaderVerdict::kCancelled;
    const std::string folder = GetMailReaderFolder();
    const std::string program = folder + "/" + kMailReaderName;
    if (folder.empty() || wake_ < 0 || ::access(program.c_str(), X_OK) != 0) {
        why = "the mail reader " + program + " cannot be started";
        return ReaderVerdict::kNotStarted;
    }
    const Descriptor message(MessageFile(bytes, why));
    if (message.Get() < 0) return ReaderVerdict::kNotStarted;
    int ends[2] = {-1, -1};
    const bool piped = ::pipe2(ends, O_CLOEXEC) == 0;
    Descriptor answerEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    // Only this side's end waits for nothing: the reader writes its answer
    // whole, however slowly it is taken.
    if (!piped || ::fcntl(answerEnd.Get(), F_SETFL, O_NONBLOCK) != 0) {
        why = Errno("no pipe for the mail reader's answer");
        return ReaderVerdict::kNotStarted;
    }
    os2::ProgramStart start;
    start.program = program;
    start.arguments = {"--cpu-seconds", std::to_string(limits_.cpuSeconds), "--memory-bytes",
                       std::to_string(limits_.memoryBytes), "--stack-bytes", std::to_string(limits_.stackBytes)};
    start.standardInput = message.Get();
    start.standardOutput = writeEnd.Get();
    os2::Process reader;
    if (const std::error_code e = os2::StartProgram(start, reader)) {
        why = "the mail reader " + program + " cannot be started: " + e.message();
        return ReaderVerdict::kNotStarted;
    }
    writeEnd.Reset();
    CountMimeParse();
    const Descriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, reader.GetId(), 0)));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits_.wallSeconds);
    std::string answer;
    std::optional<os2::ExitStatus> status;
    bool answered = false;  // the pipe has reached its end
    char buffer[65536];
    while (!status || !answered) {
        if (cancelled_) {
            Kill(reader);
            return ReaderVerdict::kCancelled;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            Kill(reader);
            why = "reading it takes longer than " + std::to_string(limits_.wallSeconds) + " s";
            return ReaderVerdict::kRefused;
        }
        pollfd watched[3] = {{wake_, POLLIN, 0},
                             {answered ? -1 : answerEnd.Get(), POLLIN, 0},
                             {status ? -1 : ended.Get(), POLLIN, 0}};
        // Without a process descriptor the end is looked for now and then.
        const int wait = ended.Get() < 0 ? static_cast<int>(std::min<int64_t>(left.count(), 50))
                                         : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
        if (::poll(watched, 3, wait) < 0 && errno != EINTR) {
            Kill(reader);
            why = Errno("the mail reader cannot be waited for");
            return ReaderVerdict::kNotStarted;
        }
        if (!answered && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            for (;;) {
                const ssize_t got = ::read(answerEnd.Get(), buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) break;  // nothing more for now
                if (got == 0) {
                    answered = true;
                    break;
                }
                answer.append(buffer, static_cast<std::size_t>(got));
                if (answer.size() > kMaxReaderAnswer) {
                    Kill(reader);
                    why = "the mail reader's answer is longer than " + std::to_string(kMaxReaderAnswer) + " bytes";
                    return ReaderVerdict::kRefused;
                }
            }
        }
        if (!status && (ended.Get() < 0 || watched[2].revents != 0)) status = reader.TryWait();
    }

    if (!status->exited || status->code != 0) {
        why = EndReason(*status, limits_);
        return ReaderVerdict::kRefused;
    }
    switch (DecodeReaderAnswer(answer, out, why)) {
        case AnswerKind::kMessage:
            return ReaderVerdict::kRead;
        case AnswerKind::kRefused:
            return ReaderVerdict::kRefused;
        case AnswerKind::kMalformed:
            break;
    }
    why = "the mail reader's answer does not read: " + why;
    return ReaderVerdict::kRefused;
}

}  // namespace mail
