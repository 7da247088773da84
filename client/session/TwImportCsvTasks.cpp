/*
 * Binds the CSV reader to tasks; an unmatched header falls back to the same positions that a
 * matched one uses.
 */
#include "client/session/TwImportCsvTasks.h"

TwImportCsvTasks::TwImportCsvTasks(tools::Stream& stream) : TwImportCsv(stream) { kind_ = kKind; }

TwImportCsvTasks::TwImportCsvTasks(tools::Stream& stream, TwImportIniMapping mapping)
    : TwImportCsv(stream, std::move(mapping)) {
    kind_ = kKind;
}

void TwImportCsvTasks::SetExpectedColumns() { MatchHeader(GetMapping().tasksList, TaskExportColumns, TaskExportColumns); }
