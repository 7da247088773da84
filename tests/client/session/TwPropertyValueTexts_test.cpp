/*
 * Checks the translation between stored property values or codes and the texts a user sees, in
 * both directions, and the upkeep of a user's category colours. The property name decides where a
 * text comes from: resource tables for codes, the session's options for server paths, the default
 * server's view for time zones, and the view passed in for users and categories. One fixture
 * stands for each level: tables alone, tables with a session, and a logged-in view on a fake
 * server. The default view source is registered globally as a plain pointer, so a test that sets
 * it must also take it back before the source ends.
 */
#include "client/session/TwPropertyValueTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/forms/TwPropertyValueTranslator.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEventBrowserConfig.h"
#include "client/options/TwOptions.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "client/options/TwTaskBrowserConfig.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "core/items/TwEvent.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwValueHolder.h"
#include "local_view_test_support.h"
#include "platform/binding/property_set.h"
#include "platform/binding/sequence.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using namespace ldvtest;
using binding::UString;
using Texts = TwPropertyValueTexts;

// Narrow strings let the test framework print readable values when a comparison fails. The
// overload below does the same for a whole list and keeps its order.
std::string N(const UString& text) { return binding::Narrow(text); }

std::vector<std::string> N(const std::vector<UString>& texts) {
    std::vector<std::string> out;
    for (const UString& t : texts) out.push_back(N(t));
    return out;
}

// The data view the time zones are read through; counts the asks.
class FakeDefaultSource final : public TwDefaultDataViewSource {
public:
    // The count goes up even when the view is empty, so a test can tell "never asked" from "asked
    // and got nothing".
    binding::Reference<XRemoteScheduleDataView> GetDefaultDataView() override {
        ++asks;
        return view;
    }
    binding::Reference<XRemoteScheduleDataView> view;
    int asks = 0;
};

class TablesTest : public ::testing::Test {
protected:
    // The resource manager is created once for the suite. SetUp then checks it with a fatal
    // assertion, so without the resource file each test fails there and its body does not run.
    static void SetUpTestSuite() { CreateResourceManager(); }
    void SetUp() override { ASSERT_NE(GetResourceManager(), nullptr) << "no built resource file"; }
};

TEST_F(TablesTest, CodeTextsComeFromTheTableOfTheProperty) {
    const struct {
        const char16_t* className;
        const char16_t* property;
        uint16_t code;
        const char* text;
    } cases[] = {
        {u"", u"BusyType", 3, "Busy"},
        {u"", u"!BusyType", 4, "Out of office"},  // the control-name mark is dropped
        {u"TwParticipant", u"State", 2, "Accepted"},
        {u"TwEvent", u"AccessLevel", 1, "Private"},  // a wildcard pattern
        {u"", u"BusyType", 9, "Not found"},          // no such code
        {u"", u"NoSuchProperty", 1, "Not found"},    // no table
    };
    for (const auto& c : cases) {
        UString out;
        // A missing code and a missing table both give the text "Not found", not an empty string.
        // The value lookups tested further down differ: they clear their output when nothing
        // matches.
        Texts::GetPropertyCodeText(out, UString(c.className), UString(c.property), c.code);
        EXPECT_EQ(N(out), c.text) << N(UString(c.property)) << " " << c.code;
    }
}

// The two failures differ here. A known table without the given name yields 0, while a property
// without a table yields kNoCode, so a caller can tell them apart.
TEST_F(TablesTest, CodesComeBackFromTheirNames) {
    const struct {
        const char16_t* property;
        const char16_t* text;
        uint16_t code;
    } cases[] = {
        {u"TaskState", u"Waiting", 4},
        {u"!ParticipantRole", u"Organizer", 3},
        {u"TaskState", u"no such name", 0},
        {u"NoSuchProperty", u"Waiting", Texts::kNoCode},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Texts::GetPropertyCodeFromText(UString(), UString(c.property), UString(c.text)), c.code)
            << N(UString(c.property));
    }
}

