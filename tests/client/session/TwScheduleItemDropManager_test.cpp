// The drop manager over scripted drops: what it accepts and with which
// action, the one kind of data a drop takes (from the back), participants
// from user and mail URLs, links replaced by name, the title fallback, and
// address-book rows from a fixture database: only the configured source,
// only one reading statement, row numbers, and a failure that beeps.
#include "client/session/TwScheduleItemDropManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "address_book_test_support.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/application.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"

namespace {

using binding::Narrow;
using binding::UString;
using gui::DropEntry;

DropEntry Text(const std::string& text) { return {gui::kFormatText, text, std::nullopt}; }
// The address is given twice, as the entry's text and inside the bookmark, as the description is
// needed for the link's name.
DropEntry Link(const std::string& address, const std::string& description) {
    return {gui::GetBookmarkFormats().front(), address, gui::Bookmark{address, description}};
}
DropEntry Rows(const std::string& text) { return {gui::RegisterFormat(gui::kDatabaseRowsFormat), text, std::nullopt}; }

// A drop the receiver may choose the action of, every action allowed.
gui::DropEvent Drop(std::vector<DropEntry> entries, uint8_t action = gui::kDropMove, uint8_t allowed = 7) {
    auto data = std::make_shared<gui::DropData>();
    // The order of the entries matters to the callers, since the manager works through them from
    // the last to the first.
    data->entries = std::move(entries);
    return gui::DropEvent(std::move(data), action, true, allowed);
}

std::vector<std::string> Names(const TwParticipantList& list) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Narrow(list.At(i)->Name));
    return out;
}

// The test hooks record message boxes and beeps, which the row tests further down read. They are
// switched on once for the suite, and the derived fixture inherits this.
class TwScheduleItemDropManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
};

TEST_F(TwScheduleItemDropManagerTest, ADisabledManagerReadsNothing) {
    TwScheduleItemDropManager manager;
    manager.Disabled = 1;
    gui::DropEvent event = Drop({Text("title")});
    EXPECT_FALSE(manager.QueryDrop(event));
    EXPECT_FALSE(manager.ExecuteDrop(event));
    // A read count of 0 shows that the flag is looked at before the data. Checking the results
    // alone would not tell this from reading the text and then throwing it away.
    EXPECT_EQ(event.GetReadCount(), 0u);
    EXPECT_TRUE(manager.Title.IsEmpty());
}

TEST_F(TwScheduleItemDropManagerTest, PlainTextBecomesTheTitleWithTheCopyAction) {
    TwScheduleItemDropManager manager(TwScheduleItemDropManager::kAcceptTitle);
    gui::DropEvent event = Drop({Text("Budget review")});
    ASSERT_TRUE(manager.QueryDrop(event));
    // The helper delivers the event as a move, so it was QueryDrop that changed the action to
    // copy. After a move the source would usually delete the dragged text.
    EXPECT_EQ(event.GetAction(), gui::kDropCopy);
    ASSERT_TRUE(manager.ExecuteDrop(event));
    EXPECT_EQ(Narrow(manager.Title), "Budget review");
    // Modified tells the caller that the drop changed something. It is separate from the return
    // value, which says whether the drop was handled.
    EXPECT_EQ(manager.Modified, 1);

    // Text over a target that takes no title is refused.
    TwScheduleItemDropManager links(TwScheduleItemDropManager::kAcceptLinks);
    gui::DropEvent again = Drop({Text("x")});
    EXPECT_FALSE(links.QueryDrop(again));
}

