// Hands a program's diagnostics to the trace library: each report of the
// tools layer becomes a trace record (errors as error records) while the
// trace is written, and the tools layer's own line otherwise. Inline, so it
// installs the sink in the program's own copy of the tools layer.
#pragma once

#include "platform/tools/diagnostics.h"
#include "trace/Trace.h"

inline void HandDiagnosticsToTrace() {
    tools::SetDiagnosticSink([](tools::DiagnosticLevel level, std::string_view component, std::string_view text) {
        if (TraceReportDiagnostic(static_cast<int>(level), component.data(), component.size(), text.data(),
                                  text.size()) != 0) {
            // Reporting again from the sink gives the default line.
            tools::Diagnose(level, component, text);
        }
    });
}
