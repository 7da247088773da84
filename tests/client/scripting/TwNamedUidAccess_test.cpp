// The configured servers and environments as named-uid lists over the
// session's configuration record: later duplicates win by name, uids find
// each, empty lists answer emptily, server entries write through while
// environment records are fresh copies, and the default uid follows the
// configuration.
#include "client/scripting/TwNamedUidAccess.h"

#include <gtest/gtest.h>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/scripting/TwDefaultNamedUidAccess.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/property_set.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;

// A void value gives an empty reference, so a missed look-up can be told from a found entry.
Reference<binding::XPropertyAccessor> SetOf(const Any& any) {
    Reference<XInterface> out;
    if (!any.GetInterface(out)) return {};
    return binding::QueryInterfaceAs<binding::XPropertyAccessor>(out.get(), binding::keys::kXPropertyAccessor);
}

// The marker keeps a value that is not a string apart from an empty string, which would otherwise
// look the same in a failed comparison.
std::string Text(const Any& any) {
    UString text;
    return any.GetString(text) ? binding::Narrow(text) : std::string("<none>");
}

class NamedUidAccessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        // The configuration path has to point at the scratch folder before the session is first
        // asked for, so that its options do not come from the user's own configuration.
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        options_ = &TwClientSession::Get().GetOptions();
        // A new session may bring entries of its own, so both lists are emptied and the tests
        // count from zero.
        options_->CalendarServers.Clear();
        options_->Environments.Clear();
    }
    void TearDown() override {
        // The session goes while the path still names the scratch folder; only then are the paths
        // reset. The next SetUp gets a session of its own.
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
    }

    void AddServer(const char16_t* name, const char16_t* uid, const char16_t* url) {
        // Append returns the new entry inside the list, so setting its members changes the
        // configuration directly. No check for duplicates is made here, which the test of two
        // equal names relies on.
        TwCalendarServerPath* server = options_->CalendarServers.Append();
        server->Name = UString(name);
        server->Uid = UString(uid);
        server->ServerURL = UString(url);
    }
    void AddEnvironment(const char16_t* name, const char16_t* uid) {
        TwEnvironmentOptions* environment = options_->Environments.Append();
        environment->Name = UString(name);
        environment->Uid = UString(uid);
    }

    test_support::TempFolder folder_;
    // Borrowed from the session and valid only until TearDown releases it.
    TwOptions* options_ = nullptr;
};

TEST_F(NamedUidAccessTest, TheLaterOfTwoNamesAnswersAndUidsFindEach) {
    AddServer(u"Office", u"s1", u"first");
    AddServer(u"Office", u"s2", u"second");
    // The two property names tell the list which property serves as name and which as uid. The
    // server list is handed over by pointer and has to live as long as the access object is used.
    const Reference<TwNamedUidAccess> servers =
        tools::Make<TwNamedUidAccess>(UString(u"Name"), UString(u"Uid"), &options_->CalendarServers);
    EXPECT_TRUE(servers->hasEntries());
    EXPECT_TRUE(servers->contains(UString(u"Office")));
    // Names are compared with their case.
    EXPECT_FALSE(servers->contains(UString(u"office")));
    // Both entries are called Office: the look-up by name gives the later one, s2, while s1 can
    // still be reached by its uid.
    EXPECT_EQ(Text(SetOf(servers->lookup(UString(u"Office")))->GetPropertyValue(UString(u"Uid"))), "s2");
    EXPECT_EQ(Text(SetOf(servers->lookupByUid(UString(u"s1")))->GetPropertyValue(UString(u"ServerURL"))), "first");
    EXPECT_EQ(Text(SetOf(servers->lookupByUid(UString(u"s2")))->GetPropertyValue(UString(u"ServerURL"))), "second");
    // An unknown name or uid gives a void value and throws nothing.
    EXPECT_TRUE(servers->lookup(UString(u"Home")).IsVoid());
    EXPECT_TRUE(servers->lookupByUid(UString(u"s3")).IsVoid());
    const binding::Sequence names = servers->getNames();
    // Names are listed once for each entry and not merged, so Office appears twice although only
    // the later one answers to it.
    ASSERT_EQ(names.Length(), 2u);
    EXPECT_EQ(names.Element<UString>(1), UString(u"Office"));
    EXPECT_EQ(servers->getEntryType(), binding::XPropertyAccessorType());
}

