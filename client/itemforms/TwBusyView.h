// The free/busy view beside the participant list of the event form: over a
// period of five weeks of work days, one row per participant with that
// participant's busy ranges and work time, a summary row with everyone's
// ranges, and the edited item's range as a band with a start and an end
// marker. Two buttons search the previous or next slot free for everybody;
// a third returns to the state the owner kept as baseline.
//
// Invariants: the combined list holds exactly the ranges of all rows' busy
// lists (a row's ranges leave it before the row's query lets them go); the
// first visible slot lies inside the scroll range; the item's duration is
// never negative. The axis never holds options without columns.
//
// Everything runs on the GUI thread; the rows' queries report there. A
// search that leaves the period moves it and continues once every row has
// loaded the new period; rows whose query could not be opened, or that have
// no calendar, never hold it up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwRunningOptionsListener.h"
#include "client/itemforms/TwBusyDataListener.h"
#include "client/itemforms/TwBusyRangeList.h"
#include "client/itemforms/TwBusyTimeLabel.h"
#include "client/itemforms/TwBusyViewAxis.h"
#include "client/itemforms/TwBusyViewRow.h"
#include "client/options/TwBusyWindowOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwBrowserRowModel.h"
#include "client/views/common/TwRectangleList.h"
#include "core/values/TwDuration.h"
#include "platform/binding/ustring.h"
#include "platform/gui/output_device.h"
#include "platform/gui/event.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/timer.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"
#include "platform/tools/date_time.h"

class TwFrame;

