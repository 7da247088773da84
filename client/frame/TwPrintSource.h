// What the print commands read from the window that prints (the combined
// view implements it; tests use a fake): the kind of its environment, its
// event view's mode and shown dates, the configuration a printout sees, and
// its selections.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/binding/ustring.h"
#include "platform/gui/window.h"
#include "platform/tools/date_time.h"

struct TwUIConfiguration;

class TwPrintSource {
public:
    virtual ~TwPrintSource() = default;

    // "event" or "task": the Type of the window's environment.
    virtual binding::UString GetEnvironmentType() = 0;
    // Whether the event view is shown, and its mode name ("day", "week",
    // "month", "multiday", "multiweek", "eventbrowser").
    virtual bool ShowsEventView() = 0;
    virtual binding::UString GetViewModeName() = 0;
    // The event view's shown dates, in date order.
    virtual std::vector<tools::Date> GetShownDates() = 0;
    // The first day of the week, 1 Monday .. 7 Sunday.
    virtual uint16_t GetFirstWeekDay() = 0;
    // The configuration of the window's environment as a printout sees it.
    virtual void InitConfiguration(TwUIConfiguration& configuration) = 0;
    // The selected items of the event view and their container; of the task
    // browser, false when the window has none.
    virtual void GetEventSelection(std::vector<binding::UString>& uids, binding::UString& container) = 0;
    virtual bool GetTaskSelection(std::vector<binding::UString>& uids, binding::UString& container) = 0;
    // The window dialogs of the print are shown over.
    virtual gui::Window GetWindow() = 0;
};