TEST_F(TwScheduleItemDropManagerTest, OneKindIsTakenFromTheBack) {
    const uint16_t kinds = TwScheduleItemDropManager::kAcceptLinks | TwScheduleItemDropManager::kAcceptTitle;
    {
        TwScheduleItemDropManager manager(kinds);
        // The link stands last and is therefore tried first. Once it is taken, the text in front
        // is left alone, although the manager accepts titles too.
        gui::DropEvent event = Drop({Text("text"), Link("https://example.org/a", "Agenda")});
        ASSERT_TRUE(manager.QueryDrop(event));
        EXPECT_EQ(event.GetAction(), gui::kDropLink);
        ASSERT_TRUE(manager.ExecuteDrop(event));
        ASSERT_EQ(manager.Links.Count(), 1u);
        EXPECT_EQ(Narrow(manager.Links.At(0)->URL), "https://example.org/a");
        // The title falls back to the link's name, not the text.
        EXPECT_EQ(Narrow(manager.Title), "Agenda");
    }
    {
        TwScheduleItemDropManager manager(kinds);
        // The same entries the other way round: now the text is last, so it becomes the title and
        // the link is not added. ExecuteDrop works here without a QueryDrop before it.
        gui::DropEvent event = Drop({Link("https://example.org/a", "Agenda"), Text("text")});
        ASSERT_TRUE(manager.ExecuteDrop(event));
        EXPECT_EQ(manager.Links.Count(), 0u);
        EXPECT_EQ(Narrow(manager.Title), "text");
    }
    {
        // Without leave to choose, only a link action takes links.
        TwScheduleItemDropManager manager(kinds);
        // Both events share this data and differ only in their action. With the third argument
        // false the manager cannot turn the copy into a link, so it has to refuse it.
        auto data = std::make_shared<gui::DropData>();
        data->entries = {Link("https://example.org/a", "Agenda")};
        gui::DropEvent copy(data, gui::kDropCopy, false, 7);
        EXPECT_FALSE(manager.QueryDrop(copy));
        gui::DropEvent link(data, gui::kDropLink, false, 7);
        EXPECT_TRUE(manager.QueryDrop(link));
    }
}

