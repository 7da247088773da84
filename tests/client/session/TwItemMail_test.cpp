// Item mail and item form addresses over a local data view of an in-process
// server: the form address's keys and type, and the mail placed in the
// published out-box (read back through its anchor) with its times in UTC
// while the caller's view keeps another zone.
#include "client/session/TwItemMail.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/session/TwContainerUpdates.h"
#include "client/session/TwHookRegistry.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTimeZone.h"
#include "core/protocols/ComposeNotificationMessage.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "local_view_test_support.h"
#include "platform/binding/property_set.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/mail/mail_anchor.h"
#include "platform/mail/mail_system.h"

namespace {

using namespace ldvtest;
using binding::Reference;
using binding::UString;
using binding::XInterface;

// Container path and owner that AddEvent stores under and the mail tests pass on. The owner is the
// uid SetUp gives to user "one", so the logged-in user owns the stored event.
const UString kEvents(u"Client.Rights.Events");
const UString kOwner(u"u1");

// The context of a configured server "srv-1": new views of one server.
class ServerLink final : public TwServerConnectionLink {
public:
    explicit ServerLink(TwScheduleServer* server) : server_(server) {}
    void CheckConnection() override {}
    // Each call makes a new view on the same server, so views opened through one link work on the
    // same stored data.
    Reference<XRemoteScheduleDataView> OpenServerDataView() override {
        Reference<TwDataView> view = tools::Make<TwDataView>();
        view->Attach(server_);
        return Reference<XRemoteScheduleDataView>(view.get());
    }
    // This uid is what the form addresses below show as "serveruid=srv-1".
    void GetServerPath(TwCalendarServerPath& out) override { out.Uid = u"srv-1"; }
    UString GetTimeZoneUid() override { return {}; }

private:
    // Not owned: the fixture's server has to outlive the link and the views attached through it.
    TwScheduleServer* server_;
};

// One call of the component loader, with its strings narrowed for comparing. Of the arguments only
// the number is kept, as the mail test expects none.
struct Load {
    std::string address;
    std::string frame;
    int32_t flags;
    size_t args;
};

class TwItemMailTest : public LocalViewTest {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }

