// The window of a raised reminder, titled "Reminder: <event's title>": the
// event, a snooze distance in minutes ("!ReminderDistance", 5 when it
// opens), "!Snooze" (the reminder comes back after the distance, window
// only) and "!Open" (the caller then opens the event's form). Shown
// modeless by its raised reminder, which owns it and reads the last button
// once it closed.
#pragma once

#include <cstdint>

#include "client/forms/TwFormDialog.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwReminderAlarm;
struct TwShortEventInfo;

class TwReminderWindow final : public TwFormDialog {
public:
    static constexpr uint16_t kFormId = 312;
    static constexpr uint32_t kStyle = 0x500;
    static constexpr uint16_t kDefaultDistance = 5;  // minutes

    TwReminderWindow(TwReminderAlarm& alarm, TwShortEventInfo& event, const binding::UString& url);

    bool CheckValues() override { return true; }
    void LoadValues() override;
    void HandleControl(const binding::UString& name) override;
    // The distance is the window's own value; the rest is the event's.
    void GetValue(const binding::UString& path, TwValueHolder& value) override;
    void SetValue(const binding::UString& path, const TwValueHolder& value) override;

    // The title says the reminder comes late: it fell due at due, when its
    // event could not be read.
    void TellLate(const tools::DateTime& due);

    const binding::UString& GetLastButton() const { return lastButton_; }
    const binding::UString& GetUrl() const { return url_; }

private:
    TwReminderAlarm& alarm_;  // owns this window
    binding::UString url_;
    binding::UString lastButton_;
    uint16_t distance_ = kDefaultDistance;
};