TEST_F(TablesTest, ItemKindPairsAreLookedUpByExactKind) {
    // With `first` set the key is a property and the answer its label; otherwise the key is a
    // label and the answer its property. The kind is part of the key: "StartDate" reads "Start
    // date" for a task but "Start" for an event, and "Due date" leads back to a property for a
    // task but not for an event.
    const struct {
        bool first;
        const char16_t* key;
        const char16_t* kind;
        const char* text;
    } cases[] = {
        {true, u"StartDate", u"Task", "Start date"},  // a property's label
        {true, u"StartDate", u"Event", "Start"},
        {true, u"Address", u"Participant", "E-mail address"},
        {false, u"Show time as", u"Event", "BusyType"},  // a label's property
        {false, u"Due date", u"Task", "DueDate"},
        {false, u"Due date", u"Event", "Not found"},
        {true, u"Title", u"task", "Not found"},  // kinds are case-sensitive
        {false, u"Title", u"Other", "Not found"},
        {true, u"none", u"Task", "Not found"},
    };
    for (const auto& c : cases) {
        UString out;
        if (c.first) {
            Texts::FindItemKindPairFirst(out, UString(c.key), UString(c.kind));
        } else {
            Texts::FindItemKindPairSecond(out, UString(c.key), UString(c.kind));
        }
        EXPECT_EQ(N(out), c.text) << N(UString(c.key)) << " / " << N(UString(c.kind));
    }
    // An unknown kind has no table at all, so callers get a null pointer and must test for it.
    // "task" fails where "Task" would not.
    EXPECT_EQ(Texts::GetItemKindNameTable(UString(u"task")), nullptr);
    EXPECT_NE(Texts::GetItemKindNameTable(UString(u"Participant")), nullptr);
}

TEST_F(TablesTest, EveryDefaultColumnHasALabelInItsKindsTable) {
    const TwTaskBrowserConfig task;
    const TwEventBrowserConfig event;
    const TwParticipantBrowserConfig participant;
    const struct {
        const TwBrowserConfig* config;
        const char16_t* kind;
    } cases[] = {{&task, u"Task"}, {&event, u"Event"}, {&participant, u"Participant"}};
    for (const auto& c : cases) {
        const TwResourcePairTable* names = Texts::GetItemKindNameTable(UString(c.kind));
        // Fatal, so that the header lookup below is not handed a null table.
        ASSERT_NE(names, nullptr);
        for (uint16_t i = 0; i < c.config->Columns.Count(); ++i) {
            const TwBrowserColumnConfig& column = *c.config->Columns.At(i);
            // Columns with a Header number, or without a field, are left out. The others depend on
            // the table of their kind, so a default column added without a matching label there
            // fails here.
            if (column.Header != 0 || column.Field.IsEmpty()) continue;
            EXPECT_NE(N(c.config->GetColumnHeaderText(column, names)), "Not found")
                << N(UString(c.kind)) << " " << N(column.Field);
        }
    }
}

TEST_F(TablesTest, WithoutAViewEveryPropertyButServersIsCoded) {
    // The source holds no view and is registered just to count. It is a local object, so the
    // pointer has to be withdrawn at the end of the test, or later calls would reach a dead one.
    FakeDefaultSource source;
    Texts::SetDefaultDataViewSource(&source);
    std::vector<UString> texts;
    Texts::GetPropertyValueTexts(texts, {}, UString(), UString(u"!BusyType"), UString());
    EXPECT_EQ(N(texts), (std::vector<std::string>{"Free", "Tentative", "Busy", "Out of office"}));
    // `texts` still holds the four busy types from the call above, and `out` is preset to "old".
    // Empty results therefore show that the functions clear their output and do not merely leave
    // it alone.
    for (const char16_t* property : {u"TimeZoneUid", u"Categories", u"UserResourceUid"}) {
        Texts::GetPropertyValueTexts(texts, {}, UString(), UString(property), UString(u"someone"));
        EXPECT_TRUE(texts.empty()) << N(UString(property));
        UString out(u"old");
        Texts::GetPropertyValueText(out, {}, UString(), UString(property), UString(u"z1"));
        EXPECT_TRUE(out.IsEmpty()) << N(UString(property));
        out = UString(u"old");
        Texts::GetPropertyValueFromText(out, {}, UString(), UString(property), UString(u"Berlin"));
        EXPECT_TRUE(out.IsEmpty()) << N(UString(property));
    }
    // With no view passed, even the time zone lookups return before they ask the default source.
    EXPECT_EQ(source.asks, 0);
    Texts::SetDefaultDataViewSource(nullptr);
}

