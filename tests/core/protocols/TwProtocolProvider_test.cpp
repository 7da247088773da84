// The mail send protocol's provider on its own: receivers, options, the
// single-service factory. Messages through SMTP: TwMailDelivery_test.
#include "core/protocols/TwProtocolProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/items/TwParticipant.h"
#include "core/items/TwProtocolEvent.h"
#include "core/protocols/exService_getProvider.h"
#include "core/remote/TwPropertySet.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/mail_system.h"
#include "tests/support/test_support.h"

namespace {

using binding::Reference;
using binding::UString;
using binding::XInterface;

// Holds a provider taken straight from its factory, without delivery or a sink, so these tests
// look at what the provider accepts, keeps and reports. provider_ does not own the object: the
// factory's reference keeps it alive, and a test that drops or replaces the provider has to update
// the pointer for TearDown.
class TwProtocolProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        mail::RegisterMailServices();
        ASSERT_TRUE(exService_getProvider(TwProtocolProvider::kImplementationName, factory_));
        ASSERT_TRUE(factory_);
        provider_ = Provider(factory_());
        ASSERT_NE(provider_, nullptr);
        SetOption(u"ChangeCollectTimeout", 600);  // runs are started by hand
    }
    void TearDown() override {
        if (provider_ != nullptr) provider_->dispose();
    }

    static TwProtocolProvider* Provider(const Reference<XInterface>& object) {
        return binding::CastTo<TwProtocolProvider>(object.get());
    }

    // Only for options held as a 16 bit number; SetEnable exists apart because the value's type
    // has to match the option.
    void SetOption(const char16_t* name, uint16_t value) {
        binding::Sequence values(binding::PropertyValueType(), 1);
        auto& v = values.Element<binding::PropertyValue>(0);
        v.name = name;
        v.value.SetUInt16(value);
        provider_->SetValues(values);
    }
    void SetEnable(bool on) {
        binding::Sequence values(binding::PropertyValueType(), 1);
        auto& v = values.Element<binding::PropertyValue>(0);
        v.name = u"Enable";
        v.value.SetBool(on);
        provider_->SetValues(values);
    }

    // An empty reference means that the provider refused the url or is disabled.
    Reference<XScheduleWriteContainer> Open(const char16_t* url) {
        Reference<XScheduleWriteContainer> out;
        provider_->GetWriteContainer(out, url, u"Events");
        return out;
    }

    // An event's values as the distribution writes them.
    static binding::Sequence Values(const char16_t* title, const char16_t* replier = nullptr,
                                    const char16_t* second = nullptr) {
        auto item = TwProtocolEvent::Class()->GetDefaultObject()->Clone();
        auto& e = *static_cast<TwProtocolEvent*>(item.get());
        e.Uid = u"item-1";
        e.Title = title;
        e.Owner.Address = u"owner@example.org";
        e.Owner.ResourceUid.Set(UString(u".schedule://owner@calsrv/"));
        // Either name may be null and is then skipped, so an event gets none, one or two
        // participants in the order given.
        for (const char16_t* who : {replier, second}) {
            if (who == nullptr) continue;
            TwParticipant* p = e.Participants.Append();
            p->Name = who;
            p->Address = UString(who) + UString(u"@example.org");
            p->ResourceUid.Set(UString(u"mailto:") + UString(who) + UString(u"@example.org"));
        }
        Reference<binding::XPropertyAccessor> row;
        TwPropertySet::GetWrapper(row, static_cast<XInterface*>(nullptr), item.get(), 0);
        binding::Sequence values;
        TwPropertySet::CastTo(row.get())->GetPropertyValues(values, 1);
        return values;
    }

    binding::ServiceManager::Factory factory_;
    TwProtocolProvider* provider_ = nullptr;
};

