// The class rules of users and resources: reads can ask for "CalendarURL",
// the URL under which the record's calendar is reached on this server, and
// a password written in clear is stored only as its hash.
#pragma once

#include <cstdint>

#include "core/dataview/TwItemClassHandler.h"

class TwScheduleServer;

class TwResourceClassHandler : public TwItemClassHandler {
public:
    // Not owned; the server outlives the handler.
    explicit TwResourceClassHandler(TwScheduleServer* server);

    // Drops "CalendarURL" and replaces each Password value by the hash of
    // its text (empty stays empty: no password). When a hash cannot be made
    // an update keeps the old password and a new record gets one that no
    // text verifies against, never an empty one.
    void CheckWrite(TwObject* object, TwPropertyValueList& values, uint16_t flags) override;
    void PrepareRead(State& state, TwObject* object, TwPropertyNameList& names) override;
    void CompleteRead(State& state, TwObject* object, TwPropertyValueList& values,
                      const TwPropertyNameList* names) override;
    void ResolveVirtualHandles(TwValueList& list) override;

private:
    TwScheduleServer* server_;  // not owned
};
