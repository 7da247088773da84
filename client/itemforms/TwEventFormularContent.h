// The content of event forms (form 300): a TwClientEvent edited under the
// frame's "Event" options; the "!AlarmDetails" button shows the reminder
// window (form 312) and changes nothing; "!Sound" offers the sounds of the
// installation. The two item types "event" (an occurrence, through the
// recurring layer) and "event_norecur" (the stored event) differ in their
// container path only.
//
// The recurrence page shows the event's first rule and the reminder page its
// last window and last e-mail reminder. The pages are stored whenever the
// focus leaves the form, so a page that still shows what was loaded stores
// nothing: later rules, exceptions, rules the page cannot show and offsets
// the page rounds stay as they are. An edited recurrence page is read into
// a copy of the first rule (its exceptions stay); an edited reminder keeps
// its loaded offset while its distance still shows the loaded value.
//
// The page's "Ends on" is a day of the user's zone (the view's), while a
// rule's end is a day of the item's zone: the rule ends with the last
// occurrence that starts before the user's day is over. Leaving an end field
// stores the page at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/itemforms/TwScheduleItemFormularContent.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwReminder.h"
#include "core/values/TwDuration.h"
#include "platform/gui/window.h"
#include "platform/tools/date_time.h"

class TwBusyView;
struct TwEvent;
class TwEventParticipantsWindow;
class TwResourceCodeTable;

class TwEventFormularContent : public TwScheduleItemFormularContent {
public:
    static constexpr uint16_t kFormId = 300;
    static constexpr uint16_t kAlarmDetailsForm = 312;
    static constexpr uint32_t kAlarmDetailsStyle = 0x500;
    static constexpr const char16_t* kAlarmDetails = u"!AlarmDetails";
    static constexpr const char16_t* kSound = u"!Sound";
    static constexpr const char16_t* kOptionsPrefix = u"Event";
    // Asked after reminders were set while the schedule does not start
    // with the desktop.
    static constexpr uint16_t kWarnRemindersForm = 339;
    static constexpr uint32_t kWarnRemindersStyle = 0x500;
    static constexpr const char16_t* kRecurChoice = u"!RecurChoice";
    static constexpr const char16_t* kRecurEnd = u"!RecurEnd";
    static constexpr const char16_t* kReminders = u"Reminders";
    static constexpr const char16_t* kRecurrencies = u"Recurrencies";
    static constexpr const char16_t* kReminderDistance = u"ReminderDistance";

    TwEventFormularContent(TwFormular& form, UString typeName);

    static constexpr const char16_t* kParticipantsPage = u"!TabPage_Details_Participants_Busy";
    static constexpr const char16_t* kParticipantsBusy = u"!ParticipantsBusy";
    static constexpr const char16_t* kSetNewDateTimeRange = u"!SetNewDateTimeRange";
    static constexpr const char16_t* kStyleOptions = u"EventStyleOptions";

    // "!ParticipantsBusy" takes the participants back and nothing else; a
    // "!RecurEnd" field stores the recurrence page; any other control goes
    // into the item, and a "StartDate..." one moves the end with the start,
    // so the event keeps its length.
    void ControlChanged(FmxControl& control) override;
    // "DetailsPage" of the frame's "EventStyleOptions"; 0 without them.
    uint16_t GetInitialPage() const override;

    // The free/busy view of the participants page follows the event: the
    // participants page hands it over each time it shows (initial the
    // first time). Its range and raster become its baseline.
    void ShowBusyView(TwBusyView& view, bool initial);
    TwBusyView* GetBusyView() const { return busyView_; }
    // The button that takes the busy view's range into the event ("!SetNewDateTimeRange").
    void UseRangeButton(const gui::Window& button);
    // Enabled exactly while the busy view's range differs from its baseline.
    void UpdateNewDateTimeRange();
    // The busy view's range into "StartDate" and "EndDate" (an end at
    // midnight as 24:00 of the day before), stored at once; the button is
    // disabled. A refused store is shown, and the next store sends the range.
    void SetNewDateTimeRange(const gui::Window& button);

    void HandleControl(const UString& name) override;
    // The base, then on a full load the sounds offered (again each time
    // the "!Sound" list opens); the reminder page
    // on a full load or when "Reminders" changed, and the recurrence page
    // when "Recurrencies" changed.
    void LoadPages(const TwPropertyNameList& names, bool full) override;
    // The base, the participants, the reminder page and the recurrence
    // page; then the page shown becomes "DetailsPage" of the frame's
    // "EventStyleOptions", so the next event form opens on it.
    void StorePages() override;
    // The base; then a question left for when the form is left is asked.
    void Commit() override;

