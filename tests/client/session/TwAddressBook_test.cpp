// The address book read from a database the test makes: rows become
// participants, equal ones once; names from the settings are checked before
// they reach a file or a statement; the participant helpers the item forms
// share.
#include "client/session/TwAddressBook.h"

#include <gtest/gtest.h>

#include <string>

#include "address_book_test_support.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

using binding::Narrow;
using binding::UString;

// "(none)" stands for a uid that is not set, which keeps it apart from one set to an empty text.
// Get() is followed only when IsSet() says there is a value.
std::string UidOf(const TwParticipant& p) { return p.ResourceUid.IsSet() ? Narrow(*p.ResourceUid.Get()) : "(none)"; }

// A null uid leaves ResourceUid unset, while u"" sets it to an empty text. IsSameParticipant has
// to treat the two alike, so both must be possible here.
TwParticipant Participant(const char16_t* name, const char16_t* uid) {
    TwParticipant p;
    p.Name = UString(name);
    if (uid != nullptr) p.ResourceUid.Set(UString(uid));
    return p;
}

// A test adds its rows, names the database and table with Configure, and only then calls Load on
// the book.
class TwAddressBookTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.IsValid()); }

    abtest::AddressBookFolder folder;
    TwAddressBook book;
};

TEST_F(TwAddressBookTest, RowsBecomeParticipants) {
    const struct {
        const char* first;
        const char* last;
        const char* mail;
        const char* url;
        const char* invite;
        const char* name;
        const char* uid;
        bool update;
    } cases[] = {
        {"Ann", nullptr, nullptr, nullptr, nullptr, "Ann", "(none)", false},  // no trailing blank
        {"Bob", "Stone", "bob@example.org", nullptr, "1", "Bob Stone", "mailto:bob@example.org", true},
        {nullptr, "Cole", nullptr, "cole@example.org", "0", "Cole", "mailto:cole@example.org", false},
        {"", "", nullptr, nullptr, nullptr, "", "(none)", false},
        {"dee@example.org", nullptr, nullptr, nullptr, "true", "dee@example.org", "mailto:dee@example.org", true},
        {"Eve", nullptr, nullptr, nullptr, "1", "Eve", "(none)", false},  // invited, but nowhere to send it
        {"Fay", "", "fay@example.org", ".schedule://fay@cal.example.org:4243/", "1", "Fay",
         ".schedule://fay@cal.example.org:4243/", true},
        {"Gus", nullptr, nullptr, "MAILTO:gus@example.org", "no", "Gus", "MAILTO:gus@example.org", false},
    };
    for (const auto& c : cases) folder.AddRow(c.first, c.last, c.mail, c.url, c.invite);
    folder.Configure("book;people");
    EXPECT_FALSE(book.IsLoaded());
    book.Load();
    EXPECT_TRUE(book.IsLoaded());
    EXPECT_TRUE(folder.Diagnostics().empty());

    const TwParticipantList& entries = book.GetEntries();
    // The loop pairs entries with cases by index, so the counts must agree first. Even the row
    // without any name becomes an entry, and entries keep the order of the rows.
    ASSERT_EQ(entries.Count(), std::size(cases));
    for (uint16_t i = 0; i < entries.Count(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Narrow(entries.At(i)->Name), c.name);
        // The address is the mail column alone. Cole's uid is made from the url, yet his address
        // stays empty.
        EXPECT_EQ(Narrow(entries.At(i)->Address), c.mail != nullptr ? c.mail : "");
        EXPECT_EQ(UidOf(*entries.At(i)), c.uid);
        EXPECT_EQ(entries.At(i)->UpdateCalendar != 0, c.update);
    }
}

TEST_F(TwAddressBookTest, EqualParticipantsAreKeptOnce) {
    // Six rows leave four entries. "Annie" goes because her uid equals that of "Ann Lee", and the
    // second "Bo" because neither has a uid and the names agree. Both "Cy" rows stay, since one of
    // them has a uid. Of equal rows the first is kept.
    folder.AddRow("Ann", "Lee", "ann@example.org", nullptr, nullptr);
    folder.AddRow("Annie", nullptr, "ann@example.org", nullptr, nullptr);  // same ResourceUid
    folder.AddRow("Bo", nullptr, nullptr, nullptr, nullptr);
    folder.AddRow("Bo", nullptr, nullptr, nullptr, nullptr);  // same name, no ResourceUid
    folder.AddRow("Cy", nullptr, nullptr, nullptr, nullptr);
    folder.AddRow("Cy", nullptr, "cy@example.org", nullptr, nullptr);  // one with, one without
    folder.Configure("book;people");
    book.Load();
    const TwParticipantList& entries = book.GetEntries();
    ASSERT_EQ(entries.Count(), 4);
    EXPECT_EQ(Narrow(entries.At(0)->Name), "Ann Lee");
    EXPECT_EQ(Narrow(entries.At(1)->Name), "Bo");
    EXPECT_EQ(UidOf(*entries.At(2)), "(none)");
    EXPECT_EQ(UidOf(*entries.At(3)), "mailto:cy@example.org");

    book.Load();  // a second load appends only what is new
    EXPECT_EQ(book.GetEntries().Count(), 4);
}

