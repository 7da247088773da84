// The event and task browsers over a server view: what the creators' flags
// offer, the query they send, rows that follow the server's records, the
// cursor after an insert, column menus, new items, Delete, group texts,
// double clicks and context menus, the event-view operations, and what
// happens when the server refuses.
#include "client/browsers/TwItemBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/browsers/TwBrowserHeaderBar.h"
#include "client/browsers/TwEventBrowser.h"
#include "client/browsers/TwNewEntryBrowser.h"
#include "client/browsers/TwTaskBrowser.h"
#include "client/frame/CDateList.h"
#include "client/frame/TwChildFrame.h"
#include "client/frame/TwItemController.h"
#include "client/frame/TwRunningOptionsListener.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/TwKeyValueList.h"
#include "core/remote/TwPropertySet.h"
#include "item_browser_support.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/menu.h"
#include "platform/objmodel/cursor.h"
#include "tests/client/frame/frame_test_support.h"
#include "tests/platform/gui/offered_data.h"
#include "tests/platform/gui/gui_loop.h"

using namespace item_browser_test;

namespace {

constexpr char16_t kEvents[] = u"Client.Rights.Events";
constexpr char16_t kTasks[] = u"Client.Rights.Tasks";

class ItemBrowsersTest : public ItemBrowserTest {
protected:
    void SetUp() override {
        ItemBrowserTest::SetUp();
        AddColumn(u"Title", TwColumnDisplay::kText);
        AddColumn(u"StartDate", TwColumnDisplay::kDateTime);
        AddColumn(u"Location", TwColumnDisplay::kText);
        config_.CreateField = u"Title";
        config_.AutoSize = 0;
    }
    void TearDown() override {
        events_.reset();
        tasks_.reset();
        ItemBrowserTest::TearDown();
    }
    void AddColumn(const char16_t* field, uint16_t type, bool hidden = false) {
        TwBrowserColumnConfig* column = config_.Columns.Append();
        column->Field = UString(field);
        column->Position = static_cast<uint16_t>(config_.Columns.Count() - 1);
        column->Width = 100;
        column->DisplayType = type;
        column->Hidden = hidden ? 1 : 0;
    }
    // An event browser with the creators' flags, shown and loaded with the
    // records given.
    TwEventBrowser& Events(std::initializer_list<Record> records = {}) {
        const uint16_t flags = TwItemBrowser::GetCreationFlags(*server_, UString(kEvents), UString(u"alice"));
        events_ = std::make_unique<TwEventBrowser>(frame_->GetWindow(), flags, *frame_, UString(kEvents), UString(u"alice"),
                                                   config_);
        Show(*events_);
        Load(*events_, records);
        return *events_;
    }
    TwTaskBrowser& Tasks(std::initializer_list<Record> records = {}) {
        const uint16_t flags = TwItemBrowser::GetCreationFlags(*server_, UString(kTasks), UString(u"alice"));
        tasks_ = std::make_unique<TwTaskBrowser>(frame_->GetWindow(), flags, *frame_, UString(kTasks), UString(u"alice"),
                                                 config_);
        Show(*tasks_);
        Load(*tasks_, records);
        return *tasks_;
    }
    static void Show(TwListBrowser& browser) {
        gui::Window window = browser.GetBrowseBox().GetWindow();
        window.SetPosSize(0, 0, 500, 300);
        window.Show();
    }
    void Load(TwDataBrowser& browser, std::initializer_list<Record> records) {
        browser.Reinitialise();
        server_->Send(Records(records));
        RunUntil([&] { return !browser.IsLoading(); });
    }
    void Deliver(TwDataBrowser& browser, std::initializer_list<Record> records, uint16_t rows) {
        server_->Send(Records(records, false));
        RunUntil([&] { return browser.GetRowModel()->GetRowCount() == rows; });
    }
    // Types into the current cell, which opens its editor, and ends with Return.
    static void EditCurrentCell(TwDataBrowser& browser, const char* text) {
        const gui::Window data = browser.GetBrowseBox().GetDataWindow();
        gui::test::MoveFocus(data);
        gui::test::SendKey(data, gui::kKeyA + 23, U'x');
        gui::Window editor = browser.GetCellEditor();
        ASSERT_FALSE(editor.IsEmpty());
        editor.SetText(text);
        gui::test::SendKey(editor, gui::kKeyReturn, U'\r');
    }
    static std::vector<std::string> Titles(TwDataBrowser& browser) {
        std::vector<std::string> titles;
        const TwBrowserRowModel& model = *browser.GetRowModel();
        for (uint16_t row = 0; row < model.GetRowCount(); ++row) {
            if (model.IsGroupRow(row)) continue;
            TwValueHolder value;
            model.GetNode(row)->item->GetPropertyValueByPath(UString(u"Title"), value);
            UString title;
            (void)ExtractUString(value, title);
            titles.push_back(Narrow(title));
        }
        return titles;
    }
    static bool Answers(TwDispatchProvider& chain, const char16_t* url) {
        return chain.QueryDispatch(TwDispatchRequest(UString(url))) != nullptr;
    }
    static TwCommandState State(TwDispatchProvider& chain, const char16_t* url) {
        TwCommandState state;
        state.URL = UString(url);
        if (TwCommandDispatcher* dispatcher = chain.QueryDispatch(TwDispatchRequest(state.URL))) dispatcher->GetState(state);
        return state;
    }

