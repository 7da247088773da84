// Told of every finished job that carries its link. The listener owns the
// link it hands to jobs and detaches it when it goes. A derived listener
// whose JobFinished uses its own members calls DetachJobs first in its
// destructor.
#pragma once

#include <memory>

#include "core/dataview/TwJobCompletionLink.h"

class TwJob;

class TwJobCompletionListener {
public:
    TwJobCompletionListener();
    virtual ~TwJobCompletionListener();
    TwJobCompletionListener(const TwJobCompletionListener&) = delete;
    TwJobCompletionListener& operator=(const TwJobCompletionListener&) = delete;

    // Runs on the thread that ran the job, right after its work.
    virtual void JobFinished(TwJob& job) = 0;

    // The link to hand to jobs (TwJob::SetCompletionLink).
    const std::shared_ptr<TwJobCompletionLink>& GetCompletionLink() const { return link_; }

protected:
    void DetachJobs() { link_->Detach(); }

private:
    std::shared_ptr<TwJobCompletionLink> link_;
};
