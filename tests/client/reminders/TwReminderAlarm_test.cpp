// Raised reminders over the local calendar: what each Type does and in
// which order (sound, window, mail once the window closed), first
// reminders, snoozes, two at once, reminders that find nothing, and the
// window's snooze, open and close, also after the manager was replaced.
#include "client/reminders/TwReminderAlarm.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "client/reminders/TwReminderWindow.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/gui/event.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/numeric_field.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"
#include "reminder_test_support.h"

namespace reminder_test {
namespace {

using binding::Reference;

// Fixture for raised reminders. A test adds events, starts a manager under the set clock and moves
// the clock to the due time; the results are then read from records: the sound log, the beep
// count, the open dialogs, the mails filed in outBox_ and the form loads kept in loads_.
class TwReminderAlarmTest : public ReminderTest {
protected:
    void SetUp() override {
        ReminderTest::SetUp();
        // The services must be registered before the next statement creates the mail system by its
        // service name.
        mail::RegisterMailServices();
        const auto system =
            mail::QueryMailSystem(binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
        ASSERT_TRUE(system);
        const Reference<binding::XInterface> made =
            system->openFolder(u"file:///tmp/tw-reminders/")->createContent(mail::kOutBoxType);
        // The created content comes back as a general interface, so it is queried for a folder and
        // cast. A content of another type gives null, and the assertion ends SetUp before anything
        // is published.
        outBox_ = Reference<mail::OutBox>(dynamic_cast<mail::OutBox*>(mail::QueryFolder(made.get()).get()));
        ASSERT_TRUE(outBox_);
        address_ = mail::PublishOutBox(outBox_, u"file:///tmp/tw-reminders/");
        // The user's own address, which a mail reminder with an empty action falls back to.
        // Without it the mail cases below would file nothing.
        std::ofstream(folder_.In("tidewell.ini")) << "[Client]\nUserEMail=ann@example.org\n";
        // Stands in for loading a form: the address and the frame are joined by a space into one
        // string, which the tests compare whole.
        TwHookRegistry::Get().SetComponentLoader(
            [this](const UString& address, const UString& frame, int32_t, const std::vector<binding::NamedValue>&) {
                loads_.push_back(binding::Narrow(address) + " " + binding::Narrow(frame));
            });
        (void)gui::test::GetBeepCount();
        // The beep count runs on from earlier tests, so the tests compare against this starting
        // value.
        beeps_ = gui::test::GetBeepCount();
    }
    void TearDown() override {
        ReminderTest::TearDown();
        // gtest runs TearDown also when an assertion ended SetUp early. The address is then still
        // empty and there is nothing to withdraw.
        if (!address_.IsEmpty()) mail::WithdrawContent(address_);
        outBox_.Clear();
        mail::UnregisterMailServices();
    }

    // A RIFF/WAVE file of the test's.
    std::string WriteWave(const std::string& name) {
        const std::string path = folder_.In(name);
        std::ofstream out(path, std::ios::binary);
        // 8 kHz 8-bit mono, eight samples of silence.
        const char header[] = "RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0data\x08\0\0\0"
                              "\x80\x80\x80\x80\x80\x80\x80\x80";
        // The array contains zero bytes, so its length has to come from sizeof and not from a
        // string function; one less leaves out the literal's terminating null.
        out.write(header, sizeof header - 1);
        return path;
    }

    // A manager at 10:00 with the event "e" starting 10:05 and its reminders.
    TwReminderManager& RaiseAt1005(std::vector<ReminderSpec> reminders) {
        AddEvent(u"e", u"Review", At(10, 5), std::move(reminders));
        TwReminderManager& manager = Start();
        // The clock moves only after the manager has started. At 10:00 the reminder still lies
        // ahead and becomes pending; a manager started at 10:05 would not raise it.
        clock_.now = At(10, 5);
        Fire(manager);
        return manager;
    }

    // Counts what was filed since SetUp, so a test with several cases takes the count before each
    // one and compares the difference.
    size_t Mails() const { return outBox_->GetFiled().size(); }
    uint32_t NewBeeps() const { return gui::test::GetBeepCount() - beeps_; }
    // A wrong count is reported but does not stop the caller. With no dialog open an empty window
    // is returned, since front() of an empty list is undefined.
    gui::Window OnlyWindow() {
        const std::vector<gui::Window> open = gui::test::GetOpenDialogs();
        EXPECT_EQ(open.size(), 1u);
        return open.empty() ? gui::Window() : open.front();
    }
    // Waits until no alarm is alive, because an alarm's mail goes after its window closed; mails,
    // loads and pending entries are final on return. It does not suit a snooze of no minutes,
    // which raises a new alarm at once and brings the live count back to one.
    void Press(const char* button) {
        ASSERT_TRUE(gui::test::PressByName(OnlyWindow(), button));
        EXPECT_TRUE(Settle([] { return TwReminderAlarm::GetLiveCount() == 0; }));
    }

    Reference<mail::OutBox> outBox_;
    UString address_;
    std::vector<std::string> loads_;
    uint32_t beeps_ = 0;
};

// The type is a set of bits: 1 window, 2 sound, 4 mail. For "all three", 7, the sound plays and
// one window opens with no mail yet; after Cancel, 7 & 4 is not zero, so one mail is expected. For
// "window", 1 & 4 is zero and no mail follows.
TEST_F(TwReminderAlarmTest, EachTypeActsInItsOrder) {
    const std::string wave = WriteWave("test.wav");
    std::ofstream(folder_.In("not.wav")) << "plain text, no sound";
    // The sound expected when the action is empty: a file in the configuration folder.
    const std::string config = folder_.In("alarm.wav");
    struct Case {
        const char* what;
        uint16_t type;
        std::string action;
        std::vector<std::string> sounds;
        uint32_t beeps;
        size_t windows;
        // Mails filed while the window, if there is one, is still open. Type 4 has no window to
        // wait for and files its mail at once; type 7 has filed none by then.
        size_t mailsBeforeClose;
    };
    // A sound that is missing or cannot be read as one gives a single beep and no entry in the
    // sound log.
    const Case cases[] = {
        {"window", 1, "", {}, 0, 1, 0},
        {"default sound", 2, "", {config}, 0, 0, 0},
        {"sound of the action", 2, wave, {wave}, 0, 0, 0},
        {"missing sound", 2, folder_.In("none.wav"), {}, 1, 0, 0},
        {"not a sound", 2, folder_.In("not.wav"), {}, 1, 0, 0},
        {"mail", 4, "", {}, 0, 0, 1},
        {"all three", 7, "", {config}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager of the case before goes first, so that it does not react to its event being
        // removed and added again.
        managers_.clear();
        try {
            // The cases share the uid "e", so the event left by the one before is removed before
            // RaiseAt1005 adds it with other reminders.
            view_.object->updateContainer(UString(u"Client.Rights.Events"), UString(), [] {
                TwPropertySetUpdateList remove;
                TwPropertySetUpdate* record = remove.Append();
                record->Type = 1;
                record->Uid = u"e";
                return remove;
            }());
        } catch (const binding::AccessDeniedException&) {
            // The first case finds no event to remove.
        }
        // The case before left the clock at 10:05, while RaiseAt1005 counts on a start at 10:00.
        clock_.now = At(10, 0);
        const size_t mailsBefore = Mails();
        beeps_ = gui::test::GetBeepCount();
        // A copy of its own, because c_str() must point to null-terminated text that lives through
        // the call.
        const std::u16string action(binding::Wide(c.action).View());
        RaiseAt1005({{c.type, 0, action.c_str()}});
        // Taking the log also empties it, so the next case sees only its own sounds.
        EXPECT_EQ(gui::test::TakeSoundLog(), c.sounds);
        EXPECT_EQ(NewBeeps(), c.beeps);
        EXPECT_EQ(gui::test::GetOpenDialogs().size(), c.windows);
        EXPECT_EQ(Mails() - mailsBefore, c.mailsBeforeClose);
        if (c.windows != 0) {
            Press("!Cancel");
            EXPECT_EQ(Mails() - mailsBefore, (c.type & 4) != 0 ? 1u : 0u);
        }
        EXPECT_EQ(TwReminderAlarm::GetLiveCount(), 0u);
    }
    // The windows were closed with Cancel, so no form may have been loaded.
    EXPECT_TRUE(loads_.empty());
}

TEST_F(TwReminderAlarmTest, TheWindowIsNamedAfterItsEvent) {
    RaiseAt1005({{TwReminderType::kWindow, 0}});
    EXPECT_EQ(OnlyWindow().GetText(), "Reminder: Review");
}

TEST_F(TwReminderAlarmTest, TheStandardSoundIsWrittenForItsOwnerOnly) {
    RaiseAt1005({{TwReminderType::kSound, 0}});
    const std::string alarm = folder_.In("alarm.wav");
    EXPECT_EQ(gui::test::TakeSoundLog(), std::vector<std::string>{alarm});
    struct stat info {};
    ASSERT_EQ(::stat(alarm.c_str(), &info), 0);
    // The mask leaves out the file type bits of st_mode; 0600 is read and write for the owner and
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TwReminderAlarmTest, AFirstReminderActsByItsOwnTypeAndASnoozeShowsTheWindow) {
    TwReminderManager& manager = RaiseAt1005({{TwReminderType::kSound, 0}, {TwReminderType::kWindow, 600}});
    // "e|" is the first reminder (a sound); "e|" and 1 (the window) is due
    // at 10:15.
    EXPECT_EQ(gui::test::TakeSoundLog().size(), 1u);
    EXPECT_TRUE(gui::test::GetOpenDialogs().empty());
    // The snooze is due at 10:06, well before the second reminder at 10:15, so a window at 10:06
    // can only come from the snooze. It opens although the event's first reminder is a sound, and
    // no sound is played with it.
    manager.InsertSnoozed(u"e", At(10, 6));
    clock_.now = At(10, 6);
    Fire(manager);
    EXPECT_EQ(gui::test::GetOpenDialogs().size(), 1u);
    EXPECT_TRUE(gui::test::TakeSoundLog().empty());
}

TEST_F(TwReminderAlarmTest, TwoAlarmsDueTogetherOpenTwoWindows) {
    AddEvent(u"a", u"First", At(10, 5), {{TwReminderType::kWindow, 0}});
    AddEvent(u"b", u"Second", At(10, 5), {{TwReminderType::kWindow, 0}});
    TwReminderManager& manager = Start();
    // Both reminders fall due at 10:05 and must stay two entries; one keyed by time alone would
    // lose the other.
    EXPECT_EQ(manager.GetPending().size(), 2u);
    clock_.now = At(10, 5);
    // A single call has to raise both reminders, and the windows open as events run, hence the
    // wait.
    manager.Fire();
    EXPECT_TRUE(Settle([] { return gui::test::GetOpenDialogs().size() == 2; }));
}

TEST_F(TwReminderAlarmTest, AnIndexPastTheRemindersOrADeletedEventDoNothing) {
    // This event's own reminder is due at 11:30, so whatever appeared at 10:06 could only come
    // from the two entries added by hand.
    AddEvent(u"e", u"Review", At(11, 30), {{TwReminderType::kWindow, 0}});
    TwReminderManager& manager = Start();
    // An entry's key is the uid, "|" and the reminder's index as one character, with no character
    // for the first. Index 5 points past the event's single reminder, and the next entry names an
    // event that does not exist.
    manager.Notify(UString(std::u16string(u"e|") + char16_t(5)), At(10, 6), 4);
    manager.Notify(u"gone|", At(10, 6), 4);
    clock_.now = At(10, 6);
    manager.Fire();
    EXPECT_TRUE(Settle([] { return TwReminderAlarm::GetLiveCount() == 0; }));
    EXPECT_TRUE(gui::test::GetOpenDialogs().empty());
    EXPECT_TRUE(gui::test::TakeSoundLog().empty());
    EXPECT_EQ(Mails(), 0u);
}

// With the distance left as the form shows it, 10:05 plus five minutes gives 10:10, and the timer
// is armed for 5 * 60 * 1000 = 300000 ms. A snooze is listed under "~" and the uid.
TEST_F(TwReminderAlarmTest, SnoozeUntouchedComesBackInFiveMinutes) {
    TwReminderManager& manager = RaiseAt1005({{TwReminderType::kWindow, 0}});
    Press("!Snooze");
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"~e@10:10:00"});
    EXPECT_EQ(manager.GetAlarmTimer().GetTimeout(), 300000u);
    EXPECT_TRUE(loads_.empty());
}

TEST_F(TwReminderAlarmTest, SnoozeOfNoMinutesRaisesAtOnce) {
    TwReminderManager& manager = RaiseAt1005({{TwReminderType::kWindow, 0}});
    const gui::Window first = OnlyWindow();
    // SetByName returns an empty text when the field took the value, otherwise the reason it did
    // not.
    EXPECT_EQ(gui::test::SetByName(first, "!ReminderDistance", "0"), "");
    ASSERT_TRUE(gui::test::PressByName(first, "!Snooze"));
    // The alarm timer, armed at 0 ms, raises the snooze as soon as events run.
    EXPECT_TRUE(Settle([&] {
        // One alarm with one window was also the state before the press, so this alone does not
        // show a new window. The dialog log below does: it must hold one ended dialog, the first
        // window.
        return manager.GetPending().empty() && TwReminderAlarm::GetLiveCount() == 1 &&
               gui::test::GetOpenDialogs().size() == 1;
    }));
    const std::vector<gui::test::DialogRecord> log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].outcome, "ended 1");
}

