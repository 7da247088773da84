/*
 * Deletes the window it was given once the job queue runs it.
 */
#include "client/browsers/TwDestroyWindowJob.h"

void TwDestroyWindowJob::Run() { window_.Destroy(); }
