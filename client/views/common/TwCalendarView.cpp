/*
 * Gives the calendar views their common behaviour: access checks, walking the event pieces,
 * searching, pasting vCalendar data and the view commands. A search asks a separate data view for
 * matching events; its notifications come back through the listener, and the hits are kept until
 * one can be selected, after moving the view if needed. A paste is parsed, on a thread of its own
 * when large, then stored at once or in slices. Busy flags and a single job pointer keep searches
 * and pastes from overlapping, so each way out has to reset them.
 */
#include "client/views/common/TwCalendarView.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "core/values/ItemPropertyNames.h"
#include "client/frame/CDateList.h"
#include "client/frame/TwCommandItemBinding.h"
#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwRootFrame.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/frame/TwTemplateMenus.h"
#include "client/session/PostMessageBox.h"
#include "client/frame/TwProgressScope.h"
#include "client/session/CountVCalendarItems.h"
#include "client/session/PrepareVCalendarImport.h"
#include "client/session/TwSlicedImport.h"
#include "client/session/TwImportReport.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwVEvent.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_box.h"
#include "platform/objmodel/cursor.h"
#include "platform/objmodel/date_time_types.h"
#include "platform/tools/diagnostics.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;

// What follows the prefix does not matter, so a command url may carry arguments.
bool StartsWith(const UString& url, const char16_t* prefix) { return url.Find(UString(prefix)) == 0; }

// StartLocateQuery walks this list up to the nullptr, which has to stay last. The start date is
// asked for because OnLocateQueryNotify reads it from the first row.
const char16_t* const kLocateNames[] = {item_names::kUid, item_names::kStartDate, nullptr};

}  // namespace

TwCalendarView::TwCalendarView(TwFrame& frame, LocalDataViewRef dataView, const UString& calendarUid)
    : TwEventViewInterface(&frame), frame_(frame), dataView_(std::move(dataView)), calendarUid_(calendarUid) {
    frame_.GetSharedDispatchChain().Push(&searchProvider_);
    if (dataView_.object != nullptr) {
        try {
            // Access mode 1 alone grants new events. If the call throws, mayCreate_ keeps its
            // initial value and the view still opens.
            mayCreate_ = dataView_.object->getAccessMode(UString(kEventsPath), calendarUid_) == 1 ? 1 : 0;
        } catch (const binding::Exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "views",
                            "the calendar's rights cannot be read: " + binding::Narrow(e.Message()));
        }
    }
    (void)UpdateFirstWeekday();
    // The result is null when the frame has no such options or they are of another type; the
    // search commands are then disabled. The clone is the snapshot that SearchOptionsUnchanged
    // compares with.
    searchOptions_ =
        dynamic_cast<TwFilterOptions*>(frame_.FindOptions(UString(kSearchOptionsName), TwFrame::OptionSlot::kHolder));
    if (searchOptions_ != nullptr) savedSearchOptions_ = searchOptions_->Clone();
}

TwCalendarView::~TwCalendarView() {
    // By identity: a view freed after its successor pushed its own provider
    // must not take that one off.
    frame_.GetSharedDispatchChain().Remove(&searchProvider_);
    // The locate view has this object as its listener, so it is closed before the object goes.
    CloseLocateView();
    // A paste still being stored ends here; its end, posted, is dropped.
    pasteImport_.Cancel();
    // With paste_ cleared, a posted parse end no longer finds its job. The join waits for a parse
    // that still runs, since destroying a joinable std::thread ends the process.
    paste_.reset();
    if (pasteParser_.joinable()) pasteParser_.join();
}

// ---- the view interface ----

void TwCalendarView::GetShownDates(CDateList& dates) {
    bool any = false;
    if (const std::vector<UString>* selection = GetSelection()) {
        for (const UString& uid : *selection) {
            const TwVEvent* event = FindEventByUid(uid);
            if (event == nullptr) continue;
            // InsertSorted stands left of the || so that it runs for each event, even once any is
            // true.
            any = dates.InsertSorted(event->StartDate.GetDate()) || any;
        }
    }
    // The cursor's date stands in when nothing is selected or none of the selected events is
    // loaded.
    if (any) return;
    DateTime cursor;
    GetCursorDateTime(cursor);
    (void)dates.Insert(cursor.GetDate(), dates.Count());
}

void TwCalendarView::GetSelectedItems(std::vector<UString>& uids, UString& path) {
    uids.clear();
    // The uids are handed out in the reverse of the order in which the selection holds them. The
    // path is set even when there are none.
    if (const std::vector<UString>* selection = GetSelection()) uids.assign(selection->rbegin(), selection->rend());
    path = UString(kEventsPath);
}

// ---- access ----

bool TwCalendarView::MayModify(const TwEventPiece* piece) const {
    // A null piece asks about a new event, for which the calendar's own right counts. MayDelete
    // has no such case and answers false for null.
    return piece != nullptr ? piece->MayModify() : mayCreate_ != 0;
}

