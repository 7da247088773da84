// The reminders of one calendar of a connection: every two hours the
// manager asks the server's "Reminders" layer for the alarms up to two
// hours ahead, keeps them in a pending list, arms a one-shot timer for the
// earliest one and, when it expires, raises every reminder due at that
// moment (TwReminderAlarm). At construction it also starts the search for
// reminders missed while the client was not running. Timers count awake
// time only, so a watch compares the wall clock with the awake clock every
// kWatchPeriod; a wall clock ahead by more than kLateAlarm (or an alarm
// timer that expires that late) means the computer slept: what fell due
// meanwhile goes to that same search and its one box, only what is still
// due is raised, and the manager queries again at once, so later alarms
// come on time.
//
// A reminder whose event cannot be read when it falls due (the server cannot
// be reached) is kept apart and raised as soon as the server answers again
// (the manager's query is reopened, or a watch finds it back), late and
// saying so. While one is kept, the last finish the client records stays
// before it, so a client ended meanwhile lists it among the missed
// reminders at its next start. A re-query that cannot reach the server is
// tried again at the next watch, from where the last one that ran ended.
//
// The alarms come in the zone the view gives its times in, which need not
// be the system's: "now" is the clock's UTC moment in that zone (Now), so
// an alarm goes off at its instant whatever zone the system runs in.
//
// Invariants: each re-query asks from the previous query's end (first: the
// manager's start) to now + 2 hours, and the server's layer includes both
// ends, so consecutive windows leave no gap; a row already pending (uid and
// alarm) is never appended again, so a row found twice raises once. A
// snooze is never dropped by the server's notices.
//
// GUI thread only: both timers call back there, and client data views tell
// their rows there. Live managers are listed so that a snooze whose manager
// was deleted reaches its successor of the same connection and calendar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "client/reminders/TwPendingReminder.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwCalendarReminders.h"
#include "client/session/TwDataViewListener.h"
#include "core/items/TwTimeZone.h"
#include "platform/binding/ustring.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"

class TwClientDataView;
class TwObject;

class TwReminderManager final : public TwCalendarReminders, public TwDataViewListener {
public:
    using UString = binding::UString;

    static constexpr uint32_t kRequeryPeriod = 7200000;  // ms
    static constexpr int64_t kQueryAhead = 7200;         // s
    static constexpr int64_t kArmAhead = 36000;          // s: ten hours
    static constexpr uint16_t kNoIndex = 0xFFFF;
    static constexpr int64_t kLateAlarm = 60;  // s: later counts as missed
    static constexpr uint32_t kWatchPeriod = 30000;  // ms
    // Milliseconds of a clock that stands still while the computer sleeps.
    using AwakeClock = std::function<int64_t()>;

    // missedFrom: where the search for missed reminders begins (the last
    // finish of the client; a moment not before now searches nothing).
    TwReminderManager(const LocalDataViewRef& serverView, const UString& calendarUid,
                      const tools::DateTime& missedFrom);
    ~TwReminderManager() override;
    TwReminderManager(const TwReminderManager&) = delete;
    TwReminderManager& operator=(const TwReminderManager&) = delete;

    // Handler of the re-query timer: opens a new query of the coming alarms.
    void Requery();
    // The view's notices: rows inserted (4), changed (16), about to be
    // removed (32), all dropped (64), the result complete (128).
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;
    // The same for one row given by its uid and alarm.
    void Notify(const UString& rowUid, const tools::DateTime& alarm, uint32_t kind);
    // Arms the alarm timer for the earliest pending entry less than ten
    // hours ahead, else stops it.
    void ArmNext();
    // Handler of the alarm timer: raises every entry due at the armed time;
    // when the timer came late, collects the missed ones instead.
    void Fire();
    // A snooze of the item's reminder until t.
    void InsertSnoozed(const UString& itemUid, const tools::DateTime& t);
    // The clock's moment in the view's zone, as its alarms read.
    tools::DateTime Now() const override;
    // Now, or just before the first reminder kept unraised.
    tools::DateTime GetFinish() const override;
    // An alarm at that moment goes off late now (past kLateAlarm).
    bool IsLate(const tools::DateTime& alarm) const;
    // Handler of the watch timer: catches up when the wall clock moved
    // ahead of the awake clock (a sleep) or back (the clock was set).
    void WatchClocks();
    // The awake clock of every manager: tests set their own; an empty one
    // restores the monotonic clock.
    static void SetAwakeClock(AwakeClock clock);

