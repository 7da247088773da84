// An item form against a real twserver on 127.0.0.1 that is stopped and
// started again while the form is open: ann organises an event and invites
// bob; bob's form on his copy, its participant list shown, reconnects, and
// bob's answer is then stored as it is without a restart.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "busy_view_remote_support.h"
#include "client/forms/FmxControl.h"
#include "client/frame/TwChildFrame.h"
#include "client/frame/TwFrame.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwEventParticipantsWindow.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwParticipantBrowser.h"
#include "client/options/TwRunningOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwBrowserRowModel.h"
#include "client/session/TwBrowserRowNode.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwReminder.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwValueList.h"
#include "itemforms_test_support.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/list_box.h"
#include "platform/gui/settings.h"
#include "platform/gui/tab_control.h"
#include "remote_form_test.h"
#include "tests/core/dataview/query_recorder.h"

namespace busy_view_test {
namespace {

using binding::Narrow;

constexpr const char16_t* kEvents = u"Client.Rights.Events";

// Hands the form's data view changes on to the form and counts them, so a
// test knows when the records of a reopened query have been shown.
class ChangeSpy final : public TwDataViewListener {
public:
    explicit ChangeSpy(TwDataViewListener& form) : form_(form) {}
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override {
        if (kind == TwClientDataView::kResetting) ++resets;
        if (kind == TwClientDataView::kInserted && resets > 0) ++insertsAfterReset;
        form_.DataViewChanged(view, item, kind);
    }
    void DataViewFull(TwClientDataView* view) override { form_.DataViewFull(view); }
    int resets = 0;
    int insertsAfterReset = 0;

private:
    TwDataViewListener& form_;
};

class TwFormularRestartTest : public TwRemoteFormTest {
protected:
    // ann's event e1 with bob ("Bob Hill") invited, his calendar updated;
    // true once bob's copy is there.
    bool Invite(LocalDataView& bobView) {
        twserver_test::Client ann = twserver_test::Connect(server_->Url());
        if (!ann.view) return false;
        ann.view->login(u"ann", u"ann-secret");
        TwParticipantList list;
        TwParticipant bob;
        bob.Name = UString(u"Bob Hill");
        bob.ResourceUid.Set(UrlOf(u"bob", server_->Port()));
        bob.Role = TwParticipantRole::kAttendee;
        bob.State = TwParticipantState::kNeedsAction;
        bob.UpdateCalendar = 1;
        list.Append(bob);
        TwPropertySetUpdateList invite = test_support::TitledInsert(u"e1", u"Planning");
        TwValueHolder participants;
        InsertParticipantList(participants, list);
        AppendPropertyValue(invite.At(0)->Values, UString(u"Participants"), participants);
        TwValueHolder start;
        InsertDateTime(start, At(kMonday, 10));
        AppendPropertyValue(invite.At(0)->Values, UString(u"StartDate"), start);
        TwValueHolder end;
        InsertDateTime(end, At(kMonday, 11));
        AppendPropertyValue(invite.At(0)->Values, UString(u"EndDate"), end);
        ann.view->updateContainer(UString(kEvents), UString(u"a"), invite);
        return RunUntil([&] { return !Participants(bobView, u"b").empty(); });
    }

    // Name and state of each participant of e1 in calendar, as stored.
    static std::vector<std::string> Participants(XRemoteScheduleDataView& view, const char16_t* calendar) {
        TwPropertySetUpdateList found;
        view.query(found, UString(kEvents), UString(calendar), twserver_test::ByUid(u"e1"),
                   twserver_test::Names({u"Participants"}));
        std::vector<std::string> out;
        if (found.Count() == 0) return out;
        const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Participants"));
        if (held == nullptr || held->GetType() != TwStructSequenceType<TwParticipant>()) return out;
        const auto* list = static_cast<const TwValueList*>(held->GetValue());
        for (uint16_t i = 0; i < list->Count(); ++i) {
            if (const TwParticipant* p = TwStructAt<TwParticipant>(*list, i)) out.push_back(Describe(*p));
        }
        return out;
    }
    static std::string Describe(const TwParticipant& p) { return Narrow(p.Name) + " " + std::to_string(p.State); }
    static std::vector<std::string> Rows(TwParticipantBrowser& browser) {
        std::vector<std::string> out;
        const TwParticipantList& list = browser.GetParticipants();
        for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Describe(*list.At(i)));
        return out;
    }

    // bob's form on his copy of e1 in a window of his, its participant page
    // shown; with calendar "a", ann's form on her e1.
    TwEventFormularContent* OpenBobsForm(const LocalDataViewRef& view, const char16_t* calendar = u"b") {
        OpenWindow(view);
        TwEventFormularContent* content = OpenEvent(calendar, u"e1");
        if (content == nullptr || !ShowParticipantsPage(*content, true)) return nullptr;
        return content->GetParticipantsWindow() != nullptr ? content : nullptr;
    }

