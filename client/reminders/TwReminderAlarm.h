// One raised reminder: it fetches its event and then acts once by the
// reminder's Type: a sound (2), its window (1), a mail (4); a snoozed
// reminder shows the window only. The window is modeless: the alarm lives
// until the window closed, then opens the event's form when "!Open" closed
// it, sends the mail and ends. The alarm owns itself (the list of raised
// alarms keeps it); it ends after acting, or without acting on any notice
// of its view but an out-of-range insertion (a deleted event only tells
// that its result is complete).
//
// GUI thread only. The alarm keeps no pointer to its manager: a snooze goes
// to the live manager of its connection and calendar, which may be the
// successor of the one that raised it. With none the alarm keeps the snooze
// itself and lives on: when it falls due it goes to the live manager then,
// or the window comes back from the alarm (window only, as a snooze does).
#pragma once

#include <cstdint>
#include <memory>

#include "client/reminders/TwShortEventInfo.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwDataViewListener.h"
#include "platform/binding/ustring.h"
#include "platform/gui/timer.h"
#include "platform/tools/date_time.h"

class TwClientDataView;
class TwObject;
class TwReminderManager;
class TwReminderWindow;

class TwReminderAlarm final : public TwDataViewListener {
public:
    using UString = binding::UString;

    ~TwReminderAlarm();
    TwReminderAlarm(const TwReminderAlarm&) = delete;
    TwReminderAlarm& operator=(const TwReminderAlarm&) = delete;

    // Raises the reminder index of the item (TwReminderManager::kNoIndex for
    // a snooze) of manager's calendar, due at due; url is the event's form.
    // False when its event cannot be asked for now (the server cannot be
    // reached): nothing was raised. A read cut by a reconnection waits for it.
    static bool Raise(TwReminderManager& manager, const UString& itemUid, uint16_t index, const UString& url,
                      const tools::DateTime& due);
    // Raised reminders not yet ended.
    static size_t GetLiveCount();

    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;
    // Snoozes the reminder for minutes from now through the live manager,
    // else keeps it (above).
    void Snooze(uint16_t minutes);

    const UString& GetItemUid() const { return itemUid_; }
    const UString& GetUrl() const { return url_; }

private:
    struct Key {};

public:
    TwReminderAlarm(Key, TwReminderManager& manager, const UString& itemUid, uint16_t index, const UString& url,
                    const tools::DateTime& due);

private:
    bool Start();
    void CloseView();
    void Act(uint16_t flags);
    void WindowEnded();
    // Handler of the kept snooze's timer.
    void KeptSnoozeDue();
    void SendMail();
    // Ends the alarm: destroys it.
    void End();

    TwClientDataView* view_ = nullptr;  // owned: closed, never deleted
    LocalDataViewRef serverView_;
    UString calendarUid_;
    uint16_t index_;
    UString itemUid_;
    UString url_;
    tools::DateTime due_;
    uint16_t flags_ = 0;
    bool acted_ = false;
    TwShortEventInfo event_;
    std::unique_ptr<TwReminderWindow> window_;
    // A snooze no manager took: the alarm waits for it.
    gui::Timer keptSnooze_;
    bool snoozeKept_ = false;
};