    // The start's defaults on every group, then the first rule.
    void LoadRecurrencePage();
    // False when the page shows no recurrence; properties the chosen kind
    // does not show keep what rule held.
    bool ReadRecurrencePage(TwRecurrency& rule);
    // The page read over the event's first rule, which keeps what the page
    // cannot show; false when the page shows no recurrence.
    bool ReadShownRule(TwRecurrency& rule);
    // The page's rule in place of the event's first; page 0 ends every rule.
    void StoreRecurrence();
    // True when date may end the rule the page shows: not before the start,
    // and with an occurrence up to it.
    bool CheckRecurrenceEnd(const tools::Date& date);
    // A day box was clicked: one weekday stays set.
    void KeepOneWeekDay(FmxControl& box);
    // A "!RecurEnd" field took an entry: a refused date beeps and is emptied.
    void OnRecurrenceEndModified(FmxControl& field);

    void LoadReminderPage();
    void StoreReminderPage();

    // 1 to 4 for the first to fourth such weekday of the month, 5 for the last.
    static uint16_t GetWeekNumber(const tools::Date& date);
    // The first code of the table nearest to minutes; false for an empty table.
    static bool FindNearestCode(const TwResourceCodeTable& table, uint32_t minutes, uint16_t& code);
    void GetParticipantsPageName(UString& out) const override { out = kParticipantsPage; }
    // The "!Sound" entries: the WAV files of the installation's sounds
    // folder by name; none without the desktop.
    void FillSounds();
    // Where the sounds are: "sounds" in the installation's share folder.
    static std::string GetSoundsFolder();

    ~TwEventFormularContent() override;
    // The page's busy view goes to ShowBusyView (initial the first time).
    void ShowParticipantsPage(bool initial) override;
    void FillParticipantsPage(const TwParticipantList& list) override;
    TwParticipantBrowser* GetParticipantBrowser() override;
    // Null until "!ParticipantsBusy" made its window.
    TwEventParticipantsWindow* GetParticipantsWindow() const { return participants_.get(); }

protected:
    TwObject::Ptr CreateItem() const override;
    uint16_t GetFormId() const override { return kFormId; }
    // "!Attachments", then "!ParticipantsBusy".
    void InstallControlCreators() override;

private:
    TwEvent* GetEvent();
    // The reminders the page asks for; a distance still showing its loaded
    // value keeps the loaded offset.
    void ReadReminderPage(TwReminderList& list);
    // Reminders were set: ask once whether the schedule starts with the desktop.
    void AskForDesktopShortcut();
    // The focus is in the form's pane or in an open list of one of its boxes.
    bool HoldsFocus();
    // The rule's end in the item's zone for the last day the page shows
    // (toItem), or the day the page shows for a rule's end. False, with out
    // as in, when the zones could not be asked (the server is gone).
    bool ConvertRuleEnd(bool toItem, const tools::Date& in, tools::Date& out);
    // The event's zone when it is another than the view's; empty when the
    // two are one (or either is not named).
    UString GetOtherZone();
    // From the view's zone into zone (toItem) or back; false when the
    // server could not be asked.
    bool ConvertZone(const UString& zone, bool toItem, const tools::DateTime& in, tools::DateTime& out);

    // What the pages showed right after loading (or the last store).
    bool recurrenceShown_ = false;
    bool recurrenceRecurs_ = false;
    TwRecurrency recurrenceRule_;
    bool remindersShown_ = false;
    TwReminderList remindersList_;
    // The loaded reminders' offsets and the distances their controls showed.
    bool windowLoaded_ = false;
    TwDuration windowOffset_;
    uint16_t windowCode_ = 0;
    bool mailLoaded_ = false;
    TwDuration mailOffset_;
    uint16_t mailMinutes_ = 0;
    // Reminders were stored changed; the question waits for the form to be left.
    bool shortcutQuestionDue_ = false;
    TwBusyView* busyView_ = nullptr;  // the participants page's, living with the controls
    gui::Window rangeButton_;

    static gui::Window CreateParticipantsWindow(const gui::Window& parent, uintptr_t self);
    std::unique_ptr<TwEventParticipantsWindow> participants_;
};
