/*
 * Maps the level a query asks for to one of the record's borrowed pointers, so a caller must be
 * ready for null.
 */
#include "core/dataview/TwContainerLevels.h"

TwContainer* TwContainerLevels::LevelToRead(Level level) const {
    switch (level) {
        case Level::kStoredContainer: return storedContainer;
        case Level::kClassFilter: return classFilter;
        case Level::kRightsFilter: return rightsFilter;
        case Level::kClientFilter: return clientFilter != nullptr ? clientFilter : rightsFilter;
        case Level::kOccurrenceContainer: return occurrenceContainer;
    }
    // Reached only by a value outside the enumeration.
    return nullptr;
}
