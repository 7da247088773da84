// What a dispatcher says of one command: whether it can run now and its
// extra state. Listeners get a freshly computed record on every change;
// nothing caches one.
#pragma once

#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"

struct TwCommandState {
    binding::UString URL;
    bool Enabled = true;
    // A BOOL means checked or not; a UString carries a text (a title).
    TwValueHolder Value;
    // Set only in the last notice a dying dispatcher sends each listener.
    bool Released = false;
};
