// tw_mailread: started by the client for one mail, reads the message from
// standard input, parses it with GMime and writes its answer
// (reader_answer.h) to standard output. Before it reads a byte it takes
// the limits it is given: processor time, address space beyond what it
// holds at its start, stack; no core file. A message that leads GMime past
// them ends this process only; memory GMime cannot have ends it with
// kReaderOutOfMemoryCode. A message it refuses is an answer like any
// other, and it ends with 0.
#include <glib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <cerrno>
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
// A failed allocation must reach GMime's handler below as it does without
// the sanitizer, not end the process as a sanitizer report.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif
#endif

namespace {

constexpr std::string_view kComponent = "tw_mailread";

[[noreturn]] void OutOfMemory() { ::_exit(mail::kReaderOutOfMemoryCode); }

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

bool WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Standard input up to one byte past the largest message taken, so a
// larger one is seen, in memory of malloc's: a failure to get it is
// memory, not a crash, with or without a sanitizer. Null with errno on a
// read error.
char* ReadMessage(std::size_t& size) {
    struct stat info {};
    std::size_t capacity = 65536;
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
        capacity = std::min(static_cast<std::size_t>(info.st_size), mail::kMaxMessageFileSize) + 1;
    }
    char* bytes = static_cast<char*>(std::malloc(capacity));
    if (bytes == nullptr) OutOfMemory();
    size = 0;
    while (size <= mail::kMaxMessageFileSize) {
        if (size == capacity) {
            capacity = std::min(capacity * 2, mail::kMaxMessageFileSize + 1);
            char* more = static_cast<char*>(std::realloc(bytes, capacity));
            if (more == nullptr) OutOfMemory();
            bytes = more;
        }
        const ssize_t got = ::read(STDIN_FILENO, bytes + size, capacity - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            std::free(bytes);
            errno = error;
            return nullptr;
        }
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    return bytes;
}

int Fail(const std::string& what) {
    tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, what);
    return tools::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    tools::ProgramDescription description(kComponent, "reads one mail message for the client, under hard limits");
    description.usage = {"--cpu-seconds N --memory-bytes N --stack-bytes N < MESSAGE > ANSWER"};
    description.options = {
        {"--cpu-seconds", 0, "N", "processor time the reading may take"},
        {"--memory-bytes", 0, "N", "address space the reading may add to what the program holds at its start"},
        {"--stack-bytes", 0, "N", "stack the parser may recurse on"},
    };
    description.notes = "The client starts it for each mail it reads; its answer is for the client alone.\n";
    int code = 0;
    const std::optional<tools::ProgramArguments> arguments =
        tools::ProgramArguments::Parse(description, argc, argv, code);
    if (!arguments) return code;
    const std::optional<std::size_t> cpu = Number(arguments->Get("cpu-seconds"));
    const std::optional<std::size_t> memory = Number(arguments->Get("memory-bytes"));
    const std::optional<std::size_t> stack = Number(arguments->Get("stack-bytes"));
    if (!cpu || !memory || !stack || *cpu == 0) {
        return tools::ReportUsageError(kComponent, "--cpu-seconds, --memory-bytes and --stack-bytes take a number");
    }
    const std::optional<std::size_t> held = HeldAddressSpace();
    if (!held) return Fail("the address space in use cannot be read");
    // The hard processor limit follows the soft one (SIGXCPU) by a second,
    // for a reader that does not end on it.
    if (!Limit(RLIMIT_CORE, 0, 0) || !Limit(RLIMIT_CPU, *cpu, *cpu + 1) || !Limit(RLIMIT_STACK, *stack, *stack) ||
        !Limit(RLIMIT_AS, *held + *memory, *held + *memory)) {
        return Fail(std::string("the limits cannot be set: ") + std::strerror(errno));
    }
    std::set_new_handler(OutOfMemory);
    g_log_set_default_handler(OnFatalLog, nullptr);

    std::size_t size = 0;
    const std::unique_ptr<char, decltype(&std::free)> bytes(ReadMessage(size), &std::free);
    if (!bytes) return Fail(std::string("the message cannot be read: ") + std::strerror(errno));
    if (!WriteAll(mail::AnswerMessage(std::string_view(bytes.get(), size)))) {
        return Fail(std::string("the answer cannot be written: ") + std::strerror(errno));
    }
    // The answer is out and the process is the mail's alone: nothing is
    // left to tidy, and the client waits for the end.
    ::_exit(tools::kExitSuccess);
}
