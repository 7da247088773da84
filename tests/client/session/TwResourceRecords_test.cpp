/*
 * Runs the resource record functions against a view logged in to an in-process server through a
 * fake connection. The fixture stores three users and logs in as a1, and the tests then call the
 * functions on local_. What came back is compared with the stored records, and link_->Last() shows
 * what went over the connection: the calls made, the property names asked for and the changes
 * sent. The last test passes that link object to the query directly, so that a dead connection can
 * be tried.
 */
#include "client/session/TwResourceRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/session/TwContainerUpdates.h"
#include "core/values/TwBuiltinTypes.h"
#include "local_view_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace ldvtest;
using binding::UString;

// Users: a1 (administrator, category "mine"), a2 (administrator, not scheduleable), u3 (no
// administrator, categories "red", "blue"); logged in as a1.
class ResourceRecordsTest : public LocalViewTest {
protected:
    // The users have to be stored before the login at the end, which is checked against a1's login
    // name and password. AddUser hands back the stored record, so the flags and categories are set
    // on it directly.
    void SetUp() override {
        LocalViewTest::SetUp();
        StartServer();
        TwResource* self = AddUser(u"a1", u"admin", u"Secret");
        self->IsAdministrator = 1;
        const UString mine(u"mine");
        self->Categories.Insert(0, &mine);
        TwResource* room = AddUser(u"a2", u"room");
        room->IsAdministrator = 1;
        // a2 holds the administrator flag but cannot be scheduled. It is the record that tells a
        // count by the flag alone, which would give 2, from the count the tests expect, which is
        // 1.
        room->IsScheduleableResource = 0;
        TwResource* user = AddUser(u"u3", u"three");
        for (const char16_t* c : {u"red", u"blue"}) {
            const UString text(c);
            // Inserting at Count() appends, so the stored order is red, blue. The category test
            // compares the order as well as the texts.
            user->Categories.Insert(user->Categories.Count(), &text);
        }
        link_ = std::make_shared<FakeConnection>(server_.get());
        local_ = Connect(link_);
        local_->login(UString(u"admin"), UString(u"Secret"));
    }
    void TearDown() override {
        // The link was built on the plain pointer server_.get(), so the view and then the link are
        // let go before the base class tears its own state down.
        local_.Clear();
        link_.reset();
        LocalViewTest::TearDown();
    }

    // Each element is cast to UString unchecked, so the list must have been made with
    // GetUStringType().
    static std::vector<std::string> Texts(const TwValueList& list) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(binding::Narrow(*static_cast<UString*>(list[i])));
        return out;
    }

    std::shared_ptr<FakeConnection> link_;
    binding::Reference<LocalDataView> local_;
};

TEST_F(ResourceRecordsTest, CountAdministratorsCountsScheduleableAdministrators) {
    // The server's built-in accounts (no Uid; the interoperability account)
    // never count, even holding the flag: a1 is the only administrator.
    TwResource* interop = AddUser(TwScheduleServer::kInteroperabilityUid, u"interop");
    ASSERT_NE(interop, nullptr);
    interop->IsAdministrator = 1;
    TwPropertySetUpdateList all;
    // No user, no condition and no property names are given, so the built-in accounts come back
    // along with the three users. The loop below dereferences both flags of each record, so each
    // record has to carry them.
    local_->query(all, UString(u"Rights.Resources"), UString(), TwPropertySetQuery(), TwPropertyNameList());
    uint16_t expected = 0;
    uint16_t builtIn = 0;
    for (uint16_t i = 0; i < all.Count(); ++i) {
        bool admin = false, scheduleable = false;
        ExtractBool(*FindPropertyValueByName(all.At(i)->Values, UString(u"IsAdministrator")), admin);
        ExtractBool(*FindPropertyValueByName(all.At(i)->Values, UString(u"IsScheduleableResource")), scheduleable);
        const UString& uid = all.At(i)->Uid;
        const bool isBuiltIn = uid.IsEmpty() || uid == UString(TwScheduleServer::kInteroperabilityUid);
        // Each bool adds 0 or 1. a1 raises expected, the interoperability account raises builtIn,
        // a2 fails on scheduleable and u3 on admin, so expected ends at 1.
        builtIn += admin && scheduleable && isBuiltIn;
        expected += admin && scheduleable && !isBuiltIn;
    }
    // Without a built-in account that holds both flags, the comparison below would pass even if
    // CountAdministrators counted such accounts.
    EXPECT_GE(builtIn, 1);
    EXPECT_EQ(expected, 1);
    EXPECT_EQ(CountAdministrators(*local_), expected);
}

