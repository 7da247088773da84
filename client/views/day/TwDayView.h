// The time-grid view of the event-view component in the day (0), week (1)
// and work-week (3) modes: one column per shown day after a time ruler, one
// row per raster slot, the all-day band above the grid and a vertical
// scroll bar at the right. It owns its window, its grid, the piece lists of
// the shown events, the title editor and its timers, and three parts: the
// keys, the mouse tracking and the drag and drop, the last two with their
// own state. The "EventViewOptions" set found through the frames gives its
// settings, and the running options tell it when they change. A move or
// resize of an event by the view writes only the event's times, through
// the event writer.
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
#include <string>
#include <string_view>
#include <vector>

#include "client/frame/TwDispatchProvider.h"
#include "client/frame/TwRunningOptionsListener.h"
#include "client/options/TwViewCategoryColorObject.h"
#include "client/session/PostedMessageBox.h"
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
#include "client/views/day/TwDayWordWidths.h"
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
    bool IsDataLoaded() override { return data_.IsDataLoaded(); }
    void GetCursorDateTime(tools::DateTime& out) override { grid_.GetSelectionStart(out); }
    TwVEvent* FindEventByUid(const UString& uid) override { return data_.FindEventByUid(uid); }
    void GetEventUid(UString& out, const TwEventPiece& piece) override { out = data_.GetEventUid(&piece); }
    void GetFirstShownDate(tools::Date& out) override { out = grid_.GetFirstShownDate(); }
    void GetLastShownDate(tools::Date& out) override { out = grid_.GetLastShownDate(); }
    bool IsDateShown(tools::Date date) override { return grid_.IsDateShown(date); }
    // Writes the settings back into the option set.
    void SaveViewState() override;
    gui::Window GetWindow() override { return window_; }
    void ClearSelection(bool store) override { Deselect(store); }
    bool IsPieceShown(const TwEventPiece& piece) override { return layout_.AnyDayShown(piece); }
    void GetPiecesInOrder(std::vector<TwEventPiece*>& out) override { layout_.GetAllPieces(out); }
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
    TwEventViewOptions* GetViewOptions() const { return viewOptions_; }

    // ---- shown dates and modes ----
    void ShowDate(tools::Date date);
    void BringDateIntoView(tools::Date date, bool forward);
    void AddOrRemoveShownDate(tools::Date date, bool add);
    // The work days of today's week; the list stays without option set or
    // with no work day in WeekDays.
    void BuildWorkWeekDates(std::vector<tools::Date>& dates);
    bool IsFullWeek() const;
    uint8_t GetViewMode() const { return viewMode_; }
    uint16_t GetWorkWeekDays() const { return workWeekDays_; }

    // ---- geometry, scrolling ----
    void ScrollToTime(tools::Time time);
    tools::Time GetTopTime() const;
    int32_t GetOriginY() const;
    int32_t GetVisibleTop() const { return grid_.headerHeight - GetOriginY(); }
    int32_t GetVisibleBottom() const;
    int32_t GetPageSize() const;
    void ScrollBy(int32_t delta);
    bool ScrollLine(bool up);
    void ScrollTopTo(int32_t y);
    void ScrollBottomTo(int32_t y);
    // Above: -1, visible: 0, below: 1.
    int32_t IsCellRowVisible(TwDayGrid::Cell cell) const;
    // Scrolls a timed piece's box into view, or grows the all-day band down
    // to an all-day piece's bar; true when either happened.
    bool MakePieceVisible(const TwEventPiece& piece);
    void MakeCursorVisible();
    void MakeSelectionStartVisible();
    gui::Rect GetVisibleGridRect() const;
    bool ClipToVisibleGrid(gui::Rect& rect) const;
    bool ClipToDayRegion(gui::Rect& rect) const;
    gui::Rect GetDayRegionRect() const;
    gui::Rect GetSplitterRect() const;
    gui::Rect GetRulerRect(bool fromHeader) const;
    void PlaceScrollBar();
    // Row metrics from the title engine's line height and the band height,
    // then the layout.
    void LayoutRows(int32_t dayRegionHeight);
    void SetTextMeasure(TextMeasure measure);

    // ---- events ----
    bool IsEditingTitle() const { return editingTitle_; }
    bool KeyInput(const gui::KeyEvent& key);
    bool HandleCommand(const gui::CommandEvent& command);
    void OnResize() override;
    bool OnEvent(const gui::Event& event) override;
    bool OnQueryDrop(gui::DropEvent& event) override { return dragDrop_.HandleDragOver(event); }
    bool OnExecuteDrop(gui::DropEvent& event) override { return dragDrop_.HandleDrop(event); }
    bool HearsDragLeave() const override { return true; }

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
    // Every piece, then a running title editor over its box again.
    void PlaceAllPieces();

    // ---- the running options ----
    void OptionsCommitting() override { SaveViewState(); }
    void OptionsChanged() override { OnOptionsChanged(); }

    void InvalidateWindow();
    // The work time over cells that were just reset.
    void ApplyWorkTime() { workTime_.ApplyWorkTime(grid_); }

    // ---- the view's state, for the parts it owns and for tests ----
    // The parts: the keys act through the view's operations, the tracking
    // and the drag and drop hold their own state.
    TwDayKeys& Keys() { return keys_; }
    TwDayTracking& Tracking() { return tracking_; }
    const TwDayTracking& Tracking() const { return tracking_; }
    TwDayDragDrop& DragDrop() { return dragDrop_; }
    // The grid: shown dates, rows, columns, cell states and the cell
    // selection; the layout: the piece lists and where each piece lies.
    TwDayGrid& Grid() { return grid_; }
    const TwDayGrid& Grid() const { return grid_; }
    TwDayLayout& Layout() { return layout_; }
    const TwDayLayout& Layout() const { return layout_; }
    TwDayWorkTime& WorkTime() { return workTime_; }
    // The shown events; null before the view is set up.
    TwEventRangeCache* ItemCache() const { return data_.itemCache.get(); }
    // The selected event's first piece, in one of the layout's lists; null
    // without one.
    TwEventPiece* GetSelectedPiece() const { return selectedPiece_; }
    // The selected piece is not stored yet / differs from what was stored.
    bool IsNewPiece() const { return isNewPiece_; }
    bool IsPieceChanged() const { return pieceChanged_; }
    // Unchanged: the selected event was put back as it was (a refused move
    // or resize); a refused change kept for it is then what it shows.
    void SetPieceChanged(bool changed);
    TwItemController* GetItemController() const { return itemController_.get(); }
    bool HasFocus() const { return hasFocus_; }
    // The all-day band follows its bars; a dragged border ends that.
    bool IsAutoSizeDayRegion() const { return autoSizeDayRegion_; }
    void SetAutoSizeDayRegion(bool autoSize) { autoSizeDayRegion_ = autoSize; }
    const CellCursor& GetCellCursor() const { return cellCursor_; }
    gui::ScrollBar& ScrollBar() { return vScrollBar_; }
    TwTitleEditWindow& TitleEditor() { return titleEditWindow_; }
    gui::TextEngine& TitleEngine() { return *titleEditEngine_; }
    gui::Timer& ClickTimer() { return clickTimer_; }
    TwViewCategoryColorObjectList& CategoryColors() { return categoryColors_; }
    const gui::Image& GetRecurrenceImage() const { return recurrenceImage_; }
    const gui::Image& GetReminderImage() const { return reminderImage_; }
    // The first paint after loading has brought the selection into view.
    bool IsSelectionRevealed() const { return selectionShown_; }
    // A pending locate is applied by the first paint after loading.
    bool IsLocateOnPaint() const { return locateOnPaint_; }
    void SetLocateOnPaint() { locateOnPaint_ = true; }
    // Lives as long as the view: callbacks posted by it check it first.
    std::shared_ptr<bool> Alive() const { return alive_; }

    // Paints the header, the splitter, the grid body with its busy strips,
    // the ruler and the room below the grid; area in window pixels.
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override;

    // ---- the all-day band's border ----
    // The window y the band must reach: the lowest all-day bar's bottom + 2,
    // at least the bottom of the first bar lane.
    int32_t GetNeededDayRegionBottom() const;
    // Moves the border between band and grid by delta pixels (down when
    // positive), the band kept between one text line and the needed bottom
    // plus a row; delta becomes the move made. False when nothing moved.
    bool MoveDayRegionBorder(int32_t& delta);
    // Ends the band at the needed bottom; true when the border moved.
    bool FitDayRegion();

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
    // The configured first weekday (0 Monday .. 6 Sunday); larger numbers
    // do nothing.
    void SetFirstWeekday(int32_t weekday);
    void RunWorkWeekDialog();

    // ---- hit tests, selection and the mouse ----
    TwDayHitTest HitTest() const;
    // Cell selection: marks the cells (days) from..to alone and stores the
    // range; clearing keeps the stored range for ReapplySelection.
    void SelectCells(TwDayGrid::Cell from, TwDayGrid::Cell to);
    void SelectDays(int32_t first, int32_t last);
    void ClearCellSelection();
    void ReapplySelection();
    // Event selection: the first piece of the piece's chain; with
    // selectOnly its event becomes the only selected uid. Whether it was
    // picked as an all-day piece is not kept: nothing would read it, and
    // the piece's own DayEvent says so.
    void SelectPiece(TwEventPiece* piece, bool selectOnly);
    void ClearSelectedPiece();
    // Without store the selection marks go and the selected uids empty.
    void Deselect(bool store);
    // The piece's event is among the selected uids.
    bool IsPieceSelected(const TwEventPiece& piece);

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
    // Takes a copy into its list, lays it out and selects it as new and
    // changed. There is no variant that leaves the layout to the next
    // paint: nothing would call it (the title editor that follows a new
    // piece needs it placed).
    TwEventPiece* InsertNewPiece(const TwEventPiece& model);
    void NewEventFromSelection();
    // Stores the selected piece: a new one with a title as a new event
    // (without a title it goes), a changed one into its event.
    void StorePiece(TwEventPiece* piece);
    // Stores where the selected, already stored piece now lies (and a title
    // taken from its editor) through the event writer; a new piece is
    // stored as StorePiece does. A refusal is told later.
    void StorePlace(TwEventPiece* piece);
    void StartTitleEdit(TwEventPiece* piece);
    void EndTitleEdit(TwEventPiece* piece, bool store, bool redraw, bool selectCells);
    // The editor's text as the chain's title, when the user may change it.
    void TakeEditedTitle(TwEventPiece* piece);
    // Marks the chain changed unless the selected piece has the title.
    void SetChainTitle(const UString& title, TwEventPiece* piece);
    // The title editor's keys: Enter stores, Escape drops a new event or
    // the edit, Tab ends without storing; false for the editor's own keys.
    bool TitleEditKey(const gui::KeyEvent& key);
    // A key for the running title edit's own editor.
    void TitleEditorKeyInput(const gui::KeyEvent& key);

    // ---- focus ----
    // The dispatcher part's activation: gained or lost, leave when the
    // view is left for good (lost focus to another window keeps the event
    // selected and stores it).
    void OnFocusChange(bool gained, bool leave);

    // ---- tips ----
    // at in window pixels.
    void ShowTipAtPoint(const UString& text, gui::Point at);

    // ---- the span marker ----
    // Over the selected timed piece's span in the ruler; hidden for
    // all-day pieces. Shown stays where it is.
    void MoveCellCursorToPiece(const TwEventPiece& piece);
    void ShowCellCursor();
    void HideCellCursor();
    // Flips the shown flag and inverts the marker inside rect (document).
    void DrawCellCursor(const gui::Rect& rect);

    // ---- shifted days ----
    // The shown dates moved by days: they load again, and until the next
    // paint the shifts add up.
    void DaysShifted(int32_t days);

    // ---- failed stores ----
    static constexpr uint16_t kStoreFailedText = 3820;
    // A refused change met an event that someone else changed meanwhile.
    static constexpr uint16_t kChangedMeanwhileText = 3822;
    // Tells of a store the server refused, and why, once the running
    // handler is done: no box opens inside a focus change or a
    // notification; it shows also when the view has gone meanwhile.
    void PostStoreFailure(const std::string& reason);
    static constexpr uint16_t kMoveUndoneText = 3823;
    // While set, a refusal is of a move or a change of length that is put
    // back: its box says so instead of that the change stays.
    void SetRefusalUndoesTheChange(bool undoes) { refusalUndoes_ = undoes; }
    static constexpr uint16_t kNoNewEventText = 3921;
    // Tells, once the running handler is done, that what is typed or asked
    // for on the selected cells makes no event, and why.
    void PostNoNewEvent();
    // A refusal is waiting to be told.
    bool IsStoreFailurePosted() const { return storeFailureBox_.IsPending(); }
    // The new events whose store was refused and that are no longer
    // selected (first pieces, in the layout's lists): they stay as typed,
    // a reload keeps them, and the next click, typed event or quit stores
    // them again; selecting one makes it the selected new event again.
    const std::vector<TwEventPiece*>& GetUnstoredPieces() const { return unstoredPieces_; }
    // Stores each of them but except (a piece of its chain): a refusal is
    // told once and leaves them where they are.
    void StoreUnstored(const TwEventPiece* except = nullptr);
    // The uids of stored events whose change (times, title) was refused:
    // the change outlives the unselection and a reload (it is put back over
    // the record that comes in), and is stored with the new events above.
    std::vector<UString> GetRefusedChanges() const;

