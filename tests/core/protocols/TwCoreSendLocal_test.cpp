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
#include "core/items/TwEvent.h"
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
    void ObjectInserted(TwObject*) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++count_;
        changed_.notify_all();
    }
    void ObjectRemoved(TwObject*) override {}
    bool WaitForOne() {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return count_ > 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;  // guarded by lock_
};

class CoreSendLocalTest : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        StartServer();
        TwResource* account = AddUser(u"interoperability", u"interoperability", u"shared");
        ASSERT_NE(account, nullptr);
        // As the server makes it: a technical super administrator.
        account->IsScheduleableResource = 0;
        account->IsSuperAdministrator = 1;
        ASSERT_NE(AddUser(u"u-bob", u"bob"), nullptr);
        ASSERT_TRUE(binding::ServiceManager::Instance().Register(UString(TwCoreSendThread::kDataViewService), [this] {
            return Reference<XInterface>(static_cast<XRemoteScheduleDataView*>(NewView().get()));
        }));
        binding::ServiceManager::Factory factory;
        ASSERT_TRUE(exService_getProvider(TwCoreProtocolProvider::kImplementationName, factory));
        object_ = factory();
        provider_ = binding::CastTo<TwCoreProtocolProvider>(object_.get());
        ASSERT_NE(provider_, nullptr);
        TwServerSettings settings;
        ASSERT_TRUE(settings.SetInteroperabilityPassword(u"shared"));
        provider_->SetSettings(settings);
    }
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
    ASSERT_EQ(server_->GetServerOptions()->CoreReceiveOptions.Enable, 0);
    TwStoredContainer* events = server_->GetBaseContainer(UString(u"Events"), UString(u"u-bob"));
    ASSERT_NE(events, nullptr);
    Inserted heard;
    events->AddListener(&heard);

    Reference<XScheduleWriteContainer> target;
    provider_->GetWriteContainer(target, u".schedule://bob@localhost/", u"Events");
    ASSERT_TRUE(target);
    binding::Sequence values(binding::PropertyValueType(), 2);
    values.Element<binding::PropertyValue>(0).name = u"Uid";
    values.Element<binding::PropertyValue>(0).value.SetString(u"E1");
    values.Element<binding::PropertyValue>(1).name = u"Title";
    values.Element<binding::PropertyValue>(1).value.SetString(u"Review");
    target->Write(1, u"E1", values);

    EXPECT_TRUE(heard.WaitForOne());
    provider_->dispose();
    events->RemoveListener(&heard);
    const auto* item = dynamic_cast<const TwEvent*>(events->FindByUid(UString(u"E1")));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Title, UString(u"Review"));
}

}  // namespace
