// The participant list with its name field: typed and picked names through
// the directory (a schedulable room of the local calendar, a fixture
// address book, mail addresses, unknown names), duplicates refused with a
// beep, drops of address-book rows and text, removal, the cells that may be
// edited, the role and state texts, the commands and the context menus.
#include "client/itemforms/TwParticipantListWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

// The click goes to the window and from there to what lies under the pointer.
#define QTEST_QPA_MOUSE_HANDLING
#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwDispatchRequest.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "client/session/TwScheduleItemDropManager.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/feedback.h"
#include "platform/gui/image.h"
#include "platform/gui/list_box.h"
#include "platform/gui/window_slot.h"
#include "tests/client/itemforms/itemforms_test_support.h"
#include "tests/client/session/address_book_test_support.h"
#include "tests/client/session/local_view_test_support.h"

namespace {

using namespace itemforms_test;

std::string UidOf(const TwParticipant& p) { return p.ResourceUid.IsSet() ? Narrow(*p.ResourceUid.Get()) : "-"; }

// "name uid" of each row.
std::vector<std::string> Rows(const TwParticipantBrowser& browser) {
    std::vector<std::string> out;
    const TwParticipantList& list = browser.GetParticipants();
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Narrow(list.At(i)->Name) + " " + UidOf(*list.At(i)));
    return out;
}

gui::DropEvent Drop(std::vector<gui::DropEntry> entries) {
    auto data = std::make_shared<gui::DropData>();
    data->entries = std::move(entries);
    return gui::DropEvent(std::move(data), gui::kDropLink, true, 7);
}

gui::DropEntry Text(const std::string& text) { return {gui::kFormatText, text, std::nullopt}; }

// Every row of the fixture book: source, table, no key, no statement.
gui::DropEntry BookRows() {
    return {gui::RegisterFormat(gui::kDatabaseRowsFormat), "book\vpeople\v\v", std::nullopt};
}

bool Offered(TwParticipantBrowser& browser, const char16_t* url) {
    return browser.QueryBrowserDispatch(UString(url)) != nullptr;
}

bool Enabled(TwParticipantBrowser& browser, const char16_t* url) {
    TwCommandState state;
    state.URL = UString(url);
    browser.GetCommands().GetState(state);
    return state.Enabled;
}

// The room "Room 1" (room1@example.org) is a schedulable resource of the
// server, read through a view of alice's on a connection of its own; the
// address book holds Ann Lee, Dan Roe and Eve Fox.
class ParticipantListTest : public ItemFormTest {
protected:
    void SetUp() override {
        ItemFormTest::SetUp();
        ASSERT_TRUE(book_.IsValid());
        TwResource* room = AddUser(u"r1", u"room1");
        ASSERT_NE(room, nullptr);
        room->Name = UString(u"Room 1");
        room->EMail = UString(u"room1@example.org");
        book_.AddRow("Ann", "Lee", "ann@example.org", nullptr, "1");
        book_.AddRow("Dan", "Roe", "dan@example.org", nullptr, "1");
        book_.AddRow("Eve", "Fox", "eve@example.org", nullptr, "1");
        book_.Configure("book;people");
        link_ = std::make_shared<ldvtest::FakeConnection>(server_.get());
        view_ = tools::Make<LocalDataView>();
        view_->Attach(link_->OpenServerDataView(), link_);
        view_->login(UString(u"alice"), UString(u"pa"));
        gui::Window top = root_->GetWindow();
        top.Show();
    }
    void TearDown() override {
        list_.reset();
        view_.Clear();
        link_.reset();
        ItemFormTest::TearDown();
    }

    TwParticipantListWindow& List(TwFrame* frame) {
        LocalDataViewRef view;
        view.ref = Reference<XScheduleDataView>(static_cast<XScheduleDataView*>(view_.get()));
        view.object = view_.get();
        list_ = std::make_unique<TwParticipantListWindow>(root_->GetWindow(), view, frame, config_);
        list_->GetWindow().SetPosSize(0, 0, 500, 300);
        return *list_;
    }
    TwParticipantListWindow& List() { return List(root_.get()); }
    TwParticipantBrowser& Browser() { return list_->GetBrowser(); }