    TwBrowserConfig config_;
    std::unique_ptr<TwEventBrowser> events_;
    std::unique_ptr<TwTaskBrowser> tasks_;
};

TEST_F(ItemBrowsersTest, WriteAccessDecidesNewItemsAndPaste) {
    struct Case {
        uint16_t accessMode;
        uint16_t flags;
    };
    for (const Case c : {Case{1, 3}, Case{0, 1}, Case{2, 1}}) {
        SCOPED_TRACE("access mode " + std::to_string(c.accessMode));
        server_->accessMode = c.accessMode;
        TwEventBrowser& browser = Events();
        EXPECT_EQ(browser.GetFlags(), c.flags);
        const bool writable = c.flags == 3;
        EXPECT_EQ(browser.GetNewEntryBrowser() != nullptr, writable);
        EXPECT_EQ(Answers(frame_->GetChain(), TwItemBrowser::kPaste), writable);
        EXPECT_TRUE(Answers(frame_->GetSharedDispatchChain(), TwEventBrowser::kNewEvent));
        EXPECT_EQ(State(frame_->GetSharedDispatchChain(), TwEventBrowser::kNewEvent).Enabled, writable);
        events_.reset();
    }
}

TEST_F(ItemBrowsersTest, QueryAsksColumnsThenRequiredThenSortAndGroupNames) {
    config_.Columns.At(2)->Hidden = 1;  // Location
    config_.SortInfos.Append()->PropertyName = u"Priority";
    config_.ThreadInfos.Append()->PropertyName = u"Categories";
    config_.ThreadInfos.Append()->PropertyName = u"Location";
    Events();
    ASSERT_EQ(server_->queries.size(), 1u);
    const Query& query = server_->queries[0];
    EXPECT_EQ(query.path, "Client.Rights.Events");
    // What the item kind needs of the class is found in it.
    EXPECT_NE(events_->GetParticipantsOffset(), 0u);
    EXPECT_TRUE(events_->HasLinks());
    EXPECT_NE(events_->GetScheduleItemFormat(), 0u);
    EXPECT_NE(events_->GetScheduleItemFormat(), events_->GetVCalendarFormat());
    EXPECT_EQ(query.names, (std::vector<std::string>{"Title", "StartDate", "AccessMode", "Uid", "Links", "Participants",
                                                     "Categories", "EndDate", "Priority", "Location"}));
    // Only items the user may see more of than their time.
    ASSERT_EQ(query.filter.Query.Count(), 1);
    const TwPropertyQuery& term = *query.filter.Query.At(0);
    EXPECT_EQ(term.PropertyName, UString(u"AccessMode"));
    EXPECT_EQ(term.Operator, 1);
    uint16_t value = 0;
    ASSERT_TRUE(ExtractUInt16(term.Value, value));
    EXPECT_EQ(value, 3);

    Tasks();
    ASSERT_EQ(server_->queries.size(), 2u);
    const std::vector<std::string>& names = server_->queries[1].names;
    EXPECT_EQ(std::count(names.begin(), names.end(), "StartDate"), 1);  // a column here, not required
    EXPECT_EQ(std::count(names.begin(), names.end(), "EndDate"), 0);
}

TEST_F(ItemBrowsersTest, RowsFollowTheServersRecordsAndTheCursorFindsAnInsertedItem) {
    config_.SortInfos.Append()->PropertyName = u"Title";
    config_.SortInfos.At(0)->Ascending = 1;
    TwEventBrowser& browser = Events({Record(u"e1", u"b", 0x107), Record(u"e2", u"d", 0x107)});
    EXPECT_EQ(Titles(browser), (std::vector<std::string>{"b", "d"}));
    EXPECT_TRUE(browser.GetBrowseBox().GetUpdateMode());
    EXPECT_EQ(browser.GetBrowseBox().GetRowCount(), 2);

    TwEvent data;
    data.Title = u"c";
    TwPropertyNameList names;
    names.Append()->PropertyName = u"Title";
    browser.InsertRow(data, names);
    ASSERT_EQ(server_->sent.size(), 1u);
    const TwPropertySetUpdate& insert = server_->sent[0];
    EXPECT_EQ(insert.Type, TwClientDataView::kInsert);
    UString uid;
    for (uint16_t i = 0; i < insert.Values.Count(); ++i) {
        if (insert.Values.At(i)->PropertyName == UString(u"Uid")) (void)ExtractUString(insert.Values.At(i)->Value, uid);
    }
    ASSERT_FALSE(uid.IsEmpty());
    EXPECT_EQ(browser.GetReselectKey(), uid);
    EXPECT_EQ(browser.GetRowModel()->GetRowCount(), 2);  // nothing until the server says so

    Deliver(browser, {Record(uid.View().data(), u"c", 0x107), Record(u"e3", u"a", 0x107)}, 4);
    EXPECT_EQ(Titles(browser), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(browser.GetBrowseBox().GetCurRow(), 2);
    EXPECT_TRUE(browser.GetReselectKey().IsEmpty());
}

TEST_F(ItemBrowsersTest, ColumnMenusCarryTheItemPath) {
    struct Case {
        bool events;
        std::string prefix;
    };
    for (const Case& c : {Case{true, ".rox:tw/columnconfig/event?"}, Case{false, ".rox:tw/columnconfig?"}}) {
        TwItemBrowser& browser = c.events ? static_cast<TwItemBrowser&>(Events()) : Tasks();
        const std::unique_ptr<gui::Menu> menu = browser.CreateColumnMenu();
        ASSERT_EQ(menu->GetItemCount(), 3);
        std::vector<std::string> commands;
        for (uint16_t pos = 0; pos < menu->GetItemCount(); ++pos) commands.push_back(menu->GetItemCommand(menu->GetItemId(pos)));
        std::sort(commands.begin(), commands.end());
        EXPECT_EQ(commands, (std::vector<std::string>{c.prefix + "0", c.prefix + "1", c.prefix + "2"}));
    }
}

TEST_F(ItemBrowsersTest, NewItemEditsTheCreateFieldOfTheNewEntryRow) {
    struct Case {
        const char16_t* createField;
        bool edits;
    };
    for (const Case& c : {Case{u"Nothing", false}, Case{u"Title", true}}) {
        SCOPED_TRACE(Narrow(UString(c.createField)));
        config_.CreateField = UString(c.createField);
        TwEventBrowser& browser = Events();
        TwNewEntryBrowser* entry = browser.GetNewEntryBrowser();
        ASSERT_NE(entry, nullptr);
        TwCommandDispatcher* dispatcher =
            frame_->GetSharedDispatchChain().QueryDispatch(TwDispatchRequest(UString(TwEventBrowser::kNewEvent)));
        ASSERT_NE(dispatcher, nullptr);
        dispatcher->Execute(UString(TwEventBrowser::kNewEvent));
        EXPECT_EQ(!entry->GetCellEditor().IsEmpty(), c.edits);
        if (c.edits) {
            EXPECT_EQ(entry->GetEditColumn(), 0);  // Title
        }
        events_.reset();
    }
}

TEST_F(ItemBrowsersTest, DeleteRunsTheCursorItemsControllerOnlyWithCellEditing) {
    struct Case {
        uint16_t flags;
        size_t removals;
    };
    for (const Case& c : {Case{0, 0}, Case{TwListBrowser::kFlagCellEditing, 1}}) {
        server_->sent.clear();
        events_ = std::make_unique<TwEventBrowser>(frame_->GetWindow(), c.flags, *frame_, UString(kEvents),
                                                   UString(u"alice"), config_);
        Show(*events_);
        Load(*events_, {Record(u"e1", u"one", 0x107), Record(u"e2", u"two", 0x107)});
        ASSERT_TRUE(events_->GetBrowseBox().GoToRow(1));
        ASSERT_NE(events_->GetItemController(), nullptr);
        EXPECT_EQ(events_->GetItemController()->GetUid(), UString(u"e2"));
        gui::test::SendKey(events_->GetBrowseBox().GetDataWindow(), gui::kKeyDelete);
        ASSERT_EQ(server_->sent.size(), c.removals) << "flags " << c.flags;
        if (c.removals == 1) {
            EXPECT_EQ(server_->sent[0].Type, TwClientDataView::kRemove);
            EXPECT_EQ(server_->sent[0].Uid, UString(u"e2"));
        }
        events_.reset();
    }
}

TEST_F(ItemBrowsersTest, DoubleClickOpensTheFormInTheBeamerThenTheDetails) {
    gui::Window area = gui::Window::Create(gui::WindowKind::kChild, frame_->GetWindow(), 0);
    auto beamer = std::make_unique<TwChildFrame>(*frame_, nullptr, area, UString(TwFrame::kBeamer));
    frame_->AppendChild(beamer.get());
    frame_test::FakeDispatcher details;
    details.Set(UString(u".rox:tw/opendetails"), true);
    std::string openedFirst;
    details.onExecute = [&](const UString&) { openedFirst = Narrow(beamer->GetFrameData().pendingURL); };
    frame_->GetChain().Push(&details);

    TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107)});
    ASSERT_TRUE(browser.GetBrowseBox().GoToRow(0));
    ASSERT_NE(browser.GetItemController(), nullptr);
    browser.OpenRow(0, UString(TwFrame::kBeamer));
    EXPECT_EQ(details.executed, std::vector<std::string>{".rox:tw/opendetails"});
    EXPECT_EQ(openedFirst.rfind(".component:tw/formular", 0), 0u) << openedFirst;

    events_.reset();
    frame_->GetChain().Remove(&details);
    frame_->RemoveChild(beamer.get());
    beamer.reset();
    area.Destroy();
}

