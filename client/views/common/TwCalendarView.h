// The common base of the day and month views: the operations the event-view
// component and the views call on each other, the access tests, the search
// of events through the search options (a locate query whose hits wait in a
// pending list until the view shows them), the filter and style commands,
// and the insertion of an event from vCalendar data.
//
// The view is the dispatcher of the edit commands; a second provider, pushed
// onto the frame's shared chain for the view's life, answers the search
// commands. The selection is the component's (see TwEventViewInterface).
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/values/ItemPropertyNames.h"
#include "client/browsers/TwEventViewInterface.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwDispatchProvider.h"
#include "client/frame/TwFrameComponent.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/PostedMessageBox.h"
#include "client/session/TwSlicedImport.h"
#include "client/session/TwDataViewListener.h"
#include "client/session/TwKeyValueList.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertyValue.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"
#include "platform/gui/window.h"
#include "platform/tools/date_time.h"

namespace gui {
class DropEvent;
struct DropData;
}
class CDateList;
class TwClientDataView;
class TwFrame;
struct TwEventPiece;
struct TwVEvent;

class TwCalendarView : public TwEventViewInterface, public TwCommandDispatcher, public TwDataViewListener {
public:
    using UString = binding::UString;

    static constexpr const char16_t* kSearchForward = u".rox:tw/eventsearch_forward";
    static constexpr const char16_t* kSearchBackward = u".rox:tw/eventsearch_backward";
    static constexpr const char16_t* kEditFilters = u".rox:tw/editfilters";
    static constexpr const char16_t* kEditViews = u".rox:tw/editviews";
    static constexpr const char16_t* kEventsPath = item_names::kRecurringEventsContainer;
    static constexpr const char16_t* kSearchOptionsName = u"EventSearchOptions";
    static constexpr uint16_t kNoFurtherMatchText = 736;
    static constexpr uint16_t kNoCriteriaText = 738;
    // "The search cannot be started ($(REASON))."
    static constexpr uint16_t kSearchFailedText = 3952;
    // A paste or drop of vCalendar data that was not stored, or not whole.
    static constexpr uint16_t kInsertFailedText = 3966;
    // StartDate operators of the locate query.
    static constexpr uint16_t kNotEarlier = 16;
    static constexpr uint16_t kLater = 1;
    static constexpr uint16_t kNotLater = 0x4001;
    static constexpr uint16_t kEarlier = 0x4010;
    // Query types the server's recurring layer reads as the direction:
    // 2 with flag 16 for the next match, with flag 8 for the previous one.
    static constexpr uint16_t kLocateForward = 18;
    static constexpr uint16_t kLocateBackward = 10;

    TwCalendarView(TwFrame& frame, LocalDataViewRef dataView, const UString& calendarUid);
    ~TwCalendarView() override;

    // ---- the view interface ----
    // The start dates of the selected events, sorted; without any the
    // cursor's date.
    void GetShownDates(CDateList& dates) override;
    // Copies of the selected uids, last selected first, and the events path.
    void GetSelectedItems(std::vector<UString>& uids, UString& path) override;

    // ---- what the day and month views supply ----
    virtual bool IsDataLoaded() = 0;
    virtual void GetCursorDateTime(tools::DateTime& out) = 0;
    virtual TwVEvent* FindEventByUid(const UString& uid) = 0;
    virtual void GetEventUid(UString& out, const TwEventPiece& piece) = 0;
    virtual void GetFirstShownDate(tools::Date& out) = 0;
    virtual void GetLastShownDate(tools::Date& out) = 0;
    virtual bool IsDateShown(tools::Date date) = 0;
    virtual void SaveViewState() = 0;
    virtual gui::Window GetWindow() = 0;
    virtual void ClearSelection(bool repaint) = 0;
    virtual bool IsPieceShown(const TwEventPiece& piece) = 0;
    // The first pieces of every event in start order.
    virtual void GetPiecesInOrder(std::vector<TwEventPiece*>& out) = 0;
    virtual void ShowSelection(bool select, bool makeVisible) = 0;
    virtual void GotoDate(tools::Date date) = 0;
    virtual void BringDateIntoView(const tools::DateTime& /*dateTime*/, bool /*forward*/) {}
    // What the component changes in the shown dates: the day view shows
    // dates (the month view their weeks); RemoveShownDate takes a date (the
    // month view its week) out of view. Nothing here.
    virtual void SetShownDates(const CDateList& /*dates*/) {}
    virtual void RemoveShownDate(tools::Date /*date*/) {}
    // The dates laid out, in order; here the first to the last shown date.
    virtual void GetDisplayedDates(CDateList& out);
    // The views' own notifications, after the locate query had its look.
    virtual void Notify(TwClientDataView* /*view*/, TwObject* /*item*/, uint32_t /*kind*/) {}

