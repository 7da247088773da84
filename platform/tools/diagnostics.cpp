#include "platform/tools/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace tools {

namespace {

struct SinkState {
    std::mutex mutex;
    DiagnosticSink sink;  // guarded by mutex; empty for the default
};

// Reports may come from the destructors of other statics, in any order, so
// the state is built on first use and never destroyed.
SinkState& GetState() {
    alignas(SinkState) static unsigned char storage[sizeof(SinkState)];
    static SinkState* const state = ::new (static_cast<void*>(storage)) SinkState();
    return *state;
}

// Set while this thread is inside a sink.
thread_local bool t_inSink = false;

// The default sink: the standard error stream. One write per report, so
// lines of several threads (and processes sharing the descriptor) do not
// interleave.
void WriteLine(DiagnosticLevel level, std::string_view component, std::string_view text) noexcept {
    std::FILE* const out = stderr;
    try {
        std::string line = FormatDiagnostic(level, component, text);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    } catch (...) {
        // No memory for the line: write its pieces under the stream's lock.
        flockfile(out);
        std::fwrite(component.data(), 1, component.size(), out);
        std::fputs(": ", out);
        std::fputs(GetDiagnosticLevelName(level), out);
        std::fputs(": ", out);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fputc('\n', out);
        funlockfile(out);
    }
}

}  // namespace

const char* GetDiagnosticLevelName(DiagnosticLevel level) noexcept {
    switch (level) {
        case DiagnosticLevel::kError: return "error";
        case DiagnosticLevel::kWarning: return "warning";
        case DiagnosticLevel::kInfo: return "info";
    }
    return "error";
}

std::string FormatDiagnostic(DiagnosticLevel level, std::string_view component, std::string_view text) {
    // A text given with its own line end keeps one line end only.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::string line;
    line.reserve(component.size() + text.size() + 12);
    line += component;
    line += ": ";
    line += GetDiagnosticLevelName(level);
    line += ": ";
    line += text;
    return line;
}

void Diagnose(DiagnosticLevel level, std::string_view component, std::string_view text) noexcept {
    if (t_inSink) {
        WriteLine(level, component, text);
        return;
    }
    SinkState& state = GetState();
    std::unique_lock<std::mutex> hold(state.mutex, std::defer_lock);
    try {
        hold.lock();
    } catch (...) {
        WriteLine(level, component, text);
        return;
    }
    if (!state.sink) {
        WriteLine(level, component, text);
        return;
    }
    t_inSink = true;
    try {
        state.sink(level, component, text);
    } catch (...) {
        // The report is not lost with the sink.
        WriteLine(level, component, text);
    }
    t_inSink = false;
}

DiagnosticSink SetDiagnosticSink(DiagnosticSink sink) {
    SinkState& state = GetState();
    std::lock_guard<std::mutex> hold(state.mutex);
    return std::exchange(state.sink, std::move(sink));
}

DiagnosticLevel TakeDiagnosticLevel(std::string_view& text, DiagnosticLevel fallback) noexcept {
    for (DiagnosticLevel level : {DiagnosticLevel::kError, DiagnosticLevel::kWarning, DiagnosticLevel::kInfo}) {
        const std::string_view name = GetDiagnosticLevelName(level);
        if (text.size() > name.size() + 2 && text.starts_with(name) && text.substr(name.size(), 2) == ": ") {
            text.remove_prefix(name.size() + 2);
            return level;
        }
    }
    return fallback;
}

}  // namespace tools
