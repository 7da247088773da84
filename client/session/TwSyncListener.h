// The running handheld synchronisation listener as the session holds it:
// destroying it stops its thread and waits for it.
#pragma once

class TwSyncListener {
public:
    virtual ~TwSyncListener() = default;
};
