// What every month sheet keeps beside the windowless grid: the view it
// serves and the layout of its events, the two entry images, the cell font and text metrics,
// the focus flag of the selection colours and a call posted once after
// construction, when the view is in place. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "client/session/TwMainThreadCall.h"
#include "client/views/month/TwMonthGrid.h"
#include "platform/gui/geometry.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"

class TwMonthLayout;
class TwMonthViewBase;

class TwMonthSheetBase : public TwMonthGrid {
public:
    static constexpr uint16_t kRecurrenceImage = 263;
    static constexpr uint16_t kReminderImage = 264;

    // onStartup runs once, later, on the GUI thread.
    TwMonthSheetBase(TwMonthViewBase& owner, TwMonthLayout& layout, std::function<void()> onStartup);
    ~TwMonthSheetBase() override;
    TwMonthSheetBase(const TwMonthSheetBase&) = delete;
    TwMonthSheetBase& operator=(const TwMonthSheetBase&) = delete;

    // The point lies above the rows, in the weekday header.
    bool IsInHeader(gui::Point point) const { return point.y < headerHeight; }
    // The strip at the left of an entry that marks it; the rectangle itself
    // when the strip would be empty.
    gui::Rect GetMarkRect(const gui::Rect& rect) const;
    // Entry line `line` is free again in every cell from first to last.
    void FreeLineInRange(uint16_t line, tools::Date first, tools::Date last);
    virtual void ClearUsedLines() {}

    TwMonthViewBase* view;
    TwMonthLayout* layoutRef;
    gui::Image image263;
    gui::Image image264;
    gui::Font cellFont;
    int32_t lineHeight = kDefaultHeaderHeight;
    int32_t barInset = 3;
    int32_t textMargin = 2;
    int32_t markWidth = 5;
    int32_t quarterLine = 2;
    uint8_t hasFocus = 0;
    TwMainThreadCall startupCall;
};
