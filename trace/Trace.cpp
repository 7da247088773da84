/*
 * Writes trace records as semicolon-separated lines to a file in the temp folder. A caller first
 * sets its thread's context (time, line, source, category, level), then writes a message; the
 * shared state filters the record by its category's limit, initialises the trace if needed, and
 * writes and flushes the line under a lock. Initialising reads the settings, which also set the
 * limits, and opens the file if a trace flag is still on. A file that cannot be made or written
 * turns both flags off, so later writes return early.
 */
#include "trace/Trace.h"

#include "platform/os2/profile_file.h"
#include "platform/os2/profile_name.h"
#include "platform/tools/path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

// The code here only ever clears these two flags; turning tracing on is left to whoever uses them.
uint8_t TraceOn = 0;
uint8_t ErrorTraceOn = 0;

namespace {

struct Category {
    const char* name;
    const char* description;
};
// The position in this table is the category number that records carry, and the name is both the
// settings key and the label of the limit line. Reordering it changes what a number means;
// kDiagnosticCategory counts on Flow staying at index 4.
constexpr Category kCategories[kTraceCategories] = {
    {"Net", "Network Trace"},      {"Process", "Process Trace"}, {"Bench", "Benchmark Trace"},
    {"Thread", "Thread Trace"},    {"Flow", "Programm Flow"},    {"Disk", "Disk access"},
    {"Lock", "Objekt locks (mutex)"},
};

constexpr const char* kSettingsSection = "TraceLevel";
constexpr uint16_t kAllMeansOne = 99;
constexpr const char* kDefaultProcessName = "NN";
constexpr const char* kHostName = "Host XY";
constexpr unsigned long kProcessId = 12345;
constexpr const char* kUserName = "User NN";
constexpr const char* kThreadName = "Thread NN";
constexpr const char* kFilePrefix = "TRC";
constexpr const char* kFileExtension = ".tmp";
constexpr int kFileNameTries = 100;
constexpr uint16_t kDiagnosticCategory = 4;  // Flow

// No line break here, unlike the other lines: the date from ctime_r brings its own.
constexpr const char* kStartLine = "     %lu;%04lu;I;Trace start: %ld %s";
constexpr const char* kLimitLine = "     %lu;%04lu;I;Trace limits: %s %ld\n";
constexpr const char* kProcessNameLine = "     %lu;%04lu;I;Process name: %s\n";
constexpr const char* kProcessIdLine = "     %lu;%04lu;I;Process id: %lu\n";
constexpr const char* kHostNameLine = "     %lu;%04lu;I;Host name: %s\n";
constexpr const char* kErrorMark = "##E##";
constexpr const char* kPlainMark = "     ";
constexpr const char* kRecordLine = "%lu;%04lu;T;%lu;%lu;%s;%s;%04lu;%s;%s\n";
constexpr const char* kEndLine = "end trace: %lu \n";

// The build record GetVersionInfo hands out.
constexpr const char* kBuildTime = "17:41:49";
constexpr const char* kBuildDate = "Aug  4 1999";
constexpr const char* kRelease = "517";
constexpr char kBuildLetter = 'a';
constexpr const char* kBuildNumber = "4136";

// One thread's current record: kept per thread, so threads that trace at the
// same time never write each other's category, level or source.
struct RecordContext {
    uint32_t time = 0;
    uint32_t line = 0;
    uint16_t category = 0;
    uint16_t level = 0;
    bool error = true;
    char source[kTraceMessageBytes] = {};
    char message[kTraceMessageBytes] = {};
};

RecordContext& Context() {
    thread_local RecordContext context;
    return context;
}

std::atomic<trace::TimeOfDayClock> g_clock{nullptr};

// Gives the local time as one decimal number, HHMMSScc with hundredths of a second last:
// 14:05:09.37 becomes 14050937. An hour below ten has no leading zero, so 09:05:07.12 is 9050712.
// A clock that was set replaces all of this.
uint32_t TimeOfDay() {
    if (trace::TimeOfDayClock clock = g_clock.load(); clock != nullptr) return clock();
    timeval now{};
    ::gettimeofday(&now, nullptr);
    const time_t seconds = now.tv_sec;
    tm local{};
    ::localtime_r(&seconds, &local);
    return static_cast<uint32_t>(local.tm_hour) * 1000000u + static_cast<uint32_t>(local.tm_min) * 10000u +
           static_cast<uint32_t>(local.tm_sec) * 100u + static_cast<uint32_t>(now.tv_usec / 10000);
}

// Relaxed access is enough: the flags only say whether to try, while the file itself is guarded by
// lock_.
bool SwitchedOn() {
    return __atomic_load_n(&TraceOn, __ATOMIC_RELAXED) != 0 || __atomic_load_n(&ErrorTraceOn, __ATOMIC_RELAXED) != 0;
}

void SwitchOff() {
    __atomic_store_n(&TraceOn, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&ErrorTraceOn, 0, __ATOMIC_RELAXED);
}

// Leading blanks, an optional sign, digits; no digits give 0. 16 bits kept.
uint16_t ReadNumber(std::string_view text) {
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) return 0;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
    uint32_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Masking at each digit keeps long input from overflowing and wraps the result: "65537"
        // gives 1.
        value = (value * 10 + static_cast<uint32_t>(text[at] - '0')) & 0xFFFFu;
    }
    // A negative number wraps as 16-bit arithmetic does, so "-1" gives 65535.
    return static_cast<uint16_t>(negative ? 0x10000u - value : value);
}