TEST_F(TablesTest, TitleAndDescriptionArePackedAsPropertyValues) {
    TwEvent item;
    item.Title = UString(u"Review");
    // The description sits in the event's extra part, which EditExtra gives access to for writing,
    // while the title is a plain field.
    item.EditExtra().Description = UString(u"Room 4");
    binding::Any any;
    Texts::GetItemTitleAndDescription(any, item);
    binding::Sequence values;
    ASSERT_TRUE(any.GetSequence(values));
    ASSERT_EQ(values.Length(), 2u);
    std::vector<std::pair<std::string, std::string>> found;
    for (size_t i = 0; i < values.Length(); ++i) {
        const auto& entry = values.Element<binding::PropertyValue>(i);
        UString text;
        EXPECT_TRUE(entry.value.GetString(text));
        found.emplace_back(N(entry.name), N(text));
    }
    // Sorted by name, so the test does not depend on the order in which the two values are packed.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::pair<std::string, std::string>>{{"Description", "Room 4"}, {"Title", "Review"}}));
}

// Server paths come from the session's configuration.
class ServerPathTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        // The configuration path is set before the session is first reached, so the session meets
        // the temporary folder and not the configuration of whoever runs the test.
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        TwCalendarServerPathList& paths = TwClientSession::Get().GetOptions().CalendarServers;
        paths.Clear();
        // The uid "s1" appears twice, with "other" between, so the tests can see both which
        // duplicate wins and whether the list keeps its order.
        for (const auto& [uid, name] :
             {std::pair{u"s1", u"first"}, std::pair{u"s2", u"other"}, std::pair{u"s1", u"second"}}) {
            TwCalendarServerPath* path = paths.Append();
            path->Uid = UString(uid);
            path->Name = UString(name);
        }
    }
    void TearDown() override {
        // The session is released while the path still points to the temporary folder, and the
        // path table is reset after that. The folder is a member, so it outlasts both steps.
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
    }
    test_support::TempFolder folder{"tw_texts"};
};

TEST_F(ServerPathTextsTest, LaterPathsWinAndListsKeepTheirOrder) {
    std::vector<UString> texts;
    Texts::GetPropertyValueTexts(texts, {}, UString(), UString(u"!ServerPathUid"), UString());
    // The list does not merge paths by uid: both names of "s1" are offered, in the order of the
    // configuration.
    EXPECT_EQ(N(texts), (std::vector<std::string>{"first", "other", "second"}));
    // Going there and back need not end at the same text. The name "first" finds "s1", but "s1"
    // reads "second", because the later path wins when a uid is turned into text. The presets of
    // "old" in the loop show that an unknown uid or name empties the output.
    const struct {
        bool toText;
        const char16_t* in;
        const char* out;
    } cases[] = {
        {true, u"s1", "second"},  // two paths with one Uid: the later one's name
        {true, u"s2", "other"},  {true, u"s9", ""},      {false, u"first", "s1"},
        {false, u"other", "s2"}, {false, u"nobody", ""},
    };
    for (const auto& c : cases) {
        UString out(u"old");
        if (c.toText) {
            Texts::GetPropertyValueText(out, {}, UString(), UString(u"ServerPathUid"), UString(c.in));
        } else {
            Texts::GetPropertyValueFromText(out, {}, UString(), UString(u"ServerPathUid"), UString(c.in));
        }
        EXPECT_EQ(N(out), c.out) << N(UString(c.in));
    }
}

// Users a1 "Ann" (logged in; an administrator, so she reads others'
// categories), u2 "Bob", room r3 "Hall" (not scheduleable); time zones z1
// "Berlin", z2 "Tokyo".
class ViewTextsTest : public LocalViewTest {
protected:
    static void SetUpTestSuite() { CreateResourceManager(); }
    void SetUp() override {
        LocalViewTest::SetUp();
        StartServer();
        TwResource* ann = AddUser(u"a1", u"ann", u"Secret");
        ann->Name = UString(u"Ann");
        ann->IsAdministrator = 1;
        AddUser(u"u2", u"bob")->Name = UString(u"Bob");
        TwResource* room = AddUser(u"r3", u"hall");
        room->Name = UString(u"Hall");
        room->IsScheduleableResource = 0;
        // Time zones are ordinary objects in a base container of the server, so they are put
        // straight into it and no client call is needed.
        TwStoredContainer* zones = server_->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
        ASSERT_NE(zones, nullptr);
        for (const auto& [uid, description] : {std::pair{u"z1", u"Berlin"}, std::pair{u"z2", u"Tokyo"}}) {
            TwPropertyValueList values;
            for (const auto& [name, text] : {std::pair{u"Uid", uid}, std::pair{u"Description", description}}) {
                TwValueHolder value;
                InsertUString(value, UString(text));
                AppendPropertyValue(values, UString(name), value);
            }
            // The values are appended by name. Their handles are resolved once the list is
            // complete and before InsertObject takes it; a null result from the insert would leave
            // the time zone tests without data, hence the fatal check.
            zones->ResolveValueHandles(values);
            ASSERT_NE(zones->InsertObject(values), nullptr);
        }
        link_ = std::make_shared<FakeConnection>(server_.get());
        local_ = Connect(link_);
        local_->login(UString(u"ann"), UString(u"Secret"));
        // A second reference to the same view object, under its interface type, as the functions
        // under test take it. The default source gets it too, so in most tests both routes end at
        // one view.
        view_ = binding::Reference<XRemoteScheduleDataView>(local_.get());
        source_.view = view_;
        Texts::SetDefaultDataViewSource(&source_);
    }
    void TearDown() override {
        // The global pointer goes first, as it refers to a member of this fixture. All three
        // references to the view follow, then the connection, and the base fixture's part last.
        Texts::SetDefaultDataViewSource(nullptr);
        source_.view.Clear();
        view_.Clear();
        local_.Clear();
        link_.reset();
        LocalViewTest::TearDown();
    }

