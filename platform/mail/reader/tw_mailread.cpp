// tw_mailread: started by the client to read its mail, one message after
// the other: from standard input a message's length (4 bytes,
// little-endian) and bytes, to standard output the answer's length and
// the answer (reader_answer.h), until standard input ends. Before it reads
// a byte it takes the limits it is given: address space beyond what it
// holds at its start, stack, no core file, and a hard cap on its processor
// time; before each message it sets its soft processor limit to that
// message's time from now. A message that leads GMime past them ends this
// process only; memory GMime cannot have ends it with
// kReaderOutOfMemoryCode. A message it refuses is an answer like any
// other.
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mail/mail_reader.h"
#include "platform/mail/reader_answer.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/program_arguments.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_MAILREAD_ASAN 1
#include <sanitizer/common_interface_defs.h>
// A failed allocation must reach GMime's handler below as it does without
// the sanitizer, not end the process as a sanitizer report. Where the
// sanitizer reports one all the same (its operator new), the report must
// not symbolize: that needs memory there is none of, and waits for ever.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:symbolize=0"; }
#endif
#endif

namespace {

constexpr std::string_view kComponent = "tw_mailread";

[[noreturn]] void OutOfMemory() { ::_exit(mail::kReaderOutOfMemoryCode); }

// The address space below which an abort is a crash: above it, code that
// had no memory left (a library that aborts where an allocation fails,
// GLib's own message on it that cannot be formatted) ends the process,
// and that is its memory limit.
std::size_t g_abortIsMemoryFrom = 0;

// The largest address space the process has held, in bytes, from
// /proc/self/status; 0 when it cannot be read. Safe in a signal handler.
std::size_t PeakAddressSpace() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096];
    std::size_t have = 0;
    for (ssize_t got; have < sizeof text - 1 && (got = ::read(fd, text + have, sizeof text - 1 - have)) > 0;) {
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text[have] = '\0';
    static constexpr char kPeak[] = "\nVmPeak:";
    const char* at = nullptr;
    for (std::size_t i = 0; i + sizeof kPeak - 1 <= have && at == nullptr; ++i) {
        if (std::memcmp(text + i, kPeak, sizeof kPeak - 1) == 0) at = text + i + sizeof kPeak - 1;
    }
    if (at == nullptr) return 0;
    while (*at == ' ' || *at == '\t') ++at;
    std::size_t kib = 0;
    for (; *at >= '0' && *at <= '9'; ++at) kib = kib * 10 + static_cast<std::size_t>(*at - '0');
    return kib * 1024;
}

void ExitWhenOutOfMemory() {
    if (g_abortIsMemoryFrom > 0 && PeakAddressSpace() >= g_abortIsMemoryFrom) OutOfMemory();
}

void OnAbort(int signal) {
    ExitWhenOutOfMemory();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// GLib ends the process on memory it cannot have; it says so first. Its
// other messages are not for anybody.
void OnFatalLog(const gchar*, GLogLevelFlags level, const gchar* message, gpointer) {
    if ((level & G_LOG_LEVEL_ERROR) != 0 && message != nullptr && std::strstr(message, "allocate") != nullptr) {
        OutOfMemory();
    }
}

// The address space the process holds now, from /proc/self/statm.
std::optional<std::size_t> HeldAddressSpace() {
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return std::nullopt;
    unsigned long pages = 0;
    const bool read = std::fscanf(file, "%lu", &pages) == 1;
    std::fclose(file);
    if (!read) return std::nullopt;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

bool Limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit value{soft, hard};
    return ::setrlimit(resource, &value) == 0;
}

std::optional<std::size_t> Number(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 18 || text->find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoull(*text));
}

