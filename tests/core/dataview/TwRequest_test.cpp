// A request: its description, the completion condition of a synchronous
// one, and posting without a scheduler.
#include "core/dataview/TwRequest.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwRequestScheduler.h"
#include "platform/binding/exceptions.h"
#include "request_test_support.h"

namespace {

using reqtest::Count;
using reqtest::kSync;
using reqtest::LambdaRequest;
using reqtest::Shape;

TEST(TwRequestTest, DescriptionJoinsNameContainerNameAndUid) {
    TwRequestScheduler s;
    LambdaRequest r(&s, Shape{0, 1, u"u1", u"Events"}, nullptr);
    EXPECT_EQ(r.GetDescription(), binding::UString(u"Test: Events/u1"));
    LambdaRequest bare(&s, Shape{}, nullptr);
    EXPECT_EQ(bare.GetDescription(), binding::UString(u"Test: /"));
}

TEST(TwRequestTest, CompletionConditionOnlyForSynchronous) {
    // A synchronous request posted to a scheduler without a worker still runs:
    // nothing but the completion condition carries it.
    TwRequestScheduler s;
    int runs = 0;
    LambdaRequest sync(&s, Shape{kSync}, [&](LambdaRequest&) { ++runs; });
    sync.Post();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(s.GetWorkerCount(), 0u);
}

TEST(TwRequestTest, PostWithoutSchedulerIsRefused) {
    LambdaRequest r(nullptr, Shape{kSync}, nullptr);
    EXPECT_THROW(r.Post(), binding::RbSystemException);
    Count destroyed;
    auto owned = std::make_unique<LambdaRequest>(nullptr, Shape{TwRequestFlags::Owned}, nullptr, &destroyed);
    EXPECT_THROW(TwRequest::Post(std::move(owned)), binding::RbSystemException);
    EXPECT_EQ(destroyed.Get(), 1);
}

}  // namespace
