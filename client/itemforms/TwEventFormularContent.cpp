/*
 * Runs the event's own pages of an item form: participants with the busy view, reminders and
 * recurrence. Loading copies the event into the controls and then reads the reminder and
 * recurrence pages back as snapshots; storing reads them again and leaves the event alone while
 * they equal their snapshots, so data the pages cannot show survives. A range moved in the busy
 * view reaches the event through the range button instead. A changed reminder also makes a
 * desktop-shortcut question due, which is posted to the event loop rather than asked during the
 * store.
 */
#include "client/itemforms/TwEventFormularContent.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxControlList.h"
#include "client/forms/FmxGenericControl.h"
#include "client/forms/FmxHTabControl.h"
#include "client/forms/TwFormDialog.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/itemforms/TwBusyView.h"
#include "client/itemforms/TwClientEvent.h"
#include "client/itemforms/TwEventParticipantsWindow.h"
#include "client/itemforms/TwFormular.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/items/TwEvent.h"
#include "core/remote/TwResourceCodeTable.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/check_box.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/date_field.h"
#include "platform/gui/numeric_field.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/diagnostics.h"

namespace {

using UString = binding::UString;

// The groups of the recurrence pages 1 to 4.
constexpr const char16_t* kGroups[] = {nullptr, u"!Daily", u"!Weekly", u"!Monthly", u"!Yearly"};
// Page numbers and the rule types 1 to 4 are the same numbers, so this is both the yearly page and
// the plain yearly type.
constexpr uint16_t kLastPage = 4;
// Stored yearly rules the page shows by date.
constexpr uint16_t kYearlyOnOrBefore = 20;
constexpr uint16_t kYearlyOnOrAfter = 21;
constexpr uint16_t kNoCode = 0xFFFF;
constexpr uint32_t kFarDistance = 65535;

bool IsYearlyFromDate(uint16_t type) {
    return type == kYearlyOnOrBefore || type == kYearlyOnOrAfter;
}

using ShortcutQuestion = TwApplicationDispatcher::ShortcutQuestion;

// Evaluated before the question is posted and again when its turn comes, because the option or the
// shortcut can change in between.
bool NeedsDesktopShortcutQuestion() {
    return TwRunningOptionsState::GetGlobalOptions().WarnReminders && !TwApplicationDispatcher::HasDesktopShortcut();
}

// Whether the schedule should start with the desktop; "don't ask again"
// turns the question off.
void AskDesktopShortcutQuestion() {
    // The form needs an object to bind its check box to, so a class with a single Bool property is
    // made up for this one dialog.
    TwGenericObjectClass questionClass;
    if (questionClass.AddProperty(UString(u"DontAsk"), GetBoolType()) == TwGenericObjectClass::kRefused) return;
    TwObject::Ptr question = questionClass.GetDefaultObject()->Clone();
    TwValueHolder dontAsk;
    InsertBool(dontAsk, false);
    question->SetPropertyValueByPath(UString(u"DontAsk"), dontAsk);
    TwFormDialog dialog(gui::Window(), TwResId(TwEventFormularContent::kWarnRemindersForm), question.get(),
                        TwEventFormularContent::kWarnRemindersStyle);
    if (dialog.Execute() == 1) {
        (void)TwApplicationDispatcher::SetDesktopShortcutOrTell(true);
    } else if (dialog.WasAnswered()) {
        // "Do not ask again" holds whichever button closed the box: Cancel
        // declines the shortcut, not the check mark beside it.
        dialog.StoreValues();
    }
    bool stop = false;
    question->GetPropertyValueByPath(UString(u"DontAsk"), dontAsk);
    (void)ExtractBool(dontAsk, stop);
    // A ticked box stores 0, which makes NeedsDesktopShortcutQuestion answer false from then on.
    TwRunningOptionsState::GetGlobalOptions().WarnReminders = stop ? 0 : 1;
}

// Null passes through, and the helpers below accept a null control, so a form that lacks a group
// or a field simply skips it.
FmxControl* ChildOf(FmxControl* group, const char16_t* name) {
    return group != nullptr ? group->FindChild(UString(name)) : nullptr;
}

// Works for a single digit: day 3 gives "!Day3". The callers keep to 1 to 7.
UString DayBoxName(uint16_t day) {
    return UString(u"!Day") + UString(std::u16string(1, static_cast<char16_t>(u'0' + day)));
}

// A missing control reads as an unset flag.
bool GetFlag(FmxControl* control, FmxValueBinding& binding) {
    bool flag = false;
    if (control != nullptr) (void)ExtractBool(control->GetValue(binding), flag);
    return flag;
}

void SetFlag(FmxControl* control, FmxValueBinding& binding, bool flag) {
    if (control == nullptr) return;
    TwValueHolder value;
    InsertBool(value, flag);
    control->SetValue(binding, value);
}

// Number fields are read and set directly: their controls answer for the
// bound property, and these controls are bound to none.
bool GetNumber(FmxControl* control, uint16_t& number) {
    if (control == nullptr) return false;
    const gui::NumericField field = gui::NumericField::From(control->GetWindow(true));
    // An empty field leaves number as it was and answers false, so a caller can keep the value it
    // already has.
    if (field.Window::IsEmpty() || field.IsEmpty()) return false;
    // Cut to 16 bits before the cast, which would otherwise wrap: -5 becomes 0 and 70000 becomes
    // 65535.
    number = static_cast<uint16_t>(std::clamp(field.GetValue(), 0, 0xFFFF));
    return true;
}

// Takes 32 bits because MinutesOf can exceed 16: an offset of 50 days is 72000 minutes, and 65535
// is asked for instead.
void SetNumber(FmxControl* control, uint32_t number) {
    if (control == nullptr) return;
    gui::NumericField field = gui::NumericField::From(control->GetWindow(true));
    // A value the field cannot hold leaves what it shows.
    (void)field.SetValue(static_cast<int32_t>(std::min<uint32_t>(number, 0xFFFF)));
}

// The code a choice shows; false when it shows none the table knows.
bool GetCode(FmxControl* control, FmxValueBinding& binding, uint16_t& code) {
    if (control == nullptr) return false;
    uint16_t shown = kNoCode;
    // The code 0xFFFF counts as no choice, the same as a value that is no number; code then keeps
    // what the caller put there.
    if (!ExtractUInt16(control->GetValue(binding), shown) || shown == kNoCode) return false;
    code = shown;
    return true;
}

void SetCode(FmxControl* control, FmxValueBinding& binding, uint16_t code) {
    if (control == nullptr) return;
    TwValueHolder value;
    InsertUInt16(value, code);
    control->SetValue(binding, value);
}

UString GetText(FmxControl* control) {
    if (control == nullptr) return UString();
    return UString::FromBytes(control->GetWindow(true).GetText(), UString::kCharsetUtf8);
}

void SetText(FmxControl* control, const UString& text) {
    if (control != nullptr) control->GetWindow(true).SetText(binding::Narrow(text));
}

// Drops the sign, since a reminder before the start has a negative offset, and cuts to whole
// minutes: -900 seconds gives 15, and -90 gives 1.
uint32_t MinutesOf(TwDuration offset) {
    const int64_t seconds = offset.GetSeconds();
    return static_cast<uint32_t>((seconds < 0 ? -seconds : seconds) / 60);
}

}  // namespace

