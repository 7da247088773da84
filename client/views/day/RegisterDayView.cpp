#include "client/views/day/RegisterDayView.h"

#include <memory>

#include "client/session/TwHookRegistry.h"
#include "client/views/day/TwDayView.h"
#include "client/views/day/TwVTimeZoneDlgObject.h"
#include "platform/gui/window.h"

void RegisterDayView() {
    // The time-zone dialog's record, found by name from here on.
    (void)TwVTimeZoneDlgObject::StaticDescriptor();
    TwHookRegistry::Get().SetDayViewMaker([](TwFrame& parent, const gui::Window& host, const LocalDataViewRef& view,
                                             const binding::UString& calendarUid, const CDateList& dates,
                                             uint16_t mode, bool computeDates) {
        // Hidden until the component places and shows it.
        return std::unique_ptr<TwCalendarView>(std::make_unique<TwDayView>(
            parent, host, gui::kStyleHidden, view, calendarUid, dates, mode, computeDates));
    });
}

void UnregisterDayView() { TwHookRegistry::Get().SetDayViewMaker(nullptr); }
