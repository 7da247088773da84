#include "platform/binding/ustring_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using binding::UString;
using binding::UStringPool;

namespace {

UString Make(UStringPool& pool, std::u16string_view text) {
    return pool.Build(text.size(), [&](char16_t* out) {
        std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
        return text.size();
    });
}

// The texts lie one after the other, each behind the NUL of the one before.
void ExpectPacked(const std::vector<const UString*>& texts) {
    for (size_t i = 1; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i]->Data(), texts[i - 1]->Data() + texts[i - 1]->Length() + 1) << "text " << i;
    }
}

TEST(UStringPool, TextsOfARunShareOneBlockAndBehaveAsPlainTexts) {
    const std::u16string first = u"first text of the run";
    const std::u16string second = u"second, \u00e9\u20ac";
    auto pool = std::make_unique<UStringPool>();
    pool->Begin();
    UString a = Make(*pool, first);
    const UString shortText = Make(*pool, u"short");  // inline: takes no room
    UString b = Make(*pool, second);
    const UString empty = Make(*pool, u"");
    ExpectPacked({&a, &b});

    const UString before = a;
    pool->Seal();
    pool->Adopt(a);
    pool->Adopt(b);
    EXPECT_NE(a.Data(), before.Data()) << "moved to the sealed block";
    ExpectPacked({&a, &b});
    pool->End();
    pool.reset();

    struct Case {
        const UString& pooled;
        std::u16string plain;
    };
    const Case cases[] = {{a, first}, {before, first}, {b, second}, {shortText, u"short"}, {empty, u""}};
    for (const Case& c : cases) {
        const UString plain(c.plain);
        EXPECT_EQ(c.pooled, plain);
        EXPECT_EQ(c.pooled.Compare(plain), 0);
        EXPECT_EQ(c.pooled.Hash(), plain.Hash());
        EXPECT_EQ(c.pooled.View(), plain.View());
        EXPECT_EQ(c.pooled.Data()[c.pooled.Length()], u'\0');
    }
    EXPECT_NE(a, b);
    EXPECT_GT(b.Compare(a), 0);
}

TEST(UStringPool, ATextLeftInTheScratchBlockIsNeverOverwritten) {
    UStringPool pool;
    pool.Begin();
    const UString kept = Make(pool, u"kept but never adopted");
    UString adopted = Make(pool, u"adopted by the object");
    pool.Seal();
    pool.Adopt(adopted);
    pool.End();

    // The next runs write the same room again.
    for (int run = 0; run < 3; ++run) {
        pool.Begin();
        UString other = Make(pool, u"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
        pool.Seal();
        pool.Adopt(other);
        pool.End();
        EXPECT_EQ(other, UString(u"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"));
    }
    EXPECT_EQ(kept, UString(u"kept but never adopted"));
    EXPECT_EQ(adopted, UString(u"adopted by the object"));
}

// Copies made and texts dropped during a run, on this thread or another,
// count as for any shared text: every block goes exactly when its last text
// does (the sanitizers see a block freed early or never).
TEST(UStringPool, CopiesAndDropsDuringARunKeepTheCountsRight) {
    auto pool = std::make_unique<UStringPool>();
    UString copy;
    UString a;
    for (int run = 0; run < 3; ++run) {
        pool->Begin();
        a = Make(*pool, u"adopted, and copied before");
        { const UString dropped = Make(*pool, u"dropped during the run"); }
        copy = a;
        std::thread([held = a]() mutable { held = UString(); }).join();
        UString onlyCopied = Make(*pool, u"left in the scratch block");
        const UString keptCopy = onlyCopied;
        onlyCopied = UString();
        pool->Seal();
        pool->Adopt(a);
        pool->End();
        EXPECT_EQ(a, UString(u"adopted, and copied before"));
        EXPECT_EQ(copy, a);
        EXPECT_EQ(keptCopy, UString(u"left in the scratch block"));
    }
    pool.reset();
    EXPECT_EQ(copy, UString(u"adopted, and copied before"));
}

// A run that outgrows the scratch block puts the rest in blocks of their
// own; the next run gets room for all of it. A fill that throws, or stores
// fewer units than it asked room for, keeps only what it stored.
TEST(UStringPool, ATextWithoutRoomGetsItsOwnBlockAndTheNextRunRoomForIt) {
    UStringPool pool;
    const std::u16string big(500, u'b');
    const std::u16string small = u"twenty units of text";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        pool.Begin();
        EXPECT_THROW(pool.Build(10, [](char16_t*) -> size_t { throw std::runtime_error("fill"); }),
                     std::runtime_error);
        UString a = Make(pool, big);
        UString b = pool.Build(30, [&](char16_t* out) {
            std::memcpy(out, small.data(), small.size() * sizeof(char16_t));
            return small.size();
        });
        EXPECT_EQ(b.Data() == a.Data() + a.Length() + 1, run == 1);
        pool.Seal();
        pool.Adopt(a);
        pool.Adopt(b);
        pool.End();
        EXPECT_EQ(a, UString(big));
        EXPECT_EQ(b, UString(small));
        EXPECT_EQ(b.Data()[b.Length()], u'\0');
    }
}

