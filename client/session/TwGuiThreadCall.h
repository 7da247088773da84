// A call run on the GUI thread for another thread: the sender builds it on
// its stack, hands it to CallOnGuiThread and waits until it has run. The
// client data view's notification thread hands its change records over
// this way.
#pragma once

#include "platform/osl/condition.h"

class TwGuiThreadCall {
public:
    TwGuiThreadCall() = default;
    virtual ~TwGuiThreadCall() = default;
    TwGuiThreadCall(const TwGuiThreadCall&) = delete;
    TwGuiThreadCall& operator=(const TwGuiThreadCall&) = delete;

    // The work; runs on the GUI thread, once per CallOnGuiThread.
    virtual void Run() = 0;

private:
    friend bool CallOnGuiThread(TwGuiThreadCall& call);
    class Dispatch;

    osl::Condition completion_;  // set when the posted call ran or was dropped
    bool ran_ = false;           // written before completion_ is set
};

// On the GUI thread runs the call at once. Elsewhere posts it to the GUI
// thread and waits until it has run. False, without waiting, when the GUI
// thread will never run it (no application, or its loop has ended, which
// also drops a call posted before). The sender must hold nothing the GUI
// thread needs to reach the call (the global lock in particular).
[[nodiscard]] bool CallOnGuiThread(TwGuiThreadCall& call);