TwEventFormularContent::TwEventFormularContent(TwFormular& form, UString typeName)
    : TwScheduleItemFormularContent(form, std::move(typeName)) {
    form.GetFrame().SetOptionsPrefix(UString(kOptionsPrefix));
}

TwEventFormularContent::~TwEventFormularContent() {
    // The page's windows go before the controls that hold them.
    participants_.reset();
}

void TwEventFormularContent::InstallControlCreators() {
    TwScheduleItemFormularContent::InstallControlCreators();
    FmxControl* control = FindControl(UString(kParticipantsBusy));
    // The cast below holds for a generic control alone, so the type tag is tested first.
    if (control != nullptr && control->IsKindOf(FmxTypeTag::kGeneric)) {
        static_cast<FmxGenericControl*>(control)->SetWindowCreator(&CreateParticipantsWindow,
                                                                   reinterpret_cast<uintptr_t>(this));
    }
}

// The creator callback carries its context as an integer: self is the pointer
// InstallControlCreators passed. The content owns the new window through participants_, and the
// mail hook captures the same pointer, so the content must outlive the window; the destructor sees
// to that by releasing it first.
gui::Window TwEventFormularContent::CreateParticipantsWindow(const gui::Window& parent, uintptr_t self) {
    auto* content = reinterpret_cast<TwEventFormularContent*>(self);
    TwFrame& frame = content->GetForm().GetFrame();
    content->participants_ = std::make_unique<TwEventParticipantsWindow>(
        parent, frame.GetLocalDataView(), &frame, content->FindParticipantBrowserConfig(kOptionsPrefix));
    content->participants_->GetBrowser().SetSendAsMailHook([content] { content->SendAsMail(); });
    return content->participants_->GetWindow();
}

// Null until the page's window has been created.
TwParticipantBrowser* TwEventFormularContent::GetParticipantBrowser() {
    return participants_ != nullptr ? &participants_->GetBrowser() : nullptr;
}

void TwEventFormularContent::FillParticipantsPage(const TwParticipantList& list) { FillParticipantList(list); }

void TwEventFormularContent::ShowParticipantsPage(bool initial) {
    if (participants_ != nullptr) ShowBusyView(participants_->GetBusyView(), initial);
}

// Clones the client event's default object rather than a plain event's, so that the form finds the
// AccessMode property on a new item too.
TwObject::Ptr TwEventFormularContent::CreateItem() const {
    return TwClientEvent::Class()->GetDefaultObject()->Clone();
}

void TwEventFormularContent::HandleControl(const UString& name) {
    if (name != UString(kAlarmDetails)) {
        TwScheduleItemFormularContent::HandleControl(name);
        return;
    }
    // Bound to no object, and its result is ignored, so nothing from this dialog reaches the event
    // here.
    TwFormDialog dialog(GetForm().GetWindow(), TwResId(kAlarmDetailsForm), nullptr, kAlarmDetailsStyle);
    (void)dialog.Execute();
}

std::string TwEventFormularContent::GetSoundsFolder() {
    const std::string share = gui::PathSettingsTable::Get().GetText(gui::kPathShare);
    if (share.empty()) return std::string();
    return (std::filesystem::path(share) / "sounds").string();
}

// Fills the sound box with the names of the .wav files in the sounds folder. LoadPages calls it on
// a full load, and the box's open handler calls it again whenever the list is opened.
void TwEventFormularContent::FillSounds() {
    FmxControl* control = FindControl(UString(kSound));
    if (control == nullptr) return;
    gui::ComboBox box = gui::ComboBox::From(control->GetWindow(true));
    if (box.IsEmpty()) return;
    // Cleared ahead of the early returns, so without a desktop or a folder the list is empty
    // instead of stale.
    box.Clear();
    if (IsNoDesktopMode()) return;
    const std::string folder = GetSoundsFolder();
    if (folder.empty()) return;
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an end iterator instead of an
    // exception, and the box stays empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error)) continue;
        std::string extension = entry.path().extension().string();
        // Lower case is for the comparison alone: "Bell.WAV" is accepted and listed as "Bell".
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".wav") names.push_back(entry.path().stem().string());
    }
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) (void)box.InsertEntry(name);
}

// Null when there is no item or the item is not an event; callers must test the result.
TwEvent* TwEventFormularContent::GetEvent() {
    return dynamic_cast<TwEvent*>(GetItem());
}