class TwBusyView final : public gui::WindowHandler,
                         public TwRunningOptionsListener,
                         public TwBrowserRowModelListener,
                         public TwBusyDataListener,
                         public TwCommandDispatcher {
public:
    using UString = binding::UString;
    using Direction = TwBusyViewAxis::Direction;
    using ChangeHandler = std::function<void(TwBusyView&)>;

    static constexpr uint32_t kOwnerStyle = 0x108;
    static constexpr uint16_t kNoFreeTimeText = 721;
    static constexpr uint16_t kSearchRightText = 727;
    static constexpr uint16_t kSearchLeftText = 728;
    static constexpr uint16_t kRestoreText = 729;
    static constexpr uint16_t kSearchLeftImage = 3730;
    static constexpr uint16_t kSearchRightImage = 3731;
    static constexpr uint16_t kRestoreImage = 3732;
    // The client's plain notice.
    static constexpr uint32_t kNoticeStyle = 0x100000;
    static constexpr const char16_t* kHelpName = u"Window/Cmbview/EventDetails/Participants/BusyView";
    static constexpr const char16_t* kSearchLeftUrl = u".rox:tw/busywindow/searchleft";
    static constexpr const char16_t* kSearchRightUrl = u".rox:tw/busywindow/searchright";
    static constexpr const char16_t* kRestoreUrl = u".rox:tw/busywindow/restoreoriginal";
    static constexpr const char16_t* kOptionsName = u"BusyWindowOptions";
    static constexpr const char16_t* kOptionsCommand = u".rox:tw/TwV_BusyWindowOptions";
    static constexpr uint16_t kMenuId = 275;
    // What a drag moves.
    enum DragState : uint16_t { kNoDrag = 0, kDragRange = 1, kDragStart = 2, kDragEnd = 3 };
    // The buttons of the bottom bar, left to right.
    enum Button : int32_t { kRestoreButton = 0, kSearchLeftButton = 1, kSearchRightButton = 2 };
    enum SearchState : uint16_t { kIdle = 0, kContinueLeft = 1, kContinueRight = 2, kVerify = 3 };
    // The hatch over a row without data.
    static constexpr gui::Color kHatchColor = 0xFFFFFF;
    static constexpr int32_t kHatchDistance = 5;

    // frame may be null: then no running options and no help id.
    TwBusyView(const gui::Window& parent, uint32_t style, const LocalDataViewRef& dataView, TwFrame* frame);
    ~TwBusyView() override;
    TwBusyView(const TwBusyView&) = delete;
    TwBusyView& operator=(const TwBusyView&) = delete;

    gui::Window GetWindow() const { return window_; }

    // ---- the owner's operations ----
    // With makeShown the start comes into view and the end's time into the
    // raster first (the raster and work week widen as needed).
    void SetRange(const tools::DateTime& start, const tools::DateTime& end, bool makeShown);
    void EnsureShown(const tools::DateTime& at);
    void EnsureTimeShown(tools::Time time);
    // An end at 00:00 reads as 24:00 of the day before.
    tools::DateTime GetEnd() const;
    const tools::DateTime& GetItemStart() const { return itemStart_; }
    TwDuration GetItemDuration() const { return itemDuration_; }
    void ShowPeriod(tools::Date date, int32_t slot);
    void MovePeriod(int32_t days);
    void ScrollToRow(int32_t row);
    // The form's item uid, or an occurrence id: the stored item it names
    // is left out of every busy query.
    void SetItemUid(const UString& uid);
    const UString& GetExcludedUid() const { return excludedUid_; }
    void SetChangeHandler(ChangeHandler handler) { changeHandler_ = std::move(handler); }
    void KeepAsBaseline();
    void RestoreBaseline();
    // The range starts and lasts as the baseline's.
    bool IsRangeAsBaseline() const {
        return itemStart_ == baseline_.itemStart && itemDuration_ == baseline_.itemDuration;
    }
    void AttachParticipantModel(TwBrowserRowModel* model);
    void SetVerticalScrollTarget(const gui::Window& target) { verticalTarget_ = target; }

    // ---- rows ----
    void OnParticipantsChanged(uint16_t first, uint16_t count, uint16_t kind);
    void RowsChanged(uint16_t index, uint16_t count, uint16_t kind) override {
        OnParticipantsChanged(index, count, kind);
    }
    void InsertParticipant(size_t index, const UString& url, bool hasUrl);
    void ReplaceParticipant(size_t index, const UString& url, bool hasUrl);
    void RemoveParticipants(size_t first, size_t count);
    void OnBusyDataChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;
    void RequeryIfNeeded();
    bool AllRowsLoaded() const;
    size_t GetRowCount() const { return rows_.size(); }
    const TwBusyViewRow& GetRow(size_t index) const { return *rows_[index]; }
    const TwBusyRangeList& GetCombinedRanges() const { return combined_; }
    tools::Date GetQueriedStart() const { return queriedStart_; }
    tools::Date GetQueriedEnd() const { return queriedEnd_; }

    // ---- the search ----
    void SearchFreeSlot(Direction direction);
    tools::DateTime FindFreeSlot(const tools::DateTime& start, TwDuration duration, Direction direction) const;
    void ContinueSearch();
    bool IsRangeFree() const;
    void ShowNoFreeTime();
    uint16_t GetSearchState() const { return searchState_; }

    // ---- scrolling and range changes ----
    bool SetFirstSlot(int32_t slot);
    void ScrollSlots(int32_t n);
    // Moves the pixels of area (window pixels) and marks the strip they
    // uncover; a move as large as the area marks all of it.
    void MovePixels(int32_t dx, int32_t dy, const gui::Rect& area);
    void ScrollToShow(const tools::DateTime& at, bool left, int32_t margin);
    void UpdateScrollRange();
    void OnScroll();
    void OnScrollEnd(gui::ScrollStep step);
    void RangeChanged();
    void OnButtonClick(Button button);
    gui::Window GetButton(Button button) const { return buttons_[button]; }
    gui::ScrollBar GetScrollBar() const { return scrollBar_; }
    const TwBusyTimeLabel& GetStartLabel() const { return *startLabel_; }
    const TwBusyTimeLabel& GetEndLabel() const { return *endLabel_; }

    // ---- options ----
    // Options without columns are not taken; false then.
    bool ApplyOptions(const TwBusyWindowOptions& options);
    void StoreOptions(TwBusyWindowOptions& options) const;
    void OptionsCommitting() override;
    void OptionsChanged() override;

    // ---- the mouse ----
    void MouseButtonDown(const gui::MouseEvent& mouse);
    void MouseMove(const gui::MouseEvent& mouse);
    void Tracking(const gui::TrackingEvent& tracking);
    void CancelDrag();
    void SwapDraggedEdge(const tools::DateTime& at);
    void DragStart(const tools::DateTime& at);
    void DragEnd(const tools::DateTime& at);
    void DragRange(const tools::DateTime& at);
    // One auto-scroll tick while the pointer is held outside during a drag.
    void AutoScroll();
    // The wait before the next tick, distance pixels outside, with the
    // mouse repeat time.
    static uint32_t AutoScrollInterval(int32_t distance, uint32_t repeatTime);
    uint16_t GetDragState() const { return dragState_; }
    const gui::Timer& GetAutoScrollTimer() const { return autoScrollTimer_; }
    void Command(const gui::CommandEvent& command);

    // ---- the options command ----
    void Execute(const UString& url) override;
    void GetState(TwCommandState& state) override;
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;

    const TwBusyViewAxis& GetAxis() const { return axis_; }

    // ---- the window ----
    void OnResize() override;
    void OnPaint(gui::OutputDevice& device, const gui::Rect& area) override;
    bool OnEvent(const gui::Event& event) override;

private:
    struct State {
        tools::Date firstShownDate;
        int32_t firstVisibleSlot = 0;
        tools::DateTime itemStart;
        TwDuration itemDuration;
        TwBusyWindowOptions options;
    };
    // Which of a row's two queries a view is.
    enum class Holder { kNone, kBusy, kWorkTime };

    int32_t FindRowOfQuery(const TwClientDataView* view, Holder& holder) const;
    bool GetParticipantUrl(uint16_t row, UString& url, bool& hasUrl) const;
    std::unique_ptr<TwBusyViewRow> MakeRow(const UString& url, bool hasUrl);
    void StartRowQueries(TwBusyViewRow& row);
    void SetUpTimeLabels();
    void UpdateTimeLabels();
    void PlaceButtons();
    void PlaceScrollBar();
    void UpdateHeaderForm();
    void SetOptions(const TwBusyWindowOptions& options);
    // The snapped date-time at a window x.
    tools::DateTime SnappedAt(int32_t x, uint16_t code) const;
    bool InHeaderBand(gui::Point at) const;
    bool InItemBand(int32_t documentX) const;
    uint16_t PointerAt(gui::Point at) const;
    void ShowTimeLabels(bool show);
    void DragTo(const tools::DateTime& at);
    void StopDrag();
    void InvalidateRangeChange(const gui::Rect& before, const gui::Rect& after);

    // Document rectangles, repainted through the window.
    void InvalidateDocument(const gui::Rect& rect);
    gui::Rect BandStrip() const;
    gui::Rect ToWindow(gui::Rect rect) const;
    gui::Point Origin() const;

    // Painting, in document coordinates clipped to area.
    void PaintHeaders(gui::OutputDevice& device, const gui::Rect& area);
    void PaintTimeScale(gui::OutputDevice& device, const gui::Rect& area, tools::Date day, int32_t x);
    void PaintCellSeparator(gui::OutputDevice& device, const gui::Rect& cell);
    void PaintCellEdges(gui::OutputDevice& device, const gui::Rect& cell);
    void PaintSummaryRow(gui::OutputDevice& device, const gui::Rect& area);
    void PaintRow(gui::OutputDevice& device, const gui::Rect& area, size_t row);
    void PaintRowBackground(gui::OutputDevice& device, const gui::Rect& rect, const gui::Rect& area,
                            const TwBusyViewRow& row);
    void PaintHatch(gui::OutputDevice& device, const gui::Rect& rect);
    void PaintGridLines(gui::OutputDevice& device, const gui::Rect& rowRect, const gui::Rect& area);
    void PaintBusyRanges(gui::OutputDevice& device, const gui::Rect& area, int32_t row, const TwBusyRangeList& ranges);
    void PaintMarkers(gui::OutputDevice& device, const gui::Rect& area);
    void FillDocument(gui::OutputDevice& device, const gui::Rect& rect, gui::Color color);
    void LineDocument(gui::OutputDevice& device, gui::Point from, gui::Point to, const gui::Rect& area,
                      gui::Color color);

    gui::Window window_;
    gui::ScrollBar scrollBar_;
    gui::Window buttons_[3];
    std::unique_ptr<TwBusyTimeLabel> startLabel_;
    std::unique_ptr<TwBusyTimeLabel> endLabel_;
    gui::Window verticalTarget_;
    LocalDataViewRef dataView_;
    TwBrowserRowModel* model_ = nullptr;  // not owned
    std::vector<std::unique_ptr<TwBusyViewRow>> rows_;
    TwBusyRangeList combined_;
    UString excludedUid_;
    TwBusyViewAxis axis_;
    TwBusyWindowOptions* runningOptions_ = nullptr;  // not owned
    uint16_t headerForm_ = 2;
    int32_t textHeight_ = 0;
    gui::Point textOffset_;
    tools::DateTime itemStart_;
    TwDuration itemDuration_;
    TwDuration searchStep_ = 1800;
    ChangeHandler changeHandler_;
    State baseline_;
    tools::Date queriedStart_;
    tools::Date queriedEnd_;
    uint16_t searchState_ = kIdle;
    bool continuing_ = false;  // inside ContinueSearch's own search
    uint16_t dragState_ = kNoDrag;
    TwDuration dragOffset_ = 0;
    State saved_;  // at the last button press
    gui::TrackingEvent pointer_;  // the last tracked position
    gui::Timer autoScrollTimer_;
    // Old bars of ranges about to change, repainted with their new ones.
    TwRectangleList pending_{8, 8};
    gui::Color base_ = 0;
    gui::Color mark_ = 0;
    gui::Color grid_ = 0;
    gui::Color highlight_ = 0;
    gui::Color empty_ = 0;
};