// The scheme is matched without regard to case and may be followed by two slashes, while the
// address keeps its case. Lists, header fields after a question mark, encoded line breaks and
// display names are refused as a whole, not cut down to a usable part.
TEST(TwProtocolProviderAddressTest, OnlyOnePlainMailboxIsAReceiver) {
    struct Case {
        const char16_t* url;
        const char* address;  // null: refused
    };
    const Case cases[] = {
        {u"mailto:Ann.Lee@Example.org", "Ann.Lee@Example.org"},
        {u"MAILTO:bob@example.org", "bob@example.org"},
        {u"mailto://bob@example.org", "bob@example.org"},
        {u"mailto:a@example.org,b@example.org", nullptr},
        {u"mailto:a@example.org?bcc=b@example.org", nullptr},
        {u"mailto:a@example.org%0D%0ABcc:b@example.org", nullptr},
        {u"mailto:Ann <a@example.org>", nullptr},
        {u"mailto:", nullptr},
        {u"mailto:no-at-sign", nullptr},
        {u".schedule://ann@calsrv:5100/", nullptr},
        {u"http://example.org/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        std::string address;
        const bool ok = TwProtocolProvider::MailAddressOf(c.url, address);
        EXPECT_EQ(ok, c.address != nullptr);
        // The address is compared only for accepted urls; for a refused one nothing is expected of
        // the output.
        if (ok && c.address != nullptr) {
            EXPECT_EQ(address, c.address);
        }
    }
}

TEST_F(TwProtocolProviderTest, TheFactoryGivesOneProviderUntilItIsDisposed) {
    EXPECT_EQ(Provider(factory_()), provider_);
    // Keeps the disposed provider in memory. Otherwise the new one could be created at the same
    // address, and the comparison of pointers below would fail by chance.
    const Reference<XScheduleSendProtocol> keep(provider_);
    provider_->dispose();
    TwProtocolProvider* next = Provider(factory_());
    EXPECT_NE(next, provider_);
    // TearDown then disposes the new provider; the old one is already disposed.
    provider_ = next;
}

TEST_F(TwProtocolProviderTest, DisabledOrNonMailUrlsGetNoContainer) {
    EXPECT_FALSE(Open(u".schedule://ann@calsrv:5100/"));
    EXPECT_FALSE(Open(u"mailto:a@example.org?subject=x"));
    // The same url is accepted first, so the refusal after SetEnable can only come from the
    // option.
    ASSERT_TRUE(Open(u"mailto:ann@example.org"));
    SetEnable(false);
    EXPECT_FALSE(Open(u"mailto:ann@example.org"));
    EXPECT_EQ(provider_->GetQueuedCount(), 0u);
}

TEST_F(TwProtocolProviderTest, OptionsReadBackByName) {
    SetOption(u"ChangeCollectTimeout", 7);
    const binding::Sequence values = provider_->GetValues();
    bool found = false;
    for (size_t i = 0; i < values.Length(); ++i) {
        const auto& v = values.Element<binding::PropertyValue>(i);
        uint16_t timeout = 0;
        // The value also has to read back as the 16 bit type it was set with; a match by name
        // alone does not count as found.
        if (v.name == UString(u"ChangeCollectTimeout") && v.value.GetUInt16(timeout)) {
            EXPECT_EQ(timeout, 7);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(TwProtocolProviderTest, WithoutAMailSystemTheQueueIsKeptAndOnlyItsEndDropsIt) {
    mail::UnregisterMailServices();
    {
        // The container lives only in this block, so it cannot be what keeps the sender alive when
        // the factory is let go below.
        const auto target = Open(u"mailto:ann@example.org");
        ASSERT_TRUE(target);
        binding::Sequence none;
        target->Write(1, u"item-1", none);
    }
    // Stays in place until after the factory is let go, so it records both the failed run and the
    // loss reported at the end.
    test_support::DiagnosticRecorder diagnostics;
    provider_->SendQueued();
    EXPECT_EQ(provider_->GetQueuedCount(), 1u);
    // The last reference goes: the sender tries once more, then says what is lost.
    provider_ = nullptr;
    // provider_ is cleared first, since this releases the object it points to and TearDown must
    // not touch it.
    factory_ = nullptr;
    // Has to come after the release: with a mail system registered, the sender's last try could
    // succeed and nothing would be reported as dropped.
    mail::RegisterMailServices();
    std::string said;
    for (const auto& line : diagnostics.Take()) said += line + "\n";
    EXPECT_NE(said.find("kept for the next run"), std::string::npos) << said;
    EXPECT_NE(said.find("1 queued notification(s) dropped"), std::string::npos) << said;
}

}  // namespace
