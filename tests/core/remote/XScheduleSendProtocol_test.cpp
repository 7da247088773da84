// Send protocols: the service name for a URL's scheme, and reaching a write
// target through a service registered with the process service manager. Every
// missing or failing step gives no target rather than an error.
#include "core/remote/XScheduleSendProtocol.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/remote/XScheduleWriteContainer.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/service_manager.h"
#include "remote_test_fakes.h"

namespace {

using binding::Reference;
using binding::UString;
using remote_test::FakeSendProtocol;
using remote_test::WrittenMessage;

// The names share a prefix and end in the URL's scheme without its leading dot: ".schedule" gives
// "schedule". The last two serve schemes made up for the failure cases.
constexpr char16_t kScheduleService[] = u"kelvarn.one.schedule.ScheduleSendProtocol.schedule";
constexpr char16_t kMailService[] = u"kelvarn.one.schedule.ScheduleSendProtocol.mailto";
constexpr char16_t kBrokenService[] = u"kelvarn.one.schedule.ScheduleSendProtocol.broken";
constexpr char16_t kPlainService[] = u"kelvarn.one.schedule.ScheduleSendProtocol.plain";

// Can be created as a service but does not offer the send-protocol interface.
class PlainObject final : public binding::RemoteObject {};

// An empty service means that no name can be formed from the URL.
struct NameCase {
    const char16_t* url;
    const char16_t* service;
};

// The scheme is the text before the first colon. The rejected rows have no colon, nothing before
// it, only a dot before it, or a space inside the scheme.
TEST(TwSendProtocolTest, ServiceNameFollowsTheScheme) {
    const NameCase cases[] = {
        {u".schedule://jdoe@calsrv:5100/", kScheduleService},
        {u"mailto:jdoe@example.org", kMailService},
        {u"no scheme here", u""},
        {u":empty", u""},
        {u".:dot only", u""},
        {u"bad scheme://x", u""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        EXPECT_EQ(GetScheduleSendProtocolServiceName(c.url), UString(c.service));
    }
}

// Registers three services before each test: one that works, one that throws on creation and one
// of the wrong kind. The service manager is shared by the whole process, so the registrations must
// be taken back before the next test registers the same names.
class TwSendProtocolServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& manager = binding::ServiceManager::Instance();
        // The factory captures this to reach the two logs, so it must not stay registered after
        // the fixture is gone. The temporary from Make lives until the returned reference has been
        // built from its pointer.
        ASSERT_TRUE(manager.Register(kScheduleService, [this] {
            return Reference<binding::XInterface>(
                static_cast<binding::XComponent*>(tools::Make<FakeSendProtocol>(requests, written).get()));
        }));
        // The exception must be absorbed inside OpenScheduleWriteContainer; the test that uses
        // this service expects an empty target, not a throw.
        ASSERT_TRUE(manager.Register(kBrokenService, []() -> Reference<binding::XInterface> {
            throw binding::RbSystemException(u"cannot start");
        }));
        ASSERT_TRUE(manager.Register(kPlainService, [] {
            return Reference<binding::XInterface>(
                static_cast<binding::XComponent*>(tools::Make<PlainObject>().get()));
        }));
    }
    void TearDown() override {
        auto& manager = binding::ServiceManager::Instance();
        // A true result also shows that the name was still registered when the test ended.
        EXPECT_TRUE(manager.Unregister(kScheduleService));
        EXPECT_TRUE(manager.Unregister(kBrokenService));
        EXPECT_TRUE(manager.Unregister(kPlainService));
    }

    // The fakes hold references to both vectors and append to them, so a test can read what
    // happened after the call.
    std::vector<UString> requests;
    std::vector<WrittenMessage> written;
};

// Follows the full path: the scheme picks the service, the service is asked for a target with the
// URL and container, and the write lands in the log. The URL contains "known", which is what makes
// the fake provider hand out a target.
TEST_F(TwSendProtocolServiceTest, WriteReachesTheTargetOfAKnownCalendar) {
    const UString url(u".schedule://known@calsrv:5100/");
    const Reference<XScheduleWriteContainer> target = OpenScheduleWriteContainer(url, u"Events");
    ASSERT_FALSE(target.IsEmpty());
    // The fake logs only the length of the sequence, so three default values are enough to
    // recognise it.
    target->Write(TwSendKind::kReply, u"item-1", binding::Sequence(binding::PropertyValueType(), 3));

    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], url + u"|Events");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].kind, TwSendKind::kReply);
    EXPECT_EQ(written[0].uid, UString(u"item-1"));
    EXPECT_EQ(written[0].values, 3u);
}

// Each URL stops at a different step, and all must end in an empty reference without an exception
// reaching the caller.
TEST_F(TwSendProtocolServiceTest, EveryMissingStepGivesNoTarget) {
    const char16_t* urls[] = {
        u".schedule://stranger@calsrv/",  // the provider has no target
        u"mailto:jdoe@example.org",       // no service for the scheme
        u"broken://x",                    // the service fails to start
        u"plain://x",                     // the service is no send protocol
        u"no scheme",
    };
    for (const char16_t* url : urls) {
        SCOPED_TRACE(binding::Narrow(UString(url)));
        EXPECT_TRUE(OpenScheduleWriteContainer(url, u"Tasks").IsEmpty());
    }
    // Only the "stranger" URL gets as far as a provider, which logs the request before refusing
    // it. The other four end earlier.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(written.empty());
}

}  // namespace
