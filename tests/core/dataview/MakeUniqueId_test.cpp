// Uids of new objects: their form, and uniqueness when many threads make
// them at once (also within one time-stamp unit, through the counter).
#include "core/dataview/MakeUniqueId.h"

#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Parts {
    int64_t stamp;
    int64_t random;
    int64_t counter;
};

// False unless the id is three decimal numbers joined by "/", the first
// optionally signed.
bool Split(const binding::UString& id, Parts& out) {
    const std::string text = binding::Narrow(id);
    int64_t values[3] = {};
    size_t pos = 0;
    for (int field = 0; field < 3; ++field) {
        bool negative = false;
        if (field == 0 && pos < text.size() && text[pos] == '-') {
            negative = true;
            ++pos;
        }
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 11) {
            values[field] = values[field] * 10 + (text[pos++] - '0');
        }
        if (pos == start) return false;
        if (negative) values[field] = -values[field];
        if (field < 2 && (pos >= text.size() || text[pos++] != '/')) return false;
    }
    if (pos != text.size()) return false;
    out = {values[0], values[1], values[2]};
    return true;
}

TEST(MakeUniqueId, ThreeDecimalNumbersInTheirRanges) {
    binding::UString id;
    MakeUniqueId(id);
    Parts p{};
    ASSERT_TRUE(Split(id, p)) << binding::Narrow(id);
    EXPECT_GE(p.stamp, INT32_MIN);
    EXPECT_LE(p.stamp, INT32_MAX);
    EXPECT_GE(p.random, 0);
    EXPECT_LE(p.random, INT32_MAX);
    EXPECT_LE(p.counter, UINT32_MAX);
}

TEST(MakeUniqueId, UniqueAcrossThreadsAndWithinOneStampUnit) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::vector<std::vector<binding::UString>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            made[t].resize(kPerThread);
            for (binding::UString& id : made[t]) MakeUniqueId(id);
        });
    }
    for (std::thread& t : threads) t.join();

    std::set<std::u16string> ids;
    std::set<int64_t> counters;
    int sameStampPairs = 0;
    for (const auto& list : made) {
        Parts last{};
        for (size_t i = 0; i < list.size(); ++i) {
            Parts p{};
            ASSERT_TRUE(Split(list[i], p));
            ids.insert(std::u16string(list[i].View()));
            counters.insert(p.counter);
            if (i > 0) {
                // Later calls of one thread get later counter values.
                EXPECT_GT(p.counter, last.counter);
                if (p.stamp == last.stamp) ++sameStampPairs;
            }
            last = p;
        }
    }
    EXPECT_EQ(ids.size(), size_t{kThreads * kPerThread});
    EXPECT_EQ(counters.size(), size_t{kThreads * kPerThread});
    // Thousands of ids within a few stamp units: most neighbours share one.
    EXPECT_GT(sameStampPairs, 0);
}

}  // namespace