bool TwCalendarView::MayDelete(const TwEventPiece* piece) const { return piece != nullptr && piece->MayDelete(); }

std::string TwCalendarView::WhyNoNewEvent() const {
    // This is tested first: without the data object the constructor could not read any rights, so
    // a text about rights would mislead.
    if (dataView_.object == nullptr) return "The calendar's server cannot be reached yet";
    return "You may not add events to this calendar";
}

bool TwCalendarView::UpdateFirstWeekday() {
    uint16_t configured = TwHookRegistry::Get().GetFirstWeekDay();
    // The settings store 0xFFFF for a text they do not know, and a view's
    // command stores any number.
    if (configured < 1 || configured > 7) configured = 1;
    // The setting counts from 1 and the member from 0: 7 becomes 6, while 0 or 9 was taken as 1
    // above and becomes 0.
    const auto weekday = static_cast<uint8_t>(configured - 1);
    // The exchange stores the new weekday and returns the old one, so the answer is true just when
    // the weekday changed.
    return std::exchange(firstWeekday_, weekday) != weekday;
}

// ---- pieces and dates ----

void TwCalendarView::GetFocusDate(Date& out) {
    CDateList dates(0, 5);
    GetShownDates(dates);
    // Today serves when the view names no date at all.
    out = dates.Count() > 0 ? dates.At(0) : Date::Today();
}

// The list stays empty when the first shown date lies after the last, and it ends early if an
// Insert is refused.
void TwCalendarView::GetDisplayedDates(CDateList& out) {
    Date first;
    Date last;
    GetFirstShownDate(first);
    GetLastShownDate(last);
    // A year and a half of days at most, however the view answers.
    for (int32_t n = 0; first <= last && n < 550; ++n, ++first)
        if (!out.Insert(first, out.Count())) break;
}

// The walk starts at the given piece and follows Next, so pieces earlier in the chain do not
// count.
bool TwCalendarView::IsChainShown(const TwEventPiece& piece) {
    for (const TwEventPiece* p = &piece; p != nullptr; p = p->Next)
        if (IsPieceShown(*p)) return true;
    return false;
}

// Returns the next piece in the given direction that fits, or null when there is none or current
// is not in the list. With wrap the search goes on from the other end: of five pieces with the one
// at 3 current, forward tries 4, then 0, 1, 2 and 3 itself, so a lone piece can be its own
// neighbour.
TwEventPiece* TwCalendarView::FindAdjacentPiece(const std::vector<TwEventPiece*>& pieces, const TwEventPiece* current,
                                                bool forward, bool onlyShown, bool wrap) {
    const auto at = std::find(pieces.begin(), pieces.end(), current);
    if (at == pieces.end()) return nullptr;
    // Signed, because a backward walk ends by stepping to -1.
    const auto n = static_cast<ptrdiff_t>(pieces.size());
    const ptrdiff_t index = at - pieces.begin();
    const ptrdiff_t step = forward ? 1 : -1;
    const auto fits = [&](TwEventPiece* piece) { return piece != nullptr && (!onlyShown || IsChainShown(*piece)); };
    for (ptrdiff_t i = index + step; i >= 0 && i < n; i += step)
        if (fits(pieces[static_cast<size_t>(i)])) return pieces[static_cast<size_t>(i)];
    if (!wrap) return nullptr;
    // From the other end up to and including the current piece.
    for (ptrdiff_t i = forward ? 0 : n - 1; i >= 0 && i < n; i += step) {
        if (fits(pieces[static_cast<size_t>(i)])) return pieces[static_cast<size_t>(i)];
        if (i == index) break;
    }
    return nullptr;
}

void TwCalendarView::GetSearchSelection(std::vector<UString>& out) {
    const std::vector<UString>* selection = GetSelection();
    if (selection != nullptr) out = *selection;
    else out.clear();
}

// Gives the earliest start among the selected events for a forward search and the latest for a
// backward one. Events that are not loaded are skipped; if none is left the answer is false and
// out is untouched.
bool TwCalendarView::GetSelectionStart(bool forward, DateTime& out) {
    std::vector<UString> selection;
    GetSearchSelection(selection);
    bool found = false;
    for (const UString& uid : selection) {
        const TwVEvent* event = FindEventByUid(uid);
        if (event == nullptr) continue;
        if (!found || (forward ? event->StartDate < out : event->StartDate > out)) out = event->StartDate;
        found = true;
    }
    return found;
}

void TwCalendarView::GetSearchStart(DateTime& out, bool forward) {
    if (!GetSelectionStart(forward, out)) GetCursorDateTime(out);
}

// ---- search ----

void TwCalendarView::SelectByUid(const UString& uid) {
    std::erase(pendingUids_, uid);
    const UString copy = uid;  // the argument may be a pending entry
    ClearSelection(true);
    SelectOnly(copy);
    ShowSelection(true, true);
    // The round is over, so RunSearch may start again. The other hits stay in pendingUids_ for a
    // repeat of the same search.
    applyPending_ = 0;
    searchBusy_ = 0;
}