TEST_F(TwScheduleItemDropManagerTest, UrlsBecomeParticipantsOrLinks) {
    const struct {
        const char* label;
        const char* address;
        const char* description;
        bool query;
        std::vector<std::string> participants;
        const char* mail;  // of the first participant
        const char* uid;   // its ResourceUid
        size_t links;
    } cases[] = {
        {"user without calendar URL", ".component:tw/cmbview?login=ann&title=Ann", "Ann's calendar", true, {}, "", "",
         1},
        {"user with calendar URL",
         ".component:tw/cmbview?login=ann&title=Ann%20Lee&email=ann@example.org&calendarurl=.schedule://ann@h:4243/",
         "Ann", true, {"Ann Lee"}, "ann@example.org", ".schedule://ann@h:4243/", 0},
        {"mail URL", "mailto:bob@example.org", "Bob", true, {"bob"}, "bob@example.org", "mailto:bob@example.org", 0},
        {"web page", "https://example.org/", "Site", true, {}, "", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TwScheduleItemDropManager manager(7);
        gui::DropEvent event = Drop({Link(c.address, c.description)});
        EXPECT_EQ(manager.QueryDrop(event), c.query);
        EXPECT_TRUE(manager.ExecuteDrop(event));
        EXPECT_EQ(manager.Modified, 1);
        EXPECT_EQ(Names(manager.Participants), c.participants);
        // At(0) may only be read when a participant is expected; the comparison of the names above
        // does not stop the test if it fails.
        if (!c.participants.empty()) {
            EXPECT_EQ(Narrow(manager.Participants.At(0)->Address), c.mail);
            ASSERT_TRUE(manager.Participants.At(0)->ResourceUid.IsSet());
            // The ResourceUid is the calendar URL for a user, and the whole mailto address for a
            // mail URL.
            EXPECT_EQ(Narrow(*manager.Participants.At(0)->ResourceUid.Get()), c.uid);
            EXPECT_EQ(manager.Participants.At(0)->UpdateCalendar, 1);
        }
        ASSERT_EQ(manager.Links.Count(), c.links);
        if (c.links > 0) {
            EXPECT_EQ(Narrow(manager.Links.At(0)->Name), c.description);
        }
    }
}

TEST_F(TwScheduleItemDropManagerTest, ALinkOfTheSameNameGetsTheNewUrl) {
    TwScheduleItemDropManager manager(TwScheduleItemDropManager::kAcceptLinks);
    TwLinkList preload;
    TwLink* doc = preload.Append();
    doc->Name = u"Doc";
    doc->URL = u"https://example.org/v1";
    // The links the item already has are loaded through SetLinks. This does not count as a change,
    // since Modified is still 0 after the first drop.
    manager.SetLinks(preload);

    gui::DropEvent same = Drop({Link("https://example.org/v1", "Doc")});
    // Dropping an identical link is handled and so returns true, yet nothing changes and Modified
    // stays 0.
    EXPECT_TRUE(manager.ExecuteDrop(same));
    EXPECT_EQ(manager.Modified, 0);

    gui::DropEvent changed = Drop({Link("https://example.org/v2", "Doc")});
    EXPECT_TRUE(manager.ExecuteDrop(changed));
    // A changed URL must reach the item.
    EXPECT_EQ(manager.Modified, 1);
    TwLinkList out;
    manager.GetLinks(out);
    // The count stays at 1: the link is found by its name "Doc" and its URL goes from v1 to v2,
    // instead of a second link being added.
    ASSERT_EQ(out.Count(), 1u);
    EXPECT_EQ(Narrow(out.At(0)->URL), "https://example.org/v2");
}

TEST_F(TwScheduleItemDropManagerTest, TheSameUserTwiceIsOneParticipant) {
    TwScheduleItemDropManager manager(TwScheduleItemDropManager::kAcceptParticipants);
    gui::DropEvent first = Drop({Link("mailto:bob@example.org", "Bob")});
    EXPECT_TRUE(manager.ExecuteDrop(first));
    // The first drop set the flag, so it is cleared to show what the second drop does by itself.
    manager.Modified = 0;
    gui::DropEvent second = Drop({Link("mailto:bob@example.org", "Bob")});
    // A known mail participant still counts as handled, so the result is true although the list
    // and Modified stay as they are. A row of the address book that is already listed gives false
    // instead, as a later test shows.
    EXPECT_TRUE(manager.ExecuteDrop(second));
    EXPECT_EQ(manager.Participants.Count(), 1u);
    EXPECT_EQ(manager.Modified, 0);
}

TEST_F(TwScheduleItemDropManagerTest, AnEmptyTitleFallsBack) {
    const struct {
        const char* label;
        bool link;
        bool participant;
        const char* title;
    } cases[] = {
        {"link and participant", true, true, "First link"},
        {"participant only", false, true, "First person"},
        {"neither", false, false, "New item"},
    };
    // The title is taken from the first link, then from the first participant, and if there is
    // neither it becomes "New item".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TwScheduleItemDropManager manager;
        if (c.link) manager.AddLink(u"First link", u"https://example.org/");
        if (c.participant) manager.AddParticipant(u"First person", u"p@example.org", UString(), false);
        // Adding a link sets Modified, so it is cleared before the drop under test.
        manager.Modified = 0;
        gui::DropEvent event = Drop({});
        // The drop is empty and returns false, but the title is filled in all the same. Modified
        // stays 0, so a fallback title alone does not count as a change.
        EXPECT_FALSE(manager.ExecuteDrop(event));
        EXPECT_EQ(Narrow(manager.Title), c.title);
        EXPECT_EQ(manager.Modified, 0);
    }
}