    // The boxes posted until the first shows.
    static std::vector<gui::test::MessageBoxRecord> Boxes() {
        std::vector<gui::test::MessageBoxRecord> boxes;
        (void)RunUntil([&boxes] {
            for (auto& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
            return !boxes.empty();
        });
        return boxes;
    }
    // Types text into the name field and confirms it with Return.
    void Type(const std::string& text) {
        gui::ComboBox field = list_->GetNameField();
        field.SetText(text);
        gui::test::MoveFocus(field);
        gui::test::SendKey(field, gui::kKeyReturn);
    }
    // Lists "Pat" and finds his State cell: its data window and rectangle.
    void ListPatsStateCell(QWidget*& data, gui::Rect& cell);

    abtest::AddressBookFolder book_;
    std::shared_ptr<ldvtest::FakeConnection> link_;
    Reference<LocalDataView> view_;
    TwParticipantBrowserConfig config_;
    std::unique_ptr<TwParticipantListWindow> list_;
};

TEST_F(ParticipantListTest, TypedNamesGoThroughTheDirectoryAndDuplicatesBeep) {
    List();
    UString roomUrl;
    MakeScheduleUrl(roomUrl, server_->GetHostName(), server_->GetPort(), UString(u"room1"), UString());
    const std::string room = "Room 1 " + Narrow(roomUrl);
    const struct {
        const char* typed;
        uint32_t beeps;
        std::vector<std::string> rows;
    } steps[] = {
        {"Room 1", 0, {room}},
        {"Room 1", 1, {room}},
        {"x@y.org", 0, {room, "x@y.org mailto:x@y.org"}},
        {"Bob", 0, {room, "x@y.org mailto:x@y.org", "Bob -"}},
        {"Carol", 0, {room, "x@y.org mailto:x@y.org", "Bob -", "Carol -"}},
        {"", 0, {room, "x@y.org mailto:x@y.org", "Bob -", "Carol -"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        const uint32_t beeps = gui::test::GetBeepCount();
        Type(step.typed);
        EXPECT_EQ(gui::test::GetBeepCount() - beeps, step.beeps);
        EXPECT_EQ(Rows(Browser()), step.rows);
        EXPECT_EQ(list_->GetNameField().GetText(), "");
    }
    const TwParticipant& first = *Browser().GetParticipants().At(0);
    EXPECT_EQ(Narrow(first.Address), "room1@example.org");
    EXPECT_EQ(first.UpdateCalendar, 1);
    EXPECT_EQ(Browser().GetRowModel()->GetRowCount(), 4);  // the rows follow the list

    // Return without the focus adds nothing.
    gui::ComboBox field = list_->GetNameField();
    gui::test::MoveFocus(Browser().GetBrowseBox().GetDataWindow());
    field.SetText("Dave");
    gui::test::SendKey(field, gui::kKeyReturn);
    EXPECT_EQ(Browser().GetParticipants().Count(), 4u);
}

// A user of another server, typed as her calendar address, is listed with
// that calendar and invited; a malformed address is refused in a box that
// says why, and stays in the field to be corrected.
TEST_F(ParticipantListTest, ACalendarAddressIsListedAndAMalformedOneIsRefusedWithItsReason) {
    List();
    (void)gui::test::TakeMessageBoxLog();
    Type(".schedule://dan@peer.example.org:7218/");
    EXPECT_EQ(Rows(Browser()),
              (std::vector<std::string>{"dan@peer.example.org:7218 .schedule://dan@peer.example.org:7218/"}));
    EXPECT_EQ(Browser().GetParticipants().At(0)->UpdateCalendar, 1);
    EXPECT_EQ(list_->GetNameField().GetText(), "");

    const std::string malformed = ".schedule://peer.example.org:7218/";
    Type(malformed);
    const std::vector<gui::test::MessageBoxRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwParticipantBrowser::kRefusedAddressText);
    EXPECT_NE(boxes[0].text.find("no login"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(Browser().GetParticipants().Count(), 1u);
    EXPECT_EQ(list_->GetNameField().GetText(), malformed);
}

TEST_F(ParticipantListTest, TheNameListIsFilledOnceWhenFirstOpenedAndAPickedEntryIsAdded) {
    List();
    gui::ComboBox field = list_->GetNameField();
    EXPECT_EQ(field.GetEntryCount(), 0);  // nothing is read before it is needed
    ASSERT_TRUE(gui::test::OpenDropDown(field));
    EXPECT_TRUE(list_->IsNameListFilled());
    const uint16_t filled = field.GetEntryCount();
    EXPECT_NE(field.GetEntryPos("Room 1"), gui::kListNone);
    ASSERT_NE(field.GetEntryPos("Dan Roe"), gui::kListNone);
    field.RemoveEntry(field.GetEntryPos("Room 1"));
    ASSERT_TRUE(gui::test::OpenDropDown(field));
    EXPECT_EQ(field.GetEntryCount(), filled - 1);  // not filled again

    ASSERT_TRUE(field.PickEntry(field.GetEntryPos("Dan Roe")));
    EXPECT_EQ(Rows(Browser()), (std::vector<std::string>{"Dan Roe mailto:dan@example.org"}));
    EXPECT_EQ(field.GetText(), "");
}

// The resources could not be read at the first opening (the connection
// was lost and the server refused the login again): the next opening reads
// them again and lists them, without listing the people twice.
TEST_F(ParticipantListTest, ResourcesMissingAtTheFirstOpeningAreListedAtTheNext) {
    LocalDataView::SetClock(&ldvtest::TestClock);
    struct RealClock {
        ~RealClock() { LocalDataView::SetClock(nullptr); }
    } realClock;
    List();
    gui::ComboBox field = list_->GetNameField();
    link_->refuseLogins = true;
    link_->Last().dead = true;
    ldvtest::PassInterval();
    ASSERT_TRUE(gui::test::OpenDropDown(field));
    EXPECT_EQ(field.GetEntryPos("Room 1"), gui::kListNone);
    EXPECT_NE(field.GetEntryPos("Dan Roe"), gui::kListNone);

    link_->refuseLogins = false;
    ldvtest::PassInterval();
    ASSERT_TRUE(gui::test::OpenDropDown(field));
    std::vector<std::string> entries;
    for (uint16_t i = 0; i < field.GetEntryCount(); ++i) entries.push_back(field.GetEntry(i));
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Room 1"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Dan Roe"), 1);
    EXPECT_TRUE(list_->IsNameListFilled());
}

TEST_F(ParticipantListTest, DropsTakeTheFirstAddressBookRowOrTheText) {
    List();
    const struct {
        const char* label;
        std::vector<gui::DropEntry> entries;
        bool accepted;
        bool taken;
        std::vector<std::string> rows;
    } cases[] = {
        {"three address-book rows", {BookRows()}, true, true, {"Ann Lee mailto:ann@example.org"}},
        {"plain text", {Text("Room 1")}, true, true, {"Ann Lee mailto:ann@example.org", "Room 1 "}},
        {"a mail address as text", {Text("z@y.org")}, true, true, {"Ann Lee mailto:ann@example.org", "Room 1 ", "z@y.org mailto:z@y.org"}},
        {"nothing to take", {}, false, false, {"Ann Lee mailto:ann@example.org", "Room 1 ", "z@y.org mailto:z@y.org"}},
        {"a malformed calendar address", {Text(".schedule://dan@/")}, true, false,
         {"Ann Lee mailto:ann@example.org", "Room 1 ", "z@y.org mailto:z@y.org"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        gui::DropEvent query = Drop(c.entries);
        EXPECT_EQ(Browser().QueryDrop(query), c.accepted);
        gui::DropEvent drop = Drop(c.entries);
        EXPECT_EQ(Browser().ExecuteDrop(drop), c.taken);
        std::vector<std::string> rows = Rows(Browser());
        // The room's URL depends on the server's port.
        for (std::string& row : rows) {
            if (row.rfind("Room 1 ", 0) == 0) row = "Room 1 ";
        }
        EXPECT_EQ(rows, c.rows);
    }
    EXPECT_EQ(book_.Scalar("select count(*) from people"), "3");
    const std::vector<gui::test::MessageBoxRecord> boxes = Boxes();  // the malformed address, told why
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("no server"), std::string::npos) << boxes[0].text;
}

TEST_F(ParticipantListTest, DeleteRemovesTheCurrentRowOnly) {
    List();
    TwParticipantBrowser& browser = Browser();
    gui::Window data = browser.GetBrowseBox().GetDataWindow();
    // Without a current row: nothing, and the command is disabled.
    gui::test::SendKey(data, gui::kKeyDelete);
    browser.GetCommands().Execute(UString(TwParticipantBrowser::kDeleteParticipant));
    EXPECT_FALSE(Enabled(browser, TwParticipantBrowser::kDeleteParticipant));
    Type("a@b.org");
    Type("c@d.org");
    ASSERT_EQ(browser.GetParticipants().Count(), 2u);

    ASSERT_TRUE(browser.GetBrowseBox().GoToRow(1));
    EXPECT_TRUE(Enabled(browser, TwParticipantBrowser::kDeleteParticipant));
    gui::test::SendKey(data, gui::kKeyDelete | gui::kModShift);  // not Delete alone
    EXPECT_EQ(browser.GetParticipants().Count(), 2u);
    gui::test::SendKey(data, gui::kKeyDelete);
    EXPECT_EQ(Rows(browser), (std::vector<std::string>{"a@b.org mailto:a@b.org"}));
    ASSERT_TRUE(browser.GetBrowseBox().GoToRow(0));
    browser.GetCommands().Execute(UString(TwParticipantBrowser::kDeleteParticipant));
    EXPECT_TRUE(browser.GetParticipants().Count() == 0);
    EXPECT_FALSE(Enabled(browser, TwParticipantBrowser::kDeleteParticipant));
}

TEST_F(ParticipantListTest, OnlyNotesRoleStateAndACalendarsUpdateFlagAreEditable) {
    List();
    TwParticipantBrowser& browser = Browser();
    Type("Room 1");  // with a calendar URL
    TwParticipant person;
    person.Name = UString(u"Pat");
    person.Address = UString(u"pat@example.org");
    ASSERT_TRUE(browser.AddParticipant(person));  // no ResourceUid
    const TwObjectClass* cls = GetTwParticipantClass();
    const struct {
        const char16_t* column;
        bool room;
        bool person;
    } cases[] = {
        {u"Name", false, false},       {u"Address", false, false}, {u"UpdateCalendar", true, false},
        {u"Notes", true, true},        {u"State", true, true},     {u"Role", true, true},
        {u"ResourceUid", true, true},
    };
    const TwBrowserRowModel& model = *browser.GetRowModel();
    // The rows are sorted by name: find each one's.
    uint16_t roomRow = TwBrowserRowModel::kNone;
    uint16_t personRow = TwBrowserRowModel::kNone;
    for (uint16_t row = 0; row < model.GetRowCount(); ++row) {
        const auto* shown = dynamic_cast<const TwParticipant*>(model.GetNode(row)->item);
        ASSERT_NE(shown, nullptr);
        (shown->Name == UString(u"Pat") ? personRow : roomRow) = row;
    }
    ASSERT_NE(roomRow, TwBrowserRowModel::kNone);
    ASSERT_NE(personRow, TwBrowserRowModel::kNone);
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.column)));
        const uint16_t handle = cls->FindProperty(UString(c.column));
        EXPECT_EQ(model.IsCellEditable(handle, roomRow), c.room);
        EXPECT_EQ(model.IsCellEditable(handle, personRow), c.person);
    }
}

