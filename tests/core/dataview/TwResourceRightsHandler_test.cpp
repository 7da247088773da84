// The rights of a viewer on the server's users: what he reads of his own
// and of others' records, that no password is ever read, what he may write
// (his own record without his administrator flags; a password only as its
// hash), and the rules that hold for every writer: unique logins and one
// administrator at least.
#include "core/dataview/TwResourceRightsHandler.h"

#include "core/dataview/TwResourceClassHandler.h"
#include "rights_test_support.h"

namespace rights_test {
namespace {

// The levels of the users as one viewer sees them.
struct UserStack {
    UserStack(TwScheduleServer& server, const char16_t* viewer)
        : resources(server.GetBaseContainer(UString(u"Resources"), UString())),
          classHandler(&server),
          classFilter(resources, &classHandler),
          rightsHandler(resources, UString(viewer)),
          rights(&classFilter, &rightsHandler) {}

    TwPropertyValueList Read(TwObject* record, TwPropertyNameList names = Names({u"AccessMode"})) {
        rights.ResolveNameHandles(names);
        TwPropertyValueList values;
        rights.GetValues(record, names, values);
        return values;
    }
    void Update(TwObject* record, TwPropertyValueList values) {
        rights.ResolveValueHandles(values);
        rights.UpdateObject(UString(), record, values, 0);
    }

    TwStoredContainer* resources;
    TwResourceClassHandler classHandler;
    TwClassFilterContainer classFilter;
    TwResourceRightsHandler rightsHandler;
    TwRightsFilterContainer rights;
};

class ResourceRightsTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        admin_ = AddUser(u"ada", u"ada", Values({{u"IsAdministrator", Flag(true)}}));
        bob_ = AddUser(u"bob", u"bob", Values({{u"EMail", Text(u"bob@example.org")}}));
        carol_ = AddUser(u"carol", u"carol", Values({{u"Designates", Texts({u"bob"})}, {u"ReadAccess", Flag(false)}}));
        ASSERT_TRUE(SetResourcePassword(*bob_, UString(u"old")));
    }

    TwResource* admin_ = nullptr;
    TwResource* bob_ = nullptr;
    TwResource* carol_ = nullptr;
};

