#include "client/reminders/TwReminderManager.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "client/reminders/TwMissedReminderQuery.h"
#include "client/reminders/MakeReminderRowsView.h"
#include "client/reminders/TwReminderAlarm.h"
#include "client/reminders/TwShortReminderInfo.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/ReadViewTimeZone.h"
#include "client/session/TwItemMail.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

namespace {

using binding::UString;

constexpr const auto& kEventsPath = item_names::kEventsContainer;

// The live managers; GUI thread.
std::vector<TwReminderManager*>& LiveManagers() {
    static std::vector<TwReminderManager*> live;
    return live;
}

TwReminderManager::AwakeClock& Awake() {
    static TwReminderManager::AwakeClock clock;
    return clock;
}

int64_t AwakeNow() {
    if (Awake()) return Awake()();
    // Linux's steady clock is CLOCK_MONOTONIC, which stops during a suspend.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Seconds from a to b.
int64_t SecondsBetween(const tools::DateTime& a, const tools::DateTime& b) {
    const tools::Date base = a.GetDate();
    return b.SecondsSince(base) - a.SecondsSince(base);
}

}  // namespace

TwReminderManager::TwReminderManager(const LocalDataViewRef& serverView, const UString& calendarUid,
                                     const tools::DateTime& missedFrom)
    : serverView_(serverView), calendarUid_(calendarUid) {
    ReadZone();
    const tools::DateTime now = Now();
    lastFired_ = now;
    armed_ = now;
    queriedUntil_ = now;
    LiveManagers().push_back(this);
    alarmTimer_.SetHandler([this] { Fire(); });
    requeryTimer_.SetHandler([this] {
        ReadZone();
        Requery();
    });
    watchTimer_.SetHandler([this] { WatchClocks(); });
    unraisedTimer_.SetTimeout(0);
    unraisedTimer_.SetHandler([this] { RaiseUnraised(); });
    TwMissedReminderQuery::Start(serverView_, calendarUid_, missedFrom, now);
    requeryTimer_.SetTimeout(kRequeryPeriod);
    requeryTimer_.Start();
    watchTimer_.SetTimeout(kWatchPeriod);
    ResetWatch();
    Requery();
}

TwReminderManager::~TwReminderManager() {
    std::vector<TwReminderManager*>& live = LiveManagers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    alarmTimer_.Stop();
    requeryTimer_.Stop();
    watchTimer_.Stop();
    unraisedTimer_.Stop();
    CloseView();
}

void TwReminderManager::SetAwakeClock(AwakeClock clock) {
    Awake() = std::move(clock);
}

void TwReminderManager::ResetWatch() {
    watchedWall_ = tools::GetClock().NowUtc();
    watchedAwake_ = AwakeNow();
    watchTimer_.Start();
}

void TwReminderManager::WatchClocks() {
    const int64_t wall = SecondsBetween(watchedWall_, tools::GetClock().NowUtc());
    const int64_t awake = (AwakeNow() - watchedAwake_) / 1000;
    ResetWatch();
    if (wall - awake > kLateAlarm) {
        CatchUp();
    } else if (awake - wall > kLateAlarm || view_ == nullptr) {
        // Set back: the coming alarms are asked for again from now. Or the
        // last re-query did not reach the server: it is tried again.
        Requery();
    }
    if (!unraised_.empty()) unraisedTimer_.Start();
}

void TwReminderManager::CatchUp() {
    tools::DateTime missedUntil = Now();
    missedUntil.AddSeconds(-kLateAlarm);
    if (lastFired_ < missedUntil) CollectMissed(missedUntil);
    // The missed search covers the sleep: the re-query starts where it ends.
    if (queriedUntil_ < missedUntil) queriedUntil_ = missedUntil;
    ResetWatch();
    Requery();
}

TwReminderManager* TwReminderManager::FindLive(const LocalDataView* view, const UString& calendarUid) {
    for (TwReminderManager* manager : LiveManagers()) {
        if (manager->serverView_.object == view && manager->calendarUid_ == calendarUid) return manager;
    }
    return nullptr;
}

void TwReminderManager::SplitRowUid(const UString& rowUid, UString& itemUid, uint16_t& index) {
    const std::u16string_view id = rowUid.View();
    const size_t n = id.size();
    if (n >= 2 && id[n - 2] == u'|') {
        itemUid = UString(id.substr(0, n - 2));
        index = static_cast<uint16_t>(id[n - 1]);
    } else if (n >= 1 && id[n - 1] == u'|') {
        itemUid = UString(id.substr(0, n - 1));
        index = 0;
    } else {
        itemUid = rowUid;
        index = kNoIndex;
    }
}

void TwReminderManager::CloseView() {
    if (view_ == nullptr) return;
    TwClientDataView* view = std::exchange(view_, nullptr);
    try {
        view->Close();
    } catch (const binding::Exception&) {
        // The query is gone with its connection; nothing else to release.
    }
}

void TwReminderManager::Requery() {
    alarmTimer_.Stop();
    CloseView();
    // The timer's handler restarts it, so a late timer keeps its period.
    requeryTimer_.Start();
    const tools::DateTime to = NowAndLater(kQueryAhead);
    // From the end of the previous window: an alarm between two late
    // re-queries is found by the second.
    const tools::DateTime from = queriedUntil_;
    queryComplete_ = false;
    if (serverView_.object == nullptr) return;
    std::string failure;
    try {
        binding::Reference<TwClientDataView> view = MakeReminderRowsView(serverView_, calendarUid_, from, to, this);
        view_ = view.get();
        view->Refresh(false);
        // A live query that could not be opened (no server to answer) would
        // stay silent: no rows of the window would ever come.
        if (view->GetQueryHandle() == -1 && (view->GetStatus() & TwClientDataView::kStatusNoContainer) == 0) {
            failure = "the server cannot be reached";
        } else {
            queriedUntil_ = to;
        }
    } catch (const binding::Exception& e) {
        failure = binding::Narrow(e.Message());
    }
    if (failure.empty()) return;
    // Tried again at the next watch, from the same start; the pending
    // entries stay.
    CloseView();
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders", "the reminders cannot be queried: " + failure);
    ArmNext();
}

void TwReminderManager::ReadZone() {
    if (serverView_.object == nullptr) return;
    try {
        zone_ = ReadViewTimeZone(*serverView_.object);
        zoneRead_ = true;
    } catch (const binding::Exception& e) {
        // The zone read last stays; the next re-query reads it again.
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "reminders",
                        "the calendar's time zone cannot be read: " + binding::Narrow(e.Message()));
    }
}