bool TwCalendarView::SearchOptionsUnchanged() const {
    // Options missing on both sides count as unchanged, on one side as changed.
    if (searchOptions_ == nullptr || !savedSearchOptions_) return searchOptions_ == nullptr && !savedSearchOptions_;
    return searchOptions_->Equals(*savedSearchOptions_);
}

// Starts one round of the search: it takes the next of the hits already fetched if they still
// apply and sends a new query otherwise. A call during a running round is ignored.
void TwCalendarView::RunSearch(bool forward) {
    if (searchBusy_ != 0 || locateRunning_ != 0) return;
    searchBusy_ = 1;
    DateTime start;
    GetSearchStart(start, forward);
    // Kept hits apply when direction, start and options are all as before. pendingDateTime_ then
    // holds the start of the first hit, so the test passes while the selection still starts at
    // that moment.
    const bool sameSearch =
        (forward ? 1 : 0) == searchForward_ && start == pendingDateTime_ && SearchOptionsUnchanged();
    if (!pendingUids_.empty() && sameSearch) {
        (void)ApplyPendingLocate();
        return;
    }
    // A new search may hit an event that begins exactly at the start. A repeated one whose hits
    // are used up has to look strictly beyond it, or it would find the same events again.
    StartLocateQuery(forward, start, !sameSearch);
}

// Sends the query for events on one side of start. It replaces any earlier locate view and drops
// the hits kept so far; the answer arrives in OnLocateQueryNotify.
void TwCalendarView::StartLocateQuery(bool forward, const DateTime& start, bool inclusive) {
    searchForward_ = forward ? 1 : 0;
    pendingUids_.clear();
    if (locateRunning_ != 0) gui::Application::Beep();
    CloseLocateView();

    TwPropertySetQuery query;
    query.Type = 2;
    if (searchOptions_ != nullptr && searchOptions_->SearchOn != 0)
        searchOptions_->AppendQueryConditions(query.Query, firstWeekday_);
    // The snapshot belongs to the options this query is built from; the next RunSearch compares
    // against it to decide whether the hits are still good.
    savedSearchOptions_ = searchOptions_ != nullptr ? searchOptions_->Clone() : TwObject::Ptr();

    // This has to come before the start date term is added. That term alone would make the query
    // non-empty, and each event on that side of start would count as a hit.
    if (query.Query.Count() == 0) {
        ShowInformation(kNoCriteriaText);
        // With no query under way the flags have to be cleared together: searchBusy_ or
        // locateRunning_ left set would make RunSearch return at once.
        locateRunning_ = applyPending_ = searchBusy_ = 0;
        return;
    }
    TwPropertyQuery* term = query.Query.Append();
    term->PropertyName = UString(item_names::kStartDate);
    // With a start of 10:00, an event at 10:00 matches the inclusive operators and is left out by
    // the other two.
    term->Operator = forward ? (inclusive ? kNotEarlier : kLater) : (inclusive ? kNotLater : kEarlier);
    InsertDateTime(term->Value, start);
    // The recurring layer takes the flags beside the and-type as the
    // direction of the search.
    query.Type = forward ? kLocateForward : kLocateBackward;
    // Holds the start of the search until the first hit's own start replaces it.
    pendingDateTime_ = start;

    locateRunning_ = 1;
    try {
        TwPropertyNameList names;
        for (const char16_t* const* name = kLocateNames; *name != nullptr; ++name)
            names.Append()->PropertyName = UString(*name);
        binding::Reference<TwClientDataView> view = tools::Make<TwClientDataView>(
            TwClientDataView::DataViewRef(dataView_.ref.get()), UString(kEventsPath), calendarUid_, query, names);
        // Stored before the listener is set and the refresh begins, because OnLocateQueryNotify
        // recognises the search's view by this pointer.
        locateView_ = view.get();
        view->SetListener(this);
        frame_.ConnectDataView(*view, false);
        view->Refresh(false);
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "views",
                        "the search cannot be started: " + binding::Narrow(e.Message()));
        std::string text = binding::Narrow(TwResId(kSearchFailedText).LoadUString());
        const std::string field = "$(REASON)";
        // An exception without a message is told by its what() text. The reason goes in place of
        // the field; a text without the field is posted as it is.
        const std::string why = e.Message().IsEmpty() ? std::string(e.what()) : binding::Narrow(e.Message());
        if (const size_t at = text.find(field); at != std::string::npos) text.replace(at, field.size(), why);
        PostMessageBox(gui::kMessageOk | gui::kMessageError, text, kSearchFailedText);
        CloseLocateView();
        locateRunning_ = applyPending_ = searchBusy_ = 0;
    }
}