TEST_F(ItemBrowsersTest, GroupRowsReadTheGroupingPropertysName) {
    struct Case {
        const char16_t* property;
        const char* text;
    };
    // Type is not in the kind's table of names.
    for (const Case& c : {Case{u"Location", "Location: a (2 items)"}, Case{u"Description", "Description: a (2 items)"},
                          Case{u"Type", "Type: a (2 items)"}}) {
        SCOPED_TRACE(c.text);
        config_.ThreadInfos.Clear();
        config_.ThreadInfos.Append()->PropertyName = UString(c.property);
        TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107).Text(c.property, u"a"),
                                          Record(u"e2", u"two", 0x107).Text(c.property, u"a")});
        ASSERT_EQ(browser.GetRowModel()->GetGroupingCount(), 1);
        ASSERT_TRUE(browser.GetRowModel()->IsGroupRow(0));
        UString text;
        browser.GetGroupRowText(text, 0, 1);
        EXPECT_EQ(Narrow(text), c.text);
        events_.reset();
    }
}

TEST_F(ItemBrowsersTest, CodedValuesReadAndWriteThroughTheirTexts) {
    TwEventBrowser& browser = Events();
    struct Case {
        const char16_t* property;
        uint16_t code;
        const char* text;
    };
    for (const Case& c : {Case{u"BusyType", 3, "Busy"}, Case{u"BusyType", 4, "Out of office"},
                          Case{u"AccessLevel", 1, "Private"}}) {
        SCOPED_TRACE(c.text);
        UString text;
        browser.GetChoiceText(text, UString(c.property), c.code);
        EXPECT_EQ(Narrow(text), c.text);
        EXPECT_EQ(browser.GetChoiceIndex(UString(c.property), text), c.code);
    }
}

