// Lists made while an arena run is on the thread: the ones adopted move to
// one block, the ones left behind keep their room, and every list lives on
// unchanged after its run and the runs after it, on whichever thread it is
// let go.
#include "core/values/TwValueArena.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueBlock.h"
#include "core/values/TwValueList.h"
#include "object_test_support.h"
#include "platform/tools/memory_stream.h"

namespace {

TwNamedObject* ArenaIntList() { return GetSequenceType(GetInt32Type()); }

// A list of n values from first on, made as a stream read makes it.
std::unique_ptr<TwValueList> ArenaInts(int32_t first, uint16_t n) {
    auto list = std::make_unique<TwValueList>(GetInt32Type());
    list->Reserve(n);
    for (int32_t v = first; v < first + n; ++v) list->Insert(list->Count(), &v);
    return list;
}

std::vector<int32_t> ArenaValues(const TwValueList& list) {
    std::vector<int32_t> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(*static_cast<const int32_t*>(list[i]));
    return out;
}

std::vector<int32_t> ArenaRange(int32_t first, int32_t n) {
    std::vector<int32_t> out;
    for (int32_t v = first; v < first + n; ++v) out.push_back(v);
    return out;
}

// The lists of one run: two flat ones and a list of two lists.
struct ArenaRunLists {
    std::unique_ptr<TwValueList> a;
    std::unique_ptr<TwValueList> b;
    std::unique_ptr<TwValueList> nested;
};

ArenaRunLists MakeArenaLists(int32_t seed) {
    ArenaRunLists lists{ArenaInts(seed, 3), ArenaInts(seed + 100, 5), std::make_unique<TwValueList>(ArenaIntList())};
    lists.nested->Reserve(2);
    for (int32_t k = 0; k < 2; ++k) lists.nested->Insert(lists.nested->Count(), ArenaInts(seed + 200 + 10 * k, 4).get());
    return lists;
}

void ExpectArenaLists(const ArenaRunLists& lists, int32_t seed) {
    EXPECT_EQ(ArenaValues(*lists.a), ArenaRange(seed, 3));
    EXPECT_EQ(ArenaValues(*lists.b), ArenaRange(seed + 100, 5));
    ASSERT_EQ(lists.nested->Count(), 2);
    for (uint16_t k = 0; k < 2; ++k) {
        EXPECT_EQ(ArenaValues(*static_cast<const TwValueList*>((*lists.nested)[k])), ArenaRange(seed + 200 + 10 * k, 4));
    }
}

// Runs that fill and drop lists of their own, as later reads do.
void OtherArenaRuns(TwValueArena& arena) {
    for (int32_t run = 0; run < 4; ++run) {
        arena.Begin();
        ArenaRunLists scratch = MakeArenaLists(-1000 * (run + 1));
        arena.End();
    }
}

enum class ArenaEnding { kAdoptAll, kLeaveOne, kNoSeal };

struct ArenaCase {
    const char* name;
    ArenaEnding ending;
};

constexpr ArenaCase kArenaCases[] = {
    {"every list adopted", ArenaEnding::kAdoptAll},
    {"one list left behind", ArenaEnding::kLeaveOne},
    {"a run that ends unsealed, as a failed read", ArenaEnding::kNoSeal},
};

TEST(TwValueArenaTest, ListsOutliveTheirRunWhetherAdoptedOrNot) {
    for (const ArenaCase& c : kArenaCases) {
        SCOPED_TRACE(c.name);
        TwValueArena arena;
        for (int32_t round = 1; round <= 3; ++round) {  // fresh, reused and renewed scratch blocks
            arena.Begin();
            ArenaRunLists lists = MakeArenaLists(round);
            EXPECT_TRUE(arena.InScratch(*lists.a));
            if (c.ending != ArenaEnding::kNoSeal) {
                arena.Seal();
                for (TwValueList* list : {lists.a.get(), lists.nested.get()}) arena.Adopt(*list);
                if (c.ending == ArenaEnding::kAdoptAll) arena.Adopt(*lists.b);
            }
            ExpectArenaLists(lists, round);
            arena.End();
            OtherArenaRuns(arena);
            ExpectArenaLists(lists, round);
            EXPECT_NE(lists.a->GetArenaRoom(), nullptr);
            // Changes after the run take room of their own.
            const int32_t more = 7;
            for (int i = 0; i < 20; ++i) lists.b->Insert(0, &more);
            EXPECT_EQ(lists.b->Count(), 25);
        }
    }
}

// Room starts on 8 bytes right after the piece before it and carries no
// header: a small list costs its header and its values rounded to 8. back
// leads from the room to its block, whatever piece came first.
TEST(TwValueArenaTest, RoomPacksOnEightBytesWithoutAHeader) {
    const size_t cases[] = {18, 20, 24, 32, 40, 48, 16 + 3 * 104};
    TwValueArena arena;
    for (const size_t bytes : cases) {
        SCOPED_TRACE(bytes);
        arena.Begin();
        uint16_t beforeBack = 0;
        uint16_t back = 0;
        void* before = TwValueArena::Take(18, beforeBack);
        void* room = TwValueArena::Take(bytes, back);
        ASSERT_NE(before, nullptr);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(room) % TwValueArena::kGrain, 0u);
        const size_t gap = static_cast<size_t>(static_cast<unsigned char*>(room) - static_cast<unsigned char*>(before));
        EXPECT_EQ(gap, 24u) << "18 bytes of piece rounded to 8, nothing between the pieces";
        EXPECT_EQ(back, beforeBack + gap / TwValueArena::kGrain);
        EXPECT_EQ(TwValueArena::BlockOf(room, back), TwValueArena::BlockOf(before, beforeBack));
        std::memset(room, 0xA5, bytes);  // the sanitizers see room that overlaps
        std::memset(before, 0x5A, 18);
        TwValueArena::Give(room, bytes, back);
        TwValueArena::Give(before, 18, beforeBack);
        arena.End();
    }
}

