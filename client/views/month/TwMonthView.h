// The month (kind 2) and multi-week (kind 4) view of the event-view
// component: a child window holding the week grid, a vertical scroll bar
// through a period of months a week a step, and under it two buttons that
// step a whole period back and forth. It owns the sheet (grid, kinds,
// options, title editor), the layout (the events cut into placed pieces)
// and the painter; the "EventViewOptions" set found through the frames
// gives its settings and takes them back at its end, and in the multi-week
// kind "MonthViewOptionsMultiWeek" keeps the first date of each shown week.
// The small calendar beside it, when the component has one, selects the
// shown dates after every change. Every change of the shown dates goes
// through one sequence: keep the cursor's dates, change, lay out and
// reload, put the cursor back on the nearest shown dates. The shown dates
// are never empty. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client/frame/CDateList.h"
#include "client/frame/TwDispatchProvider.h"
#include "client/frame/TwRunningOptionsListener.h"
#include "client/views/month/TwMonthLayout.h"
#include "client/views/month/TwMonthPainter.h"
#include "client/views/month/TwMonthSheet.h"
#include "client/views/month/TwMonthScrollBar.h"
#include "client/views/month/TwMonthViewBase.h"
#include "platform/gui/output_device.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwMonthView final : public TwMonthViewBase, public gui::WindowHandler, public TwRunningOptionsListener {
    // First: the sheet's editor is a child of it.
    gui::Window window_;