TEST_F(TwScheduleItemDropManagerTest, TheClassListsFourPropertiesAndACopyKeepsTheFlags) {
    TwObjectClass* cls = GetTwScheduleItemDropManagerClass();
    const char* expected[] = {"Participants", "Attachments", "Links", "Title"};
    ASSERT_EQ(cls->GetPropertyCount(), 4u);
    // The properties are compared by position, so changing their order fails here as much as
    // renaming one.
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(Narrow(cls->GetPropertyDescriptor(i)->GetName()), expected[i]);
    EXPECT_EQ(TwScheduleItemDropManager().AcceptedKinds, 15);

    // The kinds differ from the default of 15, so a copy that was merely built anew would be
    // noticed.
    TwScheduleItemDropManager manager(3);
    manager.AddLink(u"Doc", u"https://example.org/");
    manager.Disabled = 1;
    manager.Title = u"T";
    const TwObject::Ptr copy = manager.Clone();
    const auto* same = dynamic_cast<const TwScheduleItemDropManager*>(copy.get());
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->AcceptedKinds, 3);
    // AddLink set this flag on the original. Modified, Disabled and the accepted kinds are not
    // among the four listed properties, so a copy made from the property list alone would lose
    // them.
    EXPECT_EQ(same->Modified, 1);
    EXPECT_EQ(same->Disabled, 1);
    EXPECT_EQ(same->Links.Count(), 1u);
    EXPECT_EQ(Narrow(same->Title), "T");
}

// Each test starts with a folder of three people. Bob has no last name, and the last column is
// "1", "maybe" and "0", so that the names and the invite flag can be checked on odd values too.
class TwScheduleItemDropRowsTest : public TwScheduleItemDropManagerTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        folder.AddRow("Ann", "Lee", "ann@example.org", nullptr, "1");
        folder.AddRow("Bob", nullptr, "bob@example.org", nullptr, "maybe");
        folder.AddRow("Cy", "Ray", "cy@example.org", nullptr, "0");
        // The setting names the source and then its table. With the table given, only rows of
        // people are taken; a later test sets the source alone.
        folder.Configure("book;people");
    }

    // The fields of dropped rows, joined by vertical tabs.
    static std::string Fields(std::vector<std::string> fields) {
        std::string text;
        // The separator goes between fields, so empty ones keep their place: "book", "people", "",
        // "" becomes book, people and two empty fields with three tabs in all.
        for (size_t i = 0; i < fields.size(); ++i) text += (i > 0 ? "\v" : "") + fields[i];
        return text;
    }

    // The boxes shown once the posted ones have had their turn.
    static std::vector<gui::test::MessageBoxRecord> TakePostedBoxes() {
        // Boxes are posted and not shown during the drop, so the event loop has to run before the
        // log is read. The 20 ms timer ends the loop even when no box is waiting, which lets a
        // test show that none came.
        bool ran = false;
        gui::Timer tick;
        tick.SetTimeout(20);
        tick.SetHandler([&ran] { ran = true; });
        tick.Start();
        gui::Application::RunUntil([&ran] { return ran; });
        return gui::test::TakeMessageBoxLog();
    }

    abtest::AddressBookFolder folder;
};

// A link that could not be read is refused with its reason, not dropped
// without a word; one readable entry is still taken.
TEST_F(TwScheduleItemDropRowsTest, ARefusedLinkSaysWhy) {
    (void)TakePostedBoxes();
    TwScheduleItemDropManager manager(TwScheduleItemDropManager::kAcceptLinks);
    auto data = std::make_shared<gui::DropData>();
    // The data has a refusal and no entries at all, as when the only dropped link could not be
    // read.
    data->refused.push_back("the dropped link is no URL: www.example.org");
    gui::DropEvent event(data, gui::kDropMove, true, 7);
    // The query has to accept this drop. Otherwise it would never be executed, and the user would
    // not hear the reason.
    ASSERT_TRUE(manager.QueryDrop(event));
    EXPECT_FALSE(manager.ExecuteDrop(event));
    EXPECT_EQ(manager.Links.Count(), 0);
    const std::vector<gui::test::MessageBoxRecord> boxes = TakePostedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("no URL: www.example.org"), std::string::npos) << boxes[0].text;

    data->entries.push_back(Link("https://a/", "A"));
    gui::DropEvent taken(data, gui::kDropMove, true, 7);
    // The refusal is still in the shared data, but one readable link is enough for the drop to
    // succeed, and no box is shown.
    EXPECT_TRUE(manager.ExecuteDrop(taken));
    EXPECT_EQ(manager.Links.Count(), 1);
    EXPECT_TRUE(TakePostedBoxes().empty());
}

