// What the month view's parts see of the view: the calendar view base with
// the month's own operations (its grid, the layout of its events, repainting a piece)
// and the state of tracking and scrolling that painting and the mouse share.
// GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/session/PostedMessageBox.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventPiece.h"
#include "platform/gui/geometry.h"
#include "platform/tools/date_time.h"

class TwMonthGrid;
class TwMonthLayout;
struct TwEventViewOptions;
namespace gui {
struct CommandEvent;
struct KeyEvent;
}

class TwMonthViewBase : public TwCalendarView {
public:
    static constexpr const char16_t* kViewOptionsName = u"EventViewOptions";

    TwMonthViewBase(TwFrame& frame, LocalDataViewRef dataView, const UString& calendarPath);
    ~TwMonthViewBase() override;

    virtual TwMonthGrid& GetGrid() = 0;
    virtual TwMonthLayout& GetLayout() = 0;
    // Repaints the week rows an event covers.
    virtual void InvalidatePiece(const TwEventPiece& piece, bool allDay) = 0;
    void InvalidateEventPiece(const TwEventPiece& piece) { InvalidatePiece(piece, piece.DayEvent != 0); }
    virtual gui::Size GetGridAreaSize() = 0;
    virtual void LoadCompleted() {}
    virtual void FirstWeekdayChanged(uint16_t /*oldWeekday*/, uint16_t /*newWeekday*/) {}
    virtual void RefreshRowTitles() {}
    // Lays the grid out anew for the shown dates and loads their entries.
    virtual void Relayout() {}
    // A command of the view window (or one a child hands on); true when taken.
    virtual bool HandleCommand(const gui::CommandEvent& /*command*/) { return false; }
    // A key of the view window (or one the title editor hands on).
    virtual bool KeyInput(const gui::KeyEvent& /*key*/) { return false; }
    // An event's pieces in the selected or the plain look.
    virtual void PaintEventPieces(TwEventPiece& /*piece*/, bool /*selected*/, bool /*frameOnly*/) {}
    // Storing an event failed for reason; the view tells the user later,
    // never from inside a focus change or its own end, also once it has gone.
    virtual void StoreFailed(const std::string& reason);

    uint8_t isTracking = 0;
    uint8_t isDragging = 0;
    uint8_t trackKind = 0;
    tools::Date trackAnchorDate = tools::Date::Today();
    tools::Date trackCurrentDate = tools::Date::Today();
    tools::Date trackPreviousDate = tools::Date::Today();
    uint8_t weekCountStart = 1;
    uint8_t scrollPending = 0;
    int32_t scrolledWeeks = 0;
    uint8_t locateRepaintPending = 0;
    // "EventViewOptions" as the frames hold it at the start; may be null.
    TwEventViewOptions* viewOptions = nullptr;

protected:
    // Set as the view goes: a store refused from now on loses its edit.
    bool closing_ = false;

private:
    PostedMessageBox storeBox_;
};