public:
    static constexpr uint32_t kButtonStyle = 0xC00200;
    static constexpr uint16_t kPreviousImage = 3771;
    static constexpr uint16_t kNextImage = 3772;
    // The box when what is typed makes no event.
    static constexpr uint16_t kNoNewEventText = 3974;
    static constexpr int32_t kScrollBarWidth = 16;

    // host is the component's window; style 0x40 keeps the window hidden
    // until the component shows it. compression is 2 vertical, 1
    // horizontal, else none; kind 2 or 4. With align the dates are those
    // of the kind around the first given date.
    TwMonthView(TwFrame& frame, const gui::Window& host, uint32_t style, const LocalDataViewRef& dataView,
                const UString& calendarPath, const CDateList& dates, uint8_t compression, uint8_t displayStyle,
                uint8_t kind, bool align);
    ~TwMonthView() override;

    // ---- the view interface ----
    void SaveSelection(std::vector<UString>& /*uids*/) override {}
    // The sheet turns to the mode's kind around the first shown date.
    void SetViewMode(uint16_t mode) override;
    bool IsDataLoaded() override { return layout.isLoading == 0; }
    void GetCursorDateTime(tools::DateTime& out) override;
    // The selected events; without any, the events the selection held when
    // the focus left the view, while the cell cursor still lies hidden on
    // their days where leaving put it.
    void GetSearchSelection(std::vector<UString>& out) override;
    TwVEvent* FindEventByUid(const UString& uid) override { return layout.FindEventByUid(uid); }
    void GetEventUid(UString& out, const TwEventPiece& piece) override;
    void GetFirstShownDate(tools::Date& out) override { out = sheet.GetFirstShownDate(); }
    void GetLastShownDate(tools::Date& out) override { out = sheet.GetLastShownDate(); }
    bool IsDateShown(tools::Date date) override { return sheet.IsDateShown(date); }
    void SaveViewState() override;
    gui::Window GetWindow() override { return window_; }
    // The selected events painted plain; with commit a selected piece is
    // stored and let go; the component's selection emptied.
    void ClearSelection(bool commit) override;
    // Shown, placed and not below its cell's content.
    bool IsPieceShown(const TwEventPiece& piece) override;
    void GetPiecesInOrder(std::vector<TwEventPiece*>& out) override;
    // The component's selected events painted selected (select) or plain;
    // a new unsaved event in the select state.
    void ShowSelection(bool select, bool makeVisible) override;
    void GotoDate(tools::Date date) override;
    // A date on a hidden weekday turns the view into the month of it.
    void BringDateIntoView(const tools::DateTime& dateTime, bool forward) override;
    void SetShownDates(const CDateList& dates) override { ShowDates(dates); }

    // ---- the month base ----
    TwMonthGrid& GetGrid() override { return sheet; }
    TwMonthLayout& GetLayout() override { return layout; }
    // The body bands of the week rows of the event's shown dates.
    void InvalidatePiece(const TwEventPiece& piece, bool allDay) override;
    gui::Size GetGridAreaSize() override;
    // Weeks start anew on newWeekday; the shown month or weeks stay.
    void FirstWeekdayChanged(uint16_t oldWeekday, uint16_t newWeekday) override;
    void Relayout() override;
    // With reload the dates load anew; otherwise the cached events are cut
    // again where the cache holds the dates.
    void Relayout(bool reload);
    // The cache has loaded: a waiting locate is applied at the next paint,
    // which is asked for; weeks scrolled since the last paint are painted
    // at once.
    void LoadCompleted() override;
    // The titles of the rows' first cells again (texts or fonts changed).
    void RefreshRowTitles() override;

    // ---- shown dates ----
    const CDateList& GetShownDateList() const { return sheet.GetShownDateList(); }
    // Exactly the weeks of dates; an empty list keeps the shown ones.
    void ShowDates(const CDateList& dates);
    // The week of date goes, unless it is the only row.
    void RemoveWeekOfDate(tools::Date date);

    // ---- the scroll period and week stepping ----
    // months 0 means 12; a period past the bar's reach changes nothing.
    void SetScrollRange(uint32_t months, bool force);
    void ResetScrollRange() { SetScrollRange(vScrollBar.rangeInMonths, true); }
    void MoveScrollThumb(int32_t weeks);
    bool IsOutsideScrollRange(int32_t weeks) const;
    // Moves every shown date by weeks (0 does nothing); the cursor keeps
    // its cells.
    void ScrollWeeks(int32_t weeks);
    // To the week of date, on the weekday of the first shown date; without
    // keepWeekday first to date's weekday in its month's first week.
    void MoveToDate(tools::Date date, bool keepWeekday);
    // By n scroll periods of months, on the same weekday and week of the month.
    void StepPeriods(int32_t n);
    // prevButton steps a period back, nextButton one forward.
    void OnStepButton(const gui::Window& button);
    // The user moved the thumb: the view follows it week by week.
    void OnScroll();
    void OnScrollEnd();

    // ---- painting ----
    // The right-hand column of a W x H window with a scroll bar b wide:
    // the bar down to 2b + 2 above the bottom, the two step buttons under
    // it; all empty when b is 0.
    static gui::Rect GetScrollBarRect(gui::Size size, int32_t b);
    static gui::Rect GetPrevButtonRect(gui::Size size, int32_t b);
    static gui::Rect GetNextButtonRect(gui::Size size, int32_t b);
    // An event's pieces in the selected or the plain look: on the painting
    // device inside a paint, else marked and painted at once.
    void PaintEventPieces(TwEventPiece& piece, bool selected, bool frameOnly) override;
    void ShowPieceSelected(TwEventPiece& piece, bool frameOnly) { PaintEventPieces(piece, true, frameOnly); }
    void ShowPieceDeselected(TwEventPiece& piece) { PaintEventPieces(piece, false, false); }
    // The selected event again, or the selected cells' title bars.
    void RefreshSelectedPiece();
    void RepaintSelectedTitles();
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override;

    // ---- options ----
    void OptionsChanging() override { SaveViewState(); }
    // The configuration, then the sheet's options again with the cell
    // selection kept, the scroll period and the small calendar.
    void OptionsChanged() override;
    // A changed first weekday or week-count rule takes effect.
    void ApplyConfiguration();

    // ---- the window ----
    void OnResize() override;
    // A failing read or store in a handler ends that handler; the user is
    // told later.
    bool OnEvent(const gui::Event& event) override;
    // The context menu, the wheel (scrolling the weeks or, as the gesture,
    // stepping the mode) and the other scroll commands.
    bool HandleCommand(const gui::CommandEvent& command) override;

    // ---- the mouse and the cell selection ----
    void MouseButtonDown(const gui::MouseEvent& mouse);
    void MouseButtonUp(const gui::MouseEvent& mouse);
    // Sets the pointer for the point.
    void MouseMove(const gui::MouseEvent& mouse);
    uint16_t GetPointerAt(gui::Point point);
    // A tip with the entry under the pointer; false when there is none.
    bool RequestHelp(const gui::HelpEvent& help);
    void Tracking(const gui::TrackingEvent& tracking);
    // A plain click on the selected entry's text, once the double-click
    // time passed: its title editor.
    void OnClickTimer();
    // Farther from the last press than a click may move.
    bool IsAwayFromPress(gui::Point at) const;
    // Without a shown cell cursor: the cells of the first selected event.
    void SelectFirstSelectedEvent();
    // On leaving: the cursor goes onto the first selected event and the
    // selection, remembered for the search, is let go.
    void LeaveSelection();
    // The chain or a focus change: the selection colours, and on leaving
    // the selected event stored.
    void ActiveChanged(bool active, bool change) override;

    // ---- keys ----
    bool KeyInput(const gui::KeyEvent& key) override;

    // ---- commands ----
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    TwCommandDispatcher* QueryNavigationDispatch(const TwDispatchRequest& request) override;
    void GetState(TwCommandState& state) override;
    void Execute(const UString& url) override;
    // onSelectedItem: the item controller's menu, else the view's own for
    // the place (header, scroll bar, grid). False when nothing was shown.
    bool ShowContextMenu(gui::Point position, bool onSelectedItem);
    // The clipboard holds something paste takes and the user may create.
    bool MayPaste();
    void Paste();

    // ---- title editing and new events ----
    // A new unsaved event over the selected days (all-day) or from 08:00
    // to 09:00 on the first of them, its title editor open; a key that
    // started it goes into the editor. Beeps when the editor does not fit.
    void CreateEventFromSelection(bool allDay, const gui::KeyEvent* key);
    void CreateEvent(bool allDay) { CreateEventFromSelection(allDay, nullptr); }
    // The title editor on the selected piece.
    void StartTitleEdit(const gui::KeyEvent* key);
    // Ends a running edit: the text goes into the piece, stored with store.
    void EndTitleEdit(bool store) { sheet.EndTitleEdit(store, false, true); }

    // ---- dragging and dropping ----
    // Allowed actions of a drag the user may change: all.
    static constexpr uint8_t kAllDragActions = 31;
    // The selected stored event dragged from at, with its preview; a new
    // unsaved one is stored instead.
    void StartDrag(gui::Point at);
    // The uid of a "ScheduleItem" event in an events container; empty for
    // anything else.
    static UString GetDraggedEventUid(const gui::DropData& data);
    // The first schedule item's text; empty without one or past the cap.
    static UString GetDraggedItemText(const gui::DropData& data);
    // The view's own dragged event: the preview follows the pointer day by
    // day; other data is refused.
    bool QueryDrop(gui::DropEvent& event);
    bool Drop(gui::DropEvent& event);
    bool OnQueryDrop(gui::DropEvent& event) override { return QueryDrop(event); }
    bool OnExecuteDrop(gui::DropEvent& event) override { return Drop(event); }
    bool HearsDragLeave() const override { return true; }

    TwMonthSheet sheet;
    TwMonthLayout layout{*this};
    TwMonthPainter painter{sheet};
    gui::Point mouseDownPos{0, 0};
    uint16_t mouseDownCell = 0;
    TwMonthScrollBar vScrollBar;
    gui::Window prevButton;
    gui::Window nextButton;