TEST_F(TwReminderAlarmTest, OpenLoadsTheFormAndCloseDoesNeither) {
    TwReminderManager& manager = RaiseAt1005({{TwReminderType::kWindow, 0}});
    Press("!Open");
    ASSERT_EQ(loads_.size(), 1u);
    // The uid leads the form to the event, and the frame "_blank" is the second part of the
    // recorded string.
    EXPECT_EQ(loads_[0],
              ".component:tw/formular?serveruid=&calendaruid=&uid=e&page=1&type=event_norecur _blank");
    EXPECT_TRUE(manager.GetPending().empty());

    // Raises the same event a second time, now to press Cancel: the load count must stay at one,
    // from the Open before.
    manager.Notify(u"e|", At(10, 7), 4);
    clock_.now = At(10, 7);
    Fire(manager);
    Press("!Cancel");
    EXPECT_EQ(loads_.size(), 1u);
    EXPECT_TRUE(manager.GetPending().empty());
}

// The window's close box and Escape end it as Cancel does: the alarm ends
// and its mail goes, with neither a snooze nor the form.
TEST_F(TwReminderAlarmTest, ClosingTheWindowOtherwiseEndsTheAlarmOnly) {
    // The events stay in the calendar, so each case has a uid and a time of its own: e1 at 10:10
    // and e2 at 10:15. The clock only moves forward, and e1 is past when the manager for e2
    // starts.
    const struct {
        const char* how;
        const char16_t* uid;
        std::function<void(const gui::Window&)> close;
    } cases[] = {
        {"close box", u"e1", [](const gui::Window& w) { EXPECT_TRUE(gui::test::RequestClose(w)); }},
        {"Escape", u"e2", [](const gui::Window& w) { gui::test::SendKey(w, gui::kKeyEscape); }},
    };
    int minute = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        minute += 5;
        AddEvent(c.uid, u"Review", At(10, minute), {{TwReminderType::kWindow | TwReminderType::kMail, 0}});
        managers_.clear();
        TwReminderManager& manager = Start();
        clock_.now = At(10, minute);
        Fire(manager);
        // Taken while the window is open, so the one mail more that is expected below was sent
        // after the close.
        const size_t mails = Mails();
        c.close(OnlyWindow());
        EXPECT_TRUE(Settle([] { return TwReminderAlarm::GetLiveCount() == 0; }));
        EXPECT_TRUE(gui::test::GetOpenDialogs().empty());
        EXPECT_EQ(Mails(), mails + 1);
        EXPECT_TRUE(manager.GetPending().empty());
        EXPECT_TRUE(loads_.empty());
    }
}

