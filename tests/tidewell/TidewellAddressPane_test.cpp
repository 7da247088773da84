// The desktop's beamer: the combined view's address-book command shows the
// configured table read-only above the schedule; anything else sent to the
// beamer opens nothing and shows no message; rows dragged from it are what
// the item forms' drop manager takes as participants.
#include "tidewell/TidewellAddressPane.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/session/TwClientFolders.h"
#include "client/session/TwScheduleItemDropManager.h"
#include "platform/binding/sequence.h"
#include "platform/db/table_address.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/platform/gui/gui_loop.h"
#include "tidewell/TidewellDesktopWindow.h"
#include "tidewell/TidewellProgram.h"
#include "tidewell_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kMapping[] = "FirstName:first;LastName:last;EMail:mail;CalendarURL:url;InviteParticipant:invite";

class TidewellAddressPaneTest : public tidewell_test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        fs::create_directories(fs::path(folder.Text()) / "addressbook");
        Sql("create table contacts(first, last, mail, url, invite);"
            "insert into contacts values ('Ann', 'Lee', 'ann@example.org', NULL, '1');"
            "insert into contacts values ('Bob', NULL, 'bob@example.org', NULL, '0');"
            "insert into contacts values ('Cy', 'Ray', 'cy@example.org', NULL, '1');");
        Configure("people;contacts");
        sink_ = tools::SetDiagnosticSink([this](tools::DiagnosticLevel, std::string_view, std::string_view) {
            std::lock_guard guard(lock_);
            ++diagnostics_;
        });
    }
    void TearDown() override {
        if (window) CloseDesktop(std::move(window));
        // The boxes a case posted show now, not in the next case.
        test_support::RunGuiFor(50);
        tools::SetDiagnosticSink(std::move(sink_));
        ProgramTest::TearDown();
    }

    std::string Database() const { return (fs::path(folder.Text()) / "addressbook" / "people.sqlite").string(); }
    void Sql(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(Database().c_str(), &raw), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        sqlite3_close(raw);
    }
    // The client settings, as the session reads them.
    void Configure(const std::string& source, const std::string& mapping = kMapping) {
        folder.Write("tidewell.ini",
                     "[Client]\r\nAddressBookSource=" + source + "\r\nAddressBookMapping=" + mapping + "\r\n");
        LoadClientPathSettings();
    }
    int TakeDiagnostics() {
        std::lock_guard guard(lock_);
        return std::exchange(diagnostics_, 0);
    }

    // The combined view's command, run through the schedule's controller
    // in the frame that shows the view.
    void RunAddressBookCommand() {
        const desktop::Url command{binding::UString(u".rox:tw/addressbook")};
        const auto dispatch =
            window->GetFrame().GetController()->queryDispatch(command, binding::UString(u"mainframe"), 3);
        ASSERT_TRUE(dispatch);
        dispatch->dispatch(command, binding::Sequence());
    }
    // A URL sent to the first frame's beamer; false when none answers.
    bool SendToBeamer(const std::string& url) {
        const desktop::Url record{binding::Wide(url)};
        const auto dispatch = window->GetFrame().queryDispatch(record, binding::UString(desktop::Frame::kBeamer), 9);
        if (!dispatch) return false;
        dispatch->dispatch(record, binding::Sequence());
        return true;
    }

    std::unique_ptr<TidewellDesktopWindow> window;

private:
    tools::DiagnosticSink sink_;
    std::mutex lock_;
    int diagnostics_ = 0;  // guarded by lock_
};

// The address book a first start makes names its columns after the fields;
// a person reads titles, not those names, and a column no field maps to
// shows its name with its words apart.
TEST_F(TidewellAddressPaneTest, ColumnTitlesArePlainWordsNotFieldNames) {
    Sql("create table book(FirstName, LastName, EMail, CalendarURL, InviteParticipant, HomePhone, fax_number);");
    Configure("people;book", "FirstName:FirstName;LastName:LastName;EMail:EMail;CalendarURL:CalendarURL;"
                             "InviteParticipant:InviteParticipant");
    window = OpenDesktop(".component:tw/cmbview");
    ASSERT_NE(window, nullptr);
    TidewellAddressPane& pane = window->GetAddressPane(0);
    RunAddressBookCommand();
    ASSERT_TRUE(pane.IsOpen());
    std::vector<std::string> titles;
    for (uint16_t id = 1; id <= pane.GetBrowseBox().GetColumnCount(); ++id) {
        titles.push_back(pane.GetBrowseBox().GetColumnTitle(id));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"First Name", "Last Name", "E-mail", "Calendar", "Invite", "Home Phone",
                                                "Fax number"}));
}