// Answers whether the notification came from the search's view. Kinds other than the two handled
// here are swallowed as well, so they do not reach Notify.
bool TwCalendarView::OnLocateQueryNotify(TwClientDataView* view, TwObject* /*item*/, uint32_t kind) {
    if (view == nullptr || view != locateView_) return false;
    if (kind == TwClientDataView::kResetting) {
        // The rows are about to go, so the search is given up without a message.
        locateRunning_ = applyPending_ = searchBusy_ = 0;
        CloseLocateView();
    } else if (kind == TwClientDataView::kLoaded) {
        locateRunning_ = 0;
        const uint16_t count = view->GetItemCount();
        if (count > 0) {
            pendingUids_.clear();
            // Keys A, B, C are kept as C, B, A. This order does not decide which hit is next, as
            // FindNextMatchingUid goes by the order of the pieces.
            for (uint16_t i = count; i > 0; --i) pendingUids_.push_back(view->GetKey(static_cast<uint16_t>(i - 1)));
            // 0xFFFF marks a handle not looked up yet; once found it is reused by later searches.
            if (startDateHandle_ == 0xFFFF && view->GetItemClass() != nullptr)
                startDateHandle_ = view->GetItemClass()->FindProperty(UString(item_names::kStartDate));
            TwValueHolder value;
            DateTime first;
            // The first row's start is the date to bring into view. If it cannot be read, the
            // start of the search stays in place.
            if (view->GetItem(0)->GetPropertyValue(startDateHandle_, value) && ExtractDateTime(value, first))
                pendingDateTime_ = first;
            // The keys and the start are copied by now, so the rows are no longer needed. The
            // close comes before ApplyPendingLocate because that call may open a new locate view,
            // which must not be closed here.
            CloseLocateView();
            (void)ApplyPendingLocate();
        } else {
            CloseLocateView();
            ShowInformation(kNoFurtherMatchText);
            applyPending_ = searchBusy_ = 0;
        }
    }
    return true;
}

// Tries to select the next hit among the loaded events, then moves the view to the hit's date and
// tries once more. True means a hit was selected. After a false for events not loaded yet,
// applyPending_ stays set and the hits are kept.
bool TwCalendarView::ApplyPendingLocate() {
    const DateTime dt = pendingDateTime_;
    const bool forward = searchForward_ != 0;
    applyPending_ = 1;
    UString uid;
    if (IsDataLoaded()) {
        FindNextMatchingUid(uid, forward, pendingUids_);
        // A hit loaded beyond the shown dates is brought into view below;
        // waiting for a repaint would wait for ever, as nothing moves.
        if (!uid.IsEmpty() && IsDateShown(dt.GetDate())) {
            SelectByUid(uid);
            return true;
        }
        if (uid.IsEmpty() && IsDateShown(dt.GetDate())) {
            // Nothing further is loaded: look beyond the last hit.
            StartLocateQuery(forward, dt, false);
            return false;
        }
    }
    if (!IsDateShown(dt.GetDate())) BringDateIntoView(dt, forward);
    // If the events of the new dates are loaded already, the hit is selected within this call.
    if (IsDataLoaded()) {
        FindNextMatchingUid(uid, forward, pendingUids_);
        if (!uid.IsEmpty()) {
            SelectByUid(uid);
            return true;
        }
    }
    return false;
}

// Finds the wanted event that follows the selection in the view's own order, comparing first
// pieces. Uids whose events are not loaded have no piece and drop out; out is empty when nothing
// follows. With pieces A, B, C, D, of which B and C are selected and A and D wanted, forward
// starts after C and gives D, backward starts before B and gives A.
void TwCalendarView::FindNextMatchingUid(UString& out, bool forward, const std::vector<UString>& uids) {
    out = UString();
    std::vector<TwEventPiece*> ordered;
    GetPiecesInOrder(ordered);
    const auto firstPieceOf = [this](const UString& uid) -> const TwEventPiece* {
        const TwVEvent* event = FindEventByUid(uid);
        return event != nullptr ? event->FirstPiece : nullptr;
    };
    std::vector<UString> selection;
    GetSearchSelection(selection);
    std::vector<const TwEventPiece*> selectedPieces;
    for (const UString& uid : selection)
        if (const TwEventPiece* piece = firstPieceOf(uid)) selectedPieces.push_back(piece);
    std::vector<const TwEventPiece*> wanted;
    for (const UString& uid : uids)
        if (const TwEventPiece* piece = firstPieceOf(uid)) wanted.push_back(piece);
    const auto holds = [](const std::vector<const TwEventPiece*>& list, const TwEventPiece* piece) {
        return std::find(list.begin(), list.end(), piece) != list.end();
    };

    // The last selected piece in the walk's direction.
    const TwEventPiece* selected = nullptr;
    if (forward) {
        for (auto it = ordered.rbegin(); it != ordered.rend() && selected == nullptr; ++it)
            if (holds(selectedPieces, *it)) selected = *it;
    } else {
        for (auto it = ordered.begin(); it != ordered.end() && selected == nullptr; ++it)
            if (holds(selectedPieces, *it)) selected = *it;
    }
    // With nothing selected the walk counts from its very beginning.
    bool passed = selected == nullptr;
    const TwEventPiece* hit = nullptr;
    const auto visit = [&](const TwEventPiece* piece) {
        if (!passed) {
            // The visit that meets the selected piece just opens the way, so that piece is not
            // taken as the hit even if it is wanted.
            passed = piece == selected;
            return false;
        }
        if (!holds(wanted, piece)) return false;
        hit = piece;
        return true;
    };
    if (forward) {
        for (auto it = ordered.begin(); it != ordered.end(); ++it)
            if (visit(*it)) break;
    } else {
        for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
            if (visit(*it)) break;
    }
    if (hit != nullptr) GetEventUid(out, *hit);
}

