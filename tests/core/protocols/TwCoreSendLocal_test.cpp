// The core send protocol delivering to this process's own server: the send
// thread logs in on a data view of the process as the interoperability
// account and marks it, so the item lands in the user's calendar even
// though this server takes nothing from other servers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "../dataview/view_test_support.h"
#include "core/dataview/TwContainerListener.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/values/TwPropertyLists.h"
#include "core/protocols/TwCoreProtocolProvider.h"
#include "core/protocols/TwCoreSendThread.h"
#include "core/protocols/exService_getProvider.h"
#include "platform/binding/service_manager.h"

namespace {

using binding::Reference;
using binding::UString;
using binding::XInterface;

// Tells when an object is inserted into the container it listens to.
class Inserted final : public TwContainerListener {
public:
    void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList&) override {}
    // The count is kept, not just signalled, so an insertion that comes before the test starts
    // waiting is still seen by WaitForOne.
    void ObjectInserted(TwObject*) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++count_;
        changed_.notify_all();
    }
    void ObjectRemoved(TwObject*) override {}
    // Returns at once if something was already inserted, otherwise blocks until a notification or
    // until 20 seconds have passed, when it returns false. The count is never reset, so after one
    // insertion a later call succeeds immediately.
    bool WaitForOne() {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return count_ > 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;  // guarded by lock_
};

// Holds a started server with the users bob and ann, and a provider that has the interoperability
// password. No local server is given to the provider here; the test that needs one sets it itself.
class CoreSendLocalTest : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        StartServer();
        // The third argument must stay the same text as the one passed to
        // SetInteroperabilityPassword below, or the send thread's login as this account would not
        // match.
        TwResource* account = AddUser(u"interoperability", u"interoperability", u"shared");
        ASSERT_NE(account, nullptr);
        // As the server makes it: a technical super administrator.
        account->IsScheduleableResource = 0;
        account->IsSuperAdministrator = 1;
        ASSERT_NE(AddUser(u"u-bob", u"bob"), nullptr);
        ASSERT_NE(AddUser(u"u-ann", u"ann"), nullptr);
        // The factory captures this fixture and makes a new view at each request, so it must be
        // unregistered before the fixture goes. The cast picks the interface through which the
        // view is handed over as a plain XInterface.
        ASSERT_TRUE(binding::ServiceManager::Instance().Register(UString(TwCoreSendThread::kDataViewService), [this] {
            return Reference<XInterface>(static_cast<XRemoteScheduleDataView*>(NewView().get()));
        }));
        binding::ServiceManager::Factory factory;
        ASSERT_TRUE(exService_getProvider(TwCoreProtocolProvider::kImplementationName, factory));
        // This reference keeps the provider alive; provider_ is only a raw pointer into the same
        // object and is valid as long as object_ is set.
        object_ = factory();
        provider_ = binding::CastTo<TwCoreProtocolProvider>(object_.get());
        ASSERT_NE(provider_, nullptr);
        TwServerSettings settings;
        ASSERT_TRUE(settings.SetInteroperabilityPassword(u"shared"));
        provider_->SetSettings(settings);
    }
    // Runs even when an ASSERT ended SetUp early, which is why provider_ may still be null. After
    // the first test the provider has already been disposed, so dispose is then called a second
    // time.
    void TearDown() override {
        // The send thread's view goes before the server.
        if (provider_ != nullptr) provider_->dispose();
        object_.Clear();
        EXPECT_TRUE(binding::ServiceManager::Instance().Unregister(UString(TwCoreSendThread::kDataViewService)));
        ViewTest::TearDown();
    }

    Reference<XInterface> object_;
    TwCoreProtocolProvider* provider_ = nullptr;
};