TEST_F(ItemBrowsersTest, ContextMenusOfCellsListAndHeader) {
    TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107)});
    ASSERT_TRUE(browser.GetBrowseBox().GoToRow(0));
    struct Case {
        bool onHeader;
        bool onCell;
        const char* expected;  // a command only that menu has
        bool hasColumns;
    };
    for (const Case& c : {Case{false, true, ".rox:tw/endrecurrence", false}, Case{false, false, ".rox:Paste", true},
                          Case{true, false, ".rox:tw/browsersort", true}}) {
        SCOPED_TRACE(c.expected);
        (void)gui::test::TakePopupLog();
        EXPECT_TRUE(browser.ShowContextMenu(TwBrowserContextMenuRecord{5, 5, c.onHeader, c.onCell}));
        const std::vector<gui::test::PopupRecord> log = gui::test::TakePopupLog();
        ASSERT_EQ(log.size(), 1u);
        std::vector<std::string> commands;
        for (const gui::test::MenuItemRecord& item : log[0].items) commands.push_back(item.command);
        EXPECT_NE(std::find(commands.begin(), commands.end(), c.expected), commands.end());
        // The column submenu hangs under "!columns".
        EXPECT_EQ(std::find(commands.begin(), commands.end(), ".rox:tw/columnconfig/event?0") != commands.end(),
                  c.hasColumns);
        // So do the filter and style menus under "!filters" and "!styles".
        for (const char* command : {".rox:tw/editfilters", ".rox:tw/editviews"}) {
            EXPECT_EQ(std::find(commands.begin(), commands.end(), command) != commands.end(), c.hasColumns) << command;
        }
    }
}

TEST_F(ItemBrowsersTest, DialogCommandsNeedTheirHooks) {
    TwEventBrowser& browser = Events();
    (void)browser;
    EXPECT_FALSE(State(frame_->GetChain(), TwItemBrowser::kEditFilters).Enabled);
    EXPECT_FALSE(State(frame_->GetChain(), TwItemBrowser::kEditViews).Enabled);
    std::vector<std::string> ran;
    TwHookRegistry::Get().SetFilterDialog([&](const gui::Window&, const UString& kind, TwRunningOptionsState* state,
                                              const LocalDataViewRef&, const UString& uid) {
        ran.push_back("filter " + Narrow(kind) + " " + Narrow(uid) + (state != nullptr ? " state" : ""));
        return 1;
    });
    ASSERT_TRUE(State(frame_->GetChain(), TwItemBrowser::kEditFilters).Enabled);
    frame_->GetChain().QueryDispatch(TwDispatchRequest(UString(TwItemBrowser::kEditFilters)))
        ->Execute(UString(TwItemBrowser::kEditFilters));
    EXPECT_EQ(ran, (std::vector<std::string>{"filter Event alice state"}));
}

TEST_F(ItemBrowsersTest, TaskBrowserClaimsTheTaskListCommands) {
    Tasks();
    for (const char16_t* url : {TwTaskBrowser::kAllTasks, TwTaskBrowser::kUndoneTasks, TwTaskBrowser::kOverdueTasks}) {
        EXPECT_TRUE(State(frame_->GetChain(), url).Enabled) << Narrow(UString(url));
    }
    EXPECT_TRUE(Answers(frame_->GetSharedDispatchChain(), TwTaskBrowser::kNewTask));
    EXPECT_FALSE(Answers(frame_->GetSharedDispatchChain(), TwEventBrowser::kNewEvent));
}

TEST_F(ItemBrowsersTest, ReloadSelectsTheComponentsSelection) {
    FakeComponent component;
    component.selection = {UString(u"e2\\20260301\\100000"), UString(u"e3")};
    events_ = std::make_unique<TwEventBrowser>(frame_->GetWindow(), 1, *frame_, UString(kEvents), UString(u"alice"),
                                               config_);
    events_->SetOwner(&component);
    Show(*events_);
    Load(*events_, {Record(u"e1", u"one", 0x107), Record(u"e2", u"two", 0x107), Record(u"e3", u"three", 0x107)});
    // Last to first: the first entry's item has the cursor.
    EXPECT_EQ(events_->GetRowKey(static_cast<uint16_t>(events_->GetBrowseBox().GetCurRow())), UString(u"e2"));

    std::vector<UString> uids;
    UString path;
    events_->GetSelectedItems(uids, path);
    EXPECT_EQ(uids, std::vector<UString>{UString(u"e2")});
    EXPECT_EQ(path, UString(kEvents));

    // The view-step wheel (Shift) steps the component's mode, as over the
    // other event views; a plain one scrolls and a zooming one steps nothing.
    gui::Window data = events_->GetBrowseBox().GetDataWindow();
    gui::test::SendWheel(data, {5, 5}, 1);
    gui::test::SendWheel(data, {5, 5}, 1, gui::kModControl);
    EXPECT_TRUE(component.told.empty());
    gui::test::SendWheel(data, {5, 5}, -1, gui::kModShift);
    events_->SetViewMode(3);
    EXPECT_EQ(component.told, (std::vector<std::string>{"step -1", "mode 3", "changed"}));
    events_.reset();  // before the component it points at
}

TEST_F(ItemBrowsersTest, ShownDatesAreTheSelectedItemsStartDatesSorted) {
    const auto at = [](uint16_t day) { return tools::DateTime(tools::Date(2026, 3, day), tools::Time(10, 0)); };
    server_->accessMode = 0;  // read only: the list selects several rows
    TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107).Start(at(9)), Record(u"e2", u"two", 0x107).Start(at(2)),
                                      Record(u"e3", u"three", 0x107).Start(at(5))});
    gui::BrowseBox& box = browser.GetBrowseBox();
    ASSERT_TRUE(box.GoToRow(0));
    box.SelectRow(1);
    box.SelectRow(2);
    CDateList dates;
    browser.GetShownDates(dates);
    ASSERT_EQ(dates.Count(), 3);
    EXPECT_EQ(dates.At(0), tools::Date(2026, 3, 2));
    EXPECT_EQ(dates.At(1), tools::Date(2026, 3, 5));
    EXPECT_EQ(dates.At(2), tools::Date(2026, 3, 9));
}

