// The owning job list: empty slots, deleting ranges that reach past the end,
// and look-ups past the end.
#include "core/dataview/TwJobList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job_test_support.h"

namespace {

using jobtest::Job;
using jobtest::Journal;

TEST(TwJobTest, ListDeleteRange) {
    Journal journal;
    auto build = [&] {
        auto list = std::make_unique<TwJobList>();
        list->Append(Job("a", &journal));
        list->Append(nullptr);
        list->Append(Job("c", &journal));
        list->Append(Job("d", &journal));
        return list;
    };
    struct Case {
        uint16_t start, count;
        std::vector<std::string> destroyed;
        uint16_t left;
    };
    const Case cases[] = {
        {0, 0, {}, 4},                // count 0 changes nothing
        {1, 2, {"c.dtor"}, 2},        // the empty slot goes too
        {0, 4, {"a.dtor", "c.dtor", "d.dtor"}, 0},
        {3, 100, {"d.dtor"}, 3},      // stops at the end
        {9, 1, {}, 4},                // starts past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
        auto list = build();
        const size_t before = journal.Entries().size();
        list->DeleteRange(c.start, c.count);
        const auto all = journal.Entries();
        EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.destroyed);
        EXPECT_EQ(list->Count(), c.left);
    }
    TwJobList list;
    list.Append(Job("x", nullptr));
    EXPECT_EQ(list.Get(1), nullptr);
    EXPECT_NE(list.Get(0), nullptr);
}

}  // namespace
