// The time-grid view of the event-view component in the day (0), week (1)
// and work-week (3) modes: one column per shown day after a time ruler, one
// row per raster slot, the all-day band above the grid and a vertical
// scroll bar at the right. It owns its window, its grid, the piece lists of
// the shown events, the title editor and its timers; the "EventViewOptions"
// set found through the frames gives its settings, and the running options
// tell it when they change.
//
// Coordinates: the header (day headings, all-day band, splitter) stays put
// in window pixels; the grid below scrolls. Window y = document y + the
// mapping origin's y, and the origin's y is headerHeight minus the scroll
// position (visibleTop), which never goes below 0. Every scroll goes through
// the scroll bar: set the thumb, read it back clamped, scroll by the
// difference. The shown dates are never empty. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "client/frame/TwDispatchProvider.h"
#include "client/frame/TwRunningOptionsListener.h"
#include "client/options/TwViewCategoryColorObject.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwEventPieceList.h"
#include "client/views/day/TwDayEventData.h"
#include "client/views/day/TwDayGrid.h"
#include "client/views/day/TwDayHitTest.h"
#include "client/views/day/TwDayDragDrop.h"
#include "client/views/day/TwDayKeys.h"
#include "client/views/day/TwDayLayout.h"
#include "client/views/day/TwDaySpanMarker.h"
#include "client/views/day/TwDayTracking.h"
#include "client/views/day/TwDayWorkTime.h"
#include "client/views/day/TwTitleEditWindow.h"
#include "core/values/TwDuration.h"
#include "platform/gui/image.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/timer.h"
#include "platform/gui/window_handler.h"

namespace gui {
class TextEngine;
class TextView;
}  // namespace gui
class TwItemController;
struct TwEventViewOptions;
struct TwVTimeZoneDlgObject;

class TwDayView final : public TwCalendarView, public gui::WindowHandler, public TwRunningOptionsListener {
public:
    static constexpr const char16_t* kViewOptionsName = u"EventViewOptions";
    static constexpr const char16_t* kFilterOptionsName = u"EventFilterOptions";
    static constexpr uint16_t kRecurrenceImage = 263;
    static constexpr uint16_t kReminderImage = 264;
    // Context menus by area.
    static constexpr uint16_t kDayRegionMenu = 265;
    static constexpr uint16_t kTimeCellMenu = 266;
    static constexpr uint16_t kRulerMenu = 267;
    static constexpr uint16_t kHeaderMenu = 268;
    static constexpr uint32_t kScrollBarStyle = 0x102000;
    // Set-up values when no option set is found.
    static constexpr tools::Time kDefaultFirstVisibleTime{8, 0};
    static constexpr tools::Time kDefaultRasterStep{0, 30};
    static constexpr int32_t kDefaultDayRegionHeight = 20;

    // What a press armed the mouse tracking to do.
    enum class TrackKind : uint8_t {
        kCells,     // extend the time-cell selection
        kDays,      // extend the day selection
        kTopEdge,   // move a timed event's start
        kBottomEdge,
        kLeftEnd,   // move an all-day bar's first day
        kRightEnd,
        kSplitter,  // move the all-day band's border
    };

    // A shown marker of the selected event's span in the ruler.
    struct CellCursor {
        uint8_t shown = 0;
        int32_t top = 0;
        int32_t bottom = 0;
    };
    // What the layout measures in the window's fonts: the width of a text
    // and the line height of a font. Tests fix them.
    struct TextMeasure {
        std::function<int32_t(const gui::Font& font, std::string_view text)> width;
        std::function<int32_t(const gui::Font& font)> lineHeight;
    };

    // host is the component's window; style 0x40 keeps the window hidden
    // until the component shows it. With computeDates the dates are those
    // of the mode around the first given date.
    TwDayView(TwFrame& frame, const gui::Window& host, uint32_t style, const LocalDataViewRef& dataView,
              const UString& calendarUid, const CDateList& dates, uint16_t mode, bool computeDates);
    ~TwDayView() override;