// Column sizes the user makes are kept; sizes that come with a reload or an
// option change are not.
class SizingBrowser final : public TwEventBrowser {
public:
    using TwEventBrowser::TwEventBrowser;
    using TwEventBrowser::ColumnResized;
};

class ResizeDuringChange final : public TwRunningOptionsListener {
public:
    ResizeDuringChange(TwRunningOptionsState* state, SizingBrowser& browser)
        : TwRunningOptionsListener(state), browser_(browser) {}
    void OptionsChanging() override {
        ++calls;
        browser_.GetBrowseBox().SetColumnWidth(1, 160);
        browser_.ColumnResized(1);
    }
    int calls = 0;

private:
    SizingBrowser& browser_;
};

TEST_F(ItemBrowsersTest, ColumnSizesAreKeptOnlyOutsideReloadsAndOptionChanges) {
    auto browser = std::make_unique<SizingBrowser>(frame_->GetWindow(), 1, *frame_, UString(kEvents), UString(u"alice"),
                                                   config_);
    Show(*browser);
    browser->Reinitialise();
    ASSERT_TRUE(browser->IsLoading());
    browser->GetBrowseBox().SetColumnWidth(1, 140);
    browser->ColumnResized(1);
    EXPECT_EQ(config_.Columns.At(0)->Width, 100);
    server_->Send(Records({Record(u"e1", u"one", 0x107)}));
    RunUntil([&] { return !browser->IsLoading(); });

    {
        ResizeDuringChange listener(frame_->GetRunningOptionsState(), *browser);
        frame_->GetRunningOptionsState()->SetValue(UString(u"EventStyle"), UString());
        EXPECT_EQ(listener.calls, 1);
    }
    EXPECT_EQ(config_.Columns.At(0)->Width, 100);

    browser->GetBrowseBox().SetColumnWidth(1, 150);
    browser->ColumnResized(1);
    EXPECT_EQ(config_.Columns.At(0)->Width, 150);
}

TEST_F(ItemBrowsersTest, RefusalsAreShownWhereTheInputArrivesAndRowsStay) {
    const std::vector<std::string> actions{"update", "edit and Return", "Delete key"};
    for (const std::string& action : actions) {
        SCOPED_TRACE(action);
        TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107), Record(u"e2", u"two", 0x107)});
        gui::BrowseBox& box = browser.GetBrowseBox();
        ASSERT_TRUE(box.GoToRow(0));
        ASSERT_TRUE(box.GoToColumnId(1));
        server_->refuse = true;
        (void)gui::test::TakeMessageBoxLog();
        if (action == "update") {
            TwObject::Ptr copy = browser.GetRowModel()->GetNode(0)->item->Clone();
            TwValueHolder title;
            InsertUString(title, UString(u"changed"));
            copy->SetPropertyValueByPath(UString(u"Title"), title);
            browser.UpdateRow(0, *copy);
        } else if (action == "edit and Return") {
            EditCurrentCell(browser, "changed");
        } else {
            gui::test::SendKey(box.GetDataWindow(), gui::kKeyDelete);
        }
        test_support::RunGuiFor(10);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, TwDataBrowser::kRefusedText);
        EXPECT_EQ(Titles(browser), (std::vector<std::string>{"one", "two"}));
        server_->refuse = false;
        events_.reset();
    }
}

TEST_F(ItemBrowsersTest, FailingRefreshLeavesPaintingOn) {
    server_->failQueries = true;
    events_ = std::make_unique<TwEventBrowser>(frame_->GetWindow(), 1, *frame_, UString(kEvents), UString(u"alice"),
                                               config_);
    EXPECT_THROW(events_->Reinitialise(), binding::Exception);
    EXPECT_TRUE(events_->GetBrowseBox().GetUpdateMode());
    EXPECT_FALSE(events_->IsLoading());
}

TEST_F(ItemBrowsersTest, TwoBrowsersInOneFrameCloseInEitherOrder) {
    for (const bool eventsFirst : {true, false}) {
        SCOPED_TRACE(eventsFirst ? "events first" : "tasks first");
        // Each with a controller for its cursor item on the frame's chain.
        TwEventBrowser& events = Events({Record(u"e1", u"event", 0x107)});
        ASSERT_TRUE(events.GetBrowseBox().GoToRow(0));
        TwTaskBrowser& tasks = Tasks({Record(u"t1", u"task", 0x107)});
        ASSERT_TRUE(tasks.GetBrowseBox().GoToRow(0));
        ASSERT_NE(events.GetItemController(), nullptr);
        ASSERT_NE(tasks.GetItemController(), nullptr);
        const auto editAnswers = [&](TwDataBrowser& browser) {
            return frame_->GetChain().QueryDispatch(TwDispatchRequest(UString(u".rox:tw/edit"))) ==
                   browser.GetItemController();
        };
        if (eventsFirst) {
            events_.reset();
            EXPECT_TRUE(Answers(frame_->GetSharedDispatchChain(), TwTaskBrowser::kNewTask));
            EXPECT_TRUE(Answers(frame_->GetChain(), TwTaskBrowser::kAllTasks));
            EXPECT_TRUE(editAnswers(tasks));
        } else {
            tasks_.reset();
            EXPECT_TRUE(Answers(frame_->GetSharedDispatchChain(), TwEventBrowser::kNewEvent));
            EXPECT_TRUE(Answers(frame_->GetChain(), TwItemBrowser::kEditFilters));
            EXPECT_TRUE(editAnswers(events));
        }
        events_.reset();
        tasks_.reset();
        EXPECT_FALSE(Answers(frame_->GetChain(), TwItemBrowser::kEditFilters));
        EXPECT_FALSE(Answers(frame_->GetChain(), u".rox:tw/edit"));
        EXPECT_FALSE(Answers(frame_->GetSharedDispatchChain(), TwEventBrowser::kNewEvent));
    }
}

}  // namespace

// ---- drags, drops and pastes ----