TEST_F(CoreSendLocalTest, ALocalCalendarTakesTheItemWhileReceivingFromOtherServersIsOff) {
    // The point of the test rests on this setting: with receiving switched on, an arriving item
    // would not show that local delivery works without it.
    ASSERT_EQ(server_->GetServerOptions()->CoreReceiveOptions.Enable, 0);
    // The container is found by the user's uid, u-bob, while the URL written to below names the
    // same user as bob.
    TwStoredContainer* events = server_->GetBaseContainer(UString(u"Events"), UString(u"u-bob"));
    ASSERT_NE(events, nullptr);
    Inserted heard;
    // Listening starts before the write, so the insertion cannot slip past between the two.
    events->AddListener(&heard);

    Reference<XScheduleWriteContainer> target;
    provider_->GetWriteContainer(target, u".schedule://bob@localhost/", u"Events");
    ASSERT_TRUE(target);
    // As ann's calendar on this server sends it: she organises it.
    TwPropertyValueList sent;
    TwValueHolder text;
    InsertUString(text, UString(u"E1"));
    AppendPropertyValue(sent, UString(u"Uid"), text);
    InsertUString(text, UString(u"Review"));
    AppendPropertyValue(sent, UString(u"Title"), text);
    TwParticipant organiser;
    organiser.ResourceUid.Set(UString(u".schedule://ann@localhost/"));
    organiser.Role = TwParticipantRole::kOrganiser;
    TwValueHolder owner;
    InsertParticipant(owner, organiser);
    AppendPropertyValue(sent, UString(u"Owner"), owner);
    binding::Sequence values;
    PropertyValuesToRox(sent, values, GetTwEventClass());
    target->Write(1, u"E1", values);

    // Delivery happens on another thread, so the test has to wait. EXPECT is used so that a
    // timeout still reaches the dispose and RemoveListener calls below.
    EXPECT_TRUE(heard.WaitForOne());
    provider_->dispose();
    events->RemoveListener(&heard);
    // The cast gives null both when no item E1 exists and when it is not an event, so one check
    // covers both.
    const auto* item = dynamic_cast<const TwEvent*>(events->FindByUid(UString(u"E1")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Title, UString(u"Review"));
}

// A server missing from PeerServers gets nothing, and the user who sent
// the invitation is told so, as for a peer that could not take it.
TEST_F(CoreSendLocalTest, AnInvitationToAServerNotListedIsToldToItsSenderAsGivenUp) {
    // The problem is read back from this server's own list, so the provider must know the server
    // before anything is written.
    provider_->SetLocalServer(server_);
    Reference<XScheduleWriteContainer> target;
    // SetUp lists no peers, so calsrv:5300 is unknown. A target is still returned; the refusal
    // shows up only in the record made for the sender.
    provider_->GetWriteContainer(target, u".schedule://bob@calsrv:5300/", u"Events");
    ASSERT_TRUE(target);
    TwPropertyValueList typed;
    TwValueHolder title;
    InsertUString(title, UString(u"Review"));
    AppendPropertyValue(typed, UString(u"Title"), title);
    TwParticipant owner;
    owner.ResourceUid.Set(UString(u".schedule://ann@127.0.0.1/"));
    TwValueHolder held;
    InsertParticipant(held, owner);
    AppendPropertyValue(typed, UString(u"Owner"), held);
    binding::Sequence values;
    PropertyValuesToRox(typed, values, GetTwEventClass());
    target->Write(1, u"E1", values);

    // Checked straight after Write without waiting: the item is given up within the call, and no
    // send thread is started for the unlisted server.
    EXPECT_EQ(provider_->GetSendThreadCount(), 0u);
    TwPropertySetUpdateList told;
    // Records are selected by sender, which is the ResourceUid of the Owner written above.
    server_->GetDeliveryProblems().List(told, [](const UString& sender) {
        return sender == UString(u".schedule://ann@127.0.0.1/");
    });
    ASSERT_EQ(told.Count(), 1u);
    const TwPropertyValueList& record = told.At(0)->Values;
    EXPECT_EQ(told.At(0)->Uid, UString(u"E1"));
    // Gives an empty string when the property is missing or is not text, so the comparisons below
    // fail with a readable value instead of crashing.
    auto text = [&record](const char16_t* name) {
        UString value;
        const TwValueHolder* found = FindPropertyValueByName(record, UString(name));
        if (found != nullptr) (void)ExtractUString(*found, value);
        return binding::Narrow(value);
    };
    EXPECT_EQ(text(TwDeliveryProblems::kTitle), "Review");
    EXPECT_EQ(text(TwDeliveryProblems::kRecipient), ".schedule://bob@calsrv:5300/");
    EXPECT_EQ(text(TwDeliveryProblems::kReason), "that server is not among PeerServers");
    bool givenUp = false;
    const TwValueHolder* flag = FindPropertyValueByName(record, UString(TwDeliveryProblems::kGivenUp));
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(ExtractBool(*flag, givenUp) && givenUp);
}

}  // namespace
