// The one way code reports what nobody else hears of: a failure with no caller
// left to tell, a warning about a setting, a program's messages. Each report
// is a level, the reporting component (a program, a class, or for a compiler
// the source position) and a text. By default it becomes one line on the
// standard error stream, "component: level: text"; the sink can be replaced
// (the trace subsystem takes it over, tests record what is reported).
// Reports are serialised: a sink is never called by two threads at once, and
// once SetDiagnosticSink returns the sink it replaced is no longer called.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tools {

enum class DiagnosticLevel { kError, kWarning, kInfo };

// "error", "warning" or "info".
const char* GetDiagnosticLevelName(DiagnosticLevel level) noexcept;

// The text the default sink writes for one report, without the line end.
std::string FormatDiagnostic(DiagnosticLevel level, std::string_view component, std::string_view text);

// Reports one diagnostic. Never throws: a sink that throws, or a line that
// cannot be built, falls back to the default line. A sink that reports again
// from inside itself gets the default line, not itself.
void Diagnose(DiagnosticLevel level, std::string_view component, std::string_view text) noexcept;

// For texts that may name their level first ("warning: the file ..."): the
// level named, with its prefix taken off text; fallback, text unchanged, when
// it names none.
DiagnosticLevel TakeDiagnosticLevel(std::string_view& text, DiagnosticLevel fallback) noexcept;

using DiagnosticSink = std::function<void(DiagnosticLevel level, std::string_view component, std::string_view text)>;

// Installs sink and returns the one it replaces (empty for the default); an
// empty sink restores the default line. Not to be called from a sink.
DiagnosticSink SetDiagnosticSink(DiagnosticSink sink);

}  // namespace tools