namespace {

using OfferedData = test_support::OfferedData;

// An import cursor that starts empty: its one current row is an event,
// each new row counted.
class ImportCursor final : public binding::RemoteObject, public objmodel::XCursor {
public:
    ImportCursor() {
        TwPropertySet::GetWrapper(row, static_cast<binding::XInterface*>(nullptr), TwEvent().Clone().release(), 1);
    }
    bool queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) override {
        if (objmodel::IsCursorKey(key)) {
            out.Set(static_cast<objmodel::XCursor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    Reference<binding::XPropertyAccessor> getCurrentRow() override { return row; }
    bool isOnRow() override { return false; }
    bool isBeforeFirst() override { return true; }
    bool isAfterLast() override { return false; }
    bool isFirst() override { return false; }
    bool isLast() override { return false; }
    bool moveFirst() override { return false; }
    bool moveBy(int32_t) override { return false; }
    bool moveLast() override { return false; }
    void insertNewRow() override { ++inserted; }
    void editRow() override {}
    bool updateRow() override { return true; }
    bool deleteRow() override { return false; }
    void cancelRowUpdate() override {}

    Reference<binding::XPropertyAccessor> row;
    int inserted = 0;
};

// An event browser that imports through an ImportCursor.
class ImportingEventBrowser final : public TwEventBrowser {
public:
    using TwEventBrowser::TwEventBrowser;
    void OpenImportCursor(Reference<objmodel::XCursor>& out, bool events) override {
        if (failOpen) throw binding::RbSystemException(UString(u"the calendar cannot be opened"));
        ASSERT_TRUE(events);
        cursor = tools::Make<ImportCursor>();
        out.Set(static_cast<objmodel::XCursor*>(cursor.get()));
    }
    tools::Ref<ImportCursor> cursor;
    bool failOpen = false;
};

std::string TextOf(const TwPropertySetUpdate& record, const char16_t* name) {
    for (uint16_t i = 0; i < record.Values.Count(); ++i) {
        UString text;
        if (record.Values.At(i)->PropertyName == UString(name) && ExtractUString(record.Values.At(i)->Value, text)) {
            return Narrow(text);
        }
    }
    return "(none)";
}

bool HasValue(const TwPropertySetUpdate& record, const char16_t* name) {
    for (uint16_t i = 0; i < record.Values.Count(); ++i) {
        if (record.Values.At(i)->PropertyName == UString(name)) return true;
    }
    return false;
}

gui::Point CellCentre(TwListBrowser& browser, int32_t row, uint16_t column) {
    const gui::Rect rect = browser.GetBrowseBox().GetFieldRect(row, column);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

gui::Point EmptyArea(TwListBrowser& browser) {
    return {20, browser.GetBrowseBox().GetDataWindow().GetOutputSize().height - 4};
}

gui::DropData TextDrop(const char* text) { return gui::DropData{{gui::DropEntry{gui::kFormatText, text, {}}}, {}}; }

gui::DropData ParticipantDrop() {
    const gui::Bookmark mail{"mailto:bob@example.com", "Bob"};
    return gui::DropData{{gui::DropEntry{gui::GetBookmarkFormats().front(), gui::EncodeBookmark(mail), mail}}, {}};
}

constexpr const char* kTwoEvents =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:first\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:second\r\nDTSTART:20260106T100000Z\r\nDTEND:20260106T110000Z\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

}  // namespace

TEST_F(ItemBrowsersTest, TextDroppedOnTheEmptyAreaMakesOneEventOnlyWhereTheUserMayWrite) {
    struct Case {
        uint16_t accessMode;
        bool taken;
    };
    for (const Case& c : {Case{1, true}, Case{3, false}}) {
        SCOPED_TRACE(c.accessMode);
        server_->accessMode = c.accessMode;
        server_->sent.clear();
        TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107)});
        const gui::test::DropOutcome outcome = gui::test::DropOn(browser.GetBrowseBox().GetDataWindow(), EmptyArea(browser),
                                                                 TextDrop("Lunch"), gui::kDropCopy, gui::kDropCopy);
        EXPECT_EQ(outcome.dropped, c.taken);
        if (!c.taken) {
            EXPECT_TRUE(server_->sent.empty());
            continue;
        }
        ASSERT_EQ(server_->sent.size(), 1u);
        const TwPropertySetUpdate& insert = server_->sent[0];
        EXPECT_EQ(insert.Type, TwClientDataView::kInsert);
        EXPECT_EQ(TextOf(insert, u"Title"), "Lunch");
        const std::string uid = TextOf(insert, u"Uid");
        EXPECT_NE(uid, "(none)");
        EXPECT_NE(uid, "e1");
        EXPECT_EQ(Narrow(browser.GetReselectKey()), uid);
    }
}

TEST_F(ItemBrowsersTest, ParticipantsAreDroppedOnlyOnItemsWhoseParticipantsAndLinksMayChange) {
    struct Case {
        uint16_t accessMode;
        bool taken;
    };
    // 2: only the completion fields may change.
    for (const Case& c : {Case{0x103, true}, Case{0x102, false}}) {
        SCOPED_TRACE(c.accessMode);
        server_->sent.clear();
        TwEventBrowser& browser = Events({Record(u"e1", u"one", c.accessMode), Record(u"e2", u"two", 0x107)});
        const gui::test::DropOutcome outcome =
            gui::test::DropOn(browser.GetBrowseBox().GetDataWindow(), CellCentre(browser, 0, 1), ParticipantDrop(),
                              gui::kDropLink, gui::kDropLink);
        EXPECT_EQ(outcome.accepted, c.taken);
        EXPECT_EQ(outcome.dropped, c.taken);
        if (!c.taken) {
            EXPECT_TRUE(server_->sent.empty());
            continue;
        }
        ASSERT_EQ(server_->sent.size(), 1u);
        EXPECT_EQ(server_->sent[0].Type, TwClientDataView::kUpdate);
        EXPECT_EQ(server_->sent[0].Uid, UString(u"e1"));
        EXPECT_TRUE(HasValue(server_->sent[0], u"Participants"));
        EXPECT_EQ(browser.GetBrowseBox().GetCurRow(), 0);
    }
}

