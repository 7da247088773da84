// The share table: a text is shared from its second meeting on, in a block
// of its own; through a pool it takes no room in the run's blocks; a slot
// that holds a shared text keeps it when another text lands there.
#include "platform/binding/ustring_share_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/binding/ustring_pool.h"

using binding::UString;
using binding::UStringPool;
using binding::UStringShareTable;

namespace {

UString Make(UStringPool& pool, std::u16string_view text, UStringShareTable* share) {
    return pool.Build(
        text.size(),
        [&](char16_t* out) {
            std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
            return text.size();
        },
        share);
}

TEST(UStringShareTable, ATextIsSharedFromItsSecondMeeting) {
    UStringShareTable table;
    const std::u16string owner = u"Alice Lindqvist";
    UString out;
    EXPECT_FALSE(table.Find(owner, out));
    EXPECT_TRUE(out.IsEmpty());
    ASSERT_TRUE(table.Find(owner, out));
    UString again;
    ASSERT_TRUE(table.Find(owner, again));
    EXPECT_EQ(out, UString(owner));
    EXPECT_EQ(out.Data(), again.Data()) << "one block for every later meeting";
    EXPECT_EQ(table.SharedCount(), 1u);
    // Short texts are inline anyway.
    EXPECT_FALSE(table.Find(u"SMTP", out));
    EXPECT_FALSE(table.Find(u"SMTP", out));
}

TEST(UStringShareTable, ThroughAPoolSharedTextsTakeNoRoomAndOutliveTheTable) {
    auto table = std::make_unique<UStringShareTable>();
    UStringPool pool;
    const std::u16string repeated = u"Meeting room 4.12, building B";
    const std::u16string unique[] = {u"ev-0000000001@example.org", u"ev-0000000002@example.org",
                                     u"ev-0000000003@example.org"};
    UString kept[3];
    UString places[3];
    for (int run = 0; run < 3; ++run) {
        pool.Begin();
        kept[run] = Make(pool, unique[run], table.get());
        places[run] = Make(pool, repeated, table.get());
        // The unique text is the run's first slice; a shared one took no room
        // behind it.
        UString probe = Make(pool, u"probe text", nullptr);
        EXPECT_EQ(probe.Data(), kept[run].Data() + kept[run].Length() + 1 + (run == 0 ? repeated.size() + 1 : 0))
            << "run " << run;
        pool.Seal();
        pool.Adopt(kept[run]);
        pool.Adopt(places[run]);
        pool.End();
    }
    EXPECT_NE(places[0].Data(), places[1].Data()) << "the first meeting keeps its slice";
    EXPECT_EQ(places[1].Data(), places[2].Data());
    table.reset();
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(kept[run], UString(unique[run]));
        EXPECT_EQ(places[run], UString(repeated));
    }
}

TEST(UStringShareTable, ASlotHoldingASharedTextKeepsIt) {
    // One slot: every text lands in it.
    UStringShareTable table(1);
    const std::u16string first = u"first repeated text";
    const std::u16string other = u"another text entirely";
    UString out;
    EXPECT_FALSE(table.Find(first, out));
    EXPECT_TRUE(table.Find(first, out));
    EXPECT_FALSE(table.Find(other, out));
    EXPECT_FALSE(table.Find(other, out)) << "the slot is taken";
    EXPECT_TRUE(table.Find(first, out));
    EXPECT_EQ(out, UString(first));
}

// However many distinct texts a load meets, the table holds at most one
// per slot: its memory is fixed when it is made.
TEST(UStringShareTable, DistinctTextsNeverGrowItPastItsSlots) {
    UStringShareTable table(64);
    UString out;
    for (int i = 0; i < 10000; ++i) {
        const std::u16string text = u"ev-" + std::u16string(12, static_cast<char16_t>(u'a' + i % 26)) +
                                    static_cast<char16_t>(0x4E00 + i);
        for (int meeting = 0; meeting < 2; ++meeting) (void)table.Find(text, out);
        ASSERT_LE(table.SharedCount(), 64u) << i;
    }
    EXPECT_EQ(table.SharedCount(), 64u) << "every slot holds one";
}

}  // namespace