    // ---- the view interface ----
    void SaveSelection(std::vector<UString>& /*uids*/) override {}
    void SetViewMode(uint16_t mode) override { SetViewMode(mode, false); }
    void SetViewMode(uint16_t mode, bool force);
    bool IsDataLoaded() override { return data.IsDataLoaded(); }
    void GetCursorDateTime(tools::DateTime& out) override { grid.GetSelectionStart(out); }
    TwVEvent* FindEventByUid(const UString& uid) override { return data.FindEventByUid(uid); }
    void GetEventUid(UString& out, const TwEventPiece& piece) override { out = data.GetEventUid(&piece); }
    void GetFirstShownDate(tools::Date& out) override { out = grid.GetFirstShownDate(); }
    void GetLastShownDate(tools::Date& out) override { out = grid.GetLastShownDate(); }
    bool IsDateShown(tools::Date date) override { return grid.IsDateShown(date); }
    // Writes the settings back into the option set.
    void SaveViewState() override;
    gui::Window GetWindow() override { return window_; }
    void ClearSelection(bool store) override { Deselect(store); }
    bool IsPieceShown(const TwEventPiece& piece) override { return layout.AnyDayShown(piece); }
    void GetPiecesInOrder(std::vector<TwEventPiece*>& out) override { layout.GetAllPieces(out); }
    void ShowSelection(bool select, bool makeVisible) override { RedrawSelectedEvents(select, makeVisible); }
    void GotoDate(tools::Date date) override { ShowDate(date); }
    void BringDateIntoView(const tools::DateTime& dateTime, bool forward) override;
    void SetShownDates(const CDateList& dates) override;
    // Offers the menu of the area under position (window pixels); false
    // when there is none, or on the selected item, whose controller shows
    // its own.
    bool ShowContextMenu(gui::Point position, bool onSelectedItem);

    // ---- options ----
    // Applies every changed setting; true when something changed (the
    // window is then invalidated).
    bool ApplyViewOptions();
    void OnOptionsChanged();
    UString GetDefaultCategory();
    TwEventViewOptions* GetViewOptions() const { return viewOptions; }

    // ---- shown dates and modes ----
    void ShowDate(tools::Date date);
    void BringDateIntoView(tools::Date date, bool forward);
    void AddOrRemoveShownDate(tools::Date date, bool add);
    void RebuildWorkWeek(const tools::DateTime& start, const tools::DateTime& end, bool force);
    // The work days of today's week; the list stays without option set or
    // with no work day in WeekDays.
    void BuildWorkWeekDates(std::vector<tools::Date>& dates);
    void ShowShownDates(const tools::DateTime& start, const tools::DateTime& end);
    void RestoreSelection(const tools::DateTime& start, const tools::DateTime& end);
    bool IsSingleDay() const;
    bool IsFullWeek() const;
    uint8_t GetViewMode() const { return viewMode; }
    uint16_t GetWorkWeekDays() const { return workWeekDays; }

    // ---- geometry, scrolling ----
    void ScrollToTime(tools::Time time);
    tools::Time GetTopTime() const;
    int32_t GetOriginY() const;
    int32_t GetVisibleTop() const { return grid.headerHeight - GetOriginY(); }
    int32_t GetVisibleBottom() const;
    int32_t GetPageSize() const;
    void SetupScrollBar();
    void ScrollBy(int32_t delta);
    bool ScrollLine(bool up);
    void ScrollTopTo(int32_t y);
    void ScrollBottomTo(int32_t y);
    // Above: -1, visible: 0, below: 1.
    int32_t IsCellRowVisible(TwDayGrid::Cell cell) const;
    // Scrolls a timed piece's box into view; true when it scrolled. Growing
    // the all-day band for an all-day piece comes with the band's sizing.
    bool MakePieceVisible(const TwEventPiece& piece);
    void MakeCursorVisible();
    void MakeSelectionStartVisible();
    void KeepOriginAfterResize();
    gui::Rect GetVisibleGridRect() const;
    bool ClipToVisibleGrid(gui::Rect& rect) const;
    bool ClipToDayRegion(gui::Rect& rect) const;
    gui::Rect GetDayRegionRect() const;
    gui::Rect GetDayCellRect(int32_t column) const;
    gui::Rect GetSplitterRect() const;
    gui::Rect GetRulerRect(bool fromHeader) const;
    // Lays the grid out for the window, places the scroll bar and keeps no
    // empty room below the grid.
    void RelayoutWindow();
    void PlaceScrollBar();
    // Row metrics from the title engine's line height and the band height,
    // then the layout.
    void LayoutRows(int32_t dayRegionHeight);
    void SetTextMeasure(TextMeasure measure);