TEST_F(ItemBrowsersTest, RefusalsAfterADropAreShownAndRowsStay) {
    for (const bool onItem : {true, false}) {
        SCOPED_TRACE(onItem ? "on an item" : "on the empty area");
        TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107)});
        server_->refuse = true;
        (void)gui::test::TakeMessageBoxLog();
        const gui::test::DropOutcome outcome =
            onItem ? gui::test::DropOn(browser.GetBrowseBox().GetDataWindow(), CellCentre(browser, 0, 1),
                                       ParticipantDrop(), gui::kDropLink, gui::kDropLink)
                   : gui::test::DropOn(browser.GetBrowseBox().GetDataWindow(), EmptyArea(browser), TextDrop("Lunch"),
                                       gui::kDropCopy, gui::kDropCopy);
        EXPECT_TRUE(outcome.accepted);
        test_support::RunGuiFor(10);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, TwDataBrowser::kRefusedText);
        EXPECT_EQ(Titles(browser), (std::vector<std::string>{"one"}));
        server_->refuse = false;
        events_.reset();
    }
}

TEST_F(ItemBrowsersTest, AChangeRefusedForWantOfRightsIsShownWithThatReason) {
    for (const std::string action : {"edit and Return", "Delete key", "paste a copied item"}) {
        SCOPED_TRACE(action);
        TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107)});
        gui::BrowseBox& box = browser.GetBrowseBox();
        ASSERT_TRUE(box.GoToRow(0));
        ASSERT_TRUE(box.GoToColumnId(1));
        server_->deny = true;
        (void)gui::test::TakeMessageBoxLog();
        if (action == "edit and Return") {
            EditCurrentCell(browser, "changed");
        } else if (action == "Delete key") {
            gui::test::SendKey(box.GetDataWindow(), gui::kKeyDelete);
        } else {
            OfferedData offered(gui::RegisterFormat(gui::kScheduleItemFormat),
                                ".component:tw/formular?type=event&user=alice&page=1&uid=e1&container=Client.Rights.Events");
            ASSERT_TRUE(gui::PutOnClipboard(offered));
            frame_->GetChain().QueryDispatch(TwDispatchRequest(UString(TwItemBrowser::kPaste)))->Execute(
                UString(TwItemBrowser::kPaste));
        }
        test_support::RunGuiFor(10);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].resId, TwDataBrowser::kRefusedText);
        EXPECT_NE(boxes[0].text.find("right"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(Titles(browser), (std::vector<std::string>{"one"}));
        EXPECT_TRUE(server_->sent.empty());
        EXPECT_TRUE(server_->templates.empty());
        server_->deny = false;
        events_.reset();
    }
}

TEST_F(ItemBrowsersTest, PastedScheduleItemsAreCopiedOnlyFromTheSameCalendarAndKind) {
    struct Case {
        const char* text;
        bool copied;
    };
    const Case cases[] = {
        {".component:tw/formular?type=event&user=alice&page=1&uid=e1&container=Client.Rights.Events", true},
        {".component:tw/formular?type=event&user=bob&page=1&uid=e1&container=Client.Rights.Events", false},
        {".component:tw/formular?type=task&user=alice&page=1&uid=e1&container=Client.Rights.Tasks", false},
        {".component:tw/formular?type=event&page=1&uid=e1", false},
    };
    (void)Events({Record(u"e1", u"one", 0x107)});
    EXPECT_TRUE(State(frame_->GetChain(), TwItemBrowser::kPaste).Enabled);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        server_->templates.clear();
        OfferedData offered(gui::RegisterFormat(gui::kScheduleItemFormat), c.text);
        ASSERT_TRUE(gui::PutOnClipboard(offered));
        frame_->GetChain().QueryDispatch(TwDispatchRequest(UString(TwItemBrowser::kPaste)))->Execute(
            UString(TwItemBrowser::kPaste));
        if (c.copied) {
            EXPECT_EQ(server_->templates, (std::vector<std::vector<std::string>>{
                                              {Narrow(UString(kEvents)), "alice", Narrow(UString(kEvents)), "alice", "e1", "Uid"}}));
        } else {
            EXPECT_TRUE(server_->templates.empty());
        }
        EXPECT_TRUE(server_->sent.empty());
    }
}

TEST_F(ItemBrowsersTest, AnItemWithATitleIsDraggedAsACopyOrALink) {
    TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107), Record(u"e2", nullptr, 0x107)});
    const gui::Window& data = browser.GetBrowseBox().GetDataWindow();
    const auto drag = [&](int32_t row) {
        const gui::Point at = CellCentre(browser, row, 1);
        gui::test::SendMouse(data, gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
        gui::test::SendMouse(data, gui::EventKind::kMouseMove, {at.x + 30, at.y + 1}, gui::kMouseLeft);
        gui::test::SendMouse(data, gui::EventKind::kMouseButtonUp, {at.x + 30, at.y + 1}, gui::kMouseLeft);
        Drain();
        return gui::test::TakeDragLog();
    };
    const std::vector<gui::test::DragRecord> log = drag(0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].allowedActions, gui::kDropCopy | gui::kDropLink);
    EXPECT_EQ(browser.GetBrowseBox().GetCurRow(), 0);
    std::string item;
    std::string description;
    for (const gui::DataRequest& request : log[0].data) {
        if (request.format == gui::RegisterFormat(gui::kScheduleItemFormat)) item = request.bytes;
        if (request.bookmark) description = request.bookmark->description;
    }
    const TwKeyValueList keys(binding::Wide(item));
    EXPECT_EQ(Narrow(keys.GetValue(u"uid")), "e1");
    EXPECT_EQ(Narrow(keys.GetValue(u"user")), "alice");
    EXPECT_EQ(Narrow(keys.GetValue(u"container")), Narrow(UString(kEvents)));
    EXPECT_EQ(Narrow(keys.GetValue(u"type")), "event");
    EXPECT_EQ(description, "one");

    EXPECT_TRUE(drag(1).empty());
}

