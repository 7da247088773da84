/*
 * Adds a snooze distance to a form that otherwise works on the event. The distance path is
 * answered from distance_, and other paths go to the form base. Snooze and open both end the
 * dialog with 1, so that result does not tell them apart; the recorded button name does.
 */
#include "client/reminders/TwReminderWindow.h"

#include "client/forms/FmxControl.h"
#include "client/reminders/TwReminderAlarm.h"
#include "client/reminders/TwShortEventInfo.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/settings.h"
#include "platform/gui/window.h"
#include "platform/tools/date_time.h"

namespace {

constexpr char16_t kDistance[] = u"!ReminderDistance";
constexpr char16_t kSnooze[] = u"!Snooze";
constexpr char16_t kOpen[] = u"!Open";
// After the title of a reminder that comes late; then the time it fell due.
constexpr char kLateText[] = " (late: the server could not be reached when it fell due at ";

}  // namespace

TwReminderWindow::TwReminderWindow(TwReminderAlarm& alarm, TwShortEventInfo& event, const binding::UString& url)
    : TwFormDialog(gui::Window(), TwResId(kFormId), &event, kStyle), alarm_(alarm), url_(url) {
    // Named after its event, so two reminders up at once are told apart in
    // the task bar.
    if (!event.Title.IsEmpty()) {
        GetWindow().SetText(binding::Narrow(GetTopControl().GetTitle()) + ": " + binding::Narrow(event.Title));
    }
}

// Appends to the text the window already has, so it belongs after the constructor has set the
// title, and a second call would append a second note. The date is put before the time when due is
// not today: a reminder due yesterday shows both, one due an hour ago on the same day the time
// alone.
void TwReminderWindow::TellLate(const tools::DateTime& due) {
    const gui::International international = gui::Settings::GetInternational();
    std::string when = international.FormatTime(due.GetTime(), false);
    if (due.GetDate() != tools::DateTime::Now().GetDate()) {
        when = international.FormatDate(due.GetDate(), false) + " " + when;
    }
    GetWindow().SetText(GetWindow().GetText() + kLateText + when + ")");
}

void TwReminderWindow::LoadValues() {
    // Reset before the base loads, so a read through GetValue during that load already finds 5.
    distance_ = kDefaultDistance;
    if (FmxControl* distance = GetControlList().Find(kDistance, nullptr)) {
        TwValueHolder value;
        InsertUInt16(value, kDefaultDistance);
        distance->SetValue(*this, value);
    }
    TwFormDialog::LoadValues();
}

void TwReminderWindow::GetValue(const binding::UString& path, TwValueHolder& value) {
    if (path == binding::UString(kDistance)) {
        InsertUInt16(value, distance_);
        return;
    }
    TwFormDialog::GetValue(path, value);
}

void TwReminderWindow::SetValue(const binding::UString& path, const TwValueHolder& value) {
    if (path == binding::UString(kDistance)) {
        (void)ExtractUInt16(value, distance_);
        return;
    }
    TwFormDialog::SetValue(path, value);
}

void TwReminderWindow::HandleControl(const binding::UString& name) {
    // Recorded before any branch can end the dialog, so whoever reads it after the close finds the
    // button that closed it.
    lastButton_ = name;
    if (name == binding::UString(kSnooze)) {
        // An emptied distance reads nothing: the default, never "at once".
        uint16_t minutes = kDefaultDistance;
        if (FmxControl* distance = GetControlList().Find(kDistance, nullptr)) {
            // The control is read directly, not distance_, so the snooze uses what the field holds
            // now. The separate variable keeps the default when extraction fails.
            uint16_t read = 0;
            if (ExtractUInt16(distance->GetValue(*this), read)) minutes = read;
        }
        alarm_.Snooze(minutes);
        End(1);
        return;
    }
    if (name == binding::UString(kOpen)) {
        End(1);
        return;
    }
    TwFormDialog::HandleControl(name);
}