TEST_F(ResourceRecordsTest, IsLoginUniqueIgnoresTheResourcesOwnRecord) {
    const struct {
        const char16_t* uid;
        const char16_t* login;
        bool unique;
    } cases[] = {
        {u"a1", u"admin", true},    // its own record
        {u"new", u"admin", false},  // a new resource taking a used login
        {u"new", u"free", true},    // an unused login, not stored yet
        {u"u3", u"room", false},
    };
    // The resource is only filled in here and never stored, so its login is compared with the
    // stored records. In the last row u3 asks for "room", which belongs to a2: having a record of
    // its own does not help it to another's login.
    for (const auto& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.login)));
        TwResource resource;
        resource.Uid = UString(c.uid);
        resource.Login = UString(c.login);
        EXPECT_EQ(IsLoginUnique(*local_, resource), c.unique);
    }
}

TEST_F(ResourceRecordsTest, GetResourceByUidFillsTheRecordOnlyWhenFound) {
    TwClientResource record;
    // A name set beforehand shows that a miss leaves the caller's record as it was, instead of
    // clearing it or filling part of it.
    record.Name = UString(u"kept");
    EXPECT_FALSE(GetResourceByUid(*local_, UString(u"nobody"), record));
    EXPECT_EQ(record.Name, UString(u"kept"));
    EXPECT_TRUE(record.Uid.IsEmpty());

    ASSERT_TRUE(GetResourceByUid(*local_, UString(u"u3"), record));
    EXPECT_EQ(record.Uid, UString(u"u3"));
    EXPECT_EQ(record.Login, UString(u"three"));
    EXPECT_EQ(record.IsAdministrator, 0);
    EXPECT_TRUE(record.Password.IsEmpty());
}

TEST_F(ResourceRecordsTest, GetUserCategoriesReadsOthersAndNotTheOwnUser) {
    TwValueList categories(GetUStringType());
    GetUserCategories(*local_, categories, UString(u"u3"));
    EXPECT_EQ(Texts(categories), (std::vector<std::string>{"red", "blue"}));
    // The list still holds red and blue from the call before. An unknown user has to empty it, or
    // a caller would take the old categories for this user's.
    GetUserCategories(*local_, categories, UString(u"nobody"));
    EXPECT_TRUE(Texts(categories).empty());

    // a1 is the logged-in user, whose categories are expected from what the view already holds.
    // The call log is copied first, and an unchanged log afterwards proves that nothing was asked
    // of the server.
    const std::vector<std::string> before = link_->Last().Calls();
    GetUserCategories(*local_, categories, UString(u"a1"));
    EXPECT_EQ(link_->Last().Calls(), before);
    EXPECT_EQ(Texts(categories), std::vector<std::string>{"mine"});
}

