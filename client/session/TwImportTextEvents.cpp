/*
 * Binds the event kind and its eight file columns, the last three skipped, to the text layout.
 */
#include "client/session/TwImportTextEvents.h"

TwImportTextEvents::TwImportTextEvents(tools::Stream& stream) : TwImportText(stream) { kind_ = kKind; }

void TwImportTextEvents::SetExpectedColumns() {
    SetColumns({"AccessLevel", "Categories", "StartDate", "EndDate", "Description", "", "", ""});
}