TEST_F(TidewellAddressPaneTest, TheAddressBookCommandShowsTheTableAboveTheSchedule) {
    window = OpenDesktop(".component:tw/cmbview");
    ASSERT_NE(window, nullptr);
    TidewellAddressPane& pane = window->GetAddressPane(0);
    EXPECT_FALSE(pane.IsOpen());
    EXPECT_FALSE(pane.GetWindow().IsVisible());
    const int32_t pageHeight = window->GetFrame().getContainerWindow().GetOutputSize().height;

    RunAddressBookCommand();
    ASSERT_TRUE(pane.IsOpen());
    EXPECT_TRUE(pane.GetWindow().IsVisible());
    EXPECT_EQ(pane.GetDataSource(), "people");
    EXPECT_EQ(pane.GetTable(), "contacts");
    EXPECT_EQ(pane.GetSnapshot().columns, (std::vector<std::string>{"first", "last", "mail", "url", "invite"}));
    ASSERT_EQ(pane.GetBrowseBox().GetRowCount(), 3);
    EXPECT_EQ(pane.GetBrowseBox().GetColumnCount(), 5);
    // Titles name the fields the mapping puts in the columns.
    EXPECT_EQ(pane.GetBrowseBox().GetColumnTitle(3), "E-mail");
    // Columns fit their texts: the addresses take more room than the names.
    EXPECT_GT(pane.GetBrowseBox().GetColumnWidth(3), pane.GetBrowseBox().GetColumnWidth(1));
    EXPECT_GE(pane.GetBrowseBox().GetColumnWidth(1), TidewellAddressPane::kMinColumnWidth);
    EXPECT_EQ(pane.GetSnapshot().rows[2][0], "Cy");
    // The schedule moves below the beamer and keeps the rest of the page.
    EXPECT_EQ(pane.GetWindow().GetOutputSize().height, TidewellAddressPane::kHeight);
    EXPECT_EQ(window->GetFrame().getContainerWindow().GetOutputSize().height,
              pageHeight - TidewellAddressPane::kHeight);
    EXPECT_EQ(window->GetFrame().GetComponentWindow().GetOutputSize().height,
              pageHeight - TidewellAddressPane::kHeight);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // Opened again after a row came: the table as it is now.
    Sql("insert into contacts values ('Di', NULL, 'di@example.org', NULL, '0')");
    RunAddressBookCommand();
    EXPECT_EQ(pane.GetBrowseBox().GetRowCount(), 4);
    EXPECT_EQ(window->GetFrame().getContainerWindow().GetOutputSize().height,
              pageHeight - TidewellAddressPane::kHeight);
}

TEST_F(TidewellAddressPaneTest, WhatCannotBeShownOpensNothingAndShowsNoMessage) {
    window = OpenDesktop(".component:tw/cmbview");
    ASSERT_NE(window, nullptr);
    TidewellAddressPane& pane = window->GetAddressPane(0);
    (void)TakeDiagnostics();
    for (const char* source : {"people;nosuch", "missing;contacts", "../x;t", "people;contacts;x", "people;bad name",
                               "people"}) {
        SCOPED_TRACE(source);
        Configure(source);
        RunAddressBookCommand();
        EXPECT_FALSE(pane.IsOpen());
        EXPECT_LE(TakeDiagnostics(), 1);  // one line, no loop
    }
    EXPECT_FALSE(fs::exists(fs::path(folder.Text()) / "addressbook" / "missing.sqlite"));

    // Sent straight to the beamer: only tables of the address-book folder.
    fs::create_directories(fs::path(folder.Text()) / "other");
    fs::copy_file(Database(), fs::path(folder.Text()) / "other" / "people.sqlite");
    for (const std::string& url :
         {db::MakeTableAddress({(fs::path(folder.Text()) / "other" / "people.sqlite").string(), "contacts"}),
          db::MakeTableAddress({(fs::path(folder.Text()) / "addressbook" / ".." / "other" / "people.sqlite").string(),
                                "contacts"}),
          std::string(".component:tw/cmbview"), "file://" + Database() + "#db:Table;contacts where 1",
          "file://" + Database()}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(SendToBeamer(url));
        EXPECT_FALSE(pane.IsOpen());
        EXPECT_EQ(TakeDiagnostics(), 1);
    }
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_FALSE(pane.GetWindow().IsVisible());

    // A refusal leaves a shown table as it was.
    ASSERT_TRUE(SendToBeamer(db::MakeTableAddress({Database(), "contacts"})));
    ASSERT_TRUE(pane.IsOpen());
    EXPECT_TRUE(SendToBeamer(db::MakeTableAddress({Database(), "nosuch"})));
    EXPECT_TRUE(pane.IsOpen());
    EXPECT_EQ(pane.GetTable(), "contacts");
    EXPECT_EQ(pane.GetBrowseBox().GetRowCount(), 3);
}