void TwCalendarView::CloseLocateView() {
    if (locateView_ == nullptr) return;
    // The member is cleared before Close runs, so a notification sent while closing is not taken
    // for the search's, and a nested call finds nothing to close.
    std::exchange(locateView_, nullptr)->Close();
}

void TwCalendarView::ShowInformation(uint16_t text) {
    // The end of a search is told from the query's delivery: posted.
    PostMessageBox(gui::kMessageOk | gui::kMessageInfo, binding::Narrow(TwResId(text).LoadUString()), text);
}

// ---- vCalendar data ----

namespace {

// A drop or paste that left something out says so, on a later turn; one
// that took everything stays quiet, its items showing in the view.
void TellSkipped(const TwVCalendar& exchange) {
    TwImportReport report("events");
    report.AddImportProblems(exchange);
    // A parse or import without problems ends here without a message.
    if (!report.HasSkipped()) return;
    report.SetStored(exchange.GetStoredCount());
    report.Post();
}

// The text of the status strip while a paste is stored.
constexpr uint16_t kImportingEventsText = 602;

// A vCalendar entry that came without bytes (a source that gave up on a large
// transfer gives that).
constexpr char kEmptyVCalendarText[] = "the vCalendar data came empty, so nothing was taken";
// The view and its window disagree on the calendar (the window was switched
// to another one): the data would land where the user did not drop it.
constexpr char kOtherCalendarText[] =
    "this view shows another calendar than its window now does, so nothing was taken";
constexpr char kNoCalendarText[] = "the window has no calendar to take the events, so nothing was taken";
constexpr char kNoCursorText[] = "the calendar could not be opened to add events, so nothing was taken";

}  // namespace

// One paste or drop of vCalendar data: parsed (on a thread of its own when
// large), then stored a slice at a time.
struct TwCalendarView::PasteImport {
    std::shared_ptr<const gui::DropData> data;  // holds text
    // Points into an entry of data and is no copy, so it is valid as long as data is held, on the
    // parse thread too.
    std::string_view text;
    // Owned apart, so that a large parse is freed off the GUI thread.
    std::unique_ptr<TwVCalendar> exchange = std::make_unique<TwVCalendar>(0);
    // Set by the parse thread before it posts its end.
    bool parsed = false;
    // Counted after a successful parse. It decides between storing at once and in slices, and is
    // the total for the progress.
    uint32_t events = 0;
    // The storing.
    binding::Reference<binding::XPropertyAccessor> calendar;
    // Opened in PasteParsed. ShowPasted later reads the row it stands on.
    binding::Reference<objmodel::XCursor> cursor;
    // Null for a small text until PasteParsed finds that its events need slices.
    std::unique_ptr<TwProgressScope> progress;
    uint32_t next = 0;  // the first event of the next slice
    // This and refused are sums over the slices, taken from the exchange after each one.
    uint32_t stored = 0;
    uint32_t refused = 0;
    TwImportReport report{"events"};
};