    using TwEventViewInterface::ClearSelection;

    // ---- access ----
    // With a piece: both modify bits of its access; without: MayCreate.
    bool MayModify(const TwEventPiece* piece) const;
    // With a piece: its delete bit; without: false.
    bool MayDelete(const TwEventPiece* piece) const;
    // Why no event can be made here (MayModify(nullptr) is false): no
    // server to store it in yet, or no right to add one.
    std::string WhyNoNewEvent() const;
    // Takes the configured first weekday; true when it changed. A stored
    // value outside 1..7 counts as 1.
    bool UpdateFirstWeekday();
    uint8_t GetFirstWeekday() const { return firstWeekday_; }

    // ---- pieces and dates ----
    // The first date of GetShownDates; today without any.
    void GetFocusDate(tools::Date& out);
    bool IsChainShown(const TwEventPiece& piece);
    // The piece after (forward) or before current; only shown chains count
    // with onlyShown; with wrap the walk goes on from the other end and may
    // end at current. Null when current is not in the list.
    TwEventPiece* FindAdjacentPiece(const std::vector<TwEventPiece*>& pieces, const TwEventPiece* current, bool forward,
                                    bool onlyShown, bool wrap);
    // The events a search starts from and passes over: the selected ones.
    // A view that lets go of its selection when the focus leaves it (for
    // the search's own buttons, say) names the events the user stood on.
    virtual void GetSearchSelection(std::vector<UString>& out);
    // The earliest (forward) or latest start of the search's selection.
    bool GetSelectionStart(bool forward, tools::DateTime& out);
    void GetSearchStart(tools::DateTime& out, bool forward);

    // ---- search ----
    void SelectByUid(const UString& uid);
    void StartLocateQuery(bool forward, const tools::DateTime& start, bool inclusive);
    // False when view is not the running locate query.
    bool OnLocateQueryNotify(TwClientDataView* view, TwObject* item, uint32_t kind);
    bool ApplyPendingLocate();
    void FindNextMatchingUid(UString& out, bool forward, const std::vector<UString>& uids);

    bool IsSearchBusy() const { return searchBusy_ != 0; }
    bool IsLocateRunning() const { return locateRunning_ != 0; }
    bool IsApplyPending() const { return applyPending_ != 0; }
    bool TakeRevealSelection() { return std::exchange(revealSelection_, uint8_t{0}) != 0; }
    bool IsRevealSelectionPending() const { return revealSelection_ != 0; }
    const std::vector<UString>& GetPendingUids() const { return pendingUids_; }
    const tools::DateTime& GetPendingDateTime() const { return pendingDateTime_; }
    TwClientDataView* GetLocateView() const { return locateView_; }
    TwFilterOptions* GetSearchOptions() const { return searchOptions_; }

    // ---- commands ----
    void Execute(const UString& url) override;
    // The search commands need search options with SearchOn set.
    void GetState(TwCommandState& state) override;
    // The edit commands.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    TwCommandDispatcher* QuerySearchDispatch(const TwDispatchRequest& request);
    // What the base keeps on the frame's shared chain asks: the search
    // commands here, a view adds its own.
    virtual TwCommandDispatcher* QueryNavigationDispatch(const TwDispatchRequest& request) {
        return QuerySearchDispatch(request);
    }