// A first use without an address book: the command shows an empty one
// made for the user, with no box.
TEST_F(TidewellAddressPaneTest, WithoutAnAddressBookTheCommandShowsAnEmptyOne) {
    folder.Write("tidewell.ini", "[Client]\r\n");
    LoadClientPathSettings();
    window = OpenDesktop(".component:tw/cmbview");
    ASSERT_NE(window, nullptr);
    TidewellAddressPane& pane = window->GetAddressPane(0);
    (void)gui::test::TakeMessageBoxLog();
    RunAddressBookCommand();
    test_support::RunGuiFor(10);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    ASSERT_TRUE(pane.IsOpen());
    EXPECT_TRUE(pane.GetWindow().IsVisible());
    EXPECT_EQ(pane.GetDataSource(), "contacts");
    EXPECT_EQ(pane.GetTable(), "people");
    EXPECT_EQ(pane.GetBrowseBox().GetRowCount(), 0);
}

TEST_F(TidewellAddressPaneTest, AFrameWithoutABeamerAnswersNothingThere) {
    const gui::Window parent = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    const binding::Reference<desktop::Frame> frame = desktop::Frame::Create(parent);
    const desktop::Url record{binding::Wide(db::MakeTableAddress({Database(), "contacts"}))};
    EXPECT_FALSE(frame->queryDispatch(record, binding::UString(desktop::Frame::kBeamer), 9));
    frame->Close();
    gui::Window(parent).Destroy();
}

TEST_F(TidewellAddressPaneTest, DraggedRowsAreTheParticipantsTheDropManagerTakes) {
    window = OpenDesktop(".component:tw/cmbview");
    ASSERT_NE(window, nullptr);
    TidewellAddressPane& pane = window->GetAddressPane(0);
    EXPECT_EQ(pane.DragRows(), 0);  // nothing shown
    RunAddressBookCommand();
    ASSERT_TRUE(pane.IsOpen());
    EXPECT_EQ(pane.DragRows(), 0);  // no row chosen
    (void)gui::test::TakeDragLog();
    ASSERT_TRUE(pane.GetBrowseBox().GoToRow(0));
    pane.GetBrowseBox().SelectRow(2);

    // The drag starts as the data window asks for it.
    gui::Event start;
    start.kind = gui::EventKind::kCommand;
    start.command.code = gui::kCommandStartDrag;
    EXPECT_TRUE(pane.DataEvent(start));
    std::vector<gui::test::DragRecord> drags = gui::test::TakeDragLog();
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].allowedActions, gui::kDropCopy | gui::kDropLink);
    ASSERT_EQ(drags[0].data.size(), 1u);
    const gui::DataRequest& rows = drags[0].data[0];
    EXPECT_EQ(rows.format, gui::RegisterFormat(gui::kDatabaseRowsFormat));

    auto data = std::make_shared<gui::DropData>();
    data->entries.push_back(gui::DropEntry{rows.format, rows.bytes, std::nullopt});
    gui::DropEvent drop(data, gui::kDropLink, true, drags[0].allowedActions);
    TwScheduleItemDropManager manager(TwScheduleItemDropManager::kAcceptParticipants);
    ASSERT_TRUE(manager.QueryDrop(drop));
    ASSERT_TRUE(manager.ExecuteDrop(drop));
    ASSERT_EQ(manager.Participants.Count(), 2u);
    EXPECT_EQ(binding::Narrow(manager.Participants.At(0)->Name), "Ann Lee");
    EXPECT_EQ(binding::Narrow(manager.Participants.At(1)->Name), "Cy Ray");
}

}  // namespace