TEST_F(ParticipantListTest, AnEditedResourceUidIsStoredAsAUrl) {
    List();
    TwParticipantBrowser& browser = Browser();
    Type("Pat");
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"a@b", "mailto:a@b"}, {"mailto:c@d", "mailto:c@d"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TwParticipant edited = *browser.GetParticipants().At(0);
        edited.ResourceUid.Set(binding::Wide(c.typed));
        browser.UpdateRow(0, edited);
        EXPECT_EQ(UidOf(*browser.GetParticipants().At(0)), c.stored);
    }
}

TEST_F(ParticipantListTest, StateAndRoleReadTheParticipantCodeTables) {
    List();
    TwParticipantBrowser& browser = Browser();
    UString text;
    browser.GetChoiceText(text, UString(u"State"), 2);
    EXPECT_EQ(Narrow(text), "Accepted");
    browser.GetChoiceText(text, UString(u"Role"), 2);
    EXPECT_EQ(Narrow(text), "Attendee");
    EXPECT_EQ(browser.GetChoiceIndex(UString(u"State"), UString(u"Declined")), 3);
    TwValueList states(GetUStringType());
    browser.GetChoices(states, UString(u"State"));
    ASSERT_EQ(states.Count(), 5u);
    EXPECT_EQ(Narrow(*static_cast<const UString*>(states.GetObject(0))), "Needs action");
    std::vector<gui::Image> images;
    browser.GetChoiceImages(images, UString(u"Notes"));  // no table: no images
    EXPECT_TRUE(images.empty());
}