enum class Written { kYes, kNoFile, kFiltered };

// Owns the trace file and its numbering. Where both locks are needed, initLock is taken before
// lock_; neither is recursive, so a method holding lock_ must not call one that takes it.
class TraceState {
public:
    ~TraceState() { End(); }

    std::mutex initLock;          // one initialisation at a time
    std::atomic<bool> initialised{false};
    std::atomic<uint16_t> limits[kTraceCategories] = {};

    // Runs TraceInit once unless it ran already.
    void EnsureInitialised() {
        // The flag is tested again under initLock, since another thread may have finished the
        // initialisation while this one waited.
        if (initialised.load()) return;
        std::lock_guard<std::mutex> hold(initLock);
        if (!initialised.load()) InitLocked(kDefaultProcessName);
    }
    // The caller holds initLock. lock_ is let go after the name is stored because opening the file
    // takes it again. The flag is set last, also when no file came of it, so that records do not
    // retry the start each time.
    void InitLocked(const char* processName) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            processName_ = processName != nullptr ? processName : kDefaultProcessName;
        }
        TraceReadSettings();
        if (SwitchedOn()) TraceOpenFile();
        initialised.store(true);
    }

    void Open() {
        char* name = TraceFileName();
        {
            std::lock_guard<std::mutex> hold(lock_);
            // A trace already running goes on in its file; the name just made is not needed.
            if (file_ != nullptr) {
                std::free(name);
                return;
            }
            if (name == nullptr) {
                SwitchOff();
                return;
            }
            fileName_ = name;
            std::free(name);
            // Made here and now, for this process only: never an existing
            // file, nor one a link points to.
            const int fd = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                                  0600);
            file_ = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
            if (file_ == nullptr) {
                if (fd >= 0) ::close(fd);
                SwitchOff();
                return;
            }
            const unsigned long time = TimeOfDay();
            const time_t now = std::time(nullptr);
            char date[32] = {};
            if (::ctime_r(&now, date) == nullptr) std::strcpy(date, "\n");
            // Numbers count from 0 after a start or an end of the trace, so the start line usually
            // takes 0000 and the limit lines follow from 0001.
            std::fprintf(file_, kStartLine, time, NextNumber(), static_cast<long>(now), date);
            for (size_t i = 0; i < kTraceCategories; ++i) {
                std::fprintf(file_, kLimitLine, time, NextNumber(), kCategories[i].name,
                             static_cast<long>(limits[i].load()));
            }
            if (!FlushLocked()) return;
        }
        // Called outside the block above because writing the header takes lock_ itself.
        TraceWriteProcessHeader();
    }

    void WriteHeader() {
        std::lock_guard<std::mutex> hold(lock_);
        if (file_ == nullptr) return;
        const unsigned long time = TimeOfDay();
        std::fprintf(file_, kProcessNameLine, time, NextNumber(), processName_.c_str());
        std::fprintf(file_, kProcessIdLine, time, NextNumber(), kProcessId);
        std::fprintf(file_, kHostNameLine, time, NextNumber(), kHostName);
        (void)FlushLocked();
    }

    Written Write(const RecordContext& context) {
        // A limit of 2 lets levels 1 and 2 through and filters 3; level 0 and unknown categories
        // never pass. A filtered record does not start the trace.
        if (context.level == 0 || context.category >= kTraceCategories ||
            context.level > limits[context.category].load()) {
            return Written::kFiltered;
        }
        // Must come before lock_ is taken, since initialising takes that lock too.
        EnsureInitialised();
        std::lock_guard<std::mutex> hold(lock_);
        if (file_ == nullptr) return Written::kNoFile;
        std::fputs(context.error ? kErrorMark : kPlainMark, file_);
        std::fprintf(file_, kRecordLine, static_cast<unsigned long>(context.time), NextNumber(),
                     static_cast<unsigned long>(context.category), static_cast<unsigned long>(context.level),
                     kThreadName, kUserName, static_cast<unsigned long>(context.line), context.source,
                     context.message);
        return FlushLocked() ? Written::kYes : Written::kNoFile;
    }

    // Ends the trace: a later record or TraceInit starts a new one, with a
    // new file numbered from 0, as at the start of the process, so records
    // written after an end are kept rather than dropped without a word.
    void End() {
        std::lock_guard<std::mutex> holdInit(initLock);
        std::lock_guard<std::mutex> hold(lock_);
        if (file_ != nullptr) {
            std::fprintf(file_, kEndLine, static_cast<unsigned long>(TimeOfDay()));
            std::fclose(file_);
            file_ = nullptr;
        }
        // The name is forgotten as well: a trace restarted by a record rather than by TraceInit
        // runs under the default process name. The limits and the flags stay as they are.
        processName_.clear();
        number_ = 0;
        initialised.store(false);
    }

    std::string FileName() {
        std::lock_guard<std::mutex> hold(lock_);
        return file_ != nullptr ? fileName_ : std::string();
    }