// A full load fills both pages, the sound list and the range button. A partial one, after some
// properties changed, reloads just the page whose property is named, so unsaved entries on the
// other page are not overwritten.
void TwEventFormularContent::LoadPages(const TwPropertyNameList& names, bool full) {
    TwScheduleItemFormularContent::LoadPages(names, full);
    bool reminders = full;
    bool recurrencies = full;
    for (uint16_t i = names.Count(); i-- > 0 && !full;) {
        const UString& name = names.At(i)->PropertyName;
        reminders = reminders || name == UString(kReminders);
        recurrencies = recurrencies || name == UString(kRecurrencies);
    }
    // Before the reminder page shows the reminder's sound among them.
    if (full) FillSounds();
    FmxControl* sound = full ? FindControl(UString(kSound)) : nullptr;
    gui::ComboBox sounds = sound != nullptr ? gui::ComboBox::From(sound->GetWindow(true)) : gui::ComboBox();
    // Sounds installed since the form opened are offered as well.
    if (!sounds.IsEmpty()) sounds.SetOpenHandler([this] {
        if (!IsClosing()) FillSounds();
    });
    if (reminders) LoadReminderPage();
    if (recurrencies) LoadRecurrencePage();
    if (full) {
        if (FmxControl* button = FindControl(UString(kSetNewDateTimeRange))) UseRangeButton(button->GetWindow(true));
    }
}

void TwEventFormularContent::StorePages() {
    TwScheduleItemFormularContent::StorePages();
    // A closing form, or one without a top control, has no page to read; going on would take
    // missing controls for cleared settings.
    if (IsClosing() || GetTopControl() == nullptr) return;
    TakeBackParticipants();
    StoreReminderPage();
    // Asked once the person has left the form: the first click into one of
    // its drop-down lists leaves the form's window too, and a box then
    // would take the place of the list.
    if (shortcutQuestionDue_ && !HoldsFocus()) AskForDesktopShortcut();
    StoreRecurrence();
    if (auto* style = dynamic_cast<TwEventStyleOptions*>(
            GetForm().GetFrame().FindOptions(UString(kStyleOptions), TwFrame::OptionSlot::kHolder))) {
        // Kept in the style options, where GetInitialPage finds it when a form opens.
        style->DetailsPage = GetShownPage();
    }
}

uint16_t TwEventFormularContent::GetInitialPage() const {
    const auto* style = dynamic_cast<const TwEventStyleOptions*>(
        GetForm().GetFrame().FindOptions(UString(kStyleOptions), TwFrame::OptionSlot::kHolder));
    return style != nullptr ? style->DetailsPage : 0;
}

// The participants and the recurrence end have store routines of their own here. Everything else
// goes to the base, and a changed start also moves the end.
void TwEventFormularContent::ControlChanged(FmxControl& control) {
    if (IsClosing()) return;
    if (control.GetName() == UString(kParticipantsBusy)) {
        TakeBackParticipants();
        return;
    }
    if (control.GetName() == UString(kRecurEnd)) {
        StoreRecurrence();
        return;
    }
    TwEvent* event = GetEvent();
    // Copied before the base call, which can write the control's new value into the event;
    // afterwards the old start would be lost.
    const tools::DateTime start = event != nullptr ? event->StartDate : tools::DateTime();
    const tools::DateTime end = event != nullptr ? event->EndDate : tools::DateTime();
    TwScheduleItemFormularContent::ControlChanged(control);
    // A prefix test, so different controls for the start, such as one for the date and one for the
    // time, can share it.
    if (event == nullptr || !control.GetName().View().starts_with(u"StartDate")) return;
    // The end moves by as much as the start, which keeps the event's length: 10:00 to 11:00 with
    // the start set to 11:30 ends at 12:30. The saved end is used, not the one the base may have
    // left.
    event->EndDate = AddDurationToDateTime(end, DurationBetween(start, event->StartDate));
}

void TwEventFormularContent::ShowBusyView(TwBusyView& view, bool initial) {
    // Remembered even when there is no event yet, because the range button depends on the view.
    busyView_ = &view;
    TwEvent* event = GetEvent();
    if (event == nullptr) return;
    if (initial) {
        // The stored item's own ranges are not busy time against it.
        view.SetItemUid(GetForm().GetArguments().GetValue(UString(TwFormular::kUidArgument)));
        view.ShowPeriod(event->StartDate.GetDate(), 0);
    }
    view.SetRange(event->StartDate, event->EndDate, true);
    if (initial) {
        // Set on the first showing alone; later showings of the same view keep this handler.
        view.SetChangeHandler([this](TwBusyView&) {
            if (!IsClosing()) UpdateNewDateTimeRange();
        });
    }
    // The event's own range becomes the reference, so the button stays disabled until the range is
    // moved away from it.
    view.KeepAsBaseline();
    UpdateNewDateTimeRange();
}

void TwEventFormularContent::UseRangeButton(const gui::Window& button) {
    rangeButton_ = button;
    rangeButton_.SetClickHandler([this] { SetNewDateTimeRange(rangeButton_); });
    UpdateNewDateTimeRange();
}

// The button and the busy view can turn up in either order, so UseRangeButton and ShowBusyView
// both end here. Without a view, or with its range still at the baseline, there is nothing to take
// over and the button is disabled.
void TwEventFormularContent::UpdateNewDateTimeRange() {
    rangeButton_.Enable(busyView_ != nullptr && !busyView_->IsRangeAsBaseline());
}

void TwEventFormularContent::SetNewDateTimeRange(const gui::Window& button) {
    TwEvent* event = GetEvent();
    if (IsClosing() || busyView_ == nullptr || event == nullptr) return;
    // Both ends are taken from the view together, so the event's length follows the view here,
    // unlike in ControlChanged, which preserves it.
    event->StartDate = busyView_->GetItemStart();
    event->EndDate = busyView_->GetEnd();
    // A refused store is shown; the item keeps the range for the next store.
    (void)GetForm().StoreItemOrTell();
    // The event now holds the view's range; another change in the view enables the button again.
    gui::Window(button).Enable(false);
}