TEST_F(ParticipantListTest, SendAsMailIsOfferedOnlyWithAFrameAndRunsTheHook) {
    List(nullptr);
    EXPECT_FALSE(Offered(Browser(), TwParticipantBrowser::kSendAsMail));
    EXPECT_TRUE(Offered(Browser(), TwParticipantBrowser::kDeleteParticipant));

    List();
    int sent = 0;
    Browser().SetSendAsMailHook([&] { ++sent; });
    ASSERT_TRUE(Offered(Browser(), TwParticipantBrowser::kSendAsMail));
    Browser().QueryBrowserDispatch(UString(TwParticipantBrowser::kSendAsMail))
        ->Execute(UString(TwParticipantBrowser::kSendAsMail));
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(Offered(Browser(), u".rox:tw/unknown"));
}

TEST_F(ParticipantListTest, ContextMenusByWhereTheyWereAskedFor) {
    List();
    Type("a@b.org");
    const struct {
        const char* label;
        TwBrowserContextMenuRecord record;
        const char* firstCommand;
        bool columns;
    } cases[] = {
        {"on a cell", {5, 5, false, true}, ".rox:tw/delete_participant", false},
        {"on the header", {5, 5, true, false}, "!columns", true},
        {"on the list", {5, 5, false, false}, "!columns", true},
    };
    std::vector<std::vector<gui::test::MenuItemRecord>> menus;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        (void)gui::test::TakePopupLog();
        gui::test::AnswerPopup(0);
        EXPECT_TRUE(Browser().ShowContextMenu(c.record));
        const std::vector<gui::test::PopupRecord> log = gui::test::TakePopupLog();
        ASSERT_EQ(log.size(), 1u);
        ASSERT_FALSE(log[0].items.empty());
        EXPECT_EQ(log[0].items[0].command, c.firstCommand);
        bool submenu = false;
        for (const auto& item : log[0].items) submenu = submenu || item.depth == 1;
        EXPECT_EQ(submenu, c.columns);
        menus.push_back(log[0].items);
    }
    EXPECT_NE(menus[1], menus[2]);  // the header's menu is its own
}