TEST_F(NamedUidAccessTest, AnEmptyListAnswersEmptily) {
    const Reference<TwDefaultNamedUidAccess> environments =
        tools::Make<TwDefaultNamedUidAccess>(&options_->Environments);
    EXPECT_FALSE(environments->hasEntries());
    EXPECT_TRUE(environments->lookup(UString(u"Any")).IsVoid());
    // An empty uid or name is an ordinary key that matches nothing here; it does not stand for a
    // default entry.
    EXPECT_TRUE(environments->lookupByUid(UString()).IsVoid());
    EXPECT_EQ(environments->getNames().Length(), 0u);
    EXPECT_FALSE(environments->contains(UString()));
}

TEST_F(NamedUidAccessTest, ServerEntriesWriteThroughEnvironmentRecordsDoNot) {
    AddServer(u"Office", u"s1", u"first");
    AddEnvironment(u"Work", u"e1");
    const Reference<TwNamedUidAccess> servers =
        tools::Make<TwNamedUidAccess>(UString(u"Name"), UString(u"Uid"), &options_->CalendarServers);
    Any url;
    url.SetString(UString(u"changed"));
    // The property set of a server works on the configured entry itself, so the new address shows
    // in the options without any saving step.
    SetOf(servers->lookup(UString(u"Office")))->SetPropertyValue(UString(u"ServerURL"), url);
    EXPECT_EQ(options_->CalendarServers.At(0)->ServerURL, UString(u"changed"));

    const Reference<TwDefaultNamedUidAccess> environments =
        tools::Make<TwDefaultNamedUidAccess>(&options_->Environments);
    const Reference<binding::XPropertyAccessor> first = SetOf(environments->lookup(UString(u"Work")));
    ASSERT_TRUE(first);
    EXPECT_EQ(Text(first->GetPropertyValue(UString(u"Uid"))), "e1");
    Any name;
    name.SetString(UString(u"Renamed"));
    // Changes only the copy handed out by this look-up; the configured name checked next is still
    // Work.
    first->SetPropertyValue(UString(u"Name"), name);
    EXPECT_EQ(options_->Environments.At(0)->Name, UString(u"Work"));
    const Reference<binding::XPropertyAccessor> second = SetOf(environments->lookupByUid(UString(u"e1")));
    ASSERT_TRUE(second);
    // The first record is still held, so a different pointer means a new object. It reads Work
    // again because it is filled from the configuration and not from the renamed copy.
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(Text(second->GetPropertyValue(UString(u"Name"))), "Work");
}

TEST_F(NamedUidAccessTest, DefaultUidFollowsTheConfigurationAndKeysGiveTheirParts) {
    const Reference<TwDefaultNamedUidAccess> environments =
        tools::Make<TwDefaultNamedUidAccess>(&options_->Environments);
    options_->DefaultEnvironmentUid = UString(u"e1");
    UString uid;
    environments->getDefaultUid(uid);
    EXPECT_EQ(uid, UString(u"e1"));
    // Changed after the access object was made: the second answer must be e2, so the uid is read
    // on each call and cannot be kept from construction.
    options_->DefaultEnvironmentUid = UString(u"e2");
    environments->getDefaultUid(uid);
    EXPECT_EQ(uid, UString(u"e2"));

    // The cast chooses the XNameLookup part as the starting point for the queries below.
    XInterface* object = static_cast<objmodel::XNameLookup*>(environments.get());
    const auto byElementKey = binding::QueryInterface(object, binding::keys::kXElementAccess);
    EXPECT_EQ(byElementKey.get(), binding::QueryInterface(object, binding::keys::kXNameLookup).get());
    // Two empty references would also compare equal above, so this makes sure that there was an
    // object at all.
    EXPECT_TRUE(byElementKey);
    EXPECT_TRUE(binding::QueryInterfaceAs<objmodel::XUidLookup>(object, objmodel::UidLookupKey()));
    EXPECT_TRUE(binding::QueryInterfaceAs<objmodel::XDefaultUid>(object, objmodel::DefaultUidKey()));
    const Reference<TwNamedUidAccess> servers =
        tools::Make<TwNamedUidAccess>(UString(u"Name"), UString(u"Uid"), &options_->CalendarServers);
    // The default uid is offered only by the derived list; the plain one, as used for servers,
    // must not answer to that key.
    EXPECT_FALSE(binding::QueryInterface(static_cast<objmodel::XNameLookup*>(servers.get()), objmodel::DefaultUidKey()));
    // The class record has to name the plain list as a base, so that code testing for it by class
    // accepts the derived one too.
    EXPECT_TRUE(environments->GetClassRecord()->IsA(TwNamedUidAccess::StaticClassRecord()));
}

}  // namespace
