/*
 * Finds the reminders missed in a time window and reports them in stages driven by view notices.
 * Start cuts off what was searched before, puts a query in the live list and opens a view of
 * reminder rows. When that view has loaded, RowsLoaded opens an event view for each missed row or
 * snooze, and DataViewChanged counts them in. Once all are in, a posted Complete sends the mails,
 * builds the text, closes the views, saves the finish time, shows the box and calls End, which
 * destroys the query.
 */
#include "client/reminders/TwMissedReminderQuery.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "client/options/TwCalendarServerPath.h"
#include "client/reminders/MakeReminderRowsView.h"
#include "client/reminders/TwReminderMail.h"
#include "client/reminders/TwReminderManager.h"
#include "client/reminders/TwShortEventInfo.h"
#include "client/reminders/TwShortReminderInfo.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwItemMail.h"
#include "core/items/TwReminder.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/settings.h"
#include "platform/gui/window.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

namespace {

using binding::UString;

constexpr const auto& kRecurringEventsPath = item_names::kRecurringEventsContainer;
constexpr const auto& kEventsPath = item_names::kEventsContainer;
constexpr const auto& kUid = item_names::kUid;
constexpr uint16_t kEqual = 2;
// The event properties asked for; null marks the end, as no count is passed with the list.
constexpr const char16_t* kEventNames[] = {item_names::kTitle, u"Description",  item_names::kStartDate,
                                           item_names::kEndDate, u"Reminders", u"Participants",
                                           u"Links",          nullptr};

// Holds pointers, so a query's address stays fixed while the list grows; the views and the posted
// calls rely on it.
std::vector<std::unique_ptr<TwMissedReminderQuery>>& LiveQueries() {
    static std::vector<std::unique_ptr<TwMissedReminderQuery>> live;
    return live;
}

// Per configured server and calendar: the end of the last window searched.
std::map<std::pair<UString, UString>, tools::DateTime>& SearchedUntil() {
    static std::map<std::pair<UString, UString>, tools::DateTime> searched;
    return searched;
}

// text with its first placeholder replaced by value.
std::u16string ReplaceFirst(std::u16string text, std::u16string_view placeholder, std::u16string_view value) {
    // Without the placeholder the text comes back unchanged; a second occurrence stays.
    const size_t at = text.find(placeholder);
    if (at != std::u16string::npos) text.replace(at, placeholder.size(), value);
    return text;
}

void CloseView(TwClientDataView*& view) {
    if (view == nullptr) return;
    try {
        // The pointer is cleared before Close runs, so neither a throw nor another CloseView
        // closes the view twice.
        std::exchange(view, nullptr)->Close();
    } catch (const binding::Exception&) {
        // Gone with its connection.
    }
}

}  // namespace

void TwMissedReminderQuery::Start(const LocalDataViewRef& serverView, const UString& calendarUid,
                                  const tools::DateTime& from, const tools::DateTime& to,
                                  const std::vector<UString>& snoozed) {
    if (serverView.object == nullptr) return;
    tools::DateTime start = from;
    TwCalendarServerPath server;
    (void)serverView.object->GetServerPath(server);
    // A calendar not searched before gets a default DateTime here; the reference lets the new end
    // be stored below.
    tools::DateTime& searched = SearchedUntil()[{server.Uid, calendarUid}];
    // Searched until 10:00 and asked for 09:00 to 12:00, it searches from 10:00 to 12:00.
    start = std::max(start, searched);
    if (start >= to) {
        if (snoozed.empty()) return;
        // The snoozes alone: a window that finds no row.
        start = to;
    }
    // Noted before the query runs, so a restart while it is still loading finds the window already
    // taken.
    searched = to;
    LiveQueries().push_back(
        std::make_unique<TwMissedReminderQuery>(Key{}, serverView, calendarUid, start, to, snoozed));
    if (!LiveQueries().back()->Open()) LiveQueries().pop_back();
}

void TwMissedReminderQuery::ForgetSearches() {
    SearchedUntil().clear();
}

