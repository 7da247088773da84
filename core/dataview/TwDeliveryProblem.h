// One delivery to another calendar that failed, as a send thread reports
// it for its sender (TwDeliveryProblems).
#pragma once

#include <cstdint>

#include "platform/binding/ustring.h"

struct TwDeliveryProblem {
    binding::UString SenderUrl;  // calendar URL of the user who sent it
    binding::UString ItemUid;
    binding::UString Title;
    binding::UString Recipient;  // the calendar URL it was meant for
    binding::UString Reason;
    uint16_t Method = 0;         // TwSendKind
    bool GivenUp = false;        // else tried again in RetryTimeout seconds
    uint16_t RetryTimeout = 0;
    uint32_t Attempts = 0;       // failed attempts so far
};
