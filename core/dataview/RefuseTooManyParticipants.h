// The cap on an item's participants. Each participant's calendar gets a copy
// of the item with every participant in it, so what one write leaves
// stored and sent grows with the square of their number: a write that gives
// an item more than the server's MaxParticipants is refused whole, before
// anything is stored, and its caller told both numbers.
#pragma once

#include <cstdint>

#include "core/values/TwPropertyValue.h"

class TwObjectClass;

// Raises InvalidValueException ("the item has 12000 participants, more than
// the 500 this server takes (MaxParticipants)") when values give an item of
// cls more than limit participants; nothing for other classes and values.
void RefuseTooManyParticipants(const TwObjectClass* cls, const TwPropertyValueList& values, uint32_t limit);
