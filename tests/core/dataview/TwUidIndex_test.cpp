// The uid index: finds what was inserted and nothing else, through erasures
// inside runs of colliding hashes (the back shift), growth, renumbering and
// clearing, checked against a plain map.
#include "core/dataview/TwUidIndex.h"

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keys are ints; a key's hash takes few values, so runs of equal hashes and
// wrapped probes are common.
struct Model {
    TwUidIndex index;
    std::vector<int> keyAt;          // position -> key, -1 when free
    std::map<int, uint32_t> where;   // key -> position

    static uint32_t HashOf(int key) { return static_cast<uint32_t>(key % 7) * 0x01000193u; }

    uint32_t Find(int key) const {
        return index.Find(HashOf(key), [&](uint32_t p) { return keyAt[p] == key; });
    }
    void Add(int key) {
        const auto at = static_cast<uint32_t>(keyAt.size());
        keyAt.push_back(key);
        index.Insert(HashOf(key), at);
        where[key] = at;
    }
    void Drop(int key) {
        const uint32_t at = where.at(key);
        ASSERT_TRUE(index.Erase(HashOf(key), at));
        keyAt[at] = -1;
        where.erase(key);
    }
    void Check(int upTo) const {
        ASSERT_EQ(index.Count(), where.size());
        for (int key = 0; key < upTo; ++key) {
            auto it = where.find(key);
            ASSERT_EQ(Find(key), it == where.end() ? TwUidIndex::kNone : it->second) << "key " << key;
        }
    }
};

TEST(TwUidIndex, FindsExactlyWhatIsInThroughErasuresAndGrowth) {
    Model m;
    std::mt19937 random(14);
    constexpr int kKeys = 400;
    for (int round = 0; round < 3000; ++round) {
        const int key = static_cast<int>(random() % kKeys);
        if (m.where.count(key) != 0) {
            m.Drop(key);
        } else {
            m.Add(key);
        }
        if (round % 97 == 0) m.Check(kKeys);
    }
    m.Check(kKeys);
    EXPECT_FALSE(m.index.Erase(Model::HashOf(1), 999999));
}

TEST(TwUidIndex, RenumberMovesEveryEntryAndClearEmpties) {
    Model m;
    for (int key = 0; key < 50; ++key) m.Add(key);
    for (int key = 0; key < 50; key += 3) m.Drop(key);
    // Close the holes as a container does.
    std::vector<uint32_t> newPositions(m.keyAt.size(), TwUidIndex::kNone);
    std::vector<int> packed;
    for (uint32_t p = 0; p < m.keyAt.size(); ++p) {
        if (m.keyAt[p] < 0) continue;
        newPositions[p] = static_cast<uint32_t>(packed.size());
        m.where[m.keyAt[p]] = newPositions[p];
        packed.push_back(m.keyAt[p]);
    }
    m.index.Renumber(newPositions);
    m.keyAt = packed;
    m.Check(60);

    m.index.Clear();
    m.where.clear();
    m.Check(60);
    m.Add(7);
    m.Check(60);
}

TEST(TwUidIndex, ReservedRoomTakesItsEntriesWithoutGrowing) {
    Model m;
    m.index.Reserve(1000);
    const size_t capacity = m.index.Capacity();
    EXPECT_GE(capacity, 1000u);
    for (int key = 0; key < 1000; ++key) m.Add(key);
    EXPECT_EQ(m.index.Capacity(), capacity);
    m.Check(1000);
}

}  // namespace
