// Content addresses and anchors: published out-boxes are listed by kind and
// scope, an anchor binds to what has an address and gives its folder, a
// message made in a published out-box tells its address, and withdrawing
// an out-box takes its messages with it; an in-tray is published under
// its own URL.
#include "platform/mail/mail_anchor.h"

#include <gtest/gtest.h>

#include "platform/binding/property_set.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/maildir_box.h"

namespace {

using binding::Reference;
using binding::UString;
using binding::XInterface;

// The tests share what is published in the process, not just the fixture's members, so an address
// left behind by one test would show up in the listings of the next.
class MailAnchorTest : public ::testing::Test {
protected:
    void SetUp() override {
        mail::RegisterMailServices();
        // Registration has to come first, as the service manager is asked here for the system by
        // its service name.
        system = mail::QueryMailSystem(
            binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
        ASSERT_TRUE(system);
    }
    void TearDown() override {
        // Two tests withdraw an address themselves and leave it in this list, so WithdrawContent
        // is called a second time for it here and has to accept that.
        for (const UString& address : published) mail::WithdrawContent(address);
        mail::UnregisterMailServices();
    }

    // A new out-box in the folder at url, published there.
    UString Publish(const char16_t* url, Reference<mail::OutBox>* box = nullptr) {
        const Reference<XInterface> made = system->openFolder(url)->createContent(mail::kOutBoxType);
        // PublishOutBox takes the concrete OutBox, while createContent gives a plain interface,
        // hence the way over the folder interface and the cast. When the cast fails the check
        // below records it, and the helper goes on with an empty reference.
        Reference<mail::OutBox> outBox(dynamic_cast<mail::OutBox*>(mail::QueryFolder(made.get()).get()));
        EXPECT_TRUE(outBox);
        // Handed out for a test that publishes the same object twice.
        if (box != nullptr) *box = outBox;
        const UString address = mail::PublishOutBox(outBox, url);
        published.push_back(address);
        return address;
    }

    Reference<mail::XAnchor> NewAnchor() {
        return mail::QueryAnchor(binding::ServiceManager::Instance().CreateInstance(mail::kAnchorService).get());
    }

    Reference<mail::XMailSystem> system;
    // Filled by Publish, and by hand in the in-tray test, which does not go through Publish.
    std::vector<UString> published;
};

TEST_F(MailAnchorTest, PublishedOutBoxesAreListedByKindAndScope) {
    // An empty first argument sets no scope. The empty result also shows that no earlier test left
    // an out-box published.
    EXPECT_TRUE(system->getContentAddresses(UString(), mail::kOutBoxType).empty());
    Reference<mail::OutBox> box;
    const UString first = Publish(u"file:///tmp/a/", &box);
    const UString second = Publish(u"file:///tmp/b/");
    EXPECT_NE(first, second);
    // Publishing again gives the same address.
    EXPECT_EQ(mail::PublishOutBox(box, u"file:///tmp/a/"), first);

    // Vectors compare in order, so this also holds the listing to the order of publishing, with
    // the first address there once although its box was published twice.
    EXPECT_EQ(system->getContentAddresses(UString(), mail::kOutBoxType), (std::vector<UString>{first, second}));
    EXPECT_EQ(system->getContentAddresses(u"file:///tmp/b/", mail::kOutBoxType), std::vector<UString>{second});
    EXPECT_TRUE(system->getContentAddresses(UString(), mail::kMessageType).empty());
    // An out-box nobody published has no address.
    (void)system->openFolder(u"file:///tmp/c/")->createContent(mail::kOutBoxType);
    EXPECT_EQ(system->getContentAddresses(UString(), mail::kOutBoxType).size(), 2u);
}

TEST_F(MailAnchorTest, AnAnchorBindsToAddressedContentOnly) {
    const UString address = Publish(u"file:///tmp/anchor/");
    const Reference<mail::XAnchor> anchor = NewAnchor();
    ASSERT_TRUE(anchor);
    // A failed bind must leave the anchor as it was: no address and no folder.
    EXPECT_FALSE(anchor->bind(u"murk:out-box/999999"));
    EXPECT_TRUE(anchor->getAddress().IsEmpty());
    EXPECT_FALSE(anchor->getFolder());

    ASSERT_TRUE(anchor->bind(address));
    EXPECT_EQ(anchor->getAddress(), address);
    const Reference<mail::XFolder> folder = anchor->getFolder();
    ASSERT_TRUE(folder);

    // A message made there has an address of its own inside the out-box.
    const Reference<XInterface> message = folder->createContent(mail::kMessageType);
    const Reference<mail::XAnchor> own = mail::QueryAnchor(message.get());
    ASSERT_TRUE(own);
    const UString messageAddress = own->getAddress();
    EXPECT_FALSE(messageAddress.IsEmpty());
    // The scope here is the out-box's own address, where the test above gave a folder's URL.
    EXPECT_EQ(system->getContentAddresses(address, mail::kMessageType), std::vector<UString>{messageAddress});

    // Another anchor reaches the same message; the message is no folder.
    const Reference<mail::XAnchor> other = NewAnchor();
    ASSERT_TRUE(other->bind(messageAddress));
    // The pointers are compared, so the second anchor must reach the very same object and not an
    // equal copy.
    EXPECT_EQ(other->getContent().get(), mail::QueryAnchor(message.get())->getContent().get());
    EXPECT_FALSE(other->getFolder());
    // The address itself is good, as it was bound above; it is the message's own anchor that
    // refuses to be bound elsewhere.
    EXPECT_FALSE(own->bind(address));
}

TEST_F(MailAnchorTest, MessagesOfAnUnpublishedOutBoxHaveNoAddress) {
    const Reference<XInterface> box = system->openFolder(u"file:///tmp/sender/")->createContent(mail::kOutBoxType);
    const Reference<XInterface> message = mail::QueryFolder(box.get())->createContent(mail::kMessageType);
    const Reference<mail::XAnchor> own = mail::QueryAnchor(message.get());
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->getAddress().IsEmpty());
    // The message's address is empty too, yet an empty argument must not count as a match for it.
    EXPECT_FALSE(own->bind(UString()));
    EXPECT_TRUE(system->getContentAddresses(UString(), mail::kMessageType).empty());
}

TEST_F(MailAnchorTest, WithdrawingAnOutBoxTakesItsMessages) {
    const UString kept = Publish(u"file:///tmp/kept/");
    const UString gone = Publish(u"file:///tmp/gone/");
    const Reference<mail::XAnchor> anchor = NewAnchor();
    ASSERT_TRUE(anchor->bind(gone));
    const Reference<XInterface> message = anchor->getFolder()->createContent(mail::kMessageType);
    // Taken before the withdrawal, so that the bind below tries an address that was valid once.
    const UString messageAddress = mail::QueryAnchor(message.get())->getAddress();

    mail::WithdrawContent(gone);
    EXPECT_EQ(system->getContentAddresses(UString(), mail::kOutBoxType), std::vector<UString>{kept});
    EXPECT_TRUE(system->getContentAddresses(UString(), mail::kMessageType).empty());
    // A fresh anchor for each try, so that the refusal comes from the address and not from an
    // earlier binding.
    EXPECT_FALSE(NewAnchor()->bind(messageAddress));
    EXPECT_FALSE(NewAnchor()->bind(gone));
}

TEST_F(MailAnchorTest, AnInTrayIsListedUnderItsOwnURLWithItsTitle) {
    const UString work(u"file:///home/ann/Maildir/work");
    const UString home(u"file:///home/ann/Maildir/home");
    ASSERT_TRUE(mail::PublishInTray(work, u"work"));
    // Recorded only after the publishing succeeded, for TearDown to withdraw.
    published.push_back(work);
    ASSERT_TRUE(mail::PublishInTray(home, u"home"));
    published.push_back(home);
    // Again under the same URL: the first stays, once.
    EXPECT_TRUE(mail::PublishInTray(work, u"other"));
    EXPECT_FALSE(mail::PublishInTray(UString(), u"none"));
    EXPECT_EQ(system->getContentAddresses(UString(), mail::kPop3BoxType), (std::vector<UString>{work, home}));
    EXPECT_TRUE(system->getContentAddresses(UString(), mail::kOutBoxType).empty());

    const Reference<mail::XAnchor> anchor = NewAnchor();
    ASSERT_TRUE(anchor->bind(work));
    // The bind succeeded, so an empty folder here means that an in-tray has content but is no
    // folder.
    EXPECT_FALSE(anchor->getFolder());
    const auto properties = binding::QueryInterfaceAs<binding::XPropertyAccessor>(anchor->getContent().get(),
                                                                                 binding::keys::kXPropertyAccessor);
    ASSERT_TRUE(properties);
    UString title;
    UString url;
    ASSERT_TRUE(properties->GetPropertyValue(mail::kTitle).GetString(title));
    ASSERT_TRUE(properties->GetPropertyValue(u"URL").GetString(url));
    // The second publishing offered the title "other", which must not have replaced this one.
    EXPECT_EQ(title, UString(u"work"));
    EXPECT_EQ(url, work);
    // Nobody renames an in-tray through its anchor.
    binding::Any renamed;
    renamed.SetString(u"renamed");
    properties->SetPropertyValue(mail::kTitle, renamed);
    // The setter's outcome is not looked at, so reading the title back is what shows that the
    // change was ignored.
    ASSERT_TRUE(properties->GetPropertyValue(mail::kTitle).GetString(title));
    EXPECT_EQ(title, UString(u"work"));

    mail::WithdrawContent(work);
    EXPECT_FALSE(NewAnchor()->bind(work));
    EXPECT_EQ(system->getContentAddresses(UString(), mail::kPop3BoxType), std::vector<UString>{home});
}

}  // namespace