TEST_F(ResourceRecordsTest, ResourceWritersChangeOneListOfTheResource) {
    TwValueList categories(GetUStringType());
    const UString green(u"green");
    categories.Insert(0, &green);
    SetResourceCategories(*local_, categories, UString(u"u3"));
    const TwPropertySetUpdateList& sent = link_->Last().LastChanges();
    ASSERT_EQ(sent.Count(), 1);
    EXPECT_EQ(sent.At(0)->Type, 3);
    EXPECT_EQ(sent.At(0)->Uid, UString(u"u3"));
    // One value in the one change means that only the list is written. Sending the whole record
    // would also overwrite the other properties of u3 with whatever the caller happened to have.
    ASSERT_EQ(sent.At(0)->Values.Count(), 1);
    EXPECT_EQ(sent.At(0)->Values.At(0)->PropertyName, UString(u"Categories"));

    TwValueList read(GetUStringType());
    // Reading back gives green alone: the new list replaces red and blue and is not added to them.
    GetUserCategories(*local_, read, UString(u"u3"));
    EXPECT_EQ(Texts(read), std::vector<std::string>{"green"});

    TwValueList designates(GetUStringType());
    designates.Insert(0, &green);
    SetResourceDesignates(*local_, designates, UString(u"u3"));
    TwClientResource record;
    ASSERT_TRUE(GetResourceByUid(*local_, UString(u"u3"), record));
    EXPECT_EQ(Texts(record.Designates), std::vector<std::string>{"green"});
}

TEST_F(ResourceRecordsTest, NoReaderNamesThePassword) {
    TwResource resource;
    resource.Login = UString(u"admin");
    TwClientResource record;
    // The results are ignored here, since only the property names that these calls ask for matter.
    CountAdministrators(*local_);
    IsLoginUnique(*local_, resource);
    GetResourceByUid(*local_, UString(u"u3"), record);
    TwValueList categories(GetUStringType());
    GetUserCategories(*local_, categories, UString(u"u3"));
    const std::vector<std::string> names = link_->Last().AskedNames();
    // An empty list would let the loop below pass without checking a single name.
    EXPECT_FALSE(names.empty());
    for (const std::string& name : names) EXPECT_NE(name, "Password");
}

TEST_F(ResourceRecordsTest, QueryResourcesReadsOnlyTheNamedPropertiesOfTheMatches) {
    const struct {
        const char16_t* term;
        const char16_t* text;
        std::vector<std::string> logins;
    } cases[] = {
        {u"Uid", u"u3", {"three"}},
        {u"Login", u"room", {"room"}},
        {u"Login", u"nobody", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.text)));
        TwValueHolder value;
        InsertUString(value, c.text);
        TwPropertySetUpdateList found;
        // The call succeeds even when nothing matches: the "nobody" row expects true together with
        // an empty list. False is left for a query that could not be answered.
        ASSERT_TRUE(QueryResources(*local_, c.term, value, {u"Login"}, found, "test", "unread"));
        std::vector<std::string> logins;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            const TwPropertyValueList& values = found.At(i)->Values;
            // Only Login was named, so a record carries one value, even in the first row, where
            // the search itself goes by Uid.
            ASSERT_EQ(values.Count(), 1);
            UString login;
            ASSERT_TRUE(ExtractUString(values.At(0)->Value, login));
            logins.push_back(binding::Narrow(login));
        }
        EXPECT_EQ(logins, c.logins);
    }
}

TEST_F(ResourceRecordsTest, QueryResourcesReportsAServerThatCannotAnswer) {
    TwValueHolder value;
    InsertUString(value, u"u3");
    TwPropertySetUpdateList found;
    // This first query leaves one record in found, so the zero count after the failing call shows
    // that a failure clears old results.
    ASSERT_TRUE(QueryResources(*local_, u"Uid", value, {u"Login"}, found, "test", "unread"));
    ASSERT_EQ(found.Count(), 1);

    FlakyView& server = link_->Last();
    server.dead = true;  // the connection is gone
    test_support::DiagnosticRecorder diagnostics;
    EXPECT_FALSE(QueryResources(server, u"Uid", value, {u"Login"}, found, "test", "unread",
                                tools::DiagnosticLevel::kInfo));
    EXPECT_EQ(found.Count(), 0);
    const std::vector<std::string> lines = diagnostics.Take();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix. The prefix is built from the two texts and the
    // level passed to the call, and the reason after it is left open.
    EXPECT_EQ(lines[0].rfind("test: info: unread: ", 0), 0u) << lines[0];
}

}  // namespace
