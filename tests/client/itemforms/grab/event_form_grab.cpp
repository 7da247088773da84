// Draws the event form for docs/screens: a weekly event of alice's with
// three participants (the room "Room 1", the user bob and a mail address),
// open on its participants page beside the free/busy view, the other pages'
// tabs in view: event_form_grab OUT.png. In-process server, offscreen, at
// the tests' font.
#include <gtest/gtest.h>

#include <string>

#include "client/forms/FmxControl.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwEventParticipantsWindow.h"
#include "core/items/TwRecurrency.h"
#include "platform/gui/tab_control.h"
#include "platform/tools/diagnostics.h"
#include "tests/client/itemforms/itemforms_test_support.h"

namespace {

// main sets it from the command line before the tests run; Picture hands it to Grab as the file to
// write.
std::string outPath;

using namespace itemforms_test;

class EventFormGrab : public ItemFormTest {
protected:
    TwParticipant Participant(const char16_t* name, const UString& url, const char16_t* address) {
        TwParticipant participant;
        participant.Name = UString(name);
        participant.Address = UString(address);
        participant.ResourceUid.Set(url);
        participant.UpdateCalendar = 1;
        return participant;
    }
    // Host and port are read from the running server, so the URL fits whatever port this run was
    // given.
    UString UserUrl(const char16_t* login) {
        UString url;
        MakeScheduleUrl(url, server_->GetHostName(), server_->GetPort(), UString(login), UString());
        return url;
    }
};

TEST_F(EventFormGrab, Picture) {
    TwResource* room = AddUser(u"r1", u"room1");
    ASSERT_NE(room, nullptr);
    room->Name = UString(u"Room 1");
    AddEvent(u"e1", u"Project review");
    // The stored event is extended in place and before the form opens, so the form's first load
    // already finds the recurrence and the three participants.
    auto* stored = dynamic_cast<TwEvent*>(Stored(u"a", UString(u"e1")));
    ASSERT_NE(stored, nullptr);
    TwRecurrency weekly;
    weekly.Type = 2;
    uint16_t monday = 1;
    (void)weekly.WeekDays.Insert(0, &monday);
    (void)stored->Recurrencies.Append(weekly);
    (void)stored->Participants.Append(Participant(u"Room 1", UserUrl(u"room1"), u"room1@example.org"));
    (void)stored->Participants.Append(Participant(u"bob", UserUrl(u"bob"), u"bob@example.org"));
    TwParticipant carol;
    carol.Name = UString(u"carol@example.org");
    carol.ResourceUid.Set(UString(u"mailto:carol@example.org"));
    (void)stored->Participants.Append(carol);

    gui::Window top = root_->GetWindow();
    top.SetPosSize(0, 0, 760, 420);
    // Replaces the fixture's split of 100 and 500 pixels: the main area shrinks to width 0 and the
    // beamer, where the form opens, takes all 760.
    mainArea_.SetPosSize(0, 0, 0, 420);
    beamerArea_.SetPosSize(0, 0, 760, 420);
    top.Show();
    TwFormular* form = OpenItem(u"event_norecur", u"e1");
    ASSERT_NE(form, nullptr);
    auto* content = dynamic_cast<TwEventFormularContent*>(form->GetContent());
    ASSERT_NE(content, nullptr);
    FmxControl* chooser = content->FindControl(UString(u"!Chooser"));
    ASSERT_NE(chooser, nullptr);
    gui::TabControl tabs = gui::TabControl::From(chooser->GetWindow(true));
    ASSERT_FALSE(tabs.IsEmpty());
    // Positions count from 0 while pages are chosen by id: with four tabs the last position is 3,
    // and GetPageId turns it into the id.
    tabs.SetCurPageId(tabs.GetPageId(static_cast<uint16_t>(tabs.GetPageCount() - 1)));
    content->PageActivated(UString(TwEventFormularContent::kParticipantsPage));
    content->ShowParticipantsPage(true);
    ASSERT_NE(content->GetParticipantsWindow(), nullptr);
    TwBusyView& view = content->GetParticipantsWindow()->GetBusyView();
    // The row count is tested first, so a view that has not yet taken in the room, bob and carol
    // does not pass as loaded.
    ASSERT_TRUE(RunUntil([&view] { return view.GetRowCount() == 3 && view.AllRowsLoaded(); }));
    // Gives the loop another 100 ms for work still queued, such as repainting, before the picture
    // is taken.
    RunFor(100);
    ASSERT_TRUE(gui::test::Grab(form->GetWindow(), outPath));
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv: "event_form_grab
    // --gtest_color=no OUT.png" starts with argc 3 and arrives here with 2, the program name and
    // the path.
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "event_form_grab", "usage: event_form_grab OUT.png");
        return 2;
    }
    outPath = argv[1];
    return RUN_ALL_TESTS();
}