// The record's own user and administrators read stars as long as the
// stored hash; anyone else reads nothing, not even whether one is set.
TEST_F(ResourceRightsTest, NoViewerReadsAPassword) {
    const std::string stars(Narrow(bob_->Password).size(), '*');
    ASSERT_GT(stars.size(), 30u);
    const struct {
        const char16_t* viewer;
        std::string read;
    } cases[] = {{u"ada", stars}, {u"bob", stars}, {u"carol", "<not text>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.viewer)));
        UserStack stack(*server_, c.viewer);
        for (const TwPropertyValueList& values : {stack.Read(bob_), stack.Read(bob_, Names({u"Password"}))}) {
            EXPECT_EQ(TextOf(values, u"Password"), c.read);
        }
    }
    // A record without a password reads as none.
    UserStack stack(*server_, u"ada");
    EXPECT_EQ(TextOf(stack.Read(carol_), u"Password"), "");
}

// Stars read and written back with the rest of a record change nothing;
// other stars are a new password like any text.
TEST_F(ResourceRightsTest, StarsWrittenBackAreNoNewPassword) {
    UserStack stack(*server_, u"bob");
    TwValueHolder read;
    InsertUString(read, binding::Wide(TextOf(stack.Read(bob_), u"Password")));
    stack.Update(bob_, Values({{u"Password", read}, {u"Name", Text(u"Bob B.")}}));
    EXPECT_EQ(Narrow(bob_->Name), "Bob B.");
    EXPECT_TRUE(VerifyResourcePassword(*bob_, UString(u"old")));

    stack.Update(bob_, Values({{u"Password", Text(u"***")}}));
    EXPECT_TRUE(VerifyResourcePassword(*bob_, UString(u"***")));
}

TEST_F(ResourceRightsTest, OthersReadOnlyThePublicPartOfARecord) {
    UserStack stack(*server_, u"bob");
    TwPropertyValueList values = stack.Read(bob_);
    // His own record: everything but the password.
    std::set<std::string> own = Shown(values);
    EXPECT_TRUE(own.contains("DefaultRights") && own.contains("IsAdministrator") && own.contains("Categories"));
    EXPECT_EQ(NumberOf(values, u"AccessMode"), 0x133);

    values = stack.Read(admin_, Names({u"AccessMode", u"CalendarURL"}));
    // Time entries too: ada's record lets everyone read them.
    EXPECT_EQ(Shown(values), (std::set<std::string>{"Uid", "Login", "Name", "EMail", "IsScheduleableResource",
                                                    "ReadAccess", "TimeModifiers", "AccessMode", "CalendarURL"}));
    EXPECT_EQ(NumberOf(values, u"AccessMode"), 0x30);
    EXPECT_EQ(TextOf(values, u"CalendarURL"), Narrow(UrlOf(u"ada")));
    // Carol's record does not, but bob is her designate.
    EXPECT_TRUE(Shown(stack.Read(carol_)).contains("TimeModifiers"));
    AddUser(u"eve", u"eve");
    UserStack eve(*server_, u"eve");
    EXPECT_FALSE(Shown(eve.Read(carol_)).contains("TimeModifiers"));
}

TEST_F(ResourceRightsTest, OwnUpdateKeepsTheFlagsAndStoresOnlyAHash) {
    UserStack stack(*server_, u"bob");
    // Asking for a flag of his own refuses the whole change.
    const std::string name = Narrow(bob_->Name);
    for (const char16_t* flag : {u"IsAdministrator", u"IsSuperAdministrator", u"MayRemoveForeignItems"}) {
        SCOPED_TRACE(Narrow(UString(flag)));
        stack.Update(bob_, Values({{flag, Flag(true)}, {u"Name", Text(u"Bob B.")}}));
        EXPECT_EQ(Narrow(bob_->Name), name);
    }
    stack.Update(bob_, Values({{u"IsAdministrator", Flag(false)},
                               {u"Uid", Text(u"carol2")},
                               {u"Password", Text(u"secret")},
                               {u"Name", Text(u"Bob B.")}}));
    EXPECT_EQ(bob_->IsAdministrator, 0);
    EXPECT_EQ(bob_->IsSuperAdministrator, 0);
    EXPECT_EQ(bob_->MayRemoveForeignItems, 0);
    EXPECT_EQ(Narrow(bob_->Uid), "bob");
    EXPECT_EQ(Narrow(bob_->Name), "Bob B.");
    EXPECT_NE(Narrow(bob_->Password), "secret");
    EXPECT_TRUE(VerifyResourcePassword(*bob_, UString(u"secret")));
    EXPECT_FALSE(VerifyResourcePassword(*bob_, UString(u"old")));

    // Another's record he does not touch at all.
    const tools::DateTime stamp = carol_->LastModified;
    stack.Update(carol_, Values({{u"Name", Text(u"C")}}));
    EXPECT_EQ(Narrow(carol_->Name), "carol");
    EXPECT_EQ(carol_->LastModified, stamp);
    EXPECT_EQ(Insert(stack.rights, Values({{u"Login", Text(u"eve")}})), nullptr);
    stack.rights.RemoveObject(UString(), carol_);
    EXPECT_EQ(carol_->removed, 0);
}

TEST_F(ResourceRightsTest, AdministratorSetsFlagsAndPasswordsOfOthers) {
    UserStack stack(*server_, u"ada");
    stack.Update(bob_, Values({{u"IsAdministrator", Flag(true)}, {u"Password", Text(u"new")}}));
    EXPECT_EQ(bob_->IsAdministrator, 1);
    EXPECT_TRUE(VerifyResourcePassword(*bob_, UString(u"new")));
    TwObject* eve = Insert(stack.rights, Values({{u"Login", Text(u"eve")}, {u"Password", Text(u"pw")}}));
    ASSERT_NE(eve, nullptr);
    EXPECT_TRUE(VerifyResourcePassword(*dynamic_cast<TwResource*>(eve), UString(u"pw")));
    // The computed URL is never stored.
    stack.Update(bob_, Values({{u"CalendarURL", Text(u"x")}, {u"EMail", Text(u"b@x")}}));
    EXPECT_EQ(Narrow(bob_->EMail), "b@x");
}

TEST_F(ResourceRightsTest, TheLastAdministratorKeepsHisFlagAndHisRecord) {
    UserStack stack(*server_, u"ada");
    // The anonymous user (a super administrator) does not count.
    ASSERT_NE(Resources().FindByUid(UString()), nullptr);
    stack.Update(admin_, Values({{u"IsAdministrator", Flag(false)}, {u"Name", Text(u"Ada")}}));
    EXPECT_EQ(admin_->IsAdministrator, 1);
    EXPECT_EQ(Narrow(admin_->Name), "Ada");
    stack.rights.RemoveObject(UString(), admin_);
    EXPECT_EQ(admin_->removed, 0);

    stack.Update(bob_, Values({{u"IsAdministrator", Flag(true)}}));
    stack.Update(admin_, Values({{u"IsAdministrator", Flag(false)}}));
    EXPECT_EQ(admin_->IsAdministrator, 0);
    // Now bob is the last one; ada's own view of herself has followed.
    EXPECT_FALSE(stack.rightsHandler.IsAdministrator());
    UserStack bob(*server_, u"bob");
    bob.rights.RemoveObject(UString(), bob_);
    EXPECT_EQ(bob_->removed, 0);
    bob.rights.RemoveObject(UString(), carol_);
    EXPECT_EQ(carol_->removed, 1);
}

// The local calendar acts as the anonymous user: no administrator takes
// its rights away, though he may change the rest of its record.
TEST_F(ResourceRightsTest, TheAnonymousUserKeepsItsRights) {
    auto* anonymous = dynamic_cast<TwResource*>(Resources().FindByUid(UString()));
    ASSERT_NE(anonymous, nullptr);
    ASSERT_EQ(anonymous->IsAdministrator, 1);
    UserStack stack(*server_, u"ada");
    stack.Update(anonymous, Values({{u"IsAdministrator", Flag(false)},
                                    {u"MayRemoveForeignItems", Flag(false)},
                                    {u"Name", Text(u"Local")}}));
    EXPECT_EQ(anonymous->IsAdministrator, 1);
    EXPECT_EQ(anonymous->MayRemoveForeignItems, 1);
    EXPECT_EQ(Narrow(anonymous->Name), "Local");
}

TEST_F(ResourceRightsTest, LoginsStayUnique) {
    UserStack stack(*server_, u"ada");
    stack.Update(bob_, Values({{u"Login", Text(u"carol")}, {u"Name", Text(u"B")}}));
    EXPECT_EQ(Narrow(bob_->Login), "bob");
    EXPECT_EQ(Narrow(bob_->Name), "B");
    EXPECT_EQ(Insert(stack.rights, Values({{u"Login", Text(u"carol")}})), nullptr);
    // His own login again is no clash; a record carrying an existing uid is
    // that record's update.
    stack.Update(bob_, Values({{u"Login", Text(u"bob")}}));
    EXPECT_EQ(Insert(stack.rights, Values({{u"Uid", Text(u"bob")}, {u"Login", Text(u"bobby")}})), bob_);
    EXPECT_EQ(Narrow(bob_->Login), "bobby");
    // A removed record's login is free.
    Resources().RemoveObject(UString(), carol_);
    EXPECT_NE(Insert(stack.rights, Values({{u"Login", Text(u"carol")}})), nullptr);
}

}  // namespace
}  // namespace rights_test