TEST_F(TwReminderAlarmTest, ASnoozeAfterARestartReachesTheNewManager) {
    RaiseAt1005({{TwReminderType::kWindow, 0}});
    // The window stays open without the manager that raised it; its snooze has to find whichever
    // manager serves the calendar when the button is pressed.
    managers_.clear();
    TwReminderManager& successor = Start();
    // The new manager does not find the reminder of 10:05 again, so the entry after the press can
    // only be the snooze.
    EXPECT_TRUE(successor.GetPending().empty());
    Press("!Snooze");
    EXPECT_EQ(Pending(successor), std::vector<std::string>{"~e@10:10:00"});
}

// A snooze pressed while the calendar has no manager is kept by the raised
// reminder: when it falls due the window comes back, through the manager
// there is by then (which reads the event anew) or from the reminder itself.
TEST_F(TwReminderAlarmTest, ASnoozeWithoutAManagerIsKeptUntilItFallsDue) {
    const struct {
        const char* what;
        bool successor;
        const char* shown;
    } cases[] = {
        {"no manager comes", false, "Reminder: Other"},
        {"a manager came meanwhile", true, "Reminder: Other, moved"},
    };
    int minute = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        minute += 5;
        // Gives each case its own event: minute 15 makes "f5" and minute 20 makes "f0".
        const std::u16string uid = u"f" + std::u16string(1, static_cast<char16_t>(u'0' + minute % 10));
        managers_.clear();
        clock_.now = At(10, minute - 2);
        AddEvent(uid.c_str(), u"Other", At(10, minute), {{TwReminderType::kWindow, 0}});
        TwReminderManager& raising = Start();
        clock_.now = At(10, minute);
        Fire(raising);
        // The manager goes while the window is open, so the press below finds none for the
        // calendar.
        managers_.clear();
        const gui::Window first = OnlyWindow();
        // With no minutes the snooze falls due as soon as events run, and the test need not wait.
        EXPECT_EQ(gui::test::SetByName(first, "!ReminderDistance", "0"), "");
        (void)gui::test::TakeDialogLog();
        ASSERT_TRUE(gui::test::PressByName(first, "!Snooze"));
        // Past the alarm, so that a new manager does not find it again.
        clock_.now = At(10, minute, 30);
        // The title is changed while the snooze waits, so the window's text shows where it came
        // from: "Other" is what the raised reminder kept, "Other, moved" what the new manager read
        // from the calendar.
        if (c.successor) {
            TwPropertySetUpdateList changes;
            TwPropertySetUpdate* change = changes.Append();
            change->Uid = UString(uid);
            change->Type = TwContainerLayer::UpdateChanged;
            TwValueHolder title;
            InsertUString(title, UString(u"Other, moved"));
            AppendPropertyValue(change->Values, UString(u"Title"), title);
            view_.object->updateContainer(UString(u"Client.Rights.Events"), UString(), changes);
            // Made before the snooze falls due.
            managers_.push_back(std::make_unique<TwReminderManager>(view_, UString(), clock_.now));
        }
        // The first window ended, and one is open again.
        std::vector<gui::test::DialogRecord> ended;
        // Each take empties the dialog log and the condition runs many times, so the records are
        // gathered outside it; otherwise the end of the first window could be seen in one round
        // and lost in the next.
        EXPECT_TRUE(Settle([&ended] {
            for (gui::test::DialogRecord& record : gui::test::TakeDialogLog()) ended.push_back(record);
            return !ended.empty() && gui::test::GetOpenDialogs().size() == 1;
        }));
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].outcome, "ended 1");
        ASSERT_EQ(gui::test::GetOpenDialogs().size(), 1u);
        EXPECT_EQ(OnlyWindow().GetText(), c.shown);
        // Ends the second window without a snooze, so that the next case starts with no alarm
        // alive.
        Press("!Cancel");
    }
}

// The form's field refuses an empty entry; a field that took one (a form
// that lets it) reads no distance, and the snooze is not "at once".
TEST_F(TwReminderAlarmTest, AnEmptiedDistanceSnoozesForTheDefault) {
    TwReminderManager& manager = RaiseAt1005({{TwReminderType::kWindow, 0}});
    // First the form as it is: the field refuses the empty text, which SetByName reports with a
    // message.
    EXPECT_NE(gui::test::SetByName(OnlyWindow(), "!ReminderDistance", ""), "");
    // Lets the field accept an empty entry, so that the same call succeeds on the next line.
    gui::NumericField::From(OnlyWindow().FindChild("!ReminderDistance")).SetOption(true);
    EXPECT_EQ(gui::test::SetByName(OnlyWindow(), "!ReminderDistance", ""), "");
    Press("!Snooze");
    // The same 10:10 as for an untouched distance. An empty field read as zero would have raised
    // the reminder again at once.
    EXPECT_EQ(Pending(manager), std::vector<std::string>{"~e@10:10:00"});
}

}  // namespace
}  // namespace reminder_test