// Tells which occurrence of its weekday the date is within the month, with 5 meaning the last one.
uint16_t TwEventFormularContent::GetWeekNumber(const tools::Date& date) {
    const uint16_t day = date.GetDay();
    // When a week later falls outside the month, this is the last such weekday. In a month of 31
    // days the 25th gives 5, as 32 exceeds 31, while the 24th goes on to 23 / 7 + 1 = 4. The last
    // one counts as 5 even when it is only the fourth.
    if (day + 7 > date.GetDaysInMonth()) return 5;
    return static_cast<uint16_t>((day - 1) / 7 + 1);
}

// Works in three passes: defaults derived from the event's start go into all four pages, then the
// first stored rule overwrites its own page, and finally the page is read back as the snapshot
// StoreRecurrence compares with. Because of the first pass, switching to another page offers
// values that fit the event.
void TwEventFormularContent::LoadRecurrencePage() {
    TwEvent* event = GetEvent();
    auto* choice = dynamic_cast<FmxHTabControl*>(FindControl(UString(kRecurChoice)));
    if (event == nullptr || choice == nullptr) return;
    const tools::Date start = event->StartDate.GetDate();
    const uint16_t day = start.GetDay();
    const uint16_t month = start.GetMonth();
    // Shifted by one, because the day boxes and weekday codes count from 1 to 7.
    const uint16_t weekDay = static_cast<uint16_t>(start.GetDayOfWeek() + 1);
    const uint16_t week = GetWeekNumber(start);

    FmxControl* daily = choice->FindChild(UString(kGroups[1]));
    SetNumber(ChildOf(daily, u"!Freq:Daily"), 1);
    SetFlag(ChildOf(daily, u"!Choice"), *this, true);

    FmxControl* weekly = choice->FindChild(UString(kGroups[2]));
    SetNumber(ChildOf(weekly, u"!Freq"), 1);
    for (uint16_t d = 1; d <= 7; ++d) {
        FmxControl* box = weekly != nullptr ? weekly->FindChild(DayBoxName(d)) : nullptr;
        if (box == nullptr) continue;
        // Cleared first, since the form may have shown another event before; the start's own
        // weekday is ticked after the loop.
        SetFlag(box, *this, false);
        box->GetWindow(true).SetClickHandler([this, box] { KeepOneWeekDay(*box); });
    }
    if (weekly != nullptr) SetFlag(weekly->FindChild(DayBoxName(weekDay)), *this, true);

    FmxControl* monthly = choice->FindChild(UString(kGroups[3]));
    SetNumber(ChildOf(monthly, u"!Day:Monthly"), day);
    SetNumber(ChildOf(monthly, u"!FreqByDate:Monthly"), 1);
    SetFlag(ChildOf(monthly, u"!Choice"), *this, true);
    SetCode(ChildOf(monthly, u"!WeekNumbers:Monthly"), *this, week);
    SetCode(ChildOf(monthly, u"!WeekDays:Monthly"), *this, weekDay);
    SetNumber(ChildOf(monthly, u"!FreqByDay:Monthly"), 1);

    FmxControl* yearly = choice->FindChild(UString(kGroups[4]));
    SetCode(ChildOf(yearly, u"!MonthsByDate:Yearly"), *this, month);
    SetCode(ChildOf(yearly, u"!MonthsByDay:Yearly"), *this, month);
    SetNumber(ChildOf(yearly, u"!Day:Yearly"), day);
    SetCode(ChildOf(yearly, u"!WeekNumbers:Yearly"), *this, week);
    SetCode(ChildOf(yearly, u"!WeekDays:Yearly"), *this, weekDay);
    SetFlag(ChildOf(yearly, u"!Choice"), *this, true);

    std::vector<FmxControl*> ends;
    // The repeating pages share one name for their end field, so Find is called with the previous
    // hit to get the next one.
    for (FmxControl* end = GetControlList().Find(UString(kRecurEnd), nullptr); end != nullptr;
         end = GetControlList().Find(UString(kRecurEnd), end)) {
        ends.push_back(end);
        gui::DateField field = gui::DateField::From(end->GetWindow(true));
        field.SetEmpty();
        field.SetReferenceDate(start);
        // Typed entries and days picked from the calendar both come here.
        field.SetModifyHandler([this, end] { OnRecurrenceEndModified(*end); });
    }

    // The page can show a single rule, so the first one is taken.
    const TwRecurrency* rule = event->Recurrencies.Count() > 0 ? event->Recurrencies.At(0) : nullptr;
    if (rule == nullptr) {
        choice->SelectPage(0);
    } else {
        const uint16_t type = rule->Type;
        const bool byDate = IsYearlyFromDate(type);
        // Types 20 and 21 have no page of their own and go to page 4; for the other types the
        // number is the page.
        choice->SelectPage(byDate ? kLastPage : type);
        if (const tools::Date* end = rule->EndDate.Get()) {
            // Without the server the day is shown as stored.
            tools::Date shown;
            (void)ConvertRuleEnd(false, *end, shown);
            // Set on all end fields, not just the shown page's, so the end is still there after
            // switching from weekly to monthly, for example.
            for (FmxControl* control : ends) (void)gui::DateField::From(control->GetWindow(true)).SetDate(shown);
        }
        switch (byDate ? kLastPage : type) {
            case 1:
                if (rule->OnlyWeekDays) {
                    SetFlag(ChildOf(daily, u"!WorkDayChoice"), *this, true);
                } else {
                    SetFlag(ChildOf(daily, u"!Choice"), *this, true);
                    SetNumber(ChildOf(daily, u"!Freq:Daily"), rule->Frequency);
                }
                break;
            case 2:
                SetNumber(ChildOf(weekly, u"!Freq"), rule->Frequency);
                // Removes the default tick on the start's weekday, which the stored rule need not
                // contain.
                for (uint16_t d = 1; d <= 7 && weekly != nullptr; ++d) SetFlag(weekly->FindChild(DayBoxName(d)), *this, false);
                for (uint16_t i = rule->WeekDays.Count(); i-- > 0 && weekly != nullptr;) {
                    const auto* number = static_cast<const uint16_t*>(rule->WeekDays.GetObject(i));
                    // Numbers outside 1 to 7 have no box and are skipped.
                    if (number != nullptr && *number >= 1 && *number <= 7) SetFlag(weekly->FindChild(DayBoxName(*number)), *this, true);
                }
                break;
            case 3:
                if (rule->ByWeekDay) {
                    SetFlag(ChildOf(monthly, u"!WeekMonthly"), *this, true);
                    SetCode(ChildOf(monthly, u"!WeekNumbers:Monthly"), *this, rule->WeekNumber);
                    SetCode(ChildOf(monthly, u"!WeekDays:Monthly"), *this, rule->WeekDay);
                    SetNumber(ChildOf(monthly, u"!FreqByDay:Monthly"), rule->Frequency);
                } else {
                    SetFlag(ChildOf(monthly, u"!Choice"), *this, true);
                    SetNumber(ChildOf(monthly, u"!Day:Monthly"), rule->DayOfMonth);
                    SetNumber(ChildOf(monthly, u"!FreqByDate:Monthly"), rule->Frequency);
                }
                break;
            case kLastPage:
                // The byDate types take the other branch even when they carry a weekday: the
                // Sunday on or after 8 March appears as 8 March, and ReadShownRule puts the
                // weekday back.
                if (rule->ByWeekDay && !byDate) {
                    SetFlag(ChildOf(yearly, u"!WeekYearly"), *this, true);
                    SetCode(ChildOf(yearly, u"!WeekNumbers:Yearly"), *this, rule->WeekNumber);
                    SetCode(ChildOf(yearly, u"!MonthsByDay:Yearly"), *this, rule->Month);
                    SetCode(ChildOf(yearly, u"!WeekDays:Yearly"), *this, rule->WeekDay);
                } else {
                    SetFlag(ChildOf(yearly, u"!Choice"), *this, true);
                    SetNumber(ChildOf(yearly, u"!Day:Yearly"), rule->DayOfMonth);
                    SetCode(ChildOf(yearly, u"!MonthsByDate:Yearly"), *this, rule->Month);
                }
                break;
            default: break;
        }
    }
    // The snapshot comes from the controls, not from the stored rule, so a value the page cannot
    // display does not look like an edit later. It starts from a default rule, exactly as
    // StoreRecurrence does; otherwise the two would differ in fields the page does not touch.
    recurrenceRule_ = TwRecurrency();
    recurrenceRecurs_ = ReadRecurrencePage(recurrenceRule_);
    recurrenceShown_ = true;
}

