#include "platform/mail/mail_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/mail/reader_answer.h"
#include "platform/os2/profile_name.h"
#include "platform/os2/program_start.h"

namespace mail {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_folderLock;
std::string g_folder;  // guarded by g_folderLock
std::atomic<bool> g_inProcess{false};

// How often the processor time of a message under way is looked at.
constexpr int kCpuLookMs = 100;
// A reader whose address space grew by more than this part of the memory
// limit is retired: the next message gets its whole limit again.
constexpr std::size_t kHeldGrowthShare = 8;
// What a reader has used is looked at after a message that took this long,
// else after this many messages: quick ones add a third of a second at most.
constexpr auto kSlowMessage = std::chrono::milliseconds(20);
constexpr int kLookEvery = 16;
// How long a reader may take to start: a guard against one that hangs
// before it reads, far above a start on the slowest machine.
constexpr auto kStartGuard = std::chrono::seconds(120);

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The start of /proc/PID/name of a process, a zombie's too; nothing once
// it is reaped.
std::optional<std::string> ProcessFile(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) return std::nullopt;
    char text[1024];
    const ssize_t got = ::read(file.Get(), text, sizeof text);
    if (got <= 0) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(got));
}

// A process's state letter and its processor time in clock ticks.
struct ProcessUse {
    char state = 0;
    uint64_t ticks = 0;
};

std::optional<ProcessUse> Use(pid_t pid) {
    const std::optional<std::string> text = ProcessFile(pid, "stat");
    // The name in parentheses may hold anything: the fields follow its end.
    const std::size_t at = text ? text->rfind(')') : std::string::npos;
    if (at == std::string::npos) return std::nullopt;
    ProcessUse use;
    unsigned long long user = 0;
    unsigned long long system = 0;
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    if (std::sscanf(text->c_str() + at + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &use.state,
                    &user, &system) != 3) {
        return std::nullopt;
    }
    use.ticks = user + system;
    return use;
}

std::optional<uint64_t> CpuTicks(pid_t pid) {
    const std::optional<ProcessUse> use = Use(pid);
    if (!use) return std::nullopt;
    return use->ticks;
}

// Stopped by a signal, or by a debugger.
bool IsStopped(const std::optional<ProcessUse>& use) { return use && (use->state == 'T' || use->state == 't'); }

// The time a process has waited for a processor while it could run;
// nothing where the kernel keeps no count.
std::optional<std::chrono::nanoseconds> RunDelay(pid_t pid) {
    const std::optional<std::string> text = ProcessFile(pid, "schedstat");
    unsigned long long ran = 0;
    unsigned long long waited = 0;
    if (!text || std::sscanf(text->c_str(), "%llu %llu", &ran, &waited) != 2) return std::nullopt;
    return std::chrono::nanoseconds(static_cast<int64_t>(waited));
}