TEST_F(TwScheduleItemDropRowsTest, RowsOfTheAddressBookBecomeParticipants) {
    (void)TakePostedBoxes();
    const struct {
        const char* label;
        std::vector<std::string> fields;
        std::vector<std::string> names;
    } cases[] = {
        {"every row", {"book", "people", "", ""}, {"Ann Lee", "Bob", "Cy Ray"}},
        {"row numbers in field order", {"book", "people", "", "", "3", "1"}, {"Cy Ray", "Ann Lee"}},
        {"bad and missing numbers skipped", {"book", "people", "", "", "0", "x", "-1", "2", "99"}, {"Bob"}},
        {"past the last row", {"book", "people", "", "", "4"}, {}},
        {"another table of the source", {"book", "other", "", ""}, {}},
        {"another source", {"other", "people", "", ""}, {}},
        {"a table that is no name", {"book", "people; drop table people", "", ""}, {}},
    };
    // The fields from the fifth on are row numbers, counted from 1 and taken in the order given:
    // "3", "1" gives Cy Ray and then Ann Lee. Of "0", "x", "-1", "2", "99" only 2 names one of the
    // three rows, so Bob alone is taken. With no numbers, every row is taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TwScheduleItemDropManager manager(TwScheduleItemDropManager::kAcceptParticipants);
        gui::DropEvent event = Drop({Rows(Fields(c.fields))});
        const bool fromBook = c.fields[0] == "book";
        // The query looks at the source only. A wrong table of the right source passes here and is
        // refused when the drop is executed.
        EXPECT_EQ(manager.QueryDrop(event), fromBook);
        EXPECT_EQ(manager.ExecuteDrop(event), !c.names.empty());
        EXPECT_EQ(Names(manager.Participants), c.names);
    }
    // All three rows are still there, so the text "people; drop table people" was not run as a
    // statement.
    EXPECT_EQ(folder.Scalar("select count(*) from people"), "3");
    // The two drops of other tables were refused with a box each.
    const std::vector<gui::test::MessageBoxRecord> boxes = TakePostedBoxes();
    // The two are "other" and the text that is no table name. A foreign source and a row number
    // past the end add nobody either, but show no box.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("not rows of the address book"), std::string::npos) << boxes[0].text;
}

TEST_F(TwScheduleItemDropRowsTest, InviteNeedsABooleanAndListedPeopleAreNotTaken) {
    TwScheduleItemDropManager manager(TwScheduleItemDropManager::kAcceptParticipants);
    gui::DropEvent event = Drop({Rows(Fields({"book", "people", "", ""}))});
    ASSERT_TRUE(manager.ExecuteDrop(event));
    ASSERT_EQ(manager.Participants.Count(), 3u);
    // The flag follows the last column of the row: "1" sets it, while "0" and a text that is no
    // boolean leave it at 0.
    EXPECT_EQ(manager.Participants.At(0)->UpdateCalendar, 1);
    EXPECT_EQ(manager.Participants.At(1)->UpdateCalendar, 0);  // "maybe"
    EXPECT_EQ(manager.Participants.At(2)->UpdateCalendar, 0);

    manager.Modified = 0;
    gui::DropEvent again = Drop({Rows(Fields({"book", "people", "", "", "2"}))});
    // Row 2 is Bob, who is already listed. As nobody is added, the drop returns false and the list
    // keeps its three people.
    EXPECT_FALSE(manager.ExecuteDrop(again));
    EXPECT_EQ(manager.Participants.Count(), 3u);
}