TEST_F(TwAddressBookTest, BadNamesAreRefusedAndTheDatabaseStaysAsItWas) {
    // The one row in t shows afterwards whether a "drop table t" from the settings was run.
    folder.Sql("create table t(a); insert into t values (1)");
    folder.AddRow("Ann", nullptr, nullptr, nullptr, nullptr);
    // Statement text or a blank in the table name, a missing table name, a missing separator, a
    // path in place of a plain database name, and an empty database name. Two of the paths lead to
    // the real database, so it is the form of the name that gets them refused.
    const char* settings[] = {
        "book;t; drop table t", "book;t\"; drop table t; --", "book;people x", "book;", "book",
        "../addressbook/book;people", "addressbook/book;people", "..;people", ";people",
    };
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        folder.Configure(setting);
        // Diagnostics pile up over the loop, so the count before shows that a bad setting adds
        // exactly one.
        const size_t before = folder.Diagnostics().size();
        TwAddressBook refused;
        refused.Load();
        EXPECT_TRUE(refused.IsLoaded());
        EXPECT_EQ(refused.GetEntries().Count(), 0);
        EXPECT_EQ(folder.Diagnostics().size(), before + 1);
    }
    EXPECT_EQ(folder.Scalar("select count(*) from t"), "1");
    EXPECT_EQ(folder.Scalar("select count(*) from people"), "1");
}

TEST_F(TwAddressBookTest, NothingToReadStillCountsAsLoaded) {
    const struct {
        const char* setting;  // null: not configured
        bool diagnosed;
    } cases[] = {
        {nullptr, false},
        {"book;people", false},  // an empty table adds nobody
        {"missing;people", true},
        {"book;absent", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "(none)");
        if (c.setting != nullptr) folder.Configure(c.setting);
        const size_t before = folder.Diagnostics().size();
        TwAddressBook empty;
        empty.Load();
        EXPECT_TRUE(empty.IsLoaded());
        EXPECT_EQ(empty.GetEntries().Count(), 0);
        EXPECT_EQ(folder.Diagnostics().size() > before, c.diagnosed);
    }
    // Looking for a database that is not there must not leave an empty one behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Database("missing")));
}

TEST_F(TwAddressBookTest, ColumnsComeThroughTheMapping) {
    folder.Sql("create table other(given, family, address)");
    folder.Sql("insert into other values ('Ida', 'Moss', 'ida@example.org')");
    // The mapping holds pairs of field and column, parted by semicolons. Their order does not
    // matter: LastName comes first here, yet the name still reads "Ida Moss".
    folder.Configure("book;other", "LastName:family;FirstName:given;EMail:address");
    book.Load();
    ASSERT_EQ(book.GetEntries().Count(), 1);
    EXPECT_EQ(Narrow(book.GetEntries().At(0)->Name), "Ida Moss");
    EXPECT_EQ(UidOf(*book.GetEntries().At(0)), "mailto:ida@example.org");
}

TEST_F(TwAddressBookTest, FindParticipantCopiesTheLastEntryOfThatName) {
    folder.AddRow("Ann", nullptr, "ann@example.org", nullptr, "1");
    folder.AddRow("Bob", nullptr, nullptr, nullptr, nullptr);
    folder.Configure("book;people");

    TwParticipant found;
    // Set beforehand to show that a failed search clears what the caller's participant held. It
    // then carries the name searched for and nothing to update, so a name not in the book can
    // still be used.
    found.UpdateCalendar = 1;
    EXPECT_FALSE(book.FindParticipant(u"Ann", found));  // not loaded
    EXPECT_EQ(Narrow(found.Name), "Ann");
    EXPECT_EQ(found.UpdateCalendar, 0);

    book.Load();
    ASSERT_TRUE(book.FindParticipant(u"Ann", found));
    EXPECT_EQ(Narrow(found.Address), "ann@example.org");
    EXPECT_EQ(UidOf(found), "mailto:ann@example.org");
    EXPECT_EQ(found.UpdateCalendar, 1);
    EXPECT_FALSE(book.FindParticipant(u"ann", found));  // exact text
    // The failed search has replaced the "Ann" found before with the text asked for.
    EXPECT_EQ(Narrow(found.Name), "ann");
}