// Adopted lists lie in one block: their slots sit within the bytes the run
// kept, however the scratch block was placed.
TEST(TwValueArenaTest, AdoptedListsShareOneBlock) {
    TwValueArena arena;
    for (int32_t round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        arena.Begin();
        ArenaRunLists lists = MakeArenaLists(round);
        arena.Seal();
        for (TwValueList* list : {lists.a.get(), lists.b.get(), lists.nested.get()}) arena.Adopt(*list);
        EXPECT_FALSE(arena.Adopting()) << "every list of the scratch block was adopted";
        arena.End();
        std::vector<const unsigned char*> rooms;
        const TwValueList* all[] = {lists.a.get(), lists.b.get(), lists.nested.get(),
                                    static_cast<const TwValueList*>((*lists.nested)[0]),
                                    static_cast<const TwValueList*>((*lists.nested)[1])};
        for (const TwValueList* list : all) {
            ASSERT_NE(list->GetArenaRoom(), nullptr);
            rooms.push_back(static_cast<const unsigned char*>(list->GetArenaRoom()));
            EXPECT_EQ(list->GetArenaBlock(), lists.a->GetArenaBlock());
        }
        const auto [low, high] = std::minmax_element(rooms.begin(), rooms.end());
        // Five blocks of slots, each under 128 bytes.
        EXPECT_LT(*high - *low, 5 * 128);
        ExpectArenaLists(lists, round);
    }
}

TEST(TwValueArenaTest, ListsMayBeLetGoOnAnotherThread) {
    TwValueArena arena;
    std::vector<ArenaRunLists> kept;
    for (int32_t round = 1; round <= 3; ++round) {
        arena.Begin();
        kept.push_back(MakeArenaLists(round));
        arena.Seal();
        arena.Adopt(*kept.back().a);  // b and nested keep the scratch block
        arena.End();
    }
    std::thread other([moved = std::move(kept)]() mutable {
        for (size_t i = 0; i < moved.size(); ++i) ExpectArenaLists(moved[i], static_cast<int32_t>(i + 1));
        moved.clear();
    });
    other.join();
    OtherArenaRuns(arena);
}

