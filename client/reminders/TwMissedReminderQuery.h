// The reminders of one calendar that fell due while the client was not
// running, or while the computer slept, in the window (from, to]: their
// mails are sent, their window reminders listed together in one box,
// sounds not played; then the client's ScheduleFinish becomes the end of the
// window unless it is later already. Snoozes
// that fell due meanwhile (the manager's own, unknown to the server) join
// the box. The query owns itself (the list of running queries keeps it)
// and outlives the manager that started it.
//
// Each calendar of a configured server is searched up to a moment only once per
// process: reminders restarted by an options change search nothing again
// (the mails would go twice).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/session/LocalDataView.h"
#include "client/session/TwDataViewListener.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwClientDataView;
class TwObject;

class TwMissedReminderQuery final : public TwDataViewListener {
public:
    using UString = binding::UString;

    static constexpr uint16_t kHeaderText = 621;
    static constexpr uint16_t kLineText = 622;
    static constexpr uint32_t kBoxStyle = 0x100000;

    // Starts the search of (from, to], with the items whose snoozes fell
    // due; nothing when that holds no moment and no snooze.
    static void Start(const LocalDataViewRef& serverView, const UString& calendarUid, const tools::DateTime& from,
                      const tools::DateTime& to, const std::vector<UString>& snoozed = {});
    // Queries not yet ended.
    static size_t GetLiveCount();
    // Forgets which windows were searched, as a new run of the client would.
    static void ForgetSearches();

    struct Key {};
    TwMissedReminderQuery(Key, const LocalDataViewRef& serverView, const UString& calendarUid,
                          const tools::DateTime& from, const tools::DateTime& to, std::vector<UString> snoozed);
    ~TwMissedReminderQuery();
    TwMissedReminderQuery(const TwMissedReminderQuery&) = delete;
    TwMissedReminderQuery& operator=(const TwMissedReminderQuery&) = delete;

    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;

private:
    struct Row {
        UString itemUid;
        uint16_t index;  // TwReminderManager::kNoIndex for a snooze
        TwClientDataView* view = nullptr;  // the event's, owned
        bool loaded = false;
    };

    bool Open();
    void RowsLoaded();
    void Complete();
    void CloseAll();
    void End();

    TwClientDataView* view_ = nullptr;  // owned
    tools::DateTime to_;
    tools::DateTime from_;
    LocalDataViewRef serverView_;
    UString calendarUid_;
    std::vector<UString> snoozed_;
    std::vector<Row> rows_;
    std::vector<size_t> collected_;  // indexes into rows_, in the order loaded
    bool completing_ = false;
};
