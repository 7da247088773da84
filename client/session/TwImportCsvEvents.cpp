/*
 * Binds the CSV reader to events: the constructors set the inherited kind_, and the mapping's
 * event headers choose the columns.
 */
#include "client/session/TwImportCsvEvents.h"

TwImportCsvEvents::TwImportCsvEvents(tools::Stream& stream) : TwImportCsv(stream) { kind_ = kKind; }

TwImportCsvEvents::TwImportCsvEvents(tools::Stream& stream, TwImportIniMapping mapping)
    : TwImportCsv(stream, std::move(mapping)) {
    kind_ = kKind;
}

void TwImportCsvEvents::SetExpectedColumns() { MatchHeader(GetMapping().eventsList, EventExportColumns, DefaultEventColumns); }