// Pixels of the cell that differ from its first pixel: what is drawn there.
int InkIn(const gui::Image& image, const gui::Rect& cell) {
    const uint32_t background = image.GetPixel({cell.left + 1, cell.top + 1}) & 0xFFFFFF;
    int ink = 0;
    for (int32_t y = cell.top + 1; y < cell.bottom - 1; ++y) {
        for (int32_t x = cell.left + 1; x < cell.right - 1; ++x) {
            if ((image.GetPixel({x, y}) & 0xFFFFFF) != background) ++ink;
        }
    }
    return ink;
}

// The browse box's column id of the State field; 0 for none.
uint16_t StateColumn(TwParticipantBrowser& browser) {
    const TwBrowserConfig& columns = *browser.GetConfiguration();
    for (uint16_t i = 0; i < columns.Columns.Count(); ++i) {
        if (columns.Columns.At(i)->Field == UString(u"State")) return static_cast<uint16_t>(i + 1);
    }
    return 0;
}

void ParticipantListTest::ListPatsStateCell(QWidget*& data, gui::Rect& cell) {
    List();
    Type("Pat");
    const uint16_t stateColumn = StateColumn(Browser());
    ASSERT_NE(stateColumn, 0);
    gui::BrowseBox& box = Browser().GetBrowseBox();
    data = gui::WidgetOf(box.GetDataWindow());
    ASSERT_NE(data, nullptr);
    cell = box.GetFieldRect(0, stateColumn);
}