    void SetUp() override {
        // The order matters: the link copies the raw server pointer, so the server starts first,
        // and the user and zones exist before the login and setTimeZone name them.
        LocalViewTest::SetUp();
        StartServer();
        AddUser(u"u1", u"one", u"Secret");
        AddZones();
        link_ = std::make_shared<ServerLink>(server_.get());
        local_ = tools::Make<LocalDataView>();
        local_->Attach(link_->OpenServerDataView(), link_);
        local_->login(UString(u"one"), UString(u"Secret"));
        // Handles events until the view counts at least one user view load, so no test body starts
        // before that.
        gui::Application::RunUntil([&] { return local_->GetUserViewLoads() > 0; });
        // The caller works an hour east of UTC.
        local_->setTimeZone(u"plus1");

        // The services are registered before the mail system is asked for, since CreateInstance
        // looks it up by its service name.
        mail::RegisterMailServices();
        system_ = mail::QueryMailSystem(
            binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
        ASSERT_TRUE(system_);
        // Takes the desktop's place: records each load and opens the message. The lambda captures
        // the fixture, so TearDown clears the loader before anything else.
        TwHookRegistry::Get().SetComponentLoader(
            [this](const UString& address, const UString& frame, int32_t flags,
                   const std::vector<binding::NamedValue>& args) {
                loads_.push_back({binding::Narrow(address), binding::Narrow(frame), flags, args.size()});
                // The desktop opens the message while the composer holds it.
                const auto anchor = mail::QueryAnchor(
                    binding::ServiceManager::Instance().CreateInstance(mail::kAnchorService).get());
                // A failed ASSERT here leaves only the lambda, not the test. The load is already
                // recorded by then, and opened_ stays empty.
                ASSERT_TRUE(anchor && anchor->bind(address));
                opened_ = anchor->getContent();
            });
        (void)gui::test::TakeMessageBoxLog();
    }
    void TearDown() override {
        TwHookRegistry::Get().SetComponentLoader(nullptr);
        // The opened message is let go before its out-box is withdrawn and the services go.
        // outBox_ is empty in tests that published none, so those skip the withdrawal.
        opened_.Clear();
        if (!outBox_.IsEmpty()) mail::WithdrawContent(outBox_);
        mail::UnregisterMailServices();
        // View and link go before the base class's TearDown, because both lead to the server
        // through a raw pointer.
        local_.Clear();
        link_.reset();
        DrainUserViews();
        LocalViewTest::TearDown();
    }

    // Offsets are in seconds east of UTC: 3600 is one hour, so 10:00 in "plus1" is 09:00 in UTC.
    void AddZones() {
        AddFixedZone(u"UTC", 0);
        AddFixedZone(u"plus1", 3600);
    }

    void PublishOutBox() {
        const Reference<XInterface> made =
            system_->openFolder(u"file:///tmp/tw-item-mail/")->createContent(mail::kOutBoxType);
        // The cast gives null when the created content is no OutBox. The ASSERT then returns with
        // outBox_ still empty, so TearDown withdraws nothing.
        Reference<mail::OutBox> box(dynamic_cast<mail::OutBox*>(mail::QueryFolder(made.get()).get()));
        ASSERT_TRUE(box);
        outBox_ = mail::PublishOutBox(box, u"file:///tmp/tw-item-mail/");
    }

    // The uid of the one event, stored from the caller's view at 10:00 of
    // its zone.
    UString AddEvent() {
        TwEvent event;
        event.Title = u"Review";
        // The digits read as hour, minute, second from the left: 10000000 is 10:00:00 and 11000000
        // is 11:00:00, on 5 January 2026.
        event.StartDate = tools::DateTime(tools::Date(20260105), tools::Time(10000000));
        event.EndDate = tools::DateTime(tools::Date(20260105), tools::Time(11000000));
        InsertContainerItem(*local_, kEvents, kOwner, event);
        TwPropertySetUpdateList found;
        local_->query(found, kEvents, kOwner, TwPropertySetQuery(), TwPropertyNameList());
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. On a wrong count the caller gets an empty uid.
        EXPECT_EQ(found.Count(), 1);
        return found.Count() == 1 ? found.At(0)->Uid : UString();
    }

    size_t MessageCount() { return system_->getContentAddresses(UString(), mail::kMessageType).size(); }

    std::shared_ptr<ServerLink> link_;
    Reference<LocalDataView> local_;
    Reference<mail::XMailSystem> system_;
    UString outBox_;
    std::vector<Load> loads_;
    Reference<XInterface> opened_;
};

TEST_F(TwItemMailTest, TheFormAddressCarriesItsKeysInOrderAndTheType) {
    struct Case {
        const char16_t* path;
        uint8_t withPage;
        const char* address;
    };
    // The path picks the type: with "Recurring." it is event, without it event_norecur, and a
    // resource path adds no type at all. A set withPage puts "page=1" before the type, and the
    // blank in "cal 1" is written as %20.
    const Case cases[] = {
        {u"Recurring.Client.Rights.Events", 0,
         ".component:tw/formular?serveruid=srv-1&calendaruid=cal%201&uid=i1&type=event"},
        {u"Client.Rights.Events", 1,
         ".component:tw/formular?serveruid=srv-1&calendaruid=cal%201&uid=i1&page=1&type=event_norecur"},
        {u"Client.Rights.Tasks", 0, ".component:tw/formular?serveruid=srv-1&calendaruid=cal%201&uid=i1&type=task"},
        {u"Rights.Resources", 0, ".component:tw/formular?serveruid=srv-1&calendaruid=cal%201&uid=i1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(c.path));
        UString out;
        MakeItemFormUrl(*local_, out, c.path, u"i1", u"cal 1", c.withPage);
        EXPECT_EQ(binding::Narrow(out), c.address);
    }
}

TEST_F(TwItemMailTest, WithoutItsConnectionTheFormAddressHasNoServer) {
    // The view was attached with this link, yet dropping the fixture's pointer is enough to lose
    // the server uid: the view does not keep its connection alive.
    link_.reset();
    UString out;
    MakeItemFormUrl(*local_, out, u"Client.Rights.Tasks", u"i1", u"c1", 0);
    EXPECT_EQ(binding::Narrow(out), ".component:tw/formular?calendaruid=c1&uid=i1&type=task");
}

TEST_F(TwItemMailTest, WithoutAnOutBoxTheUserIsToldAndNothingIsMade) {
    const UString uid = AddEvent();
    ComposeItemMail(*local_, uid, kEvents, kOwner);
    const std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, kNoOutBoxText);
    EXPECT_FALSE(shown[0].text.empty());
    EXPECT_EQ(MessageCount(), 0u);
    EXPECT_TRUE(loads_.empty());
}

TEST_F(TwItemMailTest, AnUnknownItemMakesNothingAndIsToldWithItsReason) {
    PublishOutBox();
    // The container holds an event, so the failure comes from the unknown uid and not from an
    // empty container.
    AddEvent();
    ComposeItemMail(*local_, u"no-such-item", kEvents, kOwner);
    const std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("not found"), std::string::npos);
    EXPECT_EQ(MessageCount(), 0u);
    EXPECT_TRUE(loads_.empty());
}

