// The event cache over the local calendar: a range holds the events that
// overlap its days and none that only touch them at midnight, and an event
// in two ranges reaches the view once.
#include "client/views/common/TwEventRangeCache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/remote/TwScheduleUrl.h"
#include "tests/client/session/client_exchange_test.h"
#include "tests/client/views/range_cache_test_support.h"
#include "tests/core/vcal/exchange_test_support.h"

namespace {

using binding::UString;
using range_test::At;
using range_test::ViewListener;

class LocalCalendarCacheTest : public client_exchange_test::ClientExchangeTest {
protected:
    void TearDown() override {
        // The cache refers to the base fixture's view and reports to the listener, so it goes
        // before the base class takes its session down.
        cache_.reset();
        ClientExchangeTest::TearDown();
    }

    // The uid doubles as the title, and the time zone is UTC so that the midnights given here are
    // the ones the range is compared with.
    void AddEvent(const char16_t* uid, tools::DateTime start, tools::DateTime end) {
        TwEvent event;
        event.Uid = UString(uid);
        event.Title = UString(uid);
        event.TimeZoneUid = UString(u"UTC");
        event.StartDate = start;
        event.EndDate = end;
        UString owner;
        // Builds the owner from the running server's host and port, which makes the event alice's
        // own; the access check in the first test depends on it.
        MakeScheduleUrl(owner, server_->GetHostName(), server_->GetPort(), UString(u"alice"), UString());
        event.Owner.ResourceUid.Set(owner);
        Insert(*viewA_, u"a", event);
    }

    // Shows the dates and runs the GUI loop until the cache completed.
    void Show(std::vector<tools::Date> dates) {
        cache_ = std::make_unique<TwEventRangeCache>(
            binding::Reference<XRemoteScheduleDataView>(viewA_.get()), UString(TwEventRangeCache::kEventsContainer),
            UString(u"a"), kTwVEventPropertyNames, nullptr, &listener_);
        ASSERT_TRUE(cache_->SetDates(dates));
        // A load that never completes ends the loop after 60 seconds. The assertion below then
        // fails and prints the notices so far, instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        gui::Application::RunUntil([&] {
            return (!listener_.log.empty() && listener_.log.back() == "128") ||
                   std::chrono::steady_clock::now() > deadline;
        });
        // Checked first, because back() on an empty log is undefined.
        ASSERT_FALSE(listener_.log.empty());
        ASSERT_EQ(listener_.log.back(), "128") << listener_.Take();
    }

    ViewListener listener_;
    std::unique_ptr<TwEventRangeCache> cache_;
};

// Both dates fall into one range, 1 May 0:00 to 3 May 24:00. The first two events meet a bound
// exactly and stay out; the next two cross one by 30 minutes and are in.
TEST_F(LocalCalendarCacheTest, RangeTakesOverlapsNotMidnightTouches) {
    AddEvent(u"ends-at-first-midnight", At(20260430, 10), At(20260501, 0));
    AddEvent(u"starts-after-last-day", At(20260504, 0), At(20260504, 1));
    AddEvent(u"into-first-day", At(20260430, 23), At(20260501, 0, 30));
    AddEvent(u"out-of-last-day", At(20260503, 23, 30), At(20260504, 1));
    AddEvent(u"bridged-day", At(20260502, 9), At(20260502, 10));
    Show({tools::Date(20260501), tools::Date(20260503)});
    EXPECT_EQ(listener_.Known(), (std::vector<std::string>{"bridged-day", "into-first-day", "out-of-last-day"}));
    const TwVEvent* record = cache_->FindEventByUid(UString(u"into-first-day"));
    ASSERT_NE(record, nullptr);
    // The event's own end comes back, not one cut to the range.
    EXPECT_EQ(record->EndDate, At(20260501, 0, 30));
    EXPECT_EQ(record->AccessMode & 0x3, 0x3);  // alice's own event
}

// 18 days lie between 1 and 20 May, so there are two ranges. "long" overlaps both and the server
// delivers it for each, while "early" is in the first only; the merge must leave one copy of
// "long".
TEST_F(LocalCalendarCacheTest, EventInTwoRangesReachesTheViewOnce) {
    AddEvent(u"long", At(20260501, 9), At(20260520, 9));
    AddEvent(u"early", At(20260501, 9), At(20260501, 10));
    Show({tools::Date(20260501), tools::Date(20260520)});
    ASSERT_EQ(cache_->GetRangeCount(), 2);
    EXPECT_EQ(listener_.Known(), (std::vector<std::string>{"early", "long"}));
    EXPECT_EQ(listener_.duplicates, 0);
    // The surviving copy can still be looked up, so dropping the other did not take its piece
    // along.
    ASSERT_NE(cache_->FindPieceByUid(UString(u"long")), nullptr);
}

}  // namespace
