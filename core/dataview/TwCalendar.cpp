/*
 * Has the class descriptor built at load time by a namespace-scope initialiser.
 */
#include "core/dataview/TwCalendar.h"

namespace {

[[maybe_unused]] const bool g_calendarClassReady = [] {
    GetTwCalendarClass();
    return true;
}();

}  // namespace

TwObjectClass* GetTwCalendarClass() { return TwCalendar::Class(); }