// A drop names rows; text in the place of a statement is refused unrun,
// with a box, however harmless or costly it would be.
TEST_F(TwScheduleItemDropRowsTest, DroppedStatementsRunNothing) {
    // The table has to exist, so that its zero count at the end shows the insert was not run, and
    // not just that it failed for want of a table.
    folder.Sql("create table other (n integer)");
    const uint32_t beeps = gui::test::GetBeepCount();
    (void)TakePostedBoxes();
    const char* statements[] = {
        "select * from people",
        "delete from people",
        "select * from people; delete from people",
        "with recursive r(n) as (select 1 union all select n + 1 from r) select * from r",
        "select zeroblob(900000000)",
        "insert into other values (1) returning *",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        TwScheduleItemDropManager manager(TwScheduleItemDropManager::kAcceptParticipants);
        // The statement stands in the fourth field, which is empty in an ordinary drop. The
        // source, the table and row 1 are all valid, so only the statement can be the cause of the
        // refusal.
        gui::DropEvent event = Drop({Rows(Fields({"book", "people", "", statement, "1"}))});
        EXPECT_FALSE(manager.ExecuteDrop(event));
        EXPECT_EQ(manager.Participants.Count(), 0u);
        // The log is emptied in each round, so each statement has to bring exactly one box of its
        // own.
        const std::vector<gui::test::MessageBoxRecord> boxes = TakePostedBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("carry a query"), std::string::npos) << boxes[0].text;
    }
    EXPECT_EQ(folder.Scalar("select count(*) from people"), "3");
    EXPECT_EQ(folder.Scalar("select count(*) from other"), "0");
    EXPECT_EQ(folder.Scalar("select first from people where last = 'Lee'"), "Ann");
    // Refusing a statement shows a box but does not beep; the beep belongs to a failed reading of
    // the address book, as in the next test.
    EXPECT_EQ(gui::test::GetBeepCount(), beeps);
}

TEST_F(TwScheduleItemDropRowsTest, AFailureBeforeAnythingWasTakenEndsTheDrop) {
    // A source set up without its table takes rows of any table of it.
    folder.Configure("book");
    const uint32_t beeps = gui::test::GetBeepCount();
    TwScheduleItemDropManager manager(TwScheduleItemDropManager::kAcceptParticipants |
                                      TwScheduleItemDropManager::kAcceptLinks);
    // The entry at the front would be a link; the failure comes first.
    gui::DropEvent event =
        Drop({Link("https://example.org/", "Site"), Rows(Fields({"book", "missing", "", ""}))});
    (void)TakePostedBoxes();
    // The rows stand last and are tried first. Their table does not exist, and as nothing was
    // taken before, the drop ends there and the link in front is never reached.
    EXPECT_FALSE(manager.ExecuteDrop(event));
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
    // This has to be read before TakePostedBoxes runs the event loop. The box is still waiting at
    // this point, so the log is empty while the beep has already been counted.
    EXPECT_EQ(manager.Links.Count(), 0u);
    // The user hears why, once the drop is over.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    const std::vector<gui::test::MessageBoxRecord> boxes = TakePostedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("cannot be read from the address book: "), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("missing"), std::string::npos) << boxes[0].text;

    // After something was taken the drop goes on.
    gui::DropEvent later = Drop({Rows(Fields({"book", "missing", "", ""})),
                                 Rows(Fields({"book", "people", "", "", "1"}))});
    // Tried from the back, row 1 of people brings in Ann Lee first. The missing table then fails
    // with a beep and a box of its own, but the drop still returns true, since something was
    // taken.
    EXPECT_TRUE(manager.ExecuteDrop(later));
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 2);
    EXPECT_EQ(Names(manager.Participants), std::vector<std::string>{"Ann Lee"});
    EXPECT_EQ(TakePostedBoxes().size(), 1u);
}

}  // namespace