protected:
    void ActiveChanged(bool active, bool forced) override { OnFocusChange(active, forced); }
    TwFrameComponent::StoreOutcome StoreBeforeQuit(std::string& reason) override;
    void DiscardUnstored() override;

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
    // The weekdays the several-days mode shows.
    uint16_t ShownWeekDays() const;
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
    // After the grid's pixels were moved by delta: marks the rows that came
    // into view, the columns' scroll marks and the boxes cut by the edges.
    void InvalidateScrolledGrid(const gui::Rect& moved, int32_t delta, int32_t oldTop, int32_t oldBottom);

    // ---- dates, geometry and scrolling ----
    void RebuildWorkWeek(const tools::DateTime& start, const tools::DateTime& end, bool force);
    void ShowShownDates(const tools::DateTime& start, const tools::DateTime& end);
    void RestoreSelection(const tools::DateTime& start, const tools::DateTime& end);
    // A new raster step; the selected times stay selected.
    void SetRasterStepKeepingSelection(tools::Time step);
    bool IsSingleDay() const;
    // Lays the grid out for the window, places the scroll bar and keeps no
    // empty room below the grid.
    void RelayoutWindow();
    void KeepOriginAfterResize();
    void SetupScrollBar();
    gui::Rect GetDayCellRect(int32_t column) const;

    // ---- the selection and its drawing ----
    void ClearTimeSelection();
    // Selects the cells the piece covers.
    void DiscardPiece(TwEventPiece* piece);
    // Draws the chain from piece on as selected (with its handles and the
    // item controller) or not. Outside a paint it invalidates the chain
    // with its handle bars, and the paint draws it.
    void DrawChain(TwEventPiece* piece, bool selected, bool overlayOnly);
    // The chains of the selected uids, from the last, and a selected new
    // piece; makeVisible (or a pending reveal) scrolls them into view first.
    void RedrawSelectedEvents(bool selected, bool makeVisible);
    void MakeSelectedVisible();
    // area in the device's coordinates: window for the all-day pieces,
    // document for the timed ones.
    void DrawDayPieces(gui::OutputDevice& device, const gui::Rect& area);
    void DrawTimedPieces(gui::OutputDevice& device);

    // ---- commands, mouse, titles and tips ----
    // The day column under the last press; 0 when the press was elsewhere.
    int32_t GetPressedColumn() const;
    void RunCategoryColorsDialog();
    // The long text of the ruler half's zone.
    UString GetZoneText(uint16_t half) const;
    void MouseButtonDown(const gui::MouseEvent& mouse);
    void MouseButtonUp(const gui::MouseEvent& mouse);
    void MouseMove(const gui::MouseEvent& mouse);
    // From the time selection, else the day selection (all-day, busy type
    // 1), else the first cell.
    TwEventPiece MakePieceFromSelection();
    void StoreNewPiece(TwEventPiece* piece);
    // Stores the new or changed first piece; a refused write raises, the
    // piece staying new or changed.
    void WritePiece(TwEventPiece* piece);
    bool PlaceTitleEditor(TwEventPiece* piece);
    void OnClickTimer();
    void SelectionFromSelectedEvent();
    void RedrawSelection();
    // A tip over the piece under the pointer (title, with times for timed
    // boxes) or the ruler half's zone; false when none was shown.
    bool RequestHelp(const gui::HelpEvent& help);
    // rect in document coordinates.
    void ShowTipForRect(const UString& text, const gui::Rect& rect);
    // An event of the clipboard copied onto the cell selection, vCalendar
    // data inserted, or text as the title of a new event in editing.
    void Paste();
    // The copy goes into the view's own calendar, read under the user's
    // rights; only events of an events container are taken.
    void PasteScheduleItem(const std::string& text);
    // A controller for the piece's cached event (kept when it serves that
    // event already); with selectOnly its key is the only selected uid.
    void ConnectItemController(const TwEventPiece& piece, bool selectOnly);
    // The scroll bar moved: a title edit ends stored first.
    void OnScrollBar();

    // ---- the window and the parts it owns ----
    gui::Window window_;
    ViewProvider viewProvider_{*this};
    // Set while a paint runs: the selection is drawn, not invalidated.
    gui::OutputDevice* paintDevice_ = nullptr;
    TextMeasure measure_;
    TwDayKeys keys_{*this};
    TwDayTracking tracking_{*this};
    TwDayDragDrop dragDrop_{*this};

    // ---- title editing ----
    TwTitleEditWindow titleEditWindow_;
    std::unique_ptr<gui::TextEngine> titleEditEngine_;
    std::unique_ptr<gui::TextView> titleEditView_;
    bool editingTitle_ = false;
    // Started by a single click's release on the selected event's body.
    gui::Timer clickTimer_;
    uint8_t lastPressClicks_ = 0;

    // ---- layout and geometry ----
    // Margins of the grid in the window: right is the scroll bar's width.
    gui::Rect gridArea_{0, 0, -32767, -32767};
    TwDayGrid grid_;
    TwDayLayout layout_{grid_};
    gui::ScrollBar vScrollBar_;
    bool autoSizeDayRegion_ = true;
    CellCursor cellCursor_;
    // What the boxes are painted with.
    std::unique_ptr<gui::TextEngine> textMeasureEngine_;
    TwDayWordWidths titleWordWidths_;
    gui::Image recurrenceImage_;
    gui::Image reminderImage_;
    gui::Color busyStripColor_ = 0;

    // ---- options and data ----
    TwEventViewOptions* viewOptions_ = nullptr;  // not owned
    uint8_t viewMode_ = 0;
    uint16_t workWeekDays_ = 0;
    TwViewCategoryColorObjectList categoryColors_;
    TwDayWorkTime workTime_;
    TwDayEventData data_{GetDataViewRef(), GetCalendarUid()};

    // ---- the selected event ----
    TwEventPiece* selectedPiece_ = nullptr;  // first of its chain; not owned
    bool isNewPiece_ = false;
    bool pieceChanged_ = false;
    std::unique_ptr<TwItemController> itemController_;
    bool hasFocus_ = false;
    // The first paint after loading has brought the selection into view.
    bool selectionShown_ = false;
    // A locate waits for the paint after loading.
    bool locateOnPaint_ = false;

    // ---- shifts between paints and failed stores ----
    bool paintedSinceScroll_ = false;
    int32_t scrolledDays_ = 0;
    PostedMessageBox storeFailureBox_;
    bool refusalUndoes_ = false;
    PostedMessageBox noNewEventBox_;
    PostedMessageBox changedMeanwhileBox_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<TwEventPiece*> unstoredPieces_;  // not owned

    // What the view writes of a stored event.
    struct EventFace {
        UString title;
        tools::DateTime start;
        tools::DateTime end;
        uint8_t dayEvent = 0;
        bool operator==(const EventFace&) const = default;
    };
    // A refused change of a stored event: the server's version it was made
    // over, and the user's.
    struct RefusedChange {
        UString uid;
        EventFace base;
        EventFace mine;
    };
    std::vector<RefusedChange> refusedChanges_;

    static EventFace FaceOf(const TwVEvent& record);
    static EventFace FaceOf(const TwEventPiece& piece);
    RefusedChange* FindRefused(const UString& uid);
    // After a write of the stored event piece made over before: a change
    // left unstored is kept (with the first base), a stored one forgotten.
    void NoteStoreOutcome(const TwEventPiece* piece, const EventFace& before);
    // The record of a refused change comes in: the change goes back over
    // it; a record changed by someone else meanwhile is kept as it is, and
    // a box tells which values were kept.
    void ReapplyRefused(TwVEvent& record);
    void PostChangedMeanwhile(const EventFace& kept, const EventFace& mine);
    // Stores the unstored new events and the refused changes but those of
    // except's chain and of the selected event; raises at the first refusal.
    void WriteUnstored(const TwEventPiece* except);

    // Stores the unstored piece as a new event and lets it go; a refusal
    // raises and leaves it.
    void InsertUnstored(TwEventPiece* piece);
    // Takes piece (a first piece) out of the unstored ones: true when it
    // was one.
    bool TakeUnstored(const TwEventPiece* piece);
};
