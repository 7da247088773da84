// The levels of one opened container as the queries see them, from the
// stored container up: each filter level is a container over the one
// beneath and listens to it. Which level a query reads is decided here
// alone, so a level added later is picked up by every query at once.
//
// The record does not own its levels: the opener of the container does,
// and they outlive every layer that reads them. A level that the container
// does not have stays null. Until a container has its filter levels, its
// opener may name the stored container as the rights filter; every viewer
// then sees every object.
#pragma once

#include <cstdint>

class TwContainer;
struct TwTimeZone;

struct TwContainerLevels {
    enum class Level : uint8_t {
        kStoredContainer,
        kClassFilter,   // class rules and computed properties
        kRightsFilter,  // what the viewer may see and change
        kClientFilter,  // times in the view's zone
        kOccurrenceContainer,
    };

    TwContainer* storedContainer = nullptr;
    TwContainer* classFilter = nullptr;
    TwContainer* rightsFilter = nullptr;
    TwContainer* clientFilter = nullptr;
    TwContainer* occurrenceContainer = nullptr;
    // The server's time zones, for the layers that convert times.
    TwContainer* timeZoneContainer = nullptr;
    // The data view's current zone.
    const TwTimeZone* viewTimeZone = nullptr;

    // The container a query on that level reads; null when there is none. A
    // container without a client filter (resources, time zones) is read
    // through its rights filter instead.
    TwContainer* LevelToRead(Level level) const;
};