// The address space a process holds, in bytes.
std::optional<std::size_t> HeldBytes(pid_t pid) {
    const std::optional<std::string> text = ProcessFile(pid, "statm");
    unsigned long pages = 0;
    if (!text || std::sscanf(text->c_str(), "%lu", &pages) != 1) return std::nullopt;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The largest address space a process has held, and the most it may hold;
// nothing when either cannot be read.
bool IsNearMemoryLimit(pid_t pid, const MailReaderLimits& limits) {
    const std::optional<std::string> text = ProcessFile(pid, "status");
    const std::size_t at = text ? text->find("\nVmPeak:") : std::string::npos;
    unsigned long long kib = 0;
    if (at == std::string::npos || std::sscanf(text->c_str() + at + 8, "%llu", &kib) != 1) return false;
    rlimit limit {};
    if (::prlimit(pid, RLIMIT_AS, nullptr, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    // As the reader counts it: within a quarter of its allowance of the
    // limit, a large allocation may fail where small ones still work.
    return kib * 1024 >= limit.rlim_cur - std::min<rlim_t>(limit.rlim_cur, limits.memoryBytes / 4);
}

std::string MemoryReason(const MailReaderLimits& limits) {
    return "reading it needs more than " + std::to_string(limits.memoryBytes >> 20) + " MiB of memory";
}

uint64_t TicksPerSecond() {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<uint64_t>(ticks) : 100;
}

int CpuBudgetSeconds(const MailReaderLimits& limits) {
    return std::max(limits.cpuSeconds, 1) * kReaderCpuBudgetInMessages;
}

// The reader's end not caused by itself or its message: an administrator's
// or the system's signal, or a kill not by the processor limit.
bool EndedFromOutside(const os2::ExitStatus& status, std::optional<uint64_t> mailTicks,
                      const MailReaderLimits& limits) {
    if (status.exited) return false;
    switch (status.signal) {
        case SIGTERM:
        case SIGINT:
        case SIGHUP:
            return true;
        case SIGKILL:
            // The hard processor limit kills too: only a message that has
            // not used its time is not to blame.
            return mailTicks && *mailTicks < static_cast<uint64_t>(limits.cpuSeconds) * TicksPerSecond();
        default:
            return false;
    }
}

std::string EndReason(const os2::ExitStatus& status, const MailReaderLimits& limits) {
    if (status.exited && status.code == kReaderOutOfMemoryCode) return MemoryReason(limits);
    // The soft limit sends SIGXCPU, the hard one SIGKILL.
    if (!status.exited && (status.signal == SIGXCPU || status.signal == SIGKILL)) {
        return "reading it takes more than " + std::to_string(limits.cpuSeconds) + " s of processor time";
    }
    if (status.exited && status.code == 0) return "the mail reader's answer does not read: it ended without one";
    if (!status.exited) return "the mail reader crashed reading it (signal " + std::to_string(status.signal) + ")";
    return "the mail reader crashed reading it (exit code " + std::to_string(status.code) + ")";
}

}  // namespace

// A started reader: its process, the socket that is its standard input and
// output, and what it has used.
struct MailReader::Reader {
    os2::Process process;
    Descriptor socket;
    Descriptor ended;                  // a process descriptor, readable once it ends; may be missing
    std::optional<std::size_t> held;  // its address space when first looked at
    uint64_t ticks = 0;               // its processor time when last looked at
    int unlooked = 0;                 // messages read since

    // The end, when it has ended; what it had used is read first.
    std::optional<os2::ExitStatus> TakeEnd(std::optional<ProcessUse>& use) {
        use = Use(process.GetId());
        return process.TryWait();
    }
    bool HasEnded() {
        if (ended.Get() >= 0) {
            pollfd watched{ended.Get(), POLLIN, 0};
            return ::poll(&watched, 1, 0) != 0;
        }
        std::optional<ProcessUse> use;
        return TakeEnd(use).has_value();
    }
};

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

void SetReadingInProcessForBenchmarks(bool inProcess) { g_inProcess = inProcess; }

MailReader::MailReader(MailReaderLimits limits)
    : limits_(limits), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MailReader::~MailReader() {
    End();
    if (wake_ >= 0) ::close(wake_);
}

void MailReader::Cancel() {
    cancelled_ = true;
    if (wake_ >= 0) {
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
}

void MailReader::End() {
    readerId_ = 0;
    if (!reader_) return;
    const std::unique_ptr<Reader> going = std::move(reader_);
    going->socket.Reset();
    if (!going->process.IsValid()) return;
    (void)going->process.Signal(SIGKILL);
    if (!going->process.ReapInBackground()) (void)going->process.Wait();
}

bool MailReader::Start(std::string& why) {
    const std::string folder = GetMailReaderFolder();
    const std::string program = folder + "/" + kMailReaderName;
    if (folder.empty() || wake_ < 0 || ::access(program.c_str(), X_OK) != 0) {
        why = "the mail reader " + program + " cannot be started";
        return false;
    }
    int ends[2] = {-1, -1};
    // A socket rather than pipes: a write to a reader that has gone fails
    // instead of raising SIGPIPE here.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = Errno("no socket for the mail reader");
        return false;
    }
    auto reader = std::make_unique<Reader>();
    reader->socket.Reset(ends[0]);
    Descriptor theirs(ends[1]);
    if (::fcntl(reader->socket.Get(), F_SETFL, O_NONBLOCK) != 0) {
        why = Errno("no socket for the mail reader");
        return false;
    }
    os2::ProgramStart start;
    start.program = program;
    start.arguments = {"--cpu-seconds",   std::to_string(limits_.cpuSeconds),
                       "--cpu-budget-seconds", std::to_string(CpuBudgetSeconds(limits_)),
                       "--memory-bytes",  std::to_string(limits_.memoryBytes),
                       "--stack-bytes",   std::to_string(limits_.stackBytes)};
    start.standardInput = theirs.Get();
    start.standardOutput = theirs.Get();
    if (const std::error_code e = os2::StartProgram(start, reader->process)) {
        why = "the mail reader " + program + " cannot be started: " + e.message();
        return false;
    }
    reader->ended.Reset(static_cast<int>(::syscall(SYS_pidfd_open, reader->process.GetId(), 0)));
    readerId_ = reader->process.GetId();
    reader_ = std::move(reader);
    // The reader's end is its own now: one that ends shows as an end here.
    theirs.Reset();
    return AwaitReady(program, why);
}

bool MailReader::AwaitReady(const std::string& program, std::string& why) {
    Reader& reader = *reader_;
    const auto deadline = Clock::now() + kStartGuard;
    for (;;) {
        char ready = 0;
        const ssize_t got = ::recv(reader.socket.Get(), &ready, 1, MSG_DONTWAIT);
        if (got == 1 && ready == kReaderReady) return true;
        const bool waiting = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (!waiting || cancelled_ || left.count() <= 0) {
            End();
            why = "the mail reader " + program +
                  (cancelled_ ? " was cancelled at its start"
                   : !waiting ? " ended at its start"
                              : " did not start within " + std::to_string(kStartGuard.count()) + " s");
            return false;
        }
        if (reader.HasEnded()) {
            // What it wrote before its end was read above.
            End();
            why = "the mail reader " + program + " ended at its start";
            return false;
        }
        pollfd watched[3] = {{wake_, POLLIN, 0}, {reader.socket.Get(), POLLIN, 0}, {reader.ended.Get(), POLLIN, 0}};
        if (::poll(watched, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            why = Errno("the mail reader cannot be waited for");
            End();
            return false;
        }
    }
}

void MailReader::RetireWhenSpent(bool slow) {
    if (!slow && reader_->held && ++reader_->unlooked < kLookEvery) return;
    reader_->unlooked = 0;
    const pid_t pid = reader_->process.GetId();
    const std::optional<uint64_t> ticks = CpuTicks(pid);
    const std::optional<std::size_t> held = HeldBytes(pid);
    if (!ticks || !held) return End();
    reader_->ticks = *ticks;
    if (!reader_->held) reader_->held = *held;
    // The next message must have its whole limit below the reader's hard cap.
    const uint64_t spendable =
        static_cast<uint64_t>(CpuBudgetSeconds(limits_) - limits_.cpuSeconds - 2) * TicksPerSecond();
    if (*ticks > spendable || *held > *reader_->held + limits_.memoryBytes / kHeldGrowthShare) End();
}

ReaderVerdict MailReader::Read(std::string_view bytes, MaildirMessage& out, std::string& why) {
    out = MaildirMessage();
    if (cancelled_) return ReaderVerdict::kCancelled;
    if (g_inProcess) {
        CountMimeParse();
        switch (DecodeReaderAnswer(AnswerMessage(bytes), out, why)) {
            case AnswerKind::kMessage:
                return ReaderVerdict::kRead;
            case AnswerKind::kRefused:
            case AnswerKind::kMalformed:
                return ReaderVerdict::kRefused;
        }
    }
    if (bytes.size() > kMaxMessageFileSize) {
        why = "it is larger than a message may be";
        return ReaderVerdict::kRefused;
    }
    // A reader that ended while idle (killed from outside) took no message;
    // one stopped meanwhile is given none.
    if (reader_ && (reader_->HasEnded() || IsStopped(Use(reader_->process.GetId())))) End();
    if (!reader_ && !Start(why)) return cancelled_ ? ReaderVerdict::kCancelled : ReaderVerdict::kNotStarted;
    Reader& reader = *reader_;
    std::string request = FrameLength(bytes.size());
    request.reserve(kFrameLengthBytes + bytes.size());
    request.append(bytes);
    CountMimeParse();

    const auto handed = Clock::now();
    const pid_t pid = reader.process.GetId();
    const auto wall = std::chrono::seconds(limits_.wallSeconds);
    // Past it the message's own time cannot be told from a machine that
    // holds its reader up.
    const auto heldUpAt = handed + wall * kHeldUpInLimits;
    const std::optional<std::chrono::nanoseconds> delayAtStart = RunDelay(pid);
    Clock::duration stoppedFor{0};              // while stopped, before stoppedSince
    std::optional<Clock::time_point> stoppedSince;  // stopped since, as last looked at
    // The message's own time: the wall clock, less what its reader stood
    // stopped or waited for a processor.
    const auto ownTime = [&](Clock::time_point now) {
        Clock::duration own = now - handed - stoppedFor - (stoppedSince ? now - *stoppedSince : Clock::duration{0});
        if (own < wall) return own;
        if (const std::optional<std::chrono::nanoseconds> delay = RunDelay(pid); delay && delayAtStart) {
            own -= std::chrono::duration_cast<Clock::duration>(std::max(*delay - *delayAtStart,
                                                                        std::chrono::nanoseconds{0}));
        }
        return own;
    };
    const auto holdUp = [&](std::string reason) {
        End();
        why = std::move(reason);
        return ReaderVerdict::kHeldUp;
    };
    const uint64_t cpuLimit = static_cast<uint64_t>(limits_.cpuSeconds) * TicksPerSecond();
    std::size_t sent = 0;
    std::string answer;
    std::size_t wanted = kFrameLengthBytes;  // the bytes to come: the answer's length, then the answer
    bool lengthRead = false;
    bool closed = false;                // the reader's end of the socket is closed
    char buffer[65536];
    const auto sendMore = [&] {
        const ssize_t wrote =
            ::send(reader.socket.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote > 0) {
            sent += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            sent = request.size();  // gone: its end tells why
        }
    };
    // A short message goes at once, without a wait for room.
    sendMore();
    auto refuse = [&](std::string reason) {
        End();
        why = std::move(reason);
        return ReaderVerdict::kRefused;
    };
    for (;;) {
        if (cancelled_) {
            End();
            return ReaderVerdict::kCancelled;
        }
        const auto now = Clock::now();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wall - ownTime(now));
        if (left.count() <= 0) {
            // A reader that stands at its memory limit may wait there for
            // ever (a report that needs the memory it ran out of).
            if (IsNearMemoryLimit(pid, limits_)) return refuse(MemoryReason(limits_));
            return refuse("reading it takes longer than " + std::to_string(limits_.wallSeconds) + " s");
        }
        if (now >= heldUpAt) {
            return holdUp("the mail reader was held up from outside while reading it: stopped or starved of the "
                          "processor, it had less than " + std::to_string(limits_.wallSeconds) + " s of its own in " +
                          std::to_string(limits_.wallSeconds * kHeldUpInLimits) + " s");
        }
        const short socketEvents = static_cast<short>((closed ? 0 : POLLIN) | (sent < request.size() ? POLLOUT : 0));
        pollfd watched[3] = {{wake_, POLLIN, 0},
                             {socketEvents != 0 ? reader.socket.Get() : -1, socketEvents, 0},
                             {reader.ended.Get(), POLLIN, 0}};
        const int wait = static_cast<int>(std::min<int64_t>(left.count(), kCpuLookMs));
        const int ready = ::poll(watched, 3, wait);
        if (ready < 0 && errno != EINTR) {
            End();
            why = Errno("the mail reader cannot be waited for");
            return ReaderVerdict::kNotStarted;
        }
        if ((watched[1].revents & POLLOUT) != 0) sendMore();
        if ((watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            for (;;) {
                const std::size_t have = answer.size();
                const std::size_t want = std::min(sizeof buffer, wanted - have);
                const ssize_t got = ::recv(reader.socket.Get(), buffer, want, MSG_DONTWAIT);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (got <= 0) {
                    closed = true;
                    break;
                }
                answer.append(buffer, static_cast<std::size_t>(got));
                if (answer.size() < wanted) continue;
                if (!lengthRead) {
                    lengthRead = true;
                    const std::size_t length = ReadFrameLength(answer.data());
                    if (length > kMaxReaderAnswer) {
                        return refuse("the mail reader's answer is longer than " + std::to_string(kMaxReaderAnswer) +
                                      " bytes");
                    }
                    answer.clear();
                    answer.reserve(length);
                    wanted = length;
                    if (wanted > 0) continue;
                }
                // The whole answer. Anything after it would be read as the
                // next message's: such a reader is done.
                char more = 0;
                if (::recv(reader.socket.Get(), &more, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
                    return refuse("the mail reader's answer does not read: bytes follow its end");
                }
                RetireWhenSpent(Clock::now() - handed >= kSlowMessage);
                switch (DecodeReaderAnswer(answer, out, why)) {
                    case AnswerKind::kMessage:
                        return ReaderVerdict::kRead;
                    case AnswerKind::kRefused:
                        return ReaderVerdict::kRefused;
                    case AnswerKind::kMalformed:
                        break;
                }
                return refuse("the mail reader's answer does not read: " + why);
            }
        }
        // Its end, or the time it has used so far: each told apart.
        if (watched[2].revents != 0 || reader.ended.Get() < 0 || closed || ready == 0) {
            std::optional<ProcessUse> use;
            const std::optional<os2::ExitStatus> status = reader.TakeEnd(use);
            std::optional<uint64_t> used;
            if (use && use->ticks >= reader.ticks) used = use->ticks - reader.ticks;
            if (status) {
                readerId_ = 0;
                reader_.reset();
                if (EndedFromOutside(*status, used, limits_)) {
                    why = "the mail reader was ended from outside while reading it (signal " +
                          std::to_string(status->signal) + ")";
                    return ReaderVerdict::kEndedFromOutside;
                }
                why = EndReason(*status, limits_);
                return ReaderVerdict::kRefused;
            }
            // A stop is nobody's fault here; a short one costs nothing,
            // a long one the reader, and the message waits.
            const auto looked = Clock::now();
            if (IsStopped(use)) {
                if (!stoppedSince) stoppedSince = looked;
                if (looked - *stoppedSince >= std::chrono::milliseconds(kStoppedGraceMs)) {
                    return holdUp("the mail reader was stopped from outside while reading it");
                }
            } else if (stoppedSince) {
                stoppedFor += looked - *stoppedSince;
                stoppedSince.reset();
            }
            // A reader whose own limit did not end it (it may have raised
            // its soft one) is held to it here.
            if (used && *used >= cpuLimit + TicksPerSecond()) {
                return refuse("reading it takes more than " + std::to_string(limits_.cpuSeconds) +
                              " s of processor time");
            }
        }
    }
}

}  // namespace mail