// A block of the caller's: a 32-bit count, room of its own, then room for
// texts.
struct CallerBlock {
    static constexpr size_t kOwnBytes = 48;
    explicit CallerBlock(size_t units) : memory(std::malloc(kOwnBytes + units * sizeof(char16_t))) {
        *static_cast<uint32_t*>(memory) = 1;  // the caller's hold
    }
    char16_t* Room() const { return reinterpret_cast<char16_t*>(static_cast<unsigned char*>(memory) + kOwnBytes); }
    // Lets the caller's hold go; the block goes with its last holder.
    void Release() {
        if (std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(memory)).fetch_sub(1) == 1) std::free(memory);
    }
    void* memory;
};

// Texts sealed into a caller's block lie in its room and share its count:
// the block goes with the last of the caller and the texts, whichever it is.
TEST(UStringPool, TextsSealedIntoACallersBlockShareItsCount) {
    const std::u16string first = u"first text of the run";
    const std::u16string second = u"second text of the run";
    for (const bool callerLast : {false, true}) {
        SCOPED_TRACE(callerLast ? "the caller lets go last" : "a text lets go last");
        UStringPool pool;
        pool.Begin();
        UString a = Make(pool, first);
        UString b = Make(pool, second);
        const UString shortText = Make(pool, u"short");
        ASSERT_EQ(pool.SealUnits(), first.size() + second.size() + 2);
        CallerBlock block(pool.SealUnits());
        ASSERT_TRUE(pool.SealInto(block.memory, block.Room()));
        pool.Adopt(a);
        pool.Adopt(b);
        pool.End();
        EXPECT_EQ(a.Data(), block.Room());
        ExpectPacked({&a, &b});
        EXPECT_EQ(a, UString(first));
        EXPECT_EQ(b, UString(second));
        if (callerLast) {
            a = UString();
            b = UString();
            block.Release();
        } else {
            block.Release();
            EXPECT_EQ(a, UString(first));
            a = UString();
            EXPECT_EQ(b, UString(second));
        }
    }
}

// A run with nothing to seal, or room the texts' offsets cannot reach,
// changes nothing: Seal then makes a block of the pool's own.
TEST(UStringPool, SealIntoRefusesWhatItCannotServe) {
    const std::u16string text = u"a text of the run";
    struct Case {
        const char* name;
        bool anyText;
        size_t roomAtUnit;  // from the start of the caller's room
    };
    const Case cases[] = {
        {"no text to seal", false, 0},
        {"room beyond the reach of 16-bit offsets", true, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UStringPool pool;
        pool.Begin();
        UString a = c.anyText ? Make(pool, text) : Make(pool, u"short");
        EXPECT_EQ(pool.SealUnits(), c.anyText ? text.size() + 1 : 0u);
        CallerBlock block(c.roomAtUnit + text.size() + 1);
        EXPECT_FALSE(pool.SealInto(block.memory, block.Room() + c.roomAtUnit));
        EXPECT_EQ(*static_cast<uint32_t*>(block.memory), 1u) << "the count is left alone";
        pool.Seal();
        pool.Adopt(a);
        pool.End();
        block.Release();
        EXPECT_EQ(a, c.anyText ? UString(text) : UString(u"short"));
    }
    EXPECT_FALSE(UStringPool().SealInto(nullptr, nullptr));
}

}  // namespace
