// The thread of a mail send protocol provider: waits for the provider's
// wake-up and sends what is queued, until it is asked to stop.
#pragma once

#include "platform/osl/thread.h"

class TwProtocolProvider;

class TwMailSenderThread final : public osl::Thread {
public:
    explicit TwMailSenderThread(TwProtocolProvider* provider) : provider_(provider) {}
    ~TwMailSenderThread() override;

    // Also wakes the thread, so it ends after one more send.
    void Terminate() override;

protected:
    void Run() override;

private:
    TwProtocolProvider* const provider_;  // outlives the thread: it joins before it goes
};