// Writes the head and then the body, in one call where the output takes
// both, so the client wakes once for a short answer.
bool WriteAll(std::string_view head, std::string_view body) {
    std::size_t done = 0;
    const std::size_t total = head.size() + body.size();
    while (done < total) {
        iovec parts[2];
        int count = 0;
        if (done < head.size()) parts[count++] = {const_cast<char*>(head.data() + done), head.size() - done};
        const std::size_t bodyDone = done > head.size() ? done - head.size() : 0;
        parts[count++] = {const_cast<char*>(body.data() + bodyDone), body.size() - bodyDone};
        const ssize_t wrote = ::writev(STDOUT_FILENO, parts, count);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Reads exactly size bytes; false at the end of the input or on an error.
bool ReadAll(char* into, std::size_t size) {
    std::size_t have = 0;
    while (have < size) {
        const ssize_t got = ::read(STDIN_FILENO, into + have, size - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// Processor seconds used so far, rounded up.
rlim_t UsedCpuSeconds() {
    rusage usage {};
    (void)::getrusage(RUSAGE_SELF, &usage);
    const long micros = usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    return static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + micros / 1000000 + 1);
}

int Fail(const std::string& what) {
    tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, what);
    return tools::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    tools::ProgramDescription description(kComponent, "reads the client's mail messages, under hard limits");
    description.usage = {
        "--cpu-seconds N --cpu-budget-seconds N --memory-bytes N --stack-bytes N < MESSAGES > ANSWERS"};
    description.options = {
        {"--cpu-seconds", 0, "N", "processor time the reading of one message may take"},
        {"--cpu-budget-seconds", 0, "N", "processor time the program may take in all"},
        {"--memory-bytes", 0, "N", "address space the reading may add to what the program holds at its start"},
        {"--stack-bytes", 0, "N", "stack the parser may recurse on"},
    };
    description.notes = "The client starts it to read its mail; its answers are for the client alone.\n";
    int code = 0;
    const std::optional<tools::ProgramArguments> arguments =
        tools::ProgramArguments::Parse(description, argc, argv, code);
    if (!arguments) return code;
    const std::optional<std::size_t> cpu = Number(arguments->Get("cpu-seconds"));
    const std::optional<std::size_t> budget = Number(arguments->Get("cpu-budget-seconds"));
    const std::optional<std::size_t> memory = Number(arguments->Get("memory-bytes"));
    const std::optional<std::size_t> stack = Number(arguments->Get("stack-bytes"));
    if (!cpu || !budget || !memory || !stack || *cpu == 0 || *budget <= *cpu) {
        return tools::ReportUsageError(kComponent,
                                       "--cpu-seconds, --cpu-budget-seconds (the larger), --memory-bytes and "
                                       "--stack-bytes take a number");
    }
#ifdef TW_MAILREAD_ASAN
    // The sanitizer's list of loaded modules, made now: a report made at
    // the memory limit could not make it, and would wait for ever.
    char where[64];
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(&main), "%p", where, sizeof where);
#endif
    const std::optional<std::size_t> held = HeldAddressSpace();
    if (!held) return Fail("the address space in use cannot be read");
    // The hard processor limit holds for the whole life: a limit lowered
    // cannot be raised again. The soft one is set anew for each message.
    if (!Limit(RLIMIT_CORE, 0, 0) || !Limit(RLIMIT_CPU, *cpu, *budget) || !Limit(RLIMIT_STACK, *stack, *stack) ||
        !Limit(RLIMIT_AS, *held + *memory, *held + *memory)) {
        return Fail(std::string("the limits cannot be set: ") + std::strerror(errno));
    }
    std::set_new_handler(OutOfMemory);
    g_log_set_default_handler(OnFatalLog, nullptr);
    // GLib makes its logging's own state at the first message; made now,
    // a message on memory it cannot have finds it and reaches OnFatalLog.
    g_log(G_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "%s", "ready");
    // Within a quarter of the allowance of the limit a large allocation of
    // the parser's may fail where small ones still work.
    g_abortIsMemoryFrom = *held + *memory - *memory / 4;
    ::signal(SIGABRT, OnAbort);
#ifdef TW_MAILREAD_ASAN
    __sanitizer_set_death_callback(ExitWhenOutOfMemory);
#endif
    if (!WriteAll({}, std::string_view(&mail::kReaderReady, 1))) {
        return Fail(std::string("the client cannot be told that the reader is ready: ") + std::strerror(errno));
    }

    for (;;) {
        char head[mail::kFrameLengthBytes];
        if (!ReadAll(head, sizeof head)) {
            // The client closed the input between messages: done.
            ::_exit(tools::kExitSuccess);
        }
        const std::size_t size = mail::ReadFrameLength(head);
        if (size > mail::kMaxMessageFileSize) return Fail("a message longer than any the client hands over");
        // Its processor time from now, below the hard limit.
        if (!Limit(RLIMIT_CPU, std::min<rlim_t>(UsedCpuSeconds() + *cpu, *budget), *budget)) {
            return Fail(std::string("the processor limit cannot be set: ") + std::strerror(errno));
        }
        // In memory of malloc's: a failure to get it is memory, not a
        // crash, with or without a sanitizer.
        const std::unique_ptr<char, decltype(&std::free)> bytes(static_cast<char*>(std::malloc(size + 1)), &std::free);
        if (!bytes) OutOfMemory();
        if (!ReadAll(bytes.get(), size)) {
            return Fail(std::string("the message cannot be read: ") + std::strerror(errno));
        }
        const std::string answer = mail::AnswerMessage(std::string_view(bytes.get(), size));
        if (!WriteAll(mail::FrameLength(answer.size()), answer)) {
            return Fail(std::string("the answer cannot be written: ") + std::strerror(errno));
        }
    }
}