TEST(TwValueArenaTest, NoRoomOutsideARunOrWhilePaused) {
    TwValueArena arena;
    EXPECT_EQ(ArenaInts(1, 3)->GetArenaRoom(), nullptr);
    arena.Begin();
    {
        TwValueArena::Pause pause;
        EXPECT_EQ(ArenaInts(1, 3)->GetArenaRoom(), nullptr);
    }
    auto inRun = ArenaInts(1, 3);
    EXPECT_NE(inRun->GetArenaRoom(), nullptr);
    arena.End();
    EXPECT_EQ(ArenaInts(1, 3)->GetArenaRoom(), nullptr);
    EXPECT_EQ(ArenaValues(*inRun), ArenaRange(1, 3));
}

// What a read object keeps of its lists and of its texts lies in one block,
// which goes with the last of whatever holds a part of it: the object, a
// list taken out of it, or a copy of a text (the sanitizers see a block
// freed early or never).
TEST(TwValueArenaTest, AReadKeepsItsListsAndTextsInOneBlock) {
    using object_test::TestItem;
    TestItem written;
    written.Uid = binding::UString(u"a uid longer than inline texts");
    for (const char16_t* tag : {u"the first tag of the item", u"the second tag of the item"}) {
        const binding::UString text(tag);
        written.Tags.Insert(written.Tags.Count(), &text);
    }
    written.Participants.Append()->Name = binding::UString(u"a participant with a long name");
    tools::MemoryStream bytes;
    ASSERT_TRUE(TwObjectStream::WriteChanges(written, bytes));

    enum class Last { kObject, kList, kText };
    const std::pair<const char*, Last> cases[] = {
        {"the object goes last", Last::kObject},
        {"a list taken out goes last", Last::kList},
        {"a copy of a text goes last", Last::kText},
    };
    for (const auto& [name, last] : cases) {
        SCOPED_TRACE(name);
        auto read = std::make_unique<TestItem>();
        tools::MemoryStream in(bytes.GetData(), bytes.GetLength());
        ASSERT_TRUE(TwObjectStream::ReadChanges(*read, in));
        ASSERT_TRUE(read->Equals(written));

        // The block of the lists' room.
        const auto* room = static_cast<const unsigned char*>(read->Tags.GetArenaRoom());
        ASSERT_NE(room, nullptr);
        const auto* block = static_cast<const unsigned char*>(read->Tags.GetArenaBlock());
        ASSERT_NE(block, nullptr);
        const size_t size = malloc_usable_size(const_cast<unsigned char*>(block));
        const binding::UString* tag = static_cast<const binding::UString*>(read->Tags[1]);
        const binding::UString* texts[] = {&read->Uid, tag, &read->Participants.At(0)->Name};
        for (const binding::UString* text : texts) {
            const auto* at = reinterpret_cast<const unsigned char*>(text->Data());
            EXPECT_TRUE(at > room && at < block + size) << "a text outside the lists' block";
        }

        TwValueList tags(GetUStringType());
        ASSERT_TRUE(tags.Swap(read->Tags));
        binding::UString uid = read->Uid;
        if (last != Last::kObject) read.reset();
        if (last != Last::kList) tags = TwValueList(GetUStringType());
        if (last != Last::kText) uid = binding::UString();
        if (last == Last::kObject) EXPECT_TRUE(read->Participants.At(0)->Name == written.Participants.At(0)->Name);
        if (last == Last::kList) EXPECT_TRUE(tags.Equals(written.Tags));
        if (last == Last::kText) EXPECT_EQ(uid, written.Uid);
    }
}

}  // namespace