// Overwrites just the fields the current page shows and leaves the rest of the rule as passed in.
// False means no recurrence, or no choice control, and the rule is then untouched.
bool TwEventFormularContent::ReadRecurrencePage(TwRecurrency& rule) {
    auto* choice = dynamic_cast<FmxHTabControl*>(FindControl(UString(kRecurChoice)));
    if (choice == nullptr) return false;
    const uint16_t page = choice->GetCurrentPage();
    if (page == 0 || page > kLastPage) return false;
    FmxControl* group = choice->FindChild(UString(kGroups[page]));
    rule.Type = page;
    uint16_t number = 0;
    switch (page) {
        case 1:
            rule.OnlyWeekDays = GetFlag(ChildOf(group, u"!WorkDayChoice"), *this) ? 1 : 0;
            if (rule.OnlyWeekDays) {
                // The choice for work days has no frequency field, so a frequency left from
                // another rule is replaced by 1.
                rule.Frequency = 1;
            } else if (GetNumber(ChildOf(group, u"!Freq:Daily"), number)) {
                rule.Frequency = number;
            }
            break;
        case 2:
            if (GetNumber(ChildOf(group, u"!Freq"), number)) rule.Frequency = number;
            // Emptied before collecting, so days of the rule passed in do not mix with the ticked
            // ones; the new list is in ascending order.
            rule.WeekDays.Clear();
            for (uint16_t d = 1; d <= 7; ++d) {
                if (group != nullptr && GetFlag(group->FindChild(DayBoxName(d)), *this)) (void)rule.WeekDays.Insert(rule.WeekDays.Count(), &d);
            }
            break;
        case 3:
            rule.ByWeekDay = GetFlag(ChildOf(group, u"!WeekMonthly"), *this) ? 1 : 0;
            if (rule.ByWeekDay) {
                (void)GetCode(ChildOf(group, u"!WeekNumbers:Monthly"), *this, rule.WeekNumber);
                (void)GetCode(ChildOf(group, u"!WeekDays:Monthly"), *this, rule.WeekDay);
                if (GetNumber(ChildOf(group, u"!FreqByDay:Monthly"), number)) rule.Frequency = number;
            } else {
                if (GetNumber(ChildOf(group, u"!Day:Monthly"), number)) rule.DayOfMonth = number;
                if (GetNumber(ChildOf(group, u"!FreqByDate:Monthly"), number)) rule.Frequency = number;
            }
            break;
        default:
            rule.ByWeekDay = GetFlag(ChildOf(group, u"!WeekYearly"), *this) ? 1 : 0;
            if (rule.ByWeekDay) {
                (void)GetCode(ChildOf(group, u"!WeekNumbers:Yearly"), *this, rule.WeekNumber);
                (void)GetCode(ChildOf(group, u"!WeekDays:Yearly"), *this, rule.WeekDay);
                (void)GetCode(ChildOf(group, u"!MonthsByDay:Yearly"), *this, rule.Month);
            } else {
                if (GetNumber(ChildOf(group, u"!Day:Yearly"), number)) rule.DayOfMonth = number;
                (void)GetCode(ChildOf(group, u"!MonthsByDate:Yearly"), *this, rule.Month);
            }
            // The yearly page has no frequency field either; ReadShownRule restores a stored value
            // afterwards.
            rule.Frequency = 1;
            break;
    }
    // An empty end field means a rule without end, so the old date must not survive. The field is
    // looked up inside the current group, because the other pages have one with the same name.
    rule.EndDate.Reset();
    if (FmxControl* end = ChildOf(group, kRecurEnd)) {
        const gui::DateField field = gui::DateField::From(end->GetWindow(true));
        if (!field.Window::IsEmpty() && !field.IsEmpty()) rule.EndDate.Set(field.GetDate());
    }
    return true;
}