size_t TwMissedReminderQuery::GetLiveCount() {
    return LiveQueries().size();
}

TwMissedReminderQuery::TwMissedReminderQuery(Key, const LocalDataViewRef& serverView, const UString& calendarUid,
                                             const tools::DateTime& from, const tools::DateTime& to,
                                             std::vector<UString> snoozed)
    : to_(to), from_(from), serverView_(serverView), calendarUid_(calendarUid), snoozed_(std::move(snoozed)) {}

TwMissedReminderQuery::~TwMissedReminderQuery() {
    // Covers a query dropped before Complete; after Complete the pointers are null and nothing is
    // closed again.
    CloseAll();
}

bool TwMissedReminderQuery::Open() {
    try {
        binding::Reference<TwClientDataView> view = MakeReminderRowsView(serverView_, calendarUid_, from_, to_, this);
        // Stored before the refresh: DataViewChanged compares the notice's view with it to tell
        // the row view from the event views.
        view_ = view.get();
        view->Refresh(false);
        return true;
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders",
                        "missed reminders cannot be queried: " + binding::Narrow(e.Message()));
        return false;
    }
}

void TwMissedReminderQuery::DataViewChanged(TwClientDataView* view, TwObject*, uint32_t kind) {
    if (kind != TwClientDataView::kLoaded || completing_) return;
    // The rows are taken from one load only: once rows_ is filled, a repeated notice of this view
    // matches no row below.
    if (view == view_ && rows_.empty()) {
        RowsLoaded();
        return;
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        if (row.view != view || row.loaded) continue;
        // Each event view fills one slot, once.
        row.loaded = true;
        collected_.push_back(i);
        break;
    }
    if (!rows_.empty() && collected_.size() == rows_.size()) {
        // Set before posting, so a later notice cannot post a second Complete. The live list keeps
        // the query until the posted call has run.
        completing_ = true;
        // Later, outside the view's notice: the box is modal.
        (void)gui::Application::PostUserEvent([this](uint32_t) { Complete(); });
    }
}

void TwMissedReminderQuery::RowsLoaded() {
    // The layer includes the window's start; the last finish was not missed.
    for (uint16_t i = view_->GetItemCount(); i-- > 0;) {
        const auto* row = dynamic_cast<const TwShortReminderInfo*>(view_->GetItem(i));
        // In the window (09:00, 10:00] an alarm at 09:00 is skipped and one at 10:00 taken, so two
        // windows that meet at 10:00 report it once.
        if (row == nullptr || row->AlarmDate <= from_ || row->AlarmDate > to_) continue;
        Row entry;
        TwReminderManager::SplitRowUid(view_->GetKey(i), entry.itemUid, entry.index);
        rows_.push_back(std::move(entry));
    }
    for (const UString& itemUid : snoozed_) rows_.push_back(Row{itemUid, TwReminderManager::kNoIndex});
    // End destroys this query, so the return has to follow at once.
    if (rows_.empty()) {
        End();
        return;
    }
    // rows_ is complete before the first event view opens and must not grow from here: collected_
    // is compared with its size, and row refers into it.
    for (Row& row : rows_) {
        try {
            binding::Reference<TwClientDataView> events = tools::Make<TwClientDataView>(
                binding::Reference<XRemoteScheduleDataView>(serverView_.object), UString(kRecurringEventsPath),
                calendarUid_, TwShortEventInfo::Class(), kEventNames);
            TwValueHolder uid;
            InsertUString(uid, row.itemUid);
            events->AddFilter(UString(kUid), kEqual, uid);
            events->SetListener(this);
            // Set before the refresh, so that the load notice finds its row by this pointer.
            row.view = events.get();
            events->Refresh(false);
        } catch (const binding::Exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders",
                            "the event of a missed reminder cannot be read: " + binding::Narrow(e.Message()));
            // A failed row counts as loaded but has no view; Complete passes over it, and the
            // other reminders are not held up.
            CloseView(row.view);
            row.loaded = true;
            collected_.push_back(static_cast<size_t>(&row - rows_.data()));
        }
    }
    // Failed rows bring no notice, so when nothing is outstanding the completion is posted from
    // here.
    if (collected_.size() == rows_.size()) {
        completing_ = true;
        (void)gui::Application::PostUserEvent([this](uint32_t) { Complete(); });
    }
}