TEST_F(TwAddressBookTest, FillListBoxAddsNamesTheListLacksLastFirst) {
    for (const char* name : {"Ann", "Bob", "Cy"}) folder.AddRow(name, nullptr, nullptr, nullptr, nullptr);
    folder.Configure("book;people");
    book.Load();
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::ComboBox list = gui::ComboBox::Create(top, 0);
    // "Bob" is in the list already, so the book's Bob is skipped. The others follow from the last
    // entry to the first: "Cy", then "Ann".
    list.InsertEntry("Bob");
    book.FillListBox(list);
    std::vector<std::string> texts;
    // The texts are copied out before the window is destroyed, as the list is its child.
    for (uint16_t i = 0; i < list.GetEntryCount(); ++i) texts.push_back(list.GetEntry(i));
    top.Destroy();
    EXPECT_EQ(texts, (std::vector<std::string>{"Bob", "Cy", "Ann"}));
}

TEST(TwParticipantHelpers, IsSameParticipant) {
    // When both have a uid it alone decides, letter case included, and names do not count. When
    // neither has one the names must be equal to the letter. One with and one without are
    // different people even under the same name.
    const struct {
        TwParticipant a, b;
        bool same;
    } cases[] = {
        {Participant(u"A", u"mailto:x@y"), Participant(u"B", u"mailto:x@y"), true},
        {Participant(u"A", u"mailto:x@y"), Participant(u"A", u"mailto:X@y"), false},
        {Participant(u"A", nullptr), Participant(u"A", nullptr), true},
        {Participant(u"A", nullptr), Participant(u"A", u""), true},  // an empty uid is none
        {Participant(u"A", nullptr), Participant(u"a", nullptr), false},
        {Participant(u"A", u"mailto:x@y"), Participant(u"A", nullptr), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.a.Name) + " / " + Narrow(c.b.Name) + " " + UidOf(c.a) + " / " + UidOf(c.b));
        EXPECT_EQ(IsSameParticipant(c.a, c.b), c.same);
        // The answer must not depend on the order of the two.
        EXPECT_EQ(IsSameParticipant(c.b, c.a), c.same);
    }
}

TEST(TwParticipantHelpers, AddressesAreNormalisedToMailtoUrls) {
    const struct {
        const char16_t* in;
        const char16_t* out;
        bool changed;
    } cases[] = {
        {u".schedule://ann@cal.example.org:4243/", u".schedule://ann@cal.example.org:4243/", false},
        {u"mailto:ann@example.org", u"mailto:ann@example.org", false},
        {u"ann@example.org", u"mailto:ann@example.org", true},
        {u"http://example.org/ann", u"mailto:http://example.org/ann", true},
        {u"", u"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.in)));
        UString text(c.in);
        EXPECT_EQ(NormalizeParticipantAddress(text), c.changed);
        EXPECT_EQ(text, UString(c.out));
    }

    const struct {
        const char16_t* text;
        const char16_t* address;  // null: no mailto URL
    } mail[] = {
        {u"mailto:ann@example.org", u"ann@example.org"},
        {u"MailTo:///ann@example.org?subject=hi", u"ann@example.org"},
        {u"mailto:", u""},
        {u"ann@example.org", nullptr},
        {u"http://example.org", nullptr},
        {u".schedule://ann@host/", nullptr},
    };
    for (const auto& c : mail) {
        SCOPED_TRACE(Narrow(UString(c.text)));
        // The text put in beforehand shows that a failed call leaves the caller's address alone.
        UString address(u"kept");
        EXPECT_EQ(GetMailtoAddress(c.text, address), c.address != nullptr);
        EXPECT_EQ(address, UString(c.address != nullptr ? c.address : u"kept"));
    }
    EXPECT_EQ(MakeMailtoUrl(u"ann@example.org"), UString(u"mailto:ann@example.org"));
    // A line break in the address would start a new header line in a mail, so no URL is made at
    // all.
    EXPECT_TRUE(MakeMailtoUrl(u"ann\r\nBcc: x@y").IsEmpty());
}

TEST(TwParticipantHelpers, AddParticipantToListAppendsOnlyNewParticipants) {
    TwParticipantList list;
    EXPECT_TRUE(AddParticipantToList(u"Ann", u"", u"ann@example.org", list, true));
    EXPECT_FALSE(AddParticipantToList(u"Other", u"x@example.org", u"mailto:ann@example.org", list, false));
    EXPECT_TRUE(AddParticipantToList(u"Ann", u"", u"", list, true));  // no uid: another participant
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(UidOf(*list.At(0)), "mailto:ann@example.org");
    EXPECT_EQ(list.At(0)->UpdateCalendar, 1);
    // Updates were asked for here too, but without a uid there is nowhere to send them, so the
    // flag stays 0.
    EXPECT_EQ(list.At(1)->UpdateCalendar, 0);
    EXPECT_TRUE(ContainsParticipant(Participant(u"Anyone", u"mailto:ann@example.org"), list));

    TwValueList texts(GetUStringType());  // not a participant list
    EXPECT_FALSE(AddParticipantToList(u"Ann", u"", u"", texts, false));
    EXPECT_EQ(texts.Count(), 0);
}

}  // namespace
