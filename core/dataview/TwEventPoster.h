// Where jobs go to run on another thread. The client registers one poster
// for its user-interface thread; a TwJobThread is one as well. The
// registered poster is process-wide.
#pragma once

#include <memory>

class TwJob;

class TwEventPoster {
public:
    virtual ~TwEventPoster() = default;
    // Takes the job over and runs it later, in posting order.
    virtual void PostJob(std::unique_ptr<TwJob> job) = 0;
    // Removes the job from the queue and destroys it when it is still
    // queued; a job not queued (running, done, never posted) is not touched.
    virtual void RevokeJob(TwJob* job) = 0;
};

// Registers the process-wide poster (not owned; it must outlive its use),
// replacing any earlier one; null unregisters. Returns the poster.
TwEventPoster* SetEventPoster(TwEventPoster* poster);
TwEventPoster* GetEventPoster();
// Hands the job to the registered poster. Without one the job is destroyed
// unrun, traced, and false is returned.
bool PostEvent(std::unique_ptr<TwJob> job);
// Passes the job to the registered poster's revoke; nothing without one.
void RevokeEvent(TwJob* job);
