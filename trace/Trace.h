// The trace library tcx517tx: writes trace records of a process into a text
// file, one line per record (time, running number, category and level,
// thread and user, source position, message). Each of the seven categories
// has a level limit; a record is written when its level lies within the
// limit of its category. Tracing starts switched off; a client switches it
// on through TraceOn or ErrorTraceOn, and the "TraceLevel" section of the
// program's profile can switch it off again and set the limits.
//
// Invariants:
// - The current record (TraceSetContext) is the calling thread's own:
//   threads tracing at once never mix each other's fields.
// - One mutex guards the file, the writing of a line and the record
//   number, so lines are whole and their numbers rise in file order.
// - The trace file is a new file made for this process only (0600, never
//   an existing file or link); one that cannot be made or written switches
//   tracing off for the rest of the process.
//
// The functions and switches are exported by name with C linkage: a
// shared library here has no export ordinals.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define TW_TRACE_EXPORT __attribute__((visibility("default")))

extern "C" {

// Switches: non-zero writes records (TraceOn), error records (ErrorTraceOn).
TW_TRACE_EXPORT extern uint8_t TraceOn;
TW_TRACE_EXPORT extern uint8_t ErrorTraceOn;

// Sets the calling thread's current record: source line, a version-control
// identification text of the source ("$Id: trace.c,v 1.5 1999/08/04 ..."),
// category (0 to 6), whether it is an error record, and level. 0.
TW_TRACE_EXPORT int TraceSetContext(uint16_t line, const char* source, uint16_t category, uint8_t error,
                                    uint16_t level);
// Makes a new trace file and writes the start lines.
TW_TRACE_EXPORT void TraceOpenFile(void);
// Sets one category's limit; the index (a category outside 0 to 6 is
// left alone).
TW_TRACE_EXPORT uint8_t TraceSetLimit(uint8_t category, uint16_t limit);
// Reads the settings from the profile.
TW_TRACE_EXPORT void TraceReadSettings(void);
// Formats and writes one record: 0 written or skipped (no file), 1
// filtered out (level 0, beyond its category's limit, or no category).
TW_TRACE_EXPORT int TraceWriteArgs(const char* format, va_list arguments);
// Writes the process name, id and host lines.
TW_TRACE_EXPORT void TraceWriteProcessHeader(void);
// Initialises the library for processName; 1.
TW_TRACE_EXPORT int TraceInit(const char* processName);
// As TraceWriteArgs when tracing or error tracing is on; else nothing.
TW_TRACE_EXPORT int TraceWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the trace: the end line, and the file is closed; a later TraceInit
// or record starts a new trace, its lines numbered from 0. Frees object
// (allocated with malloc) when bit 0 of flags is set; returns object.
TW_TRACE_EXPORT void* TraceEnd(void* object, uint32_t flags);
// A new text of 100 bytes (free it with free) naming a file that does not
// exist yet in the folder for temporary files; null when none fits.
TW_TRACE_EXPORT char* TraceFileName(void);
// A new 51-byte build record (free it with free): time at 0, date at 20,
// release at 40, build letter at 45, build number at 46.
TW_TRACE_EXPORT char* GetVersionInfo(void);
// Writes one diagnostic of the tools layer as a record (level 0 error, 1
// warning, 2 info); 0 when written, else 1 (the caller reports it itself).
TW_TRACE_EXPORT int TraceReportDiagnostic(int level, const char* component, size_t componentLength,
                                          const char* text, size_t textLength);

}  // extern "C"

inline constexpr size_t kTraceCategories = 7;
inline constexpr size_t kTraceMessageBytes = 10000;  // messages are cut at one less
inline constexpr size_t kTraceFileNameBytes = 100;
inline constexpr size_t kTraceVersionInfoBytes = 51;

namespace trace {

// What tests reach inside the library (it is linked as a static layer
// there): the clock of the time field (HHMMSShh, local time; null restores
// it) and the name of the open trace file.
using TimeOfDayClock = uint32_t (*)();
void SetTimeOfDayClock(TimeOfDayClock clock);
const char* GetOpenFileName();
// The source position TraceSetContext keeps for a source text.
void SourcePosition(const char* source, char* out, size_t size);

}  // namespace trace