// True means the events were stored or, for a paste that needs more turns, that it was accepted; a
// later failure is told by a message. The selection is cleared even if the data is then refused.
bool TwCalendarView::InsertVCalendarData(const gui::DropEvent& drop) {
    ClearSelection(true);
    if (!MayModify(nullptr)) return false;
    const std::shared_ptr<const gui::DropData> data = drop.GetData();
    if (!data) return false;
    const uint32_t format = gui::RegisterFormat(gui::kVCalendarFormat);
    const auto entry = std::find_if(data->entries.begin(), data->entries.end(),
                                    [format](const gui::DropEntry& e) { return e.format == format; });
    if (entry == data->entries.end()) {
        // Reasons recorded with the data are told; data that merely has no vCalendar entry is
        // turned down quietly.
        TellRefusedData(*data);
        return false;
    }
    // Whatever is not taken is told: the user let go of data and must learn
    // that none of it was stored.
    if (entry->text.empty()) {
        TellInsertFailure(kEmptyVCalendarText);
        return false;
    }
    // An empty answer means the length is accepted.
    if (const std::string tooLong = gui::WhyTooLong(format, entry->text.size()); !tooLong.empty()) {
        TellInsertFailure(tooLong);
        return false;
    }
    // One paste at a time: the job, the parse thread and the sliced import are single members of
    // the view.
    if (paste_) {
        TellInsertFailure(kPasteRunningText);
        return false;
    }
    // Only into the calendar this view shows, whatever the window's is.
    if (frame_.GetCalendarUid() != calendarUid_) {
        TellInsertFailure(kOtherCalendarText);
        return false;
    }
    // Shared between the parse thread and the storing callbacks, so the job lives until the last
    // of them lets go.
    auto job = std::make_shared<PasteImport>();
    job->data = data;
    job->text = entry->text;
    job->calendar = frame_.GetCalendarDescriptor();
    if (!job->calendar) {
        TellInsertFailure(kNoCalendarText);
        return false;
    }
    auto* root = dynamic_cast<TwRootFrame*>(frame_.GetRoot());
    try {
        // This may throw, and does so before paste_ is set or anything is stored, so a failure
        // leaves nothing to undo.
        PrepareVCalendarImport(*job->exchange, GetDataViewRef().object,
                               root != nullptr ? root->GetCalendarUrl() : UString());
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "views",
                        "the vCalendar data cannot be inserted: " + binding::Narrow(e.Message()));
        TellInsertFailure(binding::Narrow(e.Message()));
        return false;
    }
    // A text of exactly the limit is still parsed here. paste_ stays unset on this way unless
    // PasteParsed goes on to slices.
    if (job->text.size() <= kParseOnTurnBytes) {
        job->parsed = job->exchange->ParseMemory(job->text.data(), static_cast<uint32_t>(job->text.size()));
        if (job->parsed) job->events = CountVCalendarItems(*job->exchange, "VEVENT");
        return PasteParsed(job, true);
    }
    // Large data is parsed off the GUI thread, the window showing progress.
    binding::Reference<binding::XInterface> supplier;
    if (root != nullptr) root->GetProgressIndicator(supplier);
    job->progress = std::make_unique<TwProgressScope>(supplier, kImportingEventsText);
    // From here on further pastes are turned down, and the posted end compares its job with this
    // pointer.
    paste_ = job;
    // The member may still hold a finished parse or a thread freeing an earlier exchange, and
    // assigning over a joinable std::thread ends the process.
    if (pasteParser_.joinable()) pasteParser_.join();
    // The parse thread owns the exchange until it posts its end.
    pasteParser_ = std::thread([this, job, alive = std::weak_ptr<const bool>(alive_)] {
        // The results are written here and read on the GUI thread after the posted event, so they
        // need no lock.
        job->parsed = job->exchange->ParseMemory(job->text.data(), static_cast<uint32_t>(job->text.size()));
        if (job->parsed) job->events = CountVCalendarItems(*job->exchange, "VEVENT");
        (void)gui::Application::PostUserEvent([this, alive, weak = std::weak_ptr<PasteImport>(job)](uint32_t) {
            const std::shared_ptr<PasteImport> parsed = weak.lock();
            // The view's life is tested first, since paste_ is a member of it. A job that was
            // freed or is no longer the current one is dropped.
            if (!alive.expired() && parsed && parsed == paste_) (void)PasteParsed(parsed, false);
        });
    });
    return true;
}