    // A user (not the logged-in one) with these categories.
    UString UserWith(const std::vector<std::u16string>& categories) {
        // The counter makes uids "c0", "c1" and so on, so a test can add several users without a
        // clash. The same text serves as the login.
        const std::u16string uid = u"c" + std::u16string(1, char16_t(u'0' + users_++));
        TwResource* user = AddUser(uid.c_str(), uid.c_str());
        for (const std::u16string& c : categories) {
            const UString text(c);
            // Inserting at Count appends, so the user's categories keep the order given, which the
            // list and colour tests rely on.
            user->Categories.Insert(user->Categories.Count(), &text);
        }
        return UString(uid);
    }

    // Flattens the list into pairs, so one comparison covers categories, colours and their order.
    static std::vector<std::pair<std::string, uint32_t>> Entries(const TwViewCategoryColorList& list) {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (uint16_t i = 0; i < list.CategoriesAndColors.Count(); ++i) {
            const TwViewCategoryColorObject* entry = list.CategoriesAndColors.At(i);
            out.emplace_back(N(entry->Category), entry->Color);
        }
        return out;
    }

    static void Add(TwViewCategoryColorList& list, const char16_t* category, uint32_t color) {
        TwViewCategoryColorObject* entry = list.CategoriesAndColors.Append();
        entry->Category = UString(category);
        entry->Color = color;
    }

    std::shared_ptr<FakeConnection> link_;
    binding::Reference<LocalDataView> local_;
    binding::Reference<XRemoteScheduleDataView> view_;
    FakeDefaultSource source_;
    int users_ = 0;
};

