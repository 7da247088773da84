/*
 * Runs a job's work, then reports it; a Run that throws skips the report.
 */
#include "core/dataview/TwJob.h"

#include "core/dataview/TwJobCompletionLink.h"

void TwJob::Execute() {
    Run();
    if (completion_) completion_->Notify(*this);
}