// Gives the rule to be stored: the page's values laid over a copy of the event's first rule, so
// fields without a control keep their stored values. The snapshot comparison uses
// ReadRecurrencePage on a blank rule instead.
bool TwEventFormularContent::ReadShownRule(TwRecurrency& rule) {
    const TwEvent* event = GetEvent();
    const TwRecurrency* stored = event != nullptr && event->Recurrencies.Count() > 0 ? event->Recurrencies.At(0) : nullptr;
    rule = stored != nullptr ? *stored : TwRecurrency();
    if (!ReadRecurrencePage(rule)) return false;
    // The yearly page has no field for the frequency, nor for a weekday on
    // or around the date it shows: an imported "every 2 years" or "the
    // Sunday on or after 8 March" keeps them while it stays yearly by date.
    if (stored != nullptr && rule.Type == kLastPage && (stored->Type == kLastPage || IsYearlyFromDate(stored->Type))) {
        rule.Frequency = stored->Frequency;
        if (IsYearlyFromDate(stored->Type) && rule.ByWeekDay == 0) {
            rule.Type = stored->Type;
            rule.ByWeekDay = stored->ByWeekDay;
        }
    }
    return true;
}

// Writes the page to the event if it changed since it was loaded or last stored. The order
// matters: compare, build the rule, convert its end, and only then renew the snapshot and touch
// the event, so that a failed conversion leaves both as they were.
void TwEventFormularContent::StoreRecurrence() {
    TwEvent* event = GetEvent();
    if (event == nullptr) return;
    TwRecurrency shown;
    const bool recurs = ReadRecurrencePage(shown);
    // Unchanged since loading: what the page cannot show stays.
    if (recurrenceShown_ && recurs == recurrenceRecurs_ && (!recurs || shown.Equals(recurrenceRule_))) return;
    TwRecurrency rule;
    const bool hasRule = recurs && ReadShownRule(rule);
    if (hasRule) {
        tools::DateTime first;
        // An end before the first occurrence would leave a rule that never happens, so the end is
        // dropped and the rule goes on without one. This is tested on the shown day, before the
        // conversion.
        if (rule.EndDate.IsSet() && !rule.HasOccurrenceFrom(event->StartDate, first)) rule.EndDate.Reset();
        if (const tools::Date* end = rule.EndDate.Get()) {
            tools::Date stored;
            if (!ConvertRuleEnd(true, *end, stored)) {
                // The page stays unstored: the next store tries again.
                tools::Diagnose(tools::DiagnosticLevel::kWarning, "itemforms",
                                "the end of the recurrence waits for the server's time zones");
                return;
            }
            rule.EndDate.Set(stored);
        }
    }
    recurrenceShown_ = true;
    recurrenceRecurs_ = recurs;
    // The page's own reading is kept, not the stored rule, whose end may have been converted or
    // dropped; comparing with that one would report a change on each store.
    recurrenceRule_ = shown;
    // "No recurrence" is said of the whole event: no rule stays. An edit
    // replaces the first rule only; the rules after it, which the page
    // never shows (a calendar file may bring several), stay as they are.
    if (!hasRule) {
        event->Recurrencies.Clear();
        return;
    }
    if (event->Recurrencies.Count() > 0) event->Recurrencies.Remove(0);
    (void)event->Recurrencies.Insert(0, &rule);
}

// Gives the event's time zone when it differs from the view's. An empty result tells
// ConvertRuleEnd that days need no conversion, which is also the answer when either zone is
// unknown.
TwEventFormularContent::UString TwEventFormularContent::GetOtherZone() {
    const TwEvent* event = GetEvent();
    const LocalDataView* view = GetForm().GetFrame().GetLocalDataView().object;
    if (event == nullptr || view == nullptr || event->TimeZoneUid.IsEmpty()) return UString();
    const UString viewZone = view->GetTimeZoneUid();
    return viewZone.IsEmpty() || viewZone == event->TimeZoneUid ? UString() : event->TimeZoneUid;
}

// Converts from the view's zone to the given one (toItem) or back, and proves the result by
// converting it the other way. On false, out may already hold an unusable time, so callers must
// not read it.
bool TwEventFormularContent::ConvertZone(const UString& zone, bool toItem, const tools::DateTime& in,
                                         tools::DateTime& out) {
    LocalDataView* view = GetForm().GetFrame().GetLocalDataView().object;
    if (view == nullptr) return false;
    try {
        out = toItem ? view->convertToTimeZone(zone, in) : view->convertFromTimeZone(zone, in);
        // A view that lost its server answers the current time: the way
        // back tells (to the second: conversions keep no hundredths).
        const tools::DateTime back = toItem ? view->convertFromTimeZone(zone, out) : view->convertToTimeZone(zone, out);
        return back.GetDate() == in.GetDate() && back.GetTime().GetTime() / 100 == in.GetTime().GetTime() / 100;
    } catch (const std::exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "itemforms", std::string("no time zone conversion: ") + e.what());
        return false;
    }
}

// A rule's end is a day in the item's zone, but the page shows days in the view's zone, and near
// midnight the two differ. The conversion therefore follows the last occurrence rather than the
// bare date.
bool TwEventFormularContent::ConvertRuleEnd(bool toItem, const tools::Date& in, tools::Date& out) {
    // Set at once, so a caller that ignores a failure still has the unconverted day.
    out = in;
    const UString zone = GetOtherZone();
    if (zone.IsEmpty()) return true;
    // Every occurrence starts at the same time of the item's day.
    tools::DateTime start;
    tools::DateTime moment;
    // The event cannot be null here: GetOtherZone gives a zone only when there is one.
    if (!ConvertZone(zone, true, GetEvent()->StartDate, start)) return false;
    if (toItem) {
        // The last occurrence kept is the last that starts before the shown day is over.
        if (!ConvertZone(zone, true, tools::DateTime(in, tools::Time(23, 59, 59)), moment)) return false;
        out = moment.GetDate();
        // Say the item's zone is 6 hours ahead and the shown end is the 10th, so its last second
        // is 05:59:59 on the 11th there. An event starting at 02:00 item time still occurs on the
        // 11th, which is 20:00 on the 10th in the view, so the 11th stays. One starting at 09:00
        // has not begun by then, and the end goes back to the 10th.
        if (moment.GetTime() < start.GetTime()) --out;
        return true;
    }
    // The day on which the last occurrence the rule allows starts.
    if (!ConvertZone(zone, false, tools::DateTime(in, start.GetTime()), moment)) return false;
    out = moment.GetDate();
    return true;
}