// Goes on after the parse, on the GUI thread for both ways. onThisTurn is true when the drop
// itself is still waiting for the answer.
bool TwCalendarView::PasteParsed(const std::shared_ptr<PasteImport>& job, bool onThisTurn) {
    TwVCalendar& exchange = *job->exchange;
    if (!job->parsed) {
        // Clearing paste_ lets the next paste in. The job itself is still held by the caller, so
        // its exchange can be read below.
        paste_.reset();
        TellSkipped(exchange);
        return false;
    }
    try {
        TwVCalendar::CreateItemCursor(job->cursor, *job->calendar, true, true, false);
        if (!job->cursor) {
            paste_.reset();
            TellInsertFailure(kNoCursorText);
            return false;
        }
        // A few events go in at once, as part of the drop.
        if (onThisTurn && job->events <= TwSlicedImport::kMaxSliceItems) {
            // paste_ is not set on this way, so there is nothing to release once the events are
            // in.
            exchange.ImportEvents(job->cursor);
            TellSkipped(exchange);
            return ShowPasted(*job);
        }
    } catch (const binding::Exception& e) {
        paste_.reset();
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "views",
                        "the vCalendar data cannot be inserted: " + binding::Narrow(e.Message()));
        TellInsertFailure(binding::Narrow(e.Message()));
        return false;
    }
    // A paste parsed on the drop's own turn gets its progress here; one parsed on the thread has
    // it already.
    if (!job->progress) {
        binding::Reference<binding::XInterface> supplier;
        if (auto* root = dynamic_cast<TwRootFrame*>(frame_.GetRoot())) root->GetProgressIndicator(supplier);
        job->progress = std::make_unique<TwProgressScope>(supplier, kImportingEventsText);
    }
    job->report.AddParseProblems(exchange);
    // For a paste parsed on the drop's turn this is where it begins to block others; after a
    // thread parse it sets the same job again.
    paste_ = job;
    pasteImport_.Start(
        [job](uint32_t count) -> uint32_t {
            // Each call stores one slice and returns its length, and 0 once all events have had
            // their turn.
            if (job->next >= job->events) return 0;
            TwVCalendar& slice = *job->exchange;
            slice.SliceStart = job->next;
            // The last slice may be shorter: with 230 events, next at 200 and a count of 50, it
            // takes 30.
            slice.SliceCount = std::min(count, job->events - job->next);
            const auto tally = [&] {
                job->stored += slice.GetStoredCount();
                job->refused += slice.GetRefusedCount();
                for (const std::string& note : slice.GetLeftOut()) job->report.AddNote(note);
            };
            try {
                slice.ImportEvents(job->cursor);
            } catch (...) {
                // A refused batch ends the paste; what the slice stored and
                // was refused still counts in the report.
                tally();
                throw;
            }
            tally();
            // Moves on by the whole slice, including events that were refused, so none is tried
            // twice.
            job->next += slice.SliceCount;
            if (const binding::Reference<XStatusIndicator>& indicator = job->progress->Get()) {
                // The product is taken in 64 bits, as the event count times the range could exceed
                // 32. After 50 of 200 events the indicator stands at a quarter of its range.
                indicator->setValue(static_cast<int32_t>(uint64_t{job->next} * TwProgressScope::kProgressRange /
                                                         std::max<uint32_t>(job->events, 1)));
            }
            return slice.SliceCount;
        },
        [this, job](const std::string& why) {
            // The job is released before any message, so a new paste can start; the callback's own
            // reference keeps it alive to the end.
            paste_.reset();
            job->progress.reset();
            if (!why.empty()) {
                tools::Diagnose(tools::DiagnosticLevel::kWarning, "views", "the vCalendar data cannot be inserted: " + why);
                TellInsertFailure(why);
            }
            // Refusals are added after the slices have been summed up, and the report is posted if
            // anything was left out, after a failure too.
            job->report.AddRefused(job->refused, "the data");
            if (job->report.HasSkipped()) {
                job->report.SetStored(job->stored);
                job->report.Post();
            }
            if (why.empty()) (void)ShowPasted(*job);
            // Thousands of parsed objects cost the GUI thread a long turn to free.
            if (pasteParser_.joinable()) pasteParser_.join();
            // job->exchange is null after the move, so whatever reads it has to come before. The
            // thread stays in the member and is joined by the next paste or the destructor.
            pasteParser_ = std::thread([parsed = std::move(job->exchange)]() mutable { parsed.reset(); });
        });
    // Says that the storing was started, not that it succeeded.
    return true;
}

// Selects the event in the cursor's current row and brings its date into view. It answers false,
// leaving the selection alone, when the row, its uid or its start cannot be had.
bool TwCalendarView::ShowPasted(PasteImport& job) {
    UString uid;
    DateTime start;
    try {
        const binding::Reference<binding::XPropertyAccessor> row = job.cursor->getCurrentRow();
        if (!row) return false;
        (void)row->GetPropertyValue(UString(item_names::kUid)).GetString(uid);
        if (!objmodel::FromAny(row->GetPropertyValue(UString(item_names::kStartDate)), start)) return false;
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "views",
                        "the inserted event cannot be shown: " + binding::Narrow(e.Message()));
        return false;
    }
    // The result of reading the uid was ignored above, so an unreadable one is caught here as
    // empty.
    if (uid.IsEmpty() || start.GetDate() == Date()) return false;
    SelectOnly(uid);
    revealSelection_ = 1;
    // A pasted event may lie outside the shown dates, where showing the selection is not enough
    // and the view has to move.
    if (IsDateShown(start.GetDate())) {
        ShowSelection(true, true);
    } else {
        BringDateIntoView(start, true);
    }
    return true;
}

bool TwCalendarView::HoldsOnlyRefused(const gui::DropData& data) {
    // A single entry, even of a format the view cannot use, makes the answer false.
    return data.entries.empty() && !data.refused.empty();
}

void TwCalendarView::TellInsertFailure(const std::string& reason) {
    // Its own words: nothing of the view changed, so the texts of a failed
    // store or read would mislead.
    insertFailureBox_.Post(gui::kMessageOk | gui::kMessageError,
                           TextWithReason(binding::Narrow(TwResId(kInsertFailedText).LoadUString()), reason),
                           kInsertFailedText);
}

void TwCalendarView::TellRefusedData(const gui::DropData& data) {
    if (data.refused.empty()) return;
    std::string text;
    // All reasons go into one message, one to a line, rather than a box for each.
    for (const std::string& why : data.refused) text += (text.empty() ? "" : "\n") + why;
    TellInsertFailure(text);
}

