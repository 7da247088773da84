// An event as an item form edits it: the stored event and the rights the
// server computed for the user ("AccessMode"), which the form reads along
// and never writes back unless a control is bound to it.
#pragma once

#include <cstdint>

#include "core/items/TwEvent.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwClientEvent : TwStruct<TwClientEvent, TwEvent> {
    static constexpr const char16_t* kClassName = u"TwClientEvent";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwClientEvent> Properties();

    uint16_t AccessMode = 0;
};
