/*
 * Sends one event at a time through the container insert, update and remove helpers and checks the
 * result from two sides. The connection keeps the last change list that went out, which shows the
 * record's type, uid and values, and a query of the same container shows what the server stored.
 * The fixture has to start the server, add the user and log in before any helper is called.
 */
#include "client/session/TwContainerUpdates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "local_view_test_support.h"

namespace {

using namespace ldvtest;
using binding::UString;

const UString kEvents(u"Client.Rights.Events");
// Must be the uid SetUp gives to AddUser, since the container is addressed by path and owner.
const UString kOwner(u"u1");

class ContainerUpdatesTest : public LocalViewTest {
protected:
    void SetUp() override {
        LocalViewTest::SetUp();
        StartServer();
        AddUser(u"u1", u"one");
        link_ = std::make_shared<FakeConnection>(server_.get());
        local_ = Connect(link_);
        local_->login(UString(u"one"), UString());
    }
    void TearDown() override {
        // The view goes before the connection it was opened on, and both before the base class's
        // own teardown.
        local_.Clear();
        link_.reset();
        LocalViewTest::TearDown();
    }

    TwPropertySetUpdateList Events() {
        TwPropertySetUpdateList found;
        local_->query(found, kEvents, kOwner, TwPropertySetQuery(), TwPropertyNameList());
        return found;
    }
    const TwPropertySetUpdate& Sent() {
        const TwPropertySetUpdateList& sent = link_->Last().LastChanges();
        // EXPECT, as a function returning a reference cannot use ASSERT.
        EXPECT_EQ(sent.Count(), 1);
        return *sent.At(0);
    }
    static std::vector<std::string> NamesOf(const TwPropertyValueList& values) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < values.Count(); ++i) out.push_back(binding::Narrow(values.At(i)->PropertyName));
        return out;
    }

    std::shared_ptr<FakeConnection> link_;
    binding::Reference<LocalDataView> local_;
};

TEST_F(ContainerUpdatesTest, InsertSendsTheObjectUnderAUidOfItsOwn) {
    TwEvent event;
    event.Title = UString(u"planning");
    InsertContainerItem(*local_, kEvents, kOwner, event);
    const TwPropertySetUpdate& sent = Sent();
    EXPECT_EQ(sent.Type, 2);
    // The event was given no uid, so the helper has to make one and put it both into the record
    // and among its values.
    ASSERT_FALSE(sent.Uid.IsEmpty());
    UString valueUid;
    ASSERT_TRUE(ExtractUString(*FindPropertyValueByName(sent.Values, UString(u"Uid")), valueUid));
    EXPECT_EQ(valueUid, sent.Uid);
    EXPECT_NE(FindPropertyValueByName(sent.Values, UString(u"Title")), nullptr);

    const TwPropertySetUpdateList stored = Events();
    ASSERT_EQ(stored.Count(), 1);
    EXPECT_EQ(stored.At(0)->Uid, sent.Uid);
}

TEST_F(ContainerUpdatesTest, UpdateWithNamesSendsOnlyThoseAndRemoveTakesTheItem) {
    TwEvent event;
    event.Title = UString(u"first");
    InsertContainerItem(*local_, kEvents, kOwner, event, {u"Title"});
    // Only the title was asked for, yet an insert adds the uid behind it.
    EXPECT_EQ(NamesOf(Sent().Values), (std::vector<std::string>{"Title", "Uid"}));
    const UString uid = Events().At(0)->Uid;

    event.Title = UString(u"second");
    // Set but not named in the call, so it must not be sent.
    event.EditExtra().Description = UString(u"not sent");
    UpdateContainerItem(*local_, kEvents, kOwner, uid, event, {u"Title"});
    EXPECT_EQ(Sent().Type, 3);
    EXPECT_EQ(Sent().Uid, uid);
    EXPECT_EQ(NamesOf(Sent().Values), std::vector<std::string>{"Title"});

    RemoveContainerItem(*local_, kEvents, kOwner, uid);
    EXPECT_EQ(Sent().Type, 1);
    EXPECT_EQ(Sent().Values.Count(), 0);
    EXPECT_EQ(Events().Count(), 0);
}

}  // namespace
