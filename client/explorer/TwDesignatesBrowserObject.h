// A row of a list of designates: who acts for a user and with which
// rights, both as display texts.
#pragma once

#include <cstdint>

#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwDesignatesBrowserObject : TwStruct<TwDesignatesBrowserObject> {
    static constexpr const char16_t* kClassName = u"TwDesignatesBrowserObject";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwDesignatesBrowserObject> Properties();

    binding::UString User;    // "UString"
    binding::UString Rights;  // "UString"
};

// The class descriptor, initialised on first use.
inline TwObjectClass* GetTwDesignatesBrowserObjectClass() { return TwDesignatesBrowserObject::Class(); }