private:
    // Called with lock_ held.
    unsigned long NextNumber() { return number_++; }
    // Called with lock_ held. A file that cannot be written is given up.
    bool FlushLocked() {
        // Flushing each record brings a write error out at once and keeps what was written if the
        // process dies. After false, file_ is null and must not be used.
        if (std::fflush(file_) == 0 && std::ferror(file_) == 0) return true;
        std::fclose(file_);
        file_ = nullptr;
        SwitchOff();
        return false;
    }

    std::mutex lock_;
    uint32_t number_ = 0;       // guarded by lock_: the next record number
    FILE* file_ = nullptr;      // guarded by lock_
    std::string fileName_;      // guarded by lock_
    std::string processName_;   // guarded by lock_
};

TraceState g_state;

}  // namespace

namespace trace {

void SetTimeOfDayClock(TimeOfDayClock clock) {
    g_clock.store(clock);
}

const char* GetOpenFileName() {
    // A copy for each thread keeps the returned pointer valid until the same thread asks again,
    // even if the trace ends meanwhile. The name is empty when no file is open.
    thread_local std::string name;
    name = g_state.FileName();
    return name.c_str();
}

// Shortens a revision keyword to file and revision: "$Id: foo.cpp,v 1.5 1999/08/04" loses its
// first five characters, is cut five before the first slash (the year and its blank) to "foo.cpp,v
// 1.5", and ends as "foo.cpp;1.5". The first five characters go whatever they are; a null source
// gives an empty text.
void SourcePosition(const char* source, char* out, size_t size) {
    if (size == 0) return;
    out[0] = '\0';
    if (source == nullptr) return;
    std::string_view text(source, ::strnlen(source, kTraceMessageBytes));
    // Drop the keyword ("$Id: "), then the date and what follows it.
    text.remove_prefix(std::min<size_t>(5, text.size()));
    if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
        text = text.substr(0, slash >= 5 ? slash - 5 : 0);
    }
    std::string position(text);
    if (const size_t v = position.find(",v "); v != std::string::npos) {
        position.erase(v, 3);
        position.insert(v, 1, ';');
    }
    std::snprintf(out, size, "%s", position.c_str());
}

}  // namespace trace