    // The item uid and reminder index of a row uid as the server's layer
    // writes them: "uid|" index 0, "uid|" and one character that index;
    // without "|" at those places none (kNoIndex) and the whole uid.
    static void SplitRowUid(const UString& rowUid, UString& itemUid, uint16_t& index);
    // The live manager of the view and calendar, or null.
    static TwReminderManager* FindLive(const LocalDataView* view, const UString& calendarUid);

    const LocalDataViewRef& GetServerView() const { return serverView_; }
    const UString& GetCalendarUid() const { return calendarUid_; }
    const std::vector<TwPendingReminder>& GetPending() const { return pending_; }
    // Reminders that fell due while their events could not be read.
    const std::vector<TwPendingReminder>& GetUnraised() const { return unraised_; }
    const tools::DateTime& GetArmed() const { return armed_; }
    const tools::DateTime& GetLastFired() const { return lastFired_; }
    const gui::Timer& GetAlarmTimer() const { return alarmTimer_; }
    const gui::Timer& GetRequeryTimer() const { return requeryTimer_; }
    const gui::Timer& GetWatchTimer() const { return watchTimer_; }
    // The last re-query's result is complete.
    bool IsQueryComplete() const { return queryComplete_; }
    // The end of the window the last re-query asked for.
    const tools::DateTime& GetQueriedUntil() const { return queriedUntil_; }

private:
    void CloseView();
    // Reads the view's zone again; on a failure the one read before stays.
    void ReadZone();
    // The first moment from fromUtc on that zone's clock shows as local
    // (local taken by the zone's rule when there is none).
    static tools::DateTime FirstMomentShowing(const TwTimeZone& zone, const tools::DateTime& local,
                                              const tools::DateTime& fromUtc);
    // The later of the view's clock moved on by seconds and its reading
    // that many real seconds from now.
    tools::DateTime NowAndLater(int64_t seconds) const;
    // Stores the last fired moment as the client's ScheduleFinish when later.
    void RecordFinish();
    void Append(const UString& uid, const tools::DateTime& alarm, uint8_t snoozed);
    bool IsPending(const UString& uid, const tools::DateTime& alarm) const;
    // Hands the alarms up to until to the missed-reminder search and drops
    // them from the pending list; later rows up to until are ignored.
    void CollectMissed(const tools::DateTime& until);
    // After a sleep: what fell due goes to the missed search, then a
    // re-query at once.
    void CatchUp();
    // The readings the next watch compares with.
    void ResetWatch();
    // Raises the reminder of entry, or keeps it for when the server answers.
    void RaiseOrKeep(const TwPendingReminder& entry);
    // Handler of unraisedTimer_: the kept reminders are raised again.
    void RaiseUnraised();

    TwClientDataView* view_ = nullptr;  // owned: closed, never deleted
    LocalDataViewRef serverView_;
    gui::Timer requeryTimer_;
    UString calendarUid_;
    gui::Timer alarmTimer_;
    tools::DateTime lastFired_;
    tools::DateTime armed_;
    tools::DateTime queriedUntil_;
    std::vector<TwPendingReminder> pending_;
    std::vector<TwPendingReminder> unraised_;  // in the order they fell due
    gui::Timer unraisedTimer_;                 // at once, outside a view's notice
    bool queryComplete_ = false;
    std::optional<TwTimeZone> zone_;  // none: the view shows UTC
    bool zoneRead_ = false;
    gui::Timer watchTimer_;
    tools::DateTime watchedWall_;  // UTC
    int64_t watchedAwake_ = 0;
};