TEST_F(TwItemMailTest, WithoutAMailSystemTheUserIsToldWhy) {
    const UString uid = AddEvent();
    // The event is stored first, then the services are missing only while the mail is composed.
    // They are registered again so that TearDown finds what it unregisters.
    mail::UnregisterMailServices();
    ComposeItemMail(*local_, uid, kEvents, kOwner);
    mail::RegisterMailServices();
    const std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("no mail system"), std::string::npos);
    EXPECT_TRUE(loads_.empty());
}

TEST_F(TwItemMailTest, AnEventMailCarriesUtcTimesAndOpensInANewWindow) {
    PublishOutBox();
    const UString uid = AddEvent();
    ComposeItemMail(*local_, uid, kEvents, kOwner);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());

    // Lists the out-box itself, so a message made in some other folder would not count.
    const std::vector<UString> messages = system_->getContentAddresses(outBox_, mail::kMessageType);
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(loads_.size(), 1u);
    EXPECT_EQ(loads_[0].address, binding::Narrow(messages[0]));
    EXPECT_EQ(loads_[0].frame, "_blank");
    EXPECT_EQ(loads_[0].flags, 0);
    EXPECT_EQ(loads_[0].args, 0u);

    // Reads the message the loader opened by its address, not an object handed over by the
    // composer.
    const auto message = binding::QueryInterfaceAs<binding::XPropertyAccessor>(opened_.get(),
                                                                               binding::keys::kXPropertyAccessor);
    ASSERT_TRUE(message);
    Reference<XInterface> body;
    ASSERT_TRUE(message->GetPropertyValue(mail::kMessageBody).GetInterface(body));
    const Reference<mail::XDataContainer> root = mail::QueryDataContainer(body.get());
    ASSERT_TRUE(root);
    std::string attachment;
    // Looks for the calendar part by its content type. Without one the text stays empty and the
    // checks below fail.
    for (int32_t i = 0; i < root->getPartCount(); ++i) {
        if (root->getPart(i)->getContentType() == binding::Wide(kAttachmentType)) {
            const std::vector<uint8_t> data = root->getPart(i)->getData();
            attachment.assign(data.begin(), data.end());
        }
    }
    EXPECT_NE(attachment.find("BEGIN:VEVENT"), std::string::npos) << attachment;
    // Stored at 10:00 to 11:00 one hour east of UTC, so the mail must say 09:00 to 10:00 with the
    // "Z" of UTC.
    EXPECT_NE(attachment.find("DTSTART:20260105T090000Z"), std::string::npos) << attachment;
    EXPECT_NE(attachment.find("DTEND:20260105T100000Z"), std::string::npos) << attachment;

    // The caller's view still shows its own zone.
    EXPECT_EQ(local_->GetTimeZoneUid(), UString(u"plus1"));
    TwPropertySetUpdateList found;
    local_->query(found, kEvents, kOwner, TwPropertySetQuery(), TwPropertyNameList());
    ASSERT_EQ(found.Count(), 1);
    // Points into found, so it is valid only as long as that list is.
    const TwValueHolder* start = nullptr;
    for (uint16_t i = 0; i < found.At(0)->Values.Count(); ++i) {
        if (found.At(0)->Values.At(i)->PropertyName == UString(u"StartDate")) start = &found.At(0)->Values.At(i)->Value;
    }
    ASSERT_NE(start, nullptr);
    tools::DateTime shown;
    ASSERT_TRUE(ExtractDateTime(*start, shown));
    // Still 10:00 as stored: had composing left the caller's view in UTC, this would read 09:00.
    EXPECT_EQ(shown, tools::DateTime(tools::Date(20260105), tools::Time(10000000)));
}

}  // namespace
