// The macros "ScheduleFunction.Functions.deleteFilterTasks" and
// "ScheduleFunction.Functions.deleteFilterEvents": they delete the tasks or
// events the filter of the schedule window that last had the focus shows.
// The items are read through a calendar-access cursor over that window's
// calendar, filter kept, and removed through it, so the server's rights for
// the connection's user decide; the user agrees once to the count first.
// Refusals the server reports are counted and shown. GUI thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/objmodel/cursor.h"

class TwDeleteFilterMacros {
public:
    static constexpr std::u16string_view kTasksMacro = u"ScheduleFunction.Functions.deleteFilterTasks";
    static constexpr std::u16string_view kEventsMacro = u"ScheduleFunction.Functions.deleteFilterEvents";
    // Messages of ours.
    static constexpr uint16_t kNoCalendarText = 7220;
    static constexpr uint16_t kNothingShownText = 7221;
    static constexpr uint16_t kDeleteTasksQuestion = 7222;
    static constexpr uint16_t kDeleteEventsQuestion = 7223;
    static constexpr uint16_t kRefusedText = 7224;

    // Deletes what the window's filter shows; the number of items removed
    // (refused ones not counted). Every outcome but a plain success is shown.
    static uint32_t Run(bool events);
    // The same over the rows of cursor, neither sorted nor grouped.
    static uint32_t DeleteRows(objmodel::XCursor& cursor, bool events);
    // Puts both macros on the macro registry.
    static void Register();
};
