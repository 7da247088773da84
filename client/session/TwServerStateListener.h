// Hears a connection context's server go and come back (its watch): each
// change once, on the GUI thread. Windows show it in their status.
#pragma once

class TwServerStateListener {
public:
    virtual ~TwServerStateListener() = default;
    // lost: the server went (true) or is connected again (false).
    virtual void ServerStateChanged(bool lost) = 0;
};