TEST_F(ViewTextsTest, TimeZonesAreReadThroughTheDefaultServersView) {
    std::vector<UString> texts;
    // The name carries the control mark in front and an addition behind, and still counts as a
    // time zone property, as "TimeZoneUidStart" does below.
    Texts::GetPropertyValueTexts(texts, view_, UString(), UString(u"!TimeZoneUid_Add"), UString());
    std::vector<std::string> names = N(texts);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Berlin", "Tokyo"}));
    // One list means one request to the default source, although a usable view was passed in as
    // well.
    EXPECT_EQ(source_.asks, 1);

    const struct {
        bool toText;
        const char16_t* in;
        const char* out;
    } cases[] = {
        {true, u"z2", "Tokyo"},
        {true, u"z9", ""},
        {false, u"Berlin", "z1"},
        {false, u"Nowhere", ""},
    };
    for (const auto& c : cases) {
        UString out(u"old");
        if (c.toText) {
            Texts::GetPropertyValueText(out, view_, UString(), UString(u"TimeZoneUid"), UString(c.in));
        } else {
            Texts::GetPropertyValueFromText(out, view_, UString(), UString(u"TimeZoneUidStart"), UString(c.in));
        }
        EXPECT_EQ(N(out), c.out) << N(UString(c.in));
    }

    // Without a default server view nothing is found, whatever view is passed.
    source_.view.Clear();
    // The default source is still registered but its view is now empty. "z1" exists on the view
    // passed, so an empty result proves there is no fallback to it.
    UString out(u"old");
    Texts::GetPropertyValueText(out, view_, UString(), UString(u"TimeZoneUid"), UString(u"z1"));
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(ViewTextsTest, UsersAndResourcesAreReadThroughTheViewPassed) {
    std::vector<UString> texts;
    Texts::GetPropertyValueTexts(texts, view_, UString(), UString(u"UserResourceUid"), UString());
    std::vector<std::string> names = N(texts);
    EXPECT_NE(std::find(names.begin(), names.end(), "Ann"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Bob"), names.end());
    // Being left out of the list does not stop a lookup: below, the uid "r3" still reads "Hall",
    // so a value stored earlier keeps its text.
    EXPECT_EQ(std::find(names.begin(), names.end(), "Hall"),
              names.end());  // not scheduleable

    const struct {
        bool toText;
        const char16_t* in;
        const char* out;
    } cases[] = {
        {true, u"u2", "Bob"},  {true, u"r3", "Hall"},  {true, u"nobody", ""},
        {false, u"Ann", "a1"}, {false, u"Nobody", ""},
    };
    for (const auto& c : cases) {
        UString out(u"old");
        if (c.toText) {
            Texts::GetPropertyValueText(out, view_, UString(), UString(u"!UserResource"), UString(c.in));
        } else {
            Texts::GetPropertyValueFromText(out, view_, UString(), UString(u"UserResource"), UString(c.in));
        }
        EXPECT_EQ(N(out), c.out) << N(UString(c.in));
    }
    // Users come from the view passed alone; the default source, registered in SetUp, was not
    // asked once.
    EXPECT_EQ(source_.asks, 0);
}

TEST_F(ViewTextsTest, CategoriesAreTheUsersAndTextsPassThrough) {
    const UString user = UserWith({u"work", u"home", u"club"});
    std::vector<UString> texts;
    // The last argument names the user whose categories are listed, in that user's own order. The
    // next call gives no user and must empty the list it is handed.
    Texts::GetPropertyValueTexts(texts, view_, UString(), UString(u"Categories"), user);
    EXPECT_EQ(N(texts), (std::vector<std::string>{"work", "home", "club"}));
    Texts::GetPropertyValueTexts(texts, view_, UString(), UString(u"Categories"), UString());
    EXPECT_TRUE(texts.empty());
    UString out;
    // A category is its own text, so both directions return the input unchanged and need not find
    // it among a user's categories.
    Texts::GetPropertyValueText(out, view_, UString(), UString(u"Categories"), UString(u"any text"));
    EXPECT_EQ(N(out), "any text");
    Texts::GetPropertyValueFromText(out, view_, UString(), UString(u"!Categories"), UString(u"other"));
    EXPECT_EQ(N(out), "other");
}

TEST_F(ViewTextsTest, CategoryColorListFollowsTheUsersCategories) {
    using Entry = std::pair<std::string, uint32_t>;
    {  // new categories enter last first, coloured by list position
        TwViewCategoryColorList list;
        // The colour follows the place in the colour list, not in the user's list. C enters first
        // and takes the colour of place 0, B that of place 1 and A that of place 2.
        Texts::SyncCategoryColorList(UserWith({u"A", u"B", u"C"}), list, view_);
        EXPECT_EQ(Entries(list), (std::vector<Entry>{{"C", 0xFF0000}, {"B", 0xFF00FF}, {"A", 0xFFFF00}}));
    }
    {  // gone categories are dropped (case-sensitive), kept ones keep their colour
        TwViewCategoryColorList list;
        Add(list, u"X", 1);
        Add(list, u"b", 2);
        Add(list, u"B", 3);
        // X and b go first, which moves B to place 0 with its colour 3. A is added after that, at
        // place 1, and gets 0xFF00FF as B did in the block above. Were A added before the removal,
        // it would stand at a later place and take another colour.
        Texts::SyncCategoryColorList(UserWith({u"A", u"B"}), list, view_);
        EXPECT_EQ(Entries(list), (std::vector<Entry>{{"B", 3}, {"A", 0xFF00FF}}));
    }
    {  // past the palette: black
        TwViewCategoryColorList list;
        std::vector<std::u16string> categories;
        for (int i = 0; i < 16; ++i) {
            categories.push_back(u"k" + std::u16string(1, char16_t(u'a' + i)));
            Add(list, categories.back().c_str(), 7);
        }
        // "new" stands first among the user's categories but enters the colour list behind the
        // sixteen kept ones, at place 16. That place has no palette colour left, so it turns
        // black, while a colour chosen by the user's order would not.
        categories.insert(categories.begin(), u"new");
        Texts::SyncCategoryColorList(UserWith(categories), list, view_);
        ASSERT_EQ(list.CategoriesAndColors.Count(), 17);
        EXPECT_EQ(Entries(list).back(), (Entry{"new", 0x000000}));
    }
    {  // a user without categories, or none given: the list empties
        TwViewCategoryColorList list;
        Add(list, u"A", 1);
        Texts::SyncCategoryColorList(UserWith({}), list, view_);
        EXPECT_TRUE(Entries(list).empty());
        // The sync before has emptied the list, so an entry is put back to show that an empty uid
        // clears it too.
        Add(list, u"A", 1);
        Texts::SyncCategoryColorList(UString(), list, view_);
        EXPECT_TRUE(Entries(list).empty());
    }
}

TEST_F(ViewTextsTest, AServerViewServesAndItsFailuresReachTheCaller) {
    // A server's own view (no local data view around it) reads the same way.
    binding::Reference<XRemoteScheduleDataView> server = link_->OpenServerDataView();
    // This view is opened beside the fixture's own and needs its own login before it can be read.
    server->login(UString(u"ann"), UString(u"Secret"));
    const UString user = UserWith({u"A", u"B"});
    TwViewCategoryColorList list;
    Add(list, u"B", 9);
    Texts::SyncCategoryColorList(user, list, server);
    EXPECT_EQ(Entries(list), (std::vector<std::pair<std::string, uint32_t>>{{"B", 9}, {"A", 0xFF00FF}}));
    UString out;
    Texts::GetPropertyValueText(out, server, UString(), UString(u"UserResource"), UString(u"u2"));
    EXPECT_EQ(N(out), "Bob");

    // A lost connection is the caller's to handle; the list stays as it was.
    link_->Last().dead = true;
    std::vector<UString> texts;
    EXPECT_THROW(Texts::GetPropertyValueTexts(texts, server, UString(), UString(u"UserResource"), UString()),
                 binding::RbSystemException);
    EXPECT_THROW(Texts::GetPropertyValueFromText(out, server, UString(), UString(u"UserResource"), UString(u"Bob")),
                 binding::RbSystemException);
    EXPECT_THROW(Texts::SyncCategoryColorList(user, list, server), binding::RbSystemException);
    // B and A from the first sync are still there. The user's categories have to be read before
    // the list is changed, or a failed read would leave it half emptied.
    EXPECT_EQ(list.CategoriesAndColors.Count(), 2);
    // The time zone call below is given view_, yet it fails, because time zones go through the
    // default source and that now holds the dead server view.
    source_.view = server;
    EXPECT_THROW(Texts::GetPropertyValueText(out, view_, UString(), UString(u"TimeZoneUid"), UString(u"z1")),
                 binding::RbSystemException);
}

TEST_F(ViewTextsTest, FormsReachTheTextsThroughTheHookRegistry) {
    // The translator reaches the texts through providers in a global registry, so they must be
    // installed before its first use. They are removed again at the end of the test.
    TwHookRegistry::Get().InstallProviders();
    TwPropertyValueTranslator translator;
    // The form services know the view just as a general interface pointer, hence the cast. The
    // translator uses it for users, while time zones still go through the source registered in
    // SetUp.
    translator.SetDataView(FmxFormServices::DataView(static_cast<binding::XInterface*>(view_.get())));
    UString out;
    TwValueHolder stored;
    InsertUString(stored, UString(u"u2"));
    translator.ValueToText(out, UString(u"!UserResource"), stored);
    EXPECT_EQ(N(out), "Bob");
    TwValueHolder back;
    translator.TextToValue(back, UString(u"!UserResource"), UString(u"Ann"));
    UString uid;
    ASSERT_TRUE(ExtractUString(back, uid));
    EXPECT_EQ(N(uid), "a1");
    translator.CodeToText(out, UString(u"!BusyType"), 3);
    EXPECT_EQ(N(out), "Busy");
    // Control names keep their "!" mark on the way through the translator, and the code lookups
    // drop it just as the direct calls do.
    EXPECT_EQ(translator.TextToCode(UString(u"!TaskState"), UString(u"Deferred")), 5);
    std::vector<UString> texts;
    translator.GetValueTexts(texts, UString(u"!TimeZoneUid"));
    // The two zones of SetUp; their number is enough here, since their texts are checked in the
    // time zone test.
    EXPECT_EQ(texts.size(), 2u);
    // A stored value that is no text has no display text.
    TwValueHolder number;
    InsertBool(number, true);
    out = UString(u"old");
    translator.ValueToText(out, UString(u"!UserResource"), number);
    EXPECT_TRUE(out.IsEmpty());
    TwHookRegistry::Get().RemoveProviders();
}

}  // namespace