// A click on the state cell puts its value list there: the list is drawn
// over the cell with the state it holds, and the cell shows the state again
// once the edit ends.
TEST_F(ParticipantListTest, TheStateCellsListIsDrawnWhileItsEdited) {
    List();
    Type("Pat");
    TwParticipantBrowser& browser = Browser();
    const uint16_t stateColumn = StateColumn(browser);
    ASSERT_NE(stateColumn, 0);
    gui::BrowseBox& box = browser.GetBrowseBox();
    const gui::Window data = box.GetDataWindow();
    const gui::Rect cell = box.GetFieldRect(0, stateColumn);
    const int shown = InkIn(gui::test::GrabImage(data), cell);
    EXPECT_GT(shown, 50) << "the state is not drawn";

    gui::test::MoveFocus(data);
    const gui::Point middle{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    gui::test::SendMouse(data, gui::EventKind::kMouseButtonDown, middle, gui::kMouseLeft, 1);
    gui::test::SendMouse(data, gui::EventKind::kMouseButtonUp, middle, gui::kMouseLeft, 1);
    const gui::Window editor = browser.GetCellEditor();
    ASSERT_FALSE(editor.IsEmpty());
    EXPECT_EQ(gui::ListBox::From(editor).GetSelectEntry(), "Needs action");
    EXPECT_GT(InkIn(gui::test::GrabImage(data), cell), 50) << "the list over the cell is not drawn";

    gui::test::SendKey(editor, gui::kKeyEscape);
    EXPECT_TRUE(browser.GetCellEditor().IsEmpty());
    EXPECT_GT(InkIn(gui::test::GrabImage(data), cell), 50) << "the state is not drawn after the edit";
}

// The list refilled while a state cell is edited (the item read anew): the
// edit ends with the rows it was on; its value never becomes a new row.
TEST_F(ParticipantListTest, ANewListEndsTheCellEditWithoutAddingARow) {
    QWidget* widget = nullptr;
    gui::Rect cell;
    ASSERT_NO_FATAL_FAILURE(ListPatsStateCell(widget, cell));
    TwParticipantBrowser& browser = Browser();
    const gui::Window data = browser.GetBrowseBox().GetDataWindow();
    const gui::Point middle{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
    gui::test::MoveFocus(data);
    gui::test::SendMouse(data, gui::EventKind::kMouseButtonDown, middle, gui::kMouseLeft, 1);
    gui::test::SendMouse(data, gui::EventKind::kMouseButtonUp, middle, gui::kMouseLeft, 1);
    const gui::Window editor = browser.GetCellEditor();
    ASSERT_FALSE(editor.IsEmpty());
    gui::test::MoveFocus(editor);

    const TwParticipantList again = browser.GetParticipants();
    browser.SetParticipants(again);
    EXPECT_TRUE(browser.GetCellEditor().IsEmpty());
    // A pick in the list that was open changes nothing.
    gui::test::SendKey(editor, gui::kKeyDown);
    RunFor(20);
    EXPECT_EQ(Rows(browser), std::vector<std::string>{"Pat -"});
    EXPECT_EQ(browser.GetParticipants().At(0)->State, TwParticipantState::kNeedsAction);
}

// The first click on the arrow of the state cell opens its list. The click
// comes as the user's mouse gives it, to the window under the pointer.
TEST_F(ParticipantListTest, TheFirstClickOnTheStateCellsArrowOpensItsList) {
    QWidget* data = nullptr;
    gui::Rect cell;
    ASSERT_NO_FATAL_FAILURE(ListPatsStateCell(data, cell));
    TwParticipantBrowser& browser = Browser();
    QTest::mouseClick(data, Qt::LeftButton, Qt::NoModifier, QPoint(cell.right - 4, (cell.top + cell.bottom) / 2));
    RunFor(50);  // what the click posted
    auto* list = qobject_cast<QComboBox*>(gui::WidgetOf(browser.GetCellEditor()));
    ASSERT_NE(list, nullptr) << "no list over the cell";
    EXPECT_TRUE(list->view()->isVisible()) << "the list did not open";
    list->hidePopup();
}

// A pick in the list comes between two clicks on the arrow: the second is a
// first click, not a double-click on the row, and the list it opens takes
// the focus from its own box without ending the cell's edit.
TEST_F(ParticipantListTest, AClickOnTheStateCellsArrowRightAfterAPickOpensItsListAgain) {
    QWidget* data = nullptr;
    gui::Rect cell;
    ASSERT_NO_FATAL_FAILURE(ListPatsStateCell(data, cell));
    TwParticipantBrowser& browser = Browser();
    const QPoint arrow(cell.right - 4, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(data, Qt::LeftButton, Qt::NoModifier, arrow);
    RunFor(50);  // what the click posted
    auto* list = qobject_cast<QComboBox*>(gui::WidgetOf(browser.GetCellEditor()));
    ASSERT_NE(list, nullptr) << "no list over the cell";
    ASSERT_TRUE(list->view()->isVisible());
    const int pick = list->currentIndex() == 1 ? 2 : 1;
    const QRect entry = list->view()->visualRect(list->view()->model()->index(pick, 0));
    QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
    ASSERT_FALSE(list->view()->isVisible());
    // At once, as a quick hand does: the list is still the cell's editor.
    QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, list->mapFrom(data, arrow));
    EXPECT_TRUE(list->view()->isVisible()) << "the list did not open";
    list->hidePopup();
}

}  // namespace