private:
    class ViewProvider final : public TwDispatchProvider {
    public:
        explicit ViewProvider(TwMonthView& owner) : owner_(owner) {}
        void SetActive(bool active, bool change) override { owner_.TwCommandDispatcher::SetActive(active, change); }
        TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
            return owner_.QueryDispatch(request);
        }

    private:
        TwMonthView& owner_;
    };

    // Keeps the cursor's dates, runs change, lays out anew and puts the
    // cursor back on the nearest shown dates.
    void Reshow(const std::function<void()>& change);
    void PlaceChildren();
    // Handlers that read or store: a failure ends the handler and posts
    // the message.
    bool Guarded(const std::function<bool()>& handler);
    void ReportFailure(const std::string& reason);
    // Tells, once the running handler is done, that what is typed on the
    // selected day makes no event, and why.
    void PostNoNewEvent();
    // Keys: the selection moves or grows over the cells.
    void MoveSelection(uint16_t key, int32_t count);
    bool CollapseSelection(uint16_t key);
    void ExtendSelection(uint16_t key);
    // The event after (before) current in timed order, from the cell cursor
    // without current; null when none or only the cursor.
    TwEventPiece* AdjacentPiece(TwEventPiece* current, bool forward, bool wrap);
    void SelectAdjacentEntry(bool forward);
    // The weeks between the first shown date and that date moved by months.
    int32_t WeeksOfMonths(int32_t months) const;
    // Tracking of the entries.
    void TrackDayEntry(const gui::TrackingEvent& tracking, bool inGrid, tools::Date date, bool changed);
    void TrackTimedEntry(const gui::TrackingEvent& tracking);
    // A timed entry's move (kind 7) over another day than its own, or out
    // of the grid; false while the pointer is over its own day, where the
    // move changes its times.
    bool TrackTimedEntryDays(const gui::TrackingEvent& tracking);
    // While held over another day the tracked entry stays in sight there,
    // even below a full day's last line; let go, the entry kept in sight
    // before is again.
    void KeepTrackedInSight(bool keep);
    void SetTrackedEnd(tools::DateTime end, bool clamp);
    void SetTrackedStart(tools::DateTime start, bool clamp);
    void RestoreTrackedPiece();
    // Minutes of a vertical drag, whole raster steps.
    int32_t DragDistanceToTime(int32_t distance, int32_t raster) const;
    void ShowThumbDateTip();
    void RunTimeZoneDialog();
    void RunWorkWeekDialog();
    void SetFirstWeekdayFromCommand(int32_t weekday);
    void ShiftFromCommand(int32_t number);
    void PasteScheduleItem(const UString& text);
    void MovePreviewTo(tools::Date date);
    // Rows, addresses, files and text: the drop manager's, onto the event
    // under the pointer or into a new all-day event.
    bool QueryOtherDrop(gui::DropEvent& event);
    bool DropOther(gui::DropEvent& event);
    // An event of this calendar dragged from elsewhere onto the day under
    // the pointer: moved there (kind 3) or, with copy, created anew.
    void DropOtherEvent(const gui::DropEvent& event, const UString& uid, const gui::DropData& data);
    void CopyDraggedEvent(const UString& uid, const tools::DateTime& start, const tools::DateTime& end);

    ViewProvider viewProvider_{*this};
    // What the selection held when the focus left, and the days the cell
    // cursor was put on then.
    std::vector<UString> leftSelection_;
    tools::Date leftCursorStart_;
    tools::Date leftCursorEnd_;
    // The entry kept in sight before a tracked one took its place.
    std::optional<UString> keptBeforeTracking_;
    // Nothing was dragged since the last press: its release is a click.
    bool pressIsClick_ = false;
    PostedMessageBox failureBox_;  // told once the handler returned
    PostedMessageBox noNewEventBox_;
    gui::OutputDevice* paintDevice_ = nullptr;  // while painting
    gui::Rect paintArea_;
};
