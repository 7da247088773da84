// Names the file from which a new schedule storage takes its time zones.
// The program that builds a TwScheduleServer gives it one.
#pragma once

#include "platform/binding/ustring.h"

class TwDefaultDataProvider {
public:
    virtual ~TwDefaultDataProvider() = default;
    // The full path of a file in the object text format.
    virtual void GetDefaultDataPath(binding::UString& path) = 0;
};
