/*
 * Binds the task kind and its ten file columns to the text layout; the sixth and seventh are
 * skipped.
 */
#include "client/session/TwImportTextTasks.h"

TwImportTextTasks::TwImportTextTasks(tools::Stream& stream) : TwImportText(stream) { kind_ = kKind; }

void TwImportTextTasks::SetExpectedColumns() {
    SetColumns({"AccessLevel", "Categories", "StartDate", "DueDate", "Description", "", "", "Priority",
                "CompletionDate", "State"});
}
