/*
 * Calls each record class getter once during static initialisation, and hands out the same table
 * of getters.
 */
#include "core/dataview/TwLayerRecordClasses.h"

#include <array>

#include "core/dataview/TwBusyDayInfx.h"
#include "core/dataview/TwBusyRange.h"
#include "core/dataview/TwReminderInfx.h"

namespace {

constexpr std::array<TwObjectClass* (*)(), 3> kGetters{
    &GetTwBusyDayInfxClass,
    &GetTwReminderInfxClass,
    &GetTwBusyRangeClass,
};

// Initialised for its side effect only; the constexpr table is ready before it.
[[maybe_unused]] const bool g_layerRecordClassesReady = [] {
    for (auto getter : kGetters) getter();
    return true;
}();

}  // namespace

std::span<TwObjectClass* (*const)()> GetTwLayerRecordClassGetters() { return kGetters; }