tools::DateTime TwReminderManager::Now() const {
    // Until the zone was read the system's own is the best guess.
    if (!zoneRead_) return tools::DateTime::Now();
    tools::DateTime now = tools::DateTime::NowUtc();
    if (zone_) zone_->ToLocalTime(now);
    return now;
}

tools::DateTime TwReminderManager::GetFinish() const {
    tools::DateTime finish = Now();
    // The missed search takes what falls due after its start.
    for (const TwPendingReminder& entry : unraised_) {
        tools::DateTime before = entry.alarm;
        before.AddSeconds(-1);
        finish = std::min(finish, before);
    }
    return finish;
}

bool TwReminderManager::IsLate(const tools::DateTime& alarm) const {
    return SecondsBetween(alarm, Now()) > kLateAlarm;
}

tools::DateTime TwReminderManager::FirstMomentShowing(const TwTimeZone& zone, const tools::DateTime& local,
                                                      const tools::DateTime& fromUtc) {
    // When the clocks go back an hour's readings come twice; each offset
    // the zone knows gives a candidate, and those the clock really shows
    // as local count.
    tools::DateTime best = local;
    zone.ToUtc(best);
    bool found = false;
    for (uint16_t i = 0; i < zone.TimeZoneInfos.Count(); ++i) {
        const TwTimeZoneInfo* info = zone.TimeZoneInfos.At(i);
        if (info == nullptr) continue;
        tools::DateTime candidate = local;
        candidate.AddSeconds(-int64_t{info->Offset.GetSeconds()});
        tools::DateTime shown = candidate;
        zone.ToLocalTime(shown);
        if (shown != local || candidate < fromUtc) continue;
        if (!found || candidate < best) best = candidate;
        found = true;
    }
    return best;
}

tools::DateTime TwReminderManager::NowAndLater(int64_t seconds) const {
    // As far as the wall clock moves in that time and as far as it shows
    // that much real time later, whichever is later: a query then covers its
    // whole period whether the clocks go forward or back within it.
    tools::DateTime later = Now();
    later.AddSeconds(seconds);
    if (!zoneRead_) return later;
    tools::DateTime real = tools::DateTime::NowUtc();
    real.AddSeconds(seconds);
    if (zone_) zone_->ToLocalTime(real);
    return std::max(later, real);
}

bool TwReminderManager::IsPending(const UString& uid, const tools::DateTime& alarm) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const TwPendingReminder& entry) {
        return entry.snoozed == 0 && entry.uid == uid && entry.alarm == alarm;
    });
}

void TwReminderManager::Append(const UString& uid, const tools::DateTime& alarm, uint8_t snoozed) {
    pending_.push_back({uid, alarm, snoozed});
    if (alarmTimer_.IsActive() && armed_ <= alarm) return;
    ArmNext();
}

void TwReminderManager::DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) {
    if (view != view_) return;
    if (kind == TwClientDataView::kResetting || kind == TwClientDataView::kLoaded) {
        Notify(UString(), tools::DateTime(), kind);
        return;
    }
    const auto* row = dynamic_cast<const TwShortReminderInfo*>(item);
    if (row == nullptr) return;
    for (uint16_t i = view->GetItemCount(); i-- > 0;) {
        if (view->GetItem(i) == item) {
            Notify(view->GetKey(i), row->AlarmDate, kind);
            return;
        }
    }
}

