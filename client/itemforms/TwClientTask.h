// A task as an item form edits it: the stored task and the rights the
// server computed for the user ("AccessMode"), which the form reads along
// and never writes back unless a control is bound to it.
#pragma once

#include <cstdint>

#include "core/items/TwTask.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwClientTask : TwStruct<TwClientTask, TwTask> {
    static constexpr const char16_t* kClassName = u"TwClientTask";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwClientTask> Properties();

    uint16_t AccessMode = 0;
};