void TwMissedReminderQuery::Complete() {
    std::u16string text(TwResId(kHeaderText).LoadUString().View());
    text += u'\n';
    bool lines = false;
    const gui::International international = gui::Settings::GetInternational();
    // Goes from the last loaded to the first: with collected_ {2, 0, 1} the rows are taken as 1,
    // 0, 2.
    for (size_t c = collected_.size(); c-- > 0;) {
        const Row& row = rows_[collected_[c]];
        const auto* event =
            row.view != nullptr ? dynamic_cast<const TwShortEventInfo*>(row.view->GetItem(0)) : nullptr;
        const bool snooze = row.index == TwReminderManager::kNoIndex;
        // The event may have lost reminders since its row was read: index 2 with two reminders
        // left is skipped. A snooze has no index to check.
        if (event == nullptr || (!snooze && row.index >= event->Reminders.Count())) continue;
        // A snooze shows only its window.
        const uint16_t flags = snooze ? uint16_t(TwReminderType::kWindow) : event->Reminders.At(row.index)->Type;
        if ((flags & TwReminderType::kMail) != 0) {
            UString url;
            MakeItemFormUrl(*serverView_.object, url, UString(kEventsPath), row.itemUid, calendarUid_, 1);
            SendReminderMail(*event, url, row.index);
        }
        if ((flags & TwReminderType::kWindow) != 0) {
            std::u16string line(TwResId(kLineText).LoadUString().View());
            line = ReplaceFirst(line, u"$(TITLE)", event->Title.View());
            line = ReplaceFirst(line, u"$(DESCR)", event->Description.View());
            line = ReplaceFirst(line, u"$(STARTDATE)",
                                binding::Wide(international.FormatDate(event->StartDate.GetDate(), false)).View());
            line = ReplaceFirst(line, u"$(STARTTIME)",
                                binding::Wide(international.FormatTime(event->StartDate.GetTime(), false)).View());
            text += u'\n';
            text += line;
            lines = true;
        }
    }
    // event points into a view, so the views close only after the last line is built; text holds
    // its own copy.
    CloseAll();
    // Stored before the box, which waits for the user: a client ended while
    // it is open does not show the same reminders again at its next start.
    if (TwClientSession* session = TwClientSession::GetIfExists()) {
        // The window's end, in the zone of the alarms; a later finish (a
        // reminder raised meanwhile) stays.
        auto& finish = session->GetOptions().ScheduleFinish;
        // With to_ at 10:00, an unset finish or one of 09:00 becomes 10:00, while 11:00 stays.
        if (!finish.IsSet() || *finish.Get() < to_) finish.Set(to_);
        if (!session->SaveOptions()) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders", "the finish time cannot be saved");
        }
    }
    // When there were only mails, or each row was passed over, no box appears.
    if (lines) {
        gui::MessageBox box(gui::Window(), kBoxStyle, binding::Narrow(UString(text)));
        (void)box.Execute();
    }
    // Has to come last, because the query is gone when it returns.
    End();
}

void TwMissedReminderQuery::CloseAll() {
    CloseView(view_);
    for (Row& row : rows_) CloseView(row.view);
}

void TwMissedReminderQuery::End() {
    std::vector<std::unique_ptr<TwMissedReminderQuery>>& live = LiveQueries();
    const auto it = std::find_if(live.begin(), live.end(),
                                 [this](const std::unique_ptr<TwMissedReminderQuery>& q) { return q.get() == this; });
    if (it == live.end()) return;
    // Taken out of the list first, so the destructor runs on return, when the list is already in
    // order.
    std::unique_ptr<TwMissedReminderQuery> self = std::move(*it);
    live.erase(it);
}