TEST_F(ItemBrowsersTest, VCalendarPastesImportEveryEventAndTheCursorLandsOnTheLast) {
    const uint16_t flags = TwItemBrowser::GetCreationFlags(*server_, UString(kEvents), UString(u"alice"));
    auto owned = std::make_unique<ImportingEventBrowser>(frame_->GetWindow(), flags, *frame_, UString(kEvents),
                                                         UString(u"alice"), config_);
    ImportingEventBrowser& browser = *owned;
    events_ = std::move(owned);
    Show(browser);
    Load(browser, {Record(u"e1", u"one", 0x107)});

    OfferedData offered(gui::RegisterFormat(gui::kVCalendarFormat), kTwoEvents);
    ASSERT_TRUE(gui::PutOnClipboard(offered));
    browser.Paste();
    ASSERT_TRUE(browser.cursor);
    EXPECT_EQ(browser.cursor->inserted, 2);
    UString last;
    ASSERT_TRUE(browser.cursor->row->GetPropertyValue(UString(u"Uid")).GetString(last));
    EXPECT_EQ(browser.GetReselectKey(), last);
    Deliver(browser, {Record(last.View().data(), u"second", 0x107)}, 2);
    EXPECT_EQ(browser.GetRowKey(static_cast<uint16_t>(browser.GetBrowseBox().GetCurRow())), last);

    // Text without items writes nothing and leaves no key behind.
    const gui::DropData empty{{gui::DropEntry{gui::RegisterFormat(gui::kVCalendarFormat),
                                              "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nEND:VCALENDAR\r\n", {}}}, {}};
    EXPECT_FALSE(browser.PasteVCalendar(empty));
    EXPECT_EQ(browser.cursor->inserted, 0);
    EXPECT_TRUE(browser.GetReselectKey().IsEmpty());
    EXPECT_TRUE(server_->sent.empty());

    // A calendar that cannot be opened is shown where the drop arrived.
    browser.failOpen = true;
    (void)gui::test::TakeMessageBoxLog();
    const gui::DropData calendar{{gui::DropEntry{gui::RegisterFormat(gui::kVCalendarFormat), kTwoEvents, {}}}, {}};
    const gui::test::DropOutcome outcome = gui::test::DropOn(browser.GetBrowseBox().GetDataWindow(), EmptyArea(browser),
                                                             calendar, gui::kDropCopy, gui::kDropCopy);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_FALSE(outcome.dropped);
    test_support::RunGuiFor(10);
    const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwDataBrowser::kRefusedText);
    EXPECT_EQ(Titles(browser), (std::vector<std::string>{"one", "second"}));
}

// Data too large to take is refused whole and told, its size and the limit
// named, whether pasted or dropped.
TEST_F(ItemBrowsersTest, DataTooLargeToTakeIsRefusedWholeAndToldByPasteAndDrop) {
    TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107)});
    const size_t size = gui::kMaxDropText + 1;
    const std::string says = "(" + std::to_string(size) + " bytes) is larger than the 8 MiB";
    const auto takeOneBox = [&] {
        test_support::RunGuiFor(10);
        const std::vector<gui::test::MessageBoxRecord> told = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].text.find(says), std::string::npos) << told[0].text;
    };
    OfferedData offered(gui::RegisterFormat(gui::kVCalendarFormat), std::string(size, 'x'));
    ASSERT_TRUE(gui::PutOnClipboard(offered));
    (void)gui::test::TakeMessageBoxLog();
    frame_->GetChain().QueryDispatch(TwDispatchRequest(UString(TwItemBrowser::kPaste)))->Execute(
        UString(TwItemBrowser::kPaste));
    takeOneBox();

    // Dropped through Qt's own drop events, as another program drops it.
    const gui::DropData large{{gui::DropEntry{gui::RegisterFormat(gui::kVCalendarFormat), std::string(size, 'x'), {}}}, {}};
    const gui::test::DropOutcome outcome = gui::test::DropOn(browser.GetBrowseBox().GetDataWindow(), EmptyArea(browser),
                                                             large, gui::kDropCopy, gui::kDropCopy);
    EXPECT_TRUE(outcome.accepted);
    takeOneBox();
    EXPECT_EQ(Titles(browser), (std::vector<std::string>{"one"}));
    EXPECT_TRUE(server_->sent.empty());
}

TEST_F(ItemBrowsersTest, ABrowserTheUserMayNotWriteOffersNoPasteAndRefusesVCalendarDrops) {
    server_->accessMode = 3;
    TwEventBrowser& browser = Events({Record(u"e1", u"one", 0x107)});
    EXPECT_EQ(browser.GetFlags(), TwListBrowser::kFlagCellEditing);
    EXPECT_FALSE(Answers(frame_->GetChain(), TwItemBrowser::kPaste));
    const gui::DropData calendar{{gui::DropEntry{gui::RegisterFormat(gui::kVCalendarFormat), kTwoEvents, {}}}, {}};
    const gui::test::DropOutcome outcome = gui::test::DropOn(browser.GetBrowseBox().GetDataWindow(), EmptyArea(browser),
                                                             calendar, gui::kDropCopy, gui::kDropCopy);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_TRUE(server_->sent.empty());
}