    // Inserts the vCalendar data of a paste or drop into the view's own
    // calendar and selects the event; false when nothing was inserted. The
    // data is read only with write access. Data of more than a few events
    // is stored a slice at a time, one a turn of the event loop (large data
    // parsed on a thread of its own first), with progress in the window's
    // status strip: true then means the storing started, and the last event
    // is selected when it ends. One paste is stored at a time.
    bool InsertVCalendarData(const gui::DropEvent& data);
    // True while a paste or drop is parsed or stored.
    bool IsPasting() const { return paste_ != nullptr; }
    // Tells why the data's entries were left out (past the size a drop may
    // hold), when any were.
    void TellRefusedData(const gui::DropData& data);
    // Whether a drop or paste holds nothing but entries left out for their
    // size: it is taken only to be refused in words, never in silence.
    static bool HoldsOnlyRefused(const gui::DropData& data);
    // Tells the user that a paste or drop could not be stored, with why;
    // called where the failure is caught, so the box comes on a later turn.
    void TellInsertFailure(const std::string& reason);
    // Before a quit or a close of its window: stores what the view still
    // holds unstored (an event typed in, or changed, whose store failed),
    // or says why not; DiscardUnstored lets go of it.
    virtual TwFrameComponent::StoreOutcome StoreBeforeQuit(std::string& /*reason*/) {
        return TwFrameComponent::StoreOutcome::kStored;
    }
    virtual void DiscardUnstored() {}
    // Shows the view's context menu menuId at position, with the running
    // options' event filters and styles as its "!filters" and "!styles".
    void ExecuteViewMenu(uint16_t menuId, const gui::Point& position);
    // Whether a copied or dropped item's container holds events a view may
    // copy from: the recurring or the plain client events.
    static bool IsEventsContainer(const UString& container);
    // Whether the clipboard offers what the view may paste: a vCalendar or
    // text, or a "ScheduleItem" takesItem accepts, or only data too large to
    // take (the paste then says so); nothing without the right to create.
    bool MayPasteWith(const std::function<bool(const TwKeyValueList& item)>& takesItem) const;

    TwFrame& GetFrame() const { return frame_; }
    const UString& GetCalendarUid() const { return calendarUid_; }
    const LocalDataViewRef& GetDataViewRef() const { return dataView_; }

    // ---- the listener ----
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;

private:
    // Data up to this size is parsed on the GUI turn that takes it.
    static constexpr size_t kParseOnTurnBytes = 64 * 1024;
    static constexpr char kPasteRunningText[] =
        "the events pasted or dropped before are still being stored; try again when they are";

    struct PasteImport;
    // The data was parsed: stores it at once (onThisTurn, a few events) or
    // starts its slices.
    bool PasteParsed(const std::shared_ptr<PasteImport>& job, bool onThisTurn);
    // Selects and reveals the event stored last.
    bool ShowPasted(PasteImport& job);

    class SearchProvider final : public TwDispatchProvider {
    public:
        explicit SearchProvider(TwCalendarView& owner) : owner_(owner) {}
        void SetActive(bool, bool) override {}
        TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
            return owner_.QueryNavigationDispatch(request);
        }

    private:
        TwCalendarView& owner_;
    };

    void RunSearch(bool forward);
    void RunOptionsDialog(bool filter);
    void CloseLocateView();
    bool SearchOptionsUnchanged() const;
    void ShowInformation(uint16_t text);

    TwFrame& frame_;
    TwFilterOptions* searchOptions_ = nullptr;  // not owned
    TwObject::Ptr savedSearchOptions_;
    uint8_t firstWeekday_ = 0;
    TwClientDataView* locateView_ = nullptr;  // closed, never deleted
    std::vector<UString> pendingUids_;
    tools::DateTime pendingDateTime_ = tools::DateTime::Now();
    uint8_t searchBusy_ = 0;
    uint8_t locateRunning_ = 0;
    uint8_t searchForward_ = 1;
    uint8_t applyPending_ = 0;
    uint8_t revealSelection_ = 0;
    LocalDataViewRef dataView_;
    UString calendarUid_;
    uint8_t mayCreate_ = 0;
    SearchProvider searchProvider_{*this};
    uint16_t startDateHandle_ = 0xFFFF;
    // The paste being parsed or stored, or null.
    std::shared_ptr<PasteImport> paste_;
    // Posted calls run only while this lives; they hold it weakly.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    TwSlicedImport pasteImport_;
    PostedMessageBox insertFailureBox_;
    std::thread pasteParser_;  // the last parse; joined before the view goes
};
