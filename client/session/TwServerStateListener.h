// Hears a connection context's server go and come back (its watch): each
// change once, on the GUI thread, and the delivery note change. Windows
// show both in their status.
#pragma once

class TwServerStateListener {
public:
    virtual ~TwServerStateListener() = default;
    // lost: the server went (true) or is connected again (false).
    virtual void ServerStateChanged(bool lost) = 0;
    // While it is lost: the next attempt was set, or one started (the
    // connection's GetSecondsToRetry says which).
    virtual void RetryScheduled() {}
    // While it is lost: the server answered and asks for a login, its Log
    // in box open (true), or the box closed (false).
    virtual void LoginAsked(bool /*open*/) {}
    // The note on the user's failed deliveries changed.
    virtual void DeliveryNoteChanged() {}
};