extern "C" {

// The time is taken here, not when the message is written, and the context stays in force: several
// writes after one call share its time, line and level.
int TraceSetContext(uint16_t line, const char* source, uint16_t category, uint8_t error, uint16_t level) {
    RecordContext& context = Context();
    context.time = TimeOfDay();
    context.line = line;
    context.category = category;
    context.error = error != 0;
    context.level = level;
    trace::SourcePosition(source, context.source, sizeof context.source);
    return 0;
}

void TraceOpenFile(void) {
    g_state.Open();
}

// An unknown category is ignored, though its number is still returned. The next initialisation
// replaces the limit with the one from the settings.
uint8_t TraceSetLimit(uint8_t category, uint16_t limit) {
    if (category < kTraceCategories) g_state.limits[category].store(limit);
    return category;
}

void TraceReadSettings(void) {
    std::unique_ptr<os2::ProfileFile> profile;
    if (const std::optional<std::string> name = os2::ResolveProfileName(std::nullopt, ""); name) {
        profile = os2::ProfileFile::Open(*name);
    }
    // A setting that cannot be read keeps its default.
    auto read = [&](const char* key, const char* defaultValue) {
        std::optional<std::string> value;
        if (profile != nullptr) value = profile->ReadString(kSettingsSection, key, defaultValue);
        return ReadNumber(value ? *value : defaultValue);
    };
    // The settings can only switch tracing off. A missing or zero value clears the flag, any other
    // leaves it as it was, so without a settings file both end up off.
    if (read("TraceOn", "0") == 0) __atomic_store_n(&TraceOn, 0, __ATOMIC_RELAXED);
    if (read("ErrorTraceOn", "0") == 0) __atomic_store_n(&ErrorTraceOn, 0, __ATOMIC_RELAXED);
    // With no "All" setting the default 99 turns into limit 1 for every category.
    uint16_t all = read("All", "99");
    if (all == kAllMeansOne) all = 1;
    for (std::atomic<uint16_t>& limit : g_state.limits) limit.store(all);
    for (size_t i = 0; i < kTraceCategories; ++i) {
        // Zero means no limit of its own, so it cannot silence one category: with All=2, Net=3 and
        // Disk=0, Net gets 3 and Disk keeps 2.
        if (const uint16_t limit = read(kCategories[i].name, "0"); limit != 0) g_state.limits[i].store(limit);
    }
}

int TraceWriteArgs(const char* format, va_list arguments) {
    RecordContext& context = Context();
    // Cut at kTraceMessageBytes - 1 characters.
    std::vsnprintf(context.message, sizeof context.message, format != nullptr ? format : "", arguments);
    // Only a filtered record gives 1; one that found no file to go to gives 0 like a written one.
    return g_state.Write(context) == Written::kFiltered ? 1 : 0;
}

void TraceWriteProcessHeader(void) {
    g_state.WriteHeader();
}

// Unlike the start by a first record, this runs even when the trace is initialised: it takes the
// new name and reads the settings again, while an open file stays in use.
int TraceInit(const char* processName) {
    std::lock_guard<std::mutex> hold(g_state.initLock);
    g_state.InitLocked(processName);
    return 1;
}

int TraceWrite(const char* format, ...) {
    if (!SwitchedOn()) return 0;
    va_list arguments;
    va_start(arguments, format);
    const int result = TraceWriteArgs(format, arguments);
    va_end(arguments);
    return result;
}

// With bit 0 of flags set, object must come from malloc or its kin, and the returned pointer must
// no longer be used. A null object does no harm.
void* TraceEnd(void* object, uint32_t flags) {
    g_state.End();
    if ((flags & 1u) != 0) std::free(object);
    return object;
}

// Returns a name in memory the caller frees, such as TRC00042.tmp in the temp folder, or null when
// the path is too long, memory runs out or no try finds a free name.
char* TraceFileName(void) {
    const std::string folder = tools::GetTempFolder().GetFullText();
    std::random_device random;
    for (int attempt = 0; attempt < kFileNameTries; ++attempt) {
        char name[kTraceFileNameBytes];
        const int length = std::snprintf(name, sizeof name, "%s/%s%05u%s", folder.c_str(), kFilePrefix,
                                         static_cast<unsigned>(random() % 100000u), kFileExtension);
        if (length < 0 || static_cast<size_t>(length) >= sizeof name) return nullptr;
        struct stat info {};
        // lstat also sees a link that points nowhere, so such a name counts as taken. The name is
        // free only at this moment; the exclusive open in Open settles it.
        if (::lstat(name, &info) == 0 || errno != ENOENT) continue;
        auto* text = static_cast<char*>(std::calloc(kTraceFileNameBytes, 1));
        if (text != nullptr) std::memcpy(text, name, static_cast<size_t>(length) + 1);
        return text;
    }
    return nullptr;
}

// The caller frees the record. Its fields sit at fixed offsets (0, 20, 40, 45, 46) and the zeroed
// memory ends each text. The letter has no end of its own: read from 45 it runs on into the
// number, as "a4136".
char* GetVersionInfo(void) {
    auto* record = static_cast<char*>(std::calloc(kTraceVersionInfoBytes, 1));
    if (record == nullptr) return nullptr;
    std::strcpy(record, kBuildTime);
    std::strcpy(record + 20, kBuildDate);
    std::strcpy(record + 40, kRelease);
    record[45] = kBuildLetter;
    std::strcpy(record + 46, kBuildNumber);
    return record;
}

// Returns 0 only when the record reached the file, else 1. Both texts come with lengths and need
// no terminating zero.
int TraceReportDiagnostic(int level, const char* component, size_t componentLength, const char* text,
                          size_t textLength) {
    if (!SwitchedOn()) return 1;
    // A record of its own, leaving the thread's current one as it was.
    RecordContext report;
    report.time = TimeOfDay();
    report.category = kDiagnosticCategory;
    // Level 1 passes whenever the category's limit is not zero.
    report.level = 1;
    report.error = level == 0;
    std::snprintf(report.source, sizeof report.source, "%.*s", static_cast<int>(std::min<size_t>(componentLength, 999)),
                  component != nullptr ? component : "");
    static constexpr const char* kLevelNames[] = {"error", "warning", "info"};
    std::snprintf(report.message, sizeof report.message, "%s: %.*s", kLevelNames[level >= 0 && level <= 2 ? level : 0],
                  static_cast<int>(std::min<size_t>(textLength, kTraceMessageBytes)), text != nullptr ? text : "");
    return g_state.Write(report) == Written::kYes ? 0 : 1;
}

}  // extern "C"
