// The link a completion listener shares with the jobs that report to it.
// The listener clears it when it goes, so a job that outlives its listener
// only runs. Notify and Detach exclude each other: once Detach has returned
// no notification is in progress or will follow.
#pragma once

#include "platform/osl/mutex.h"

class TwJob;
class TwJobCompletionListener;

class TwJobCompletionLink {
public:
    explicit TwJobCompletionLink(TwJobCompletionListener* listener) : listener_(listener) {}
    TwJobCompletionLink(const TwJobCompletionLink&) = delete;
    TwJobCompletionLink& operator=(const TwJobCompletionLink&) = delete;

    // Tells the listener of the finished job, if it is still there.
    void Notify(TwJob& job);
    void Detach();
    bool IsAttached() const;

private:
    // Re-entrant, so a listener may let itself go from inside its notification.
    mutable osl::Mutex mutex_;
    TwJobCompletionListener* listener_;  // guarded by mutex_
};