    // ---- events ----
    bool IsEditingTitle() const { return editingTitle != 0; }
    bool KeyInput(const gui::KeyEvent& key);
    bool HandleCommand(const gui::CommandEvent& command);
    void OnResize() override;
    bool OnEvent(const gui::Event& event) override;

    // ---- pieces ----
    // The item cache's notices: loaded, added, changed and removed events
    // become pieces; selecting them comes with the mouse handling.
    void Notify(TwClientDataView* view, TwObject* item, uint32_t kind) override;
    void OnItemCacheNotify(TwVEvent* record, uint32_t kind);
    void LoadPiece(const TwVEvent& record, TwEventPiece& piece) const;
    // Takes the piece's chain out of the view and deletes it.
    void RemovePiece(TwEventPiece* piece);
    // The chain's area in the window.
    void InvalidatePiece(const TwEventPiece& piece);
    // Lays dirty lists out again and places every piece.
    void PreparePaint();
    // area in the device's coordinates: window for the all-day pieces,
    // document for the timed ones.
    void DrawDayPieces(gui::OutputDevice& device, const gui::Rect& area);
    void DrawTimedPieces(gui::OutputDevice& device);

    // ---- the running options ----
    void OptionsCommitting() override { SaveViewState(); }
    void OptionsChanged() override { OnOptionsChanged(); }

    void InvalidateWindow();
    // The mouse tracking, for the drag and drop that moves events as it does.
    TwDayTracking& Tracking() { return tracking_; }
    // The work time over cells that were just reset.
    void ApplyWorkTime() { workTime.ApplyWorkTime(grid); }

    // Members in the order of the object. The pieces, their lists and the
    // item cache are the layout's and the data's; the tracking state stays
    // empty until the mouse handling fills it.
    TwEventViewOptions* viewOptions = nullptr;  // not owned
    uint8_t viewMode = 0;
    uint16_t workWeekDays = 0;

private:
    class ViewProvider final : public TwDispatchProvider {
    public:
        explicit ViewProvider(TwDayView& owner) : owner_(owner) {}
        void SetActive(bool, bool) override {}
        TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
            return owner_.QueryDispatch(request);
        }

    private:
        TwDayView& owner_;
    };

    void Initialize(const CDateList& dates, bool computeDates);
    // The dates of the current mode around date, with the options' work
    // week; true when the list may have changed.
    bool ComputeDates(std::vector<tools::Date>& dates, tools::Date date);
    TwEventViewOptions* FindViewOptions();
    // Keeps the colours of the calendar's own categories: entries of others
    // go, new categories get palette colours.
    void SyncCategoryColors();
    void SetOriginY(int32_t y);
    int32_t MeasureWidth(const gui::Font& font, std::string_view text) const;
    int32_t MeasureLineHeight(const gui::Font& font) const;
    TwDayGrid::Margins Margins() const;
    int32_t ContentHeight() const;
    // The shown dates as the small calendar's selection; Sync also shows
    // the month of the selection start there.
    void MarkCalendarDates(int16_t flag);
    void SyncCalendarControl();
    // A new or changed event whose uid is selected becomes the selected
    // piece, unless the dates are loading.
    void SelectIfSelected(TwVEvent& record);
    // The view state the layout draws with.
    void SyncLayoutState();

    gui::Window window_;
    // Set while a paint runs: the selection is drawn, not invalidated.
    gui::OutputDevice* paintDevice_ = nullptr;
    ViewProvider viewProvider_{*this};
    TwDayKeys keys_{*this};
    TwDayTracking tracking_{*this};
    TwDayDragDrop dragDrop_{*this};
    TextMeasure measure_;