void TwCalendarView::ExecuteViewMenu(uint16_t menuId, const gui::Point& position) {
    TwFrame* root = frame_.GetRoot();
    TwCommandMenu menu(&root->GetWindowProvider(), TwResId(menuId));
    // The submenus are owned here and lent to the menu as bare pointers while it runs. Both stay
    // null when the root has no running options.
    std::unique_ptr<gui::Menu> filters;
    std::unique_ptr<gui::Menu> styles;
    if (TwRunningOptionsState* state = root->GetRunningOptionsState()) {
        filters = CreateFilterMenu(*state, UString(u"Event"));
        styles = CreateStyleMenu(*state, UString(u"Event"));
    }
    AttachSubmenu(menu.GetMenu(), UString(u"!filters"), filters.get());
    AttachSubmenu(menu.GetMenu(), UString(u"!styles"), styles.get());
    menu.Execute(GetWindow(), position);
    // The submenus go before the menu that points at them.
    AttachSubmenu(menu.GetMenu(), UString(u"!filters"), nullptr);
    AttachSubmenu(menu.GetMenu(), UString(u"!styles"), nullptr);
}

bool TwCalendarView::IsEventsContainer(const UString& container) {
    // The container may be named by its path or by its item name; both mean the events.
    return container == UString(kEventsPath) || container == UString(item_names::kEventsContainer);
}

// Judges by the first clipboard entry. Without the right to add events the clipboard is not even
// read.
bool TwCalendarView::MayPasteWith(const std::function<bool(const TwKeyValueList& item)>& takesItem) const {
    if (!MayModify(nullptr)) return false;
    const std::shared_ptr<gui::DropData> data = gui::ReadClipboard();
    if (data == nullptr) return false;
    // A clipboard that holds nothing but refusals still counts as pasteable, so that the paste can
    // tell the reasons.
    if (data->entries.empty()) return HoldsOnlyRefused(*data);
    const gui::DropEntry& entry = data->entries.front();
    if (entry.format == gui::RegisterFormat(gui::kScheduleItemFormat)) {
        // Whether an item in the application's own format fits is left to the caller's test.
        return takesItem(TwKeyValueList(binding::Wide(entry.text)));
    }
    return entry.format == gui::RegisterFormat(gui::kVCalendarFormat) || entry.format == gui::kFormatText;
}

// ---- the listener ----

void TwCalendarView::DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) {
    // The search's view shares this listener with the view's own data, so its notifications are
    // sorted out first.
    if (OnLocateQueryNotify(view, item, kind)) return;
    Notify(view, item, kind);
}

// ---- commands ----

void TwCalendarView::Execute(const UString& url) {
    if (IsCommand(url, UString(kSearchForward)) || IsCommand(url, UString(kSearchBackward))) {
        // Offered only while a search is on; the search form turns it on
        // before it asks, so a stray call has nothing to look for.
        if (searchOptions_ != nullptr && searchOptions_->SearchOn != 0)
            RunSearch(!IsCommand(url, UString(kSearchBackward)));
    } else if (StartsWith(url, kEditFilters)) {
        RunOptionsDialog(true);
    } else if (StartsWith(url, kEditViews)) {
        RunOptionsDialog(false);
    } else {
        TwCommandDispatcher::Execute(url);
    }
}

void TwCalendarView::GetState(TwCommandState& state) {
    // The base fills in the state first; the search commands then overwrite Enabled, so the order
    // matters.
    TwCommandDispatcher::GetState(state);
    if (IsCommand(state.URL, UString(kSearchForward)) || IsCommand(state.URL, UString(kSearchBackward)))
        state.Enabled = searchOptions_ != nullptr && searchOptions_->SearchOn != 0;
}

TwCommandDispatcher* TwCalendarView::QueryDispatch(const TwDispatchRequest& request) {
    if (StartsWith(request.URL, kEditFilters) || StartsWith(request.URL, kEditViews)) return this;
    return nullptr;
}

// The search commands are claimed here and not in QueryDispatch, which answers for the filter and
// view dialogs.
TwCommandDispatcher* TwCalendarView::QuerySearchDispatch(const TwDispatchRequest& request) {
    if (IsCommand(request.URL, UString(kSearchForward)) || IsCommand(request.URL, UString(kSearchBackward)))
        return this;
    return nullptr;
}

void TwCalendarView::RunOptionsDialog(bool filter) {
    // The state is saved before the dialog gets to see the options, and also when no dialog is
    // installed and the call ends below.
    SaveViewState();
    const TwHookRegistry& hooks = TwHookRegistry::Get();
    const TwHookRegistry::ItemOptionsDialog& dialog = filter ? hooks.GetFilterDialog() : hooks.GetStyleDialog();
    if (!dialog) return;
    // A missing root is passed on as null options.
    TwFrame* root = frame_.GetRoot();
    (void)dialog(GetWindow(), UString(u"Event"), root != nullptr ? root->GetRunningOptionsState() : nullptr, dataView_,
                 calendarUid_);
}