void TwReminderManager::Notify(const UString& rowUid, const tools::DateTime& alarm, uint32_t kind) {
    switch (kind) {
    case TwClientDataView::kInserted:
        // A row found again by a later query is the same reminder: it is
        // raised once, not once per query that found it.
        if (lastFired_ >= alarm || IsPending(rowUid, alarm)) return;
        Append(rowUid, alarm, 0);
        return;
    case TwClientDataView::kChanged:
        Notify(rowUid, alarm, TwClientDataView::kRemoving);
        Notify(rowUid, alarm, TwClientDataView::kInserted);
        return;
    case TwClientDataView::kRemoving:
        for (size_t i = pending_.size(); i-- > 0;) {
            if (pending_[i].snoozed == 0 && pending_[i].uid == rowUid) {
                pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        if (alarm == armed_) ArmNext();
        return;
    case TwClientDataView::kResetting:
        // The rows come again (a reconnection re-sends them); snoozes stay.
        alarmTimer_.Stop();
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [](const TwPendingReminder& entry) { return entry.snoozed == 0; }),
                       pending_.end());
        return;
    case TwClientDataView::kLoaded:
        // A snooze left unarmed by the re-query is armed again here. The
        // server answers: what it could not give before is raised now.
        queryComplete_ = true;
        ArmNext();
        if (!unraised_.empty()) unraisedTimer_.Start();
        return;
    default:
        return;
    }
}

void TwReminderManager::ArmNext() {
    const tools::DateTime now = Now();
    tools::DateTime earliest = now;
    earliest.AddSeconds(kArmAhead);
    bool found = false;
    for (size_t i = pending_.size(); i-- > 0;) {
        if (pending_[i].alarm < earliest) {
            earliest = pending_[i].alarm;
            found = true;
        }
    }
    if (!found) {
        alarmTimer_.Stop();
        return;
    }
    armed_ = earliest;
    // Real seconds: a change of the calendar's clocks before the alarm
    // neither delays nor hastens it.
    tools::DateTime nowUtc = now;
    tools::DateTime alarmUtc = earliest;
    if (zoneRead_) {
        nowUtc = tools::DateTime::NowUtc();
        if (zone_) alarmUtc = FirstMomentShowing(*zone_, earliest, nowUtc);
    }
    const tools::Date base = nowUtc.GetDate();
    const int64_t d = alarmUtc.SecondsSince(base) - nowUtc.SecondsSince(base);
    alarmTimer_.SetTimeout(d > 0 ? static_cast<uint32_t>(d * 1000) : 0);
    alarmTimer_.Start();
}

void TwReminderManager::Fire() {
    tools::DateTime missedUntil = Now();
    missedUntil.AddSeconds(-kLateAlarm);
    if (armed_ < missedUntil) {
        CatchUp();
        return;
    }
    lastFired_ = armed_;
    for (size_t i = pending_.size(); i-- > 0;) {
        if (pending_[i].alarm != armed_) continue;
        const TwPendingReminder entry = pending_[i];
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        RaiseOrKeep(entry);
    }
    RecordFinish();
    ArmNext();
}

void TwReminderManager::RaiseOrKeep(const TwPendingReminder& entry) {
    UString itemUid;
    uint16_t index = kNoIndex;
    if (entry.snoozed == 0) {
        SplitRowUid(entry.uid, itemUid, index);
    } else {
        itemUid = entry.uid;
    }
    UString url;
    if (serverView_.object != nullptr) {
        MakeItemFormUrl(*serverView_.object, url, UString(kEventsPath), itemUid, calendarUid_, 1);
    }
    if (!TwReminderAlarm::Raise(*this, itemUid, index, url, entry.alarm)) unraised_.push_back(entry);
}

void TwReminderManager::RaiseUnraised() {
    std::vector<TwPendingReminder> kept = std::exchange(unraised_, {});
    // Those the server still cannot give are kept again, in their order.
    for (const TwPendingReminder& entry : kept) RaiseOrKeep(entry);
    RecordFinish();
}

void TwReminderManager::RecordFinish() {
    // Kept current while the client runs, so that the next start's search
    // for missed reminders never lists one raised here, even after a crash,
    // and lists one kept unraised.
    TwClientSession* session = TwClientSession::GetIfExists();
    if (session == nullptr) return;
    const tools::DateTime done = std::min(lastFired_, GetFinish());
    auto& finish = session->GetOptions().ScheduleFinish;
    if (finish.IsSet() && *finish.Get() >= done) return;
    finish.Set(done);
    (void)session->SaveOptions();  // a failure is reported by the session
}

void TwReminderManager::CollectMissed(const tools::DateTime& until) {
    // The server's rows of (last fired, until] are searched again, also
    // those no re-query found yet; the snoozes go along.
    std::vector<UString> snoozed;
    for (size_t i = pending_.size(); i-- > 0;) {
        if (pending_[i].alarm > until) continue;
        if (pending_[i].snoozed != 0) snoozed.insert(snoozed.begin(), pending_[i].uid);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    TwMissedReminderQuery::Start(serverView_, calendarUid_, lastFired_, until, snoozed);
    lastFired_ = until;
}

void TwReminderManager::InsertSnoozed(const UString& itemUid, const tools::DateTime& t) {
    if (lastFired_ > t) return;
    Append(itemUid, t, 1);
}
