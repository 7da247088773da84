#include "client/session/TwImportTextYearlyEvents.h"

TwImportTextYearlyEvents::TwImportTextYearlyEvents(tools::Stream& stream) : TwImportText(stream) { kind_ = kKind; }

void TwImportTextYearlyEvents::SetExpectedColumns() {
    SetColumns({"AccessLevel", "Categories", "StartDate", "Description", "", "", "REPEATEDYEARLY", ""});
    // Filled by the writer, never by the file: the count stays at the file's.
    columns_.push_back(binding::Wide("DayEvent"));
    columns_.push_back(binding::Wide("Recurrencies"));
}

bool TwImportTextYearlyEvents::GetBool(std::string_view property) { return property == "DayEvent"; }