public:
    TwTitleEditWindow titleEditWindow;
    std::unique_ptr<gui::TextEngine> titleEditEngine;
    std::unique_ptr<gui::TextEngine> textMeasureEngine;
    std::unique_ptr<gui::TextView> titleEditView;
    gui::Image recurrenceImage;
    gui::Image reminderImage;
    CellCursor cellCursor;
    // Margins of the grid in the window: right is the scroll bar's width.
    gui::Rect gridArea{0, 0, -32767, -32767};
    TwDayGrid grid;
    TwDayLayout layout{grid};
    TwDayWorkTime workTime;
    TwDayEventData data{GetDataViewRef(), GetCalendarUid()};
    gui::ScrollBar vScrollBar;
    TwViewCategoryColorObjectList categoryColors;
    gui::Timer autoScrollTimer;
    gui::Point autoScrollPos;
    uint8_t autoScrollNarrow = 0;
    gui::Timer clickTimer;
    gui::Rect trackStartRect{0, 0, 0, 0};
    gui::Rect trackCurrentRect{0, 0, 0, 0};
    std::vector<gui::Rect> trackStartOutline;
    std::vector<gui::Rect> trackOutline;
    uint8_t hasSelectedPiece = 0;
    TwEventPiece trackPiece;
    TwEventPiece trackPiece2;
    TwEventPiece dragPiece;
    TwEventPiece* selectedPiece = nullptr;  // in one of the lists; not owned
    uint8_t isNewPiece = 0;
    uint8_t pieceChanged = 0;
    uint8_t isTracking = 0;
    uint8_t trackOutlineShown = 0;
    TrackKind trackKind = TrackKind::kCells;
    uint16_t dropModifiers = 0;
    uint8_t trackMoveArmed = 0;
    uint8_t hasFocus = 0;
    uint8_t editingTitle = 0;
    uint8_t isDragSource = 0;
    uint8_t autoSizeDayRegion = 1;
    gui::Color busyStripColor = 0;
    std::unique_ptr<TwItemController> itemController;
    uint8_t paintedSinceScroll = 0;
    int32_t scrolledDays = 0;
    uint8_t selectionShown = 0;
    uint8_t locateOnPaint = 0;

    // Paints the header, the splitter, the grid body with its busy strips,
    // the ruler and the room below the grid; area in window pixels.
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override;

    // ---- the all-day band's border and the tracking outline ----
    // The window y the band must reach: the lowest all-day bar's bottom + 2,
    // at least the bottom of the first bar lane.
    int32_t GetNeededDayRegionBottom() const;
    // Moves the border between band and grid by delta pixels (down when
    // positive), the band kept between one text line and the needed bottom
    // plus a row; delta becomes the move made. False when nothing moved.
    bool MoveDayRegionBorder(int32_t& delta);
    // Ends the band at the needed bottom; true when the border moved.
    bool FitDayRegion();
    // Flips trackOutlineShown and inverts the list's rectangles (document
    // coordinates) as two-pixel frames in the window's feedback layer, so
    // paints keep them until they are inverted again.
    void InvertTrackOutline(const std::vector<gui::Rect>& list);
    // Leaves one rectangle that is placed nowhere.
    static void ResetTrackOutline(std::vector<gui::Rect>& list);

    // ---- work time and time zones ----
    static constexpr uint16_t kWorkTimeNotStoredText = 3920;
    // Marks the time selection as work time (work) or free time in every
    // week and stores the changed entries; the cells follow when the stored
    // record returns. Without a time selection nothing happens. False when
    // nothing changed: the caller then removes the time selection. A store
    // the server refuses puts the entries back as they were and tells the
    // user; that still counts as a change, so the selection stays.
    bool MarkWorkTime(bool work);
    // The time-zone dialog over the view: the own zone, the ruler's second
    // zone and whether it shows. Writes no view options: they follow when
    // the view state is saved.
    void ExecuteTimeZoneDialog();
    // What a confirmed dialog changed, as bits.
    static constexpr uint32_t kOwnZoneChanged = 1;
    static constexpr uint32_t kSecondZoneChanged = 2;
    static constexpr uint32_t kSecondZoneShownChanged = 4;
    // Takes what the dialog confirmed against the values it opened with. An
    // empty own zone is not taken: the configuration keeps its zone.
    uint32_t ApplyTimeZoneChoice(const TwVTimeZoneDlgObject& chosen, const UString& ownBefore,
                                 const UString& secondBefore, bool shownBefore);
    // ---- commands ----
    void Execute(const UString& url) override;
    void GetState(TwCommandState& state) override;
    // The edit commands of the base, then the view's own; paste only while
    // MayPaste.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    // The search commands of the base, then the new event and the shifts.
    TwCommandDispatcher* QueryNavigationDispatch(const TwDispatchRequest& request) override;
    // The view may create events and the clipboard holds an event, a
    // vCalendar or text.
    bool MayPaste();
    void ChangeRasterStep(tools::Time step);
    // The day column under the last press; 0 when the press was elsewhere.
    int32_t GetPressedColumn() const;
    // The configured first weekday (0 Monday .. 6 Sunday); larger numbers
    // do nothing.
    void SetFirstWeekday(int32_t weekday);
    void RunWorkWeekDialog();
    void RunCategoryColorsDialog();

    // ---- hit tests, selection and the mouse ----
    TwDayHitTest HitTest() const;
    // Cell selection: marks the cells (days) from..to alone and stores the
    // range; clearing keeps the stored range for ReapplySelection.
    void SelectCells(TwDayGrid::Cell from, TwDayGrid::Cell to);
    void SelectDays(int32_t first, int32_t last);
    void ClearCellSelection();
    void ClearTimeSelection();
    void ReapplySelection();
    // Event selection: f is the first piece of the piece's chain.
    void SelectPiece(TwEventPiece* piece, bool allDay, bool selectOnly);
    void ClearSelectedPiece();
    // Without store the selection marks go and the selected uids empty.
    void Deselect(bool store);
    // Draws the chain from piece on as selected (with its handles and the
    // item controller) or not. Outside a paint it invalidates the chain
    // with its handle bars, and the paint draws it.
    void DrawChain(TwEventPiece* piece, bool selected, bool overlayOnly);
    // The chains of the selected uids, from the last, and a selected new
    // piece; makeVisible (or a pending reveal) scrolls them into view first.
    void RedrawSelectedEvents(bool selected, bool makeVisible);
    void MakeSelectedVisible();
    // The piece's event is among the selected uids.
    bool IsPieceSelected(const TwEventPiece& piece);
    void MouseButtonDown(const gui::MouseEvent& mouse);
    void MouseButtonUp(const gui::MouseEvent& mouse);
    void MouseMove(const gui::MouseEvent& mouse);
    void BeginTracking();

    uint8_t selectedPieceAllDay = 0;

    // ---- new pieces, storing and title editing ----
    // A piece over the cells in reading order with the default category.
    TwEventPiece MakeNewPiece(TwDayGrid::Cell first, TwDayGrid::Cell last);
    // Start at the cell's row start, end at its row end (24:00 stays);
    // a cell off the day columns takes the nearest column's date.
    void SetPieceStartFromCell(TwEventPiece& piece, TwDayGrid::Cell cell) const;
    void SetPieceEndFromCell(TwEventPiece& piece, TwDayGrid::Cell cell) const;
    // The first piece after (before) from in start order, or after the
    // cell selection without from; null when none or only the selection.
    TwEventPiece* FindPieceAfterSelection(const TwEventPiece* from, bool forward, bool wrap);
    // The auto-scroll bands at the grid's top (only while scrolled down)
    // and the window's bottom (only while more lies below); narrow is the
    // thinner band of drags. at in window pixels.
    bool IsInScrollZone(gui::Point at, bool narrow) const;
    // From the time selection, else the day selection (all-day, busy type
    // 1), else the first cell.
    TwEventPiece MakePieceFromSelection();
    // Takes a copy into its list, lays it out and selects it as new and
    // changed.
    TwEventPiece* InsertNewPiece(const TwEventPiece& model);
    void NewEventFromSelection();
    // Stores the selected piece: a new one with a title as a new event
    // (without a title it goes), a changed one into its event.
    void StorePiece(TwEventPiece* piece);
    void StoreNewPiece(TwEventPiece* piece);
    // Selects the cells the piece covers.
    void DiscardPiece(TwEventPiece* piece);
    void StartTitleEdit(TwEventPiece* piece);
    bool PlaceTitleEditor(TwEventPiece* piece);
    void EndTitleEdit(TwEventPiece* piece, bool store, bool redraw, bool selectCells);
    void TakeEditedTitle(TwEventPiece* piece);
    void SetChainTitle(const UString& title, TwEventPiece* piece);
    void OnClickTimer();
    // The title editor's keys: Enter stores, Escape drops a new event or
    // the edit, Tab ends without storing; false for the editor's own keys.
    bool TitleEditKey(const gui::KeyEvent& key);

    // ---- focus ----
    // The dispatcher part's activation: gained or lost, leave when the
    // view is left for good (lost focus to another window keeps the event
    // selected and stores it).
    void OnFocusChange(bool gained, bool leave);
    void SelectionFromSelectedEvent();
    void RedrawSelection();

    // ---- tips ----
    // A tip over the piece under the pointer (title, with times for timed
    // boxes) or the ruler half's zone; false when none was shown.
    bool RequestHelp(const gui::HelpEvent& help);
    // rect in document coordinates.
    void ShowTipForRect(const UString& text, const gui::Rect& rect);
    // at in window pixels.
    void ShowTipAtPoint(const UString& text, gui::Point at);
    // The long text of the ruler half's zone.
    UString GetZoneText(uint16_t half) const;

    // ---- the span marker ----
    // Over the selected timed piece's span in the ruler; hidden for
    // all-day pieces. Shown stays where it is.
    void MoveCellCursorToPiece(const TwEventPiece& piece);
    void ShowCellCursor();
    void HideCellCursor();
    // Flips the shown flag and inverts the marker inside rect (document).
    void DrawCellCursor(const gui::Rect& rect);

    // ---- paste ----
    // An event of the clipboard copied onto the cell selection, vCalendar
    // data inserted, or text as the title of a new event in editing.
    void Paste();
    // The copy goes into the view's own calendar, read under the user's
    // rights; only events of an events container are taken.
    void PasteScheduleItem(const std::string& text);

    // ---- failed stores ----
    static constexpr uint16_t kStoreFailedText = 3820;
    // Tells of a store the server refused once the running handler is
    // done: no box opens inside a focus change or a notification.
    void PostStoreFailure();
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    uint8_t storeFailurePosted = 0;

    // ---- the selected event's controller and scrolling ----
    // A controller for the piece's cached event (kept when it serves that
    // event already); with selectOnly its key is the only selected uid.
    void ConnectItemController(const TwEventPiece& piece, bool selectOnly);
    // The scroll bar moved: a title edit ends stored first.
    void OnScrollBar();
    // The click count of the last press: only a single click's release
    // starts the click timer.
    uint8_t lastPressClicks = 0;

    // ---- keys ----
    // Up and Down scroll a line, Home and End to the grid's ends, Page Up
    // and Page Down a page, the cursor along; true when anything moved.
    bool HandleScrollKey(uint16_t key);

    // ---- tracking, moving and resizing with the mouse ----
    // Shared by every day view: no tracking move has been drawn yet.
    static inline uint8_t trackFresh = 1;
    void HandleTracking(const gui::TrackingEvent& event);
    void OnAutoScrollTimer();
    bool SetPieceStart(TwEventPiece& piece, const tools::DateTime& at, bool keepBeforeEnd, bool rasterMinimum);
    bool SetPieceEnd(TwEventPiece& piece, const tools::DateTime& at, bool keepAfterStart, bool rasterMinimum);
    // rect in document coordinates.
    void ShowEdgeTimeText(const UString& text, bool atStart, const gui::Rect& rect);
    // The chain as one piece: the first piece's data, the last one's end.
    static TwEventPiece MakeWholeEventPiece(const TwEventPiece& piece);
    // Minus rows raster steps: the pointer rows below the anchor move an
    // event down.
    TwDuration RowsToDuration(int32_t rows) const;
    // With the 5-minute step from the top of the row under y (document).
    TwDuration FineRowsToDuration(int32_t rows, int32_t y) const;
    static TwDuration DaysBetween(tools::Date from, tools::Date to);
    static bool IsSamePlace(const TwEventPiece& a, const TwEventPiece& b);

    // ---- drag and drop ----
    bool HandleDragOver(gui::DropEvent& event);
    bool HandleDrop(gui::DropEvent& event);
    bool OnQueryDrop(gui::DropEvent& event) override { return HandleDragOver(event); }
    bool OnExecuteDrop(gui::DropEvent& event) override { return HandleDrop(event); }
    bool HearsDragLeave() const override { return true; }
    void MovePiece(TwEventPiece& piece, TwDuration shift, bool allDay);

protected:
    void ActiveChanged(bool active, bool forced) override { OnFocusChange(active, forced); }
    void TellInsertFailure() override { PostStoreFailure(); }
};