    // The server stopped and started again on its port; the connection's
    // look finds it back and the form shows the item's records again.
    void Restart(LocalDataView& view, ChangeSpy& spy) {
        const std::string port = server_->Port();
        ASSERT_EQ(server_->Stop(), 0) << server_->Output();
        server_ = std::make_unique<test_support::ServerProcess>(config(), data(), port);
        ASSERT_TRUE(server_->Ready()) << server_->ReadAll();
        now_ += 2000;
        ASSERT_TRUE(view.ReconnectNow());
        ASSERT_TRUE(RunUntil([&] { return spy.insertsAfterReset > 0; }));
        RunFor(50);
    }

    // The shown row of the participant named name (the list shows its rows
    // sorted); 0xFFFF for none.
    static uint16_t RowOf(TwParticipantBrowser& browser, const char16_t* name) {
        const TwBrowserRowModel* model = browser.GetRowModel();
        for (uint16_t row = 0; model != nullptr && row < model->GetRowCount(); ++row) {
            const TwBrowserRowNode* node = model->GetNode(row);
            const auto* p = node != nullptr ? dynamic_cast<const TwParticipant*>(node->item) : nullptr;
            if (p != nullptr && p->Name == UString(name)) return row;
        }
        return 0xFFFF;
    }
    // A click on the state cell of bob's row opens its list.
    static gui::Window OpenBobsState(TwParticipantBrowser& browser) {
        const uint16_t row = RowOf(browser, u"Bob Hill");
        uint16_t column = 0;
        const TwBrowserConfig& columns = *browser.GetConfiguration();
        for (uint16_t i = 0; i < columns.Columns.Count(); ++i) {
            if (columns.Columns.At(i)->Field == UString(u"State")) column = static_cast<uint16_t>(i + 1);
        }
        gui::BrowseBox& box = browser.GetBrowseBox();
        // A person's separate clicks on one cell come further apart than a
        // double click: a quick server restart between two of them must not
        // make the second open the item instead of the list.
        std::this_thread::sleep_for(std::chrono::milliseconds(gui::Settings::GetStyle().doubleClickTime + 50));
        const gui::Window data = box.GetDataWindow();
        const gui::Rect cell = box.GetFieldRect(row, column);
        const gui::Point middle{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
        gui::test::MoveFocus(data);
        gui::test::SendMouse(data, gui::EventKind::kMouseButtonDown, middle, gui::kMouseLeft, 1);
        gui::test::SendMouse(data, gui::EventKind::kMouseButtonUp, middle, gui::kMouseLeft, 1);
        const gui::Window editor = browser.GetCellEditor();
        if (!editor.IsEmpty()) gui::test::MoveFocus(editor);
        return editor;
    }
    // The open list stepped to text with the keyboard, then the form left
    // for its title.
    void Pick(TwEventFormularContent& content, const gui::Window& editor, const std::string& text) {
        ASSERT_FALSE(editor.IsEmpty());
        for (const uint16_t key : {gui::kKeyDown, gui::kKeyUp}) {
            for (int step = 0; step < 8 && gui::ListBox::From(editor).GetSelectEntry() != text; ++step) {
                gui::test::SendKey(editor, key);
            }
        }
        ASSERT_EQ(gui::ListBox::From(editor).GetSelectEntry(), text);
        RunFor(20);
        gui::test::MoveFocus(content.FindControl(UString(u"Title"))->GetWindow(true));
        RunFor(20);
    }

    std::unique_ptr<ChangeSpy> spy_;  // outlives the form it hands on to, which TearDown closes
};

// The form shows the item read again after the restart: the list of bob's
// state that was open ends unstored, and no row is added for it. bob's row
// is still his, with his name; his answer is stored as a participant's reply
// (ann's copy hears it), no refusal is shown; a second answer goes the same
// way.
TEST_F(TwFormularRestartTest, AnAnswerAfterTheServerRestartedIsStoredAsTheParticipantsReply) {
    const TwCalendarServerPath& path = Configure(u"s1", u"127.0.0.1", u"bob", u"bob-secret");
    const LocalDataViewRef view = ViewOf(path);
    ASSERT_NE(view.object, nullptr);
    ASSERT_TRUE(Invite(*view.object));
    TwEventFormularContent* content = OpenBobsForm(view);
    ASSERT_NE(content, nullptr);
    TwParticipantBrowser& browser = content->GetParticipantsWindow()->GetBrowser();
    const std::string needsAction = std::to_string(TwParticipantState::kNeedsAction);
    const std::string accepted = std::to_string(TwParticipantState::kAccepted);
    const std::string declined = std::to_string(TwParticipantState::kDeclined);
    ASSERT_TRUE(RunUntil([&] { return browser.GetParticipants().Count() == 1; }));
    ASSERT_EQ(Rows(browser), (std::vector<std::string>{"Bob Hill " + needsAction}));

    twserver_test::Client ann;
    spy_ = std::make_unique<ChangeSpy>(*Form());
    Form()->GetDataView()->SetListener(spy_.get());
    // The list of bob's state is open as the server comes back.
    gui::Window editor = OpenBobsState(browser);
    ASSERT_FALSE(editor.IsEmpty());
    ASSERT_NO_FATAL_FAILURE(Restart(*view.object, *spy_));
    ann = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(ann.view);
    ann.view->login(u"ann", u"ann-secret");
    EXPECT_TRUE(browser.GetCellEditor().IsEmpty());
    EXPECT_EQ(Rows(browser), (std::vector<std::string>{"Bob Hill " + needsAction}));

    ASSERT_NO_FATAL_FAILURE(Pick(*content, OpenBobsState(browser), "Declined"));
    EXPECT_EQ(Rows(browser), (std::vector<std::string>{"Bob Hill " + declined}));
    EXPECT_TRUE(RunUntil([&] {
        return Participants(*ann.view, u"a") == std::vector<std::string>{"Bob Hill " + declined};
    })) << testing::PrintToString(Participants(*ann.view, u"a"));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    ASSERT_NO_FATAL_FAILURE(Pick(*content, OpenBobsState(browser), "Accepted"));
    EXPECT_EQ(Rows(browser), (std::vector<std::string>{"Bob Hill " + accepted}));
    EXPECT_TRUE(RunUntil([&] {
        return Participants(*ann.view, u"a") == std::vector<std::string>{"Bob Hill " + accepted};
    })) << testing::PrintToString(Participants(*ann.view, u"a"));
    EXPECT_EQ(Participants(*view.object, u"b"), (std::vector<std::string>{"Bob Hill " + accepted}));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}


// ann's own event with a reminder window that plays the standard sound, its
// form open on the reminder page while the server restarts: the page shows
// the switch as stored, and leaving a field after it stores no other one.
TEST_F(TwFormularRestartTest, TheReminderSoundStaysAsStoredAcrossARestart) {
    const TwCalendarServerPath& path = Configure(u"s1", u"127.0.0.1", u"ann", u"ann-secret");
    const LocalDataViewRef view = ViewOf(path);
    ASSERT_NE(view.object, nullptr);
    twserver_test::Client ann = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(ann.view);
    ann.view->login(u"ann", u"ann-secret");
    TwReminderList reminders;
    TwReminder* reminder = reminders.Append();
    ASSERT_NE(reminder, nullptr);
    reminder->Type = TwReminderType::kWindow | TwReminderType::kSound;
    reminder->Offset = TwDuration(-300);
    TwPropertySetUpdateList insert = test_support::TitledInsert(u"e1", u"Dentist");
    TwValueHolder value;
    InsertReminderList(value, reminders);
    AppendPropertyValue(insert.At(0)->Values, UString(u"Reminders"), value);
    InsertDateTime(value, At(kMonday, 10));
    AppendPropertyValue(insert.At(0)->Values, UString(u"StartDate"), value);
    InsertDateTime(value, At(kMonday, 11));
    AppendPropertyValue(insert.At(0)->Values, UString(u"EndDate"), value);
    ann.view->updateContainer(UString(kEvents), UString(u"a"), insert);
    ann = twserver_test::Client();
    const auto storedTypes = [this] {
        twserver_test::Client reader = twserver_test::Connect(server_->Url());
        std::vector<int> types;
        if (!reader.view) return types;
        reader.view->login(u"ann", u"ann-secret");
        TwPropertySetUpdateList found;
        reader.view->query(found, UString(kEvents), UString(u"a"), TwPropertySetQuery(), twserver_test::Names({u"Reminders"}));
        TwReminderList read;
        const TwValueHolder* held = found.Count() == 1 ? FindPropertyValueByName(found.At(0)->Values, UString(u"Reminders")) : nullptr;
        if (held != nullptr && ExtractReminderList(*held, read))
            for (uint16_t i = 0; i < read.Count(); ++i) types.push_back(read.At(i)->Type);
        return types;
    };
    const std::vector<int> windowWithSound{TwReminderType::kWindow | TwReminderType::kSound};
    ASSERT_EQ(storedTypes(), windowWithSound);

    TwEventFormularContent* content = OpenBobsForm(view, u"a");
    ASSERT_NE(content, nullptr);
    const auto shown = [content](const char16_t* name) {
        FmxControl* control = content->FindControl(UString(name));
        return control != nullptr && control->IsChecked();
    };
    const auto expectShown = [&] {
        EXPECT_TRUE(shown(u"!ShowDialog"));
        EXPECT_TRUE(shown(u"!PlaySound"));
        EXPECT_TRUE(shown(u"!UseStandardSound"));
    };
    expectShown();
    gui::test::MoveFocus(content->FindControl(UString(u"!PlaySound"))->GetWindow(true));
    spy_ = std::make_unique<ChangeSpy>(*Form());
    Form()->GetDataView()->SetListener(spy_.get());
    ASSERT_NO_FATAL_FAILURE(Restart(*view.object, *spy_));
    expectShown();
    gui::test::MoveFocus(content->FindControl(UString(u"Title"))->GetWindow(true));
    RunFor(50);
    content->StorePages();
    EXPECT_TRUE(Form()->StoreItemOrTell());
    RunFor(50);
    expectShown();
    EXPECT_EQ(storedTypes(), windowWithSound);
}

}  // namespace
}  // namespace busy_view_test