// Whether the rule on the page would still occur at least once if it ended on this date. Also
// false when the page shows no recurrence or the date lies before the event's start.
bool TwEventFormularContent::CheckRecurrenceEnd(const tools::Date& date) {
    TwEvent* event = GetEvent();
    if (event == nullptr || date < event->StartDate.GetDate()) return false;
    TwRecurrency rule;
    if (!ReadShownRule(rule)) return false;
    rule.EndDate.Set(date);
    tools::DateTime first;
    return rule.HasOccurrenceFrom(event->StartDate, first);
}

void TwEventFormularContent::OnRecurrenceEndModified(FmxControl& field) {
    gui::DateField date = gui::DateField::From(field.GetWindow(true));
    // An emptied field is accepted, since it means no end.
    if (date.Window::IsEmpty() || date.IsEmpty() || CheckRecurrenceEnd(date.GetDate())) return;
    gui::Application::Beep();
    // Cleared rather than corrected, so the rule has no end until a usable date is entered.
    date.SetEmpty();
}

// A weekly rule needs a day. When the click has cleared the last ticked box, the same box is
// ticked again with a beep; as long as some box is set, nothing happens.
void TwEventFormularContent::KeepOneWeekDay(FmxControl& box) {
    FmxControl* choice = FindControl(UString(kRecurChoice));
    FmxControl* weekly = ChildOf(choice, kGroups[2]);
    if (weekly == nullptr) return;
    for (uint16_t d = 1; d <= 7; ++d) {
        if (GetFlag(weekly->FindChild(DayBoxName(d)), *this)) return;
    }
    SetFlag(&box, *this, true);
    gui::Application::Beep();
}

// The table's codes are themselves minutes, so they are compared with the offset directly: with
// the codes 5, 10 and 15, 12 minutes gives 10 and 13 gives 15. False means the table has no names,
// and code is then unchanged.
bool TwEventFormularContent::FindNearestCode(const TwResourceCodeTable& table, uint32_t minutes, uint16_t& code) {
    uint32_t best = kFarDistance;
    bool found = false;
    for (const auto& name : table.Names) {
        if (name == nullptr) continue;
        const uint16_t candidate = table.GetCode(*name);
        // Subtracts the smaller from the larger, because an unsigned difference below zero would
        // wrap to a huge distance.
        const uint32_t distance = candidate > minutes ? candidate - minutes : minutes - candidate;
        // Strictly nearer only: the first of equal distances stays.
        if (!found || distance < best) {
            best = distance;
            code = candidate;
            found = true;
        }
    }
    return found;
}

// Shows one mail reminder and one window reminder, then records what the controls make of them.
// The recorded offsets and distances let ReadReminderPage tell an untouched distance from an
// edited one, so they must be set before the snapshot is read at the end.
void TwEventFormularContent::LoadReminderPage() {
    TwEvent* event = GetEvent();
    if (event == nullptr) return;
    const TwReminder* mail = nullptr;
    const TwReminder* window = nullptr;
    // Runs from the back, so the last reminder of a kind is the one shown; a reminder carrying
    // both type bits serves as both.
    for (uint16_t i = event->Reminders.Count(); i-- > 0;) {
        const TwReminder* reminder = event->Reminders.At(i);
        if (mail == nullptr && (reminder->Type & TwReminderType::kMail) != 0) mail = reminder;
        if (window == nullptr && (reminder->Type & TwReminderType::kWindow) != 0) window = reminder;
    }
    SetFlag(FindControl(u"!SendEMail"), *this, mail != nullptr);
    FmxControl* mailDistance = FindControl(u"!ReminderDistance:EMail");
    SetNumber(mailDistance, mail != nullptr ? MinutesOf(mail->Offset) : 0);
    // Without a reminder of a kind its switches show their start: the form
    // may have shown another event's before.
    const UString noAction;
    const UString& address = mail != nullptr ? mail->Action : noAction;
    SetFlag(FindControl(u"!UseOutBoxAddress"), *this, address.IsEmpty());
    SetFlag(FindControl(u"!UseAddress"), *this, !address.IsEmpty());
    SetText(FindControl(u"!EMailAddress"), address);
    SetFlag(FindControl(u"!ShowDialog"), *this, window != nullptr);
    FmxControl* windowDistance = FindControl(u"!ReminderDistance:Dialog");
    if (window == nullptr) {
        SetCode(windowDistance, *this, 0);
    } else {
        const TwResourceCodeTable* table = TwPropertyValueTexts::FindPropertyCodeTable(UString(), UString(kReminderDistance));
        uint16_t code = 0;
        // The drop-down offers fixed distances, so an offset between two of them appears as the
        // nearest; windowOffset_ keeps the exact one.
        if (table != nullptr && FindNearestCode(*table, MinutesOf(window->Offset), code)) SetCode(windowDistance, *this, code);
    }
    const UString& sound = window != nullptr ? window->Action : noAction;
    SetFlag(FindControl(u"!UseChosenSound"), *this, !sound.IsEmpty());
    SetFlag(FindControl(u"!UseStandardSound"), *this, sound.IsEmpty());
    SetFlag(FindControl(u"!PlaySound"), *this, window != nullptr && (window->Type & TwReminderType::kSound) != 0);
    SetText(FindControl(kSound), sound);
    windowLoaded_ = window != nullptr;
    windowOffset_ = window != nullptr ? window->Offset : TwDuration();
    windowCode_ = 0;
    // Read back from the control. Showing no code is recorded as 0xFFFF, the value
    // ReadReminderPage starts with, so that state also counts as untouched.
    if (!GetCode(windowDistance, *this, windowCode_)) windowCode_ = kNoCode;
    mailLoaded_ = mail != nullptr;
    mailOffset_ = mail != nullptr ? mail->Offset : TwDuration();
    // Read back as well: the field shows whole minutes without a sign and may not accept the
    // value, so what it really holds is the reference.
    mailMinutes_ = 0;
    (void)GetNumber(mailDistance, mailMinutes_);
    remindersList_ = TwReminderList();
    ReadReminderPage(remindersList_);
    remindersShown_ = true;
}

