#include "client/views/month/RegisterMonthView.h"

#include <memory>

#include "client/session/TwHookRegistry.h"
#include "client/views/month/TwMonthView.h"
#include "platform/gui/window.h"

namespace {

// As the component builds it: hidden until placed and shown, weekends
// compressed vertically, every kind of entry shown.
constexpr uint8_t kCompression = 2;
constexpr uint8_t kDisplayStyle = 4;

}  // namespace

void RegisterMonthView() {
    TwHookRegistry::Get().SetMonthViewMaker([](TwFrame& parent, const gui::Window& host, const LocalDataViewRef& view,
                                               const binding::UString& calendarUid, const CDateList& dates,
                                               uint16_t mode, bool align) {
        return std::unique_ptr<TwCalendarView>(std::make_unique<TwMonthView>(
            parent, host, gui::kStyleHidden, view, calendarUid, dates, kCompression, kDisplayStyle,
            static_cast<uint8_t>(mode == 4 ? 4 : 2), align));
    });
}

void UnregisterMonthView() { TwHookRegistry::Get().SetMonthViewMaker(nullptr); }
