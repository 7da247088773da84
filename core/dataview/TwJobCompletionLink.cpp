/*
 * Forwards a finished job to the listener under the mutex, so Detach waits out a notification
 * running on another thread.
 */
#include "core/dataview/TwJobCompletionLink.h"

#include "core/dataview/TwJobCompletionListener.h"

void TwJobCompletionLink::Notify(TwJob& job) {
    osl::Guard hold(mutex_);
    if (listener_) listener_->JobFinished(job);
}

void TwJobCompletionLink::Detach() {
    osl::Guard hold(mutex_);
    listener_ = nullptr;
}

bool TwJobCompletionLink::IsAttached() const {
    osl::Guard hold(mutex_);
    return listener_ != nullptr;
}