// Builds the list the controls describe. Both reminders are inserted at the front, so mail comes
// before window whatever the event's order was, and two readings of an unchanged page compare
// equal.
void TwEventFormularContent::ReadReminderPage(TwReminderList& list) {
    list.Clear();
    if (GetFlag(FindControl(u"!ShowDialog"), *this)) {
        TwReminder reminder;
        reminder.Type = TwReminderType::kWindow;
        if (GetFlag(FindControl(u"!PlaySound"), *this)) reminder.Type |= TwReminderType::kSound;
        // The action of a window reminder is its sound's name; with the standard sound it stays
        // empty, which is how LoadReminderPage recognises that choice.
        if (!GetFlag(FindControl(u"!UseStandardSound"), *this)) reminder.Action = GetText(FindControl(kSound));
        uint16_t code = kNoCode;
        (void)GetCode(FindControl(u"!ReminderDistance:Dialog"), *this, code);
        // A distance left as loaded keeps its stored offset: one between two
        // codes is not moved by an edit elsewhere.
        if (windowLoaded_ && code == windowCode_) {
            reminder.Offset = windowOffset_;
        } else {
            // No code shown: at the start.
            reminder.Offset = TwDuration(-60 * static_cast<int32_t>(code == kNoCode ? 0 : code));
        }
        (void)list.Insert(0, &reminder);
    }
    if (GetFlag(FindControl(u"!SendEMail"), *this)) {
        TwReminder reminder;
        reminder.Type = TwReminderType::kMail;
        if (!GetFlag(FindControl(u"!UseOutBoxAddress"), *this)) reminder.Action = GetText(FindControl(u"!EMailAddress"));
        uint16_t minutes = 0;
        (void)GetNumber(FindControl(u"!ReminderDistance:EMail"), minutes);
        // As the window's: an untouched distance keeps the stored offset, also one after the start.
        reminder.Offset = mailLoaded_ && minutes == mailMinutes_ ? mailOffset_ : TwDuration(-60 * static_cast<int32_t>(minutes));
        (void)list.Insert(0, &reminder);
    }
}

void TwEventFormularContent::StoreReminderPage() {
    TwEvent* event = GetEvent();
    if (event == nullptr) return;
    TwReminderList shown;
    ReadReminderPage(shown);
    // Unchanged since loading: the reminders stay as they are, so records
    // the page cannot show (a second one of a kind, an imported one of
    // other types) are not dropped by a store the user did not ask for.
    if (remindersShown_ && shown.Equals(remindersList_)) return;
    // Kept for the test below: a reading can differ from the snapshot and still equal what the
    // event already had.
    const TwReminderList before = event->Reminders;
    event->Reminders = shown;
    remindersList_ = shown;
    remindersShown_ = true;
    // Removing the last reminder raises no question. The flag is only raised here and stays up
    // until AskForDesktopShortcut takes it, so a store made while the form has the focus passes it
    // on to a later one.
    if (shown.Count() > 0 && !shown.Equals(before)) shortcutQuestionDue_ = true;
}

void TwEventFormularContent::Commit() {
    TwScheduleItemFormularContent::Commit();
    // A commit no longer waits for the focus to leave, unlike StorePages.
    if (shortcutQuestionDue_) AskForDesktopShortcut();
}

bool TwEventFormularContent::HoldsFocus() {
    // The form's pane holds the focus while its pages change; a drop-down
    // list's open list is a window of its own, kept by its box.
    const gui::Window pane = GetForm().GetWindow();
    const gui::Window focused = gui::Window::GetFocused();
    return pane.ContainsFocus() || (!focused.IsEmpty() && pane.IsDescendant(focused));
}

// Posts the question as an event of its own and returns at once. The state in the dispatcher is
// shared by the whole application, so two forms with new reminders lead to one question.
void TwEventFormularContent::AskForDesktopShortcut() {
    // Taken down before the tests, so a question that proves unnecessary is not tried again until
    // reminders change once more.
    shortcutQuestionDue_ = false;
    // Pages are stored from focus changes, deliveries and the form's
    // destructor, where a modal loop would re-enter the form: the question
    // comes on a later turn, once, and needs nothing of the form.
    TwApplicationDispatcher& application = TwApplicationDispatcher::Get();
    if (application.GetShortcutQuestion() != ShortcutQuestion::kNotAsked || !NeedsDesktopShortcutQuestion()) return;
    const bool posted = gui::Application::PostUserEvent([](uint32_t) {
        // The lambda captures nothing, because the form can be gone when it runs; the dispatcher
        // is looked up again for the same reason.
        TwApplicationDispatcher* current = TwApplicationDispatcher::GetIfExists();
        if (current == nullptr || current->GetShortcutQuestion() != ShortcutQuestion::kPosted) return;
        // Back to the start before the dialog opens, so a later reminder can raise the question
        // again unless the option was turned off.
        current->SetShortcutQuestion(ShortcutQuestion::kNotAsked);
        if (NeedsDesktopShortcutQuestion()) AskDesktopShortcutQuestion();
    }) != 0;
    // Marked as posted only if the event was accepted; otherwise the state would block the
    // question with nothing on its way to reset it.
    if (posted) application.SetShortcutQuestion(ShortcutQuestion::kPosted);
}
