/*
 * Checks UString, a UTF-16 text value that carries its own length, through its public calls alone.
 * Many of the tests are tables: a local Case struct, an array of cases and one loop that names the
 * failing case in its message. How a text is stored shows only through the address Data() gives,
 * so the sharing and threading tests compare addresses, while the others compare contents. Texts
 * with NULs inside come from Units, and several tests run a short and a long text through the same
 * steps, because the two are stored differently.
 */
#include "platform/binding/ustring.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "platform/tools/charset.h"

using binding::UString;

namespace {

TEST(UString, EmptyNullAndLiteral) {
    EXPECT_TRUE(UString().IsEmpty());
    // A null pointer counts as the empty text. The cast settles which constructor is meant, since
    // a bare nullptr could convert to more than one parameter type.
    EXPECT_TRUE(UString(static_cast<const char16_t*>(nullptr)).IsEmpty());
    EXPECT_EQ(UString().Data()[0], u'\0');
    const UString s(u"abc");
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s.At(2), u'c');
    // Reading outside the text gives NUL instead of failing, both at the length itself and below
    // zero.
    EXPECT_EQ(s.At(3), u'\0');
    EXPECT_EQ(s.At(-1), u'\0');
    UString copy = s;
    copy += u"d";
    EXPECT_EQ(s, UString(u"abc"));  // the copy's change does not reach the original
    EXPECT_EQ(copy, UString(u"abcd"));
    EXPECT_EQ(UString(u"ab") + UString() + UString(u"c"), s);
}

TEST(UString, CompareIsExactAndOrdered) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t expected;
    };
    // Results are exactly -1, 0 or 1, not just a sign. Order goes by unit value: 'a' (0x61) sorts
    // after 'A' (0x41), and U+00E9 after 'e'. A text sorts before its own extension, but the first
    // differing unit outranks length, so "b" comes after "abc".
    constexpr Case kCases[] = {
        {u"abc", u"abc", 0}, {u"abc", u"ABC", 1},  {u"ABC", u"abc", -1}, {u"ab", u"abc", -1},
        {u"", u"", 0},       {u"", u"a", -1},      {u"b", u"abc", 1},    {u"\u00e9", u"e", 1},
    };
    for (const Case& c : kCases) {
        const UString a(c.a), b(c.b);
        SCOPED_TRACE(binding::Narrow(a) + " / " + binding::Narrow(b));
        EXPECT_EQ(a.Compare(b), c.expected);
        EXPECT_EQ(a == b, c.expected == 0);
        EXPECT_EQ(a < b, c.expected < 0);
        // Equal texts must hash alike, or a hash container would lose them. The reverse is not
        // demanded of unequal texts here.
        if (c.expected == 0) {
            EXPECT_EQ(a.Hash(), b.Hash());
        }
    }
    // Hashes spread: case variants and near neighbours land apart.
    std::unordered_set<uint32_t> hashes;
    // The set drops repeated values, so six entries mean six different hashes. "bac" against "abc"
    // shows that the order of the units counts, not just which units occur.
    for (const char16_t* t : {u"abc", u"ABC", u"abd", u"ab", u"bac", u""}) hashes.insert(UString(t).Hash());
    EXPECT_EQ(hashes.size(), 6u);
}

TEST(UString, FindTextAndCharacter) {
    struct Case {
        const char16_t* text;
        const char16_t* needle;
        int32_t from;
        int32_t expected;
    };
    // The start is where a match may begin. In "abcabc", "bc" from 2 skips the match at 1 and
    // gives 4; from 5 only "c" is left, so -1. A negative start acts as 0, one past the end finds
    // nothing, and an empty needle is found at the start itself.
    constexpr Case kCases[] = {
        {u"abcabc", u"bc", 0, 1},  {u"abcabc", u"bc", 2, 4},  {u"abcabc", u"bc", 5, -1},
        {u"abcabc", u"x", 0, -1},  {u"abcabc", u"abc", -7, 0}, {u"abcabc", u"c", 100, -1},
        {u"abc", u"abcd", 0, -1},  {u"", u"a", 0, -1},         {u"abc", u"", 1, 1},
    };
    for (const Case& c : kCases) {
        const UString text(c.text);
        EXPECT_EQ(text.Find(UString(c.needle), c.from), c.expected) << "needle at " << c.from;
        // One-unit needles also go through the character overload, which must agree with the text
        // overload on the same cases.
        if (std::u16string_view(c.needle).size() == 1) {
            EXPECT_EQ(text.Find(c.needle[0], c.from), c.expected) << "char at " << c.from;
        }
    }
}

TEST(UString, CopyIsClampedToTheText) {
    struct Case {
        int32_t start;
        int32_t length;
        const char16_t* expected;
    };
    // A length of -1 means the rest of the text. A negative start moves to 0 without using up the
    // length: {-3, 2} gives "ab", not an empty text. Too long a length, up to the largest int32_t,
    // stops at the end.
    constexpr Case kCases[] = {
        {0, -1, u"abcdef"}, {2, 2, u"cd"}, {4, 100, u"ef"}, {6, 1, u""},
        {100, 5, u""},      {-3, 2, u"ab"}, {1, 0, u""},     {0, 0x7FFFFFFF, u"abcdef"},
    };
    const UString s(u"abcdef");
    for (const Case& c : kCases)
        EXPECT_EQ(s.Copy(c.start, c.length), UString(c.expected)) << c.start << "," << c.length;
}

TEST(UString, TokensAtASeparator) {
    struct Case {
        const char16_t* text;
        int32_t count;
        int32_t n;
        const char16_t* token;
    };
    // An empty text has no tokens, yet a lone separator has two empty ones. Blanks around a token
    // stay. A token number out of range gives an empty text, just as an empty token does, so only
    // TokenCount tells "a,,b" #1 from "a,b,c" #3.
    constexpr Case kCases[] = {
        {u"a,b,c", 3, 1, u"b"}, {u"a,b,c", 3, 2, u"c"},   {u"a,b,c", 3, 3, u""},  {u"a,b,c", 3, -1, u""},
        {u"", 0, 0, u""},       {u"abc", 1, 0, u"abc"},   {u",", 2, 1, u""},      {u"a,,b", 3, 2, u"b"},
        {u"a,,b", 3, 1, u""},   {u"x, y ,z", 3, 1, u" y "}, {u"a,", 2, 0, u"a"},
    };
    for (const Case& c : kCases) {
        const UString text(c.text);
        EXPECT_EQ(text.TokenCount(u','), c.count) << binding::Narrow(text);
        EXPECT_EQ(text.Token(c.n, u','), UString(c.token)) << binding::Narrow(text) << " #" << c.n;
    }
}

TEST(UString, ConvertsThroughCharacterSets) {
    struct Case {
        uint16_t charset;
        std::string bytes;
        std::u16string text;
    };
    // The literals are split before the 'e' because a hex escape takes in every hex digit that
    // follows it; unsplit, the 'e' would become part of the escape. The euro sign is three bytes
    // in UTF-8 and the single byte 0x80 in Windows-1252.
    const Case kCases[] = {
        {UString::kCharsetUtf8, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", u"Gr\u00fc\u00dfe \u20ac"},
        {UString::kCharsetWindows1252, "Gr\xFC\xDF" "e \x80", u"Gr\u00fc\u00dfe \u20ac"},
        {UString::kCharsetUtf8, "", u""},
        {UString::kCharsetUtf8, "\xF0\x9F\x93\x85", u"\U0001F4C5"},  // a surrogate pair
    };
    for (const Case& c : kCases) {
        const UString s = UString::FromBytes(c.bytes, c.charset);
        EXPECT_EQ(s.View(), c.text) << "charset " << c.charset;
        EXPECT_EQ(s.ToBytes(c.charset), c.bytes) << "charset " << c.charset;
    }
    // A character the single-byte set lacks does not vanish silently.
    EXPECT_EQ(UString(u"\u4e2d").ToBytes(UString::kCharsetWindows1252), "?");
}

// The one UTF-8 pair: round trips, and broken input becomes U+FFFD both ways.
TEST(UString, NarrowAndWideAreUtf8) {
    struct Case {
        std::string bytes;
        std::u16string text;
        bool roundTrip;
    };
    // The explicit length of 3 keeps the NUL and the 'b', which a plain literal conversion would
    // cut off. 0xFF never occurs in UTF-8, and 0xC3 opens a two-byte character whose second byte
    // is absent. Neither can round trip, because U+FFFD does not remember which byte it replaced.
    const Case kCases[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", u"Gr\u00fc\u00dfe \u20ac", true},
        {"\xF0\x9F\x93\x85", u"\U0001F4C5", true},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        {"", u"", true},
        {"a\xFF", u"a\uFFFD", false},
        {"\xC3", u"\uFFFD", false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(binding::Wide(c.bytes).View(), c.text) << testing::PrintToString(c.bytes);
        if (c.roundTrip) {
            EXPECT_EQ(binding::Narrow(binding::Wide(c.bytes)), c.bytes);
        }
    }
    // A high surrogate with no partner has no UTF-8 form, so the three bytes of U+FFFD stand in
    // for it.
    EXPECT_EQ(binding::Narrow(UString(std::u16string(1, char16_t(0xD800)))), "\xEF\xBF\xBD");
}

// Recorded before texts moved into one-allocation blocks: hashes may be
// stored or sent, so they never change.
TEST(UString, HashValuesAreFixed) {
    struct Case {
        std::u16string text;
        uint32_t hash;
    };
    // NULs are hashed like other units, so a lone NUL differs from the empty text. A failure here
    // means the hash function changed, not that the table needs new values.
    const Case kCases[] = {
        {u"", 0x811C9DC5},
        {u"a", 0x2B24D044},
        {u"TwEvent", 0xAA748992},
        {u"abcdefg", 0xD9B7139D},
        {u"abcdefgh", 0x1183F17D},
        {std::u16string(1, u'\0'), 0x117697CD},
        {std::u16string(u"a\0b", 3), 0x03799DF6},
        {u"Gr\u00fc\u00dfe \u20ac", 0x54558F42},
        {u"\U0001F4C5", 0x79319069},
        {u"Weekly meeting, room 4.12", 0xE09CABA7},
        {u"0123456789012345678901234567890123456789", 0x2E893545},
    };
    for (const Case& c : kCases) EXPECT_EQ(UString(c.text).Hash(), c.hash) << binding::Narrow(UString(c.text));
}

// n units with NULs among them, so no length is found by scanning.
std::u16string Units(size_t n) {
    std::u16string text;
    // Every third unit from the second on is NUL: Units(5) is a, NUL, c, d, NUL. Some lengths
    // therefore end in a NUL, which must still count as text.
    for (size_t i = 0; i < n; ++i) text += i % 3 == 1 ? u'\0' : static_cast<char16_t>(u'a' + i);
    return text;
}

// Short texts live in the object and long ones in a shared block; every way
// of making a text gives the same one on both sides of the limit.
TEST(UString, EveryWayOfMakingATextAgreesAroundTheInlineLimit) {
    // Runs from the empty text to two units past the limit, so the change of storage is crossed
    // one unit at a time; 40 is well inside the block form.
    std::vector<size_t> lengths = {40};
    for (size_t n = 0; n <= UString::kInlineUnits + 2; ++n) lengths.push_back(n);
    for (size_t n : lengths) {
        SCOPED_TRACE(n);
        const std::u16string text = Units(n);
        const std::u16string head = u"head past the inline limit";
        const UString direct(text);
        // The longer sources make Copy and Token cut a possibly short text out of a long one.
        // Build asks for 20 units more than the fill returns, so the length must come from the
        // returned count. The separator U+2016 does not occur in Units, so token 1 is exactly the
        // text.
        const UString made[] = {
            UString(std::u16string(text)),
            UString(text + u"tail past the inline limit").Copy(0, static_cast<int32_t>(n)),
            UString(head + text).Copy(static_cast<int32_t>(head.size())),
            UString(text.substr(0, n / 2)) + UString(text.substr(n / 2)),
            binding::Wide(binding::Narrow(direct)),
            UString::Build(n + 20, [&](char16_t* out) { return text.copy(out, n); }),
            UString(u"x\u2016" + text + u"\u2016y").Token(1, u'\u2016'),
        };
        EXPECT_EQ(direct.Length(), static_cast<int32_t>(n));
        EXPECT_EQ(direct.View(), text);
        for (const UString& s : made) {
            EXPECT_EQ(s.View(), text);
            EXPECT_EQ(s.Data()[n], u'\0');
            EXPECT_EQ(s, direct);
            EXPECT_EQ(s.Compare(direct), 0);
            EXPECT_EQ(s.Hash(), direct.Hash());
        }
        // One unit more, even a NUL, or one unit changed is another text.
        const UString longer(text + u'\0');
        EXPECT_NE(longer, direct);
        EXPECT_EQ(direct.Compare(longer), -1);
        EXPECT_EQ(longer.Compare(direct), 1);
        if (n > 0) {
            std::u16string changed = text;
            // U+FFFF is the highest unit value, so the changed text must sort after the original
            // whatever its last unit was.
            changed.back() = u'\uffff';
            EXPECT_NE(UString(changed), direct);
            EXPECT_EQ(UString(changed).Compare(direct), 1);
        }
    }
}

TEST(UString, CopiesShareOneBlock) {
    const UString text(u"long enough for a shared block");
    const UString copy = text;
    UString assigned;
    assigned = text;
    // Operations whose result is the whole text hand back the same block: a full Copy, the only
    // token of a text without the separator, and joining with an empty text on either side. The
    // list itself holds copies, which must share too.
    for (const UString& same : {copy, assigned, text.Copy(0), text.Token(0, u'|'), text + UString(),
                                UString() + text}) {
        EXPECT_EQ(same.Data(), text.Data());
    }
}

TEST(UString, SelfAssignmentAndMovedFromState) {
    // Containers rely on this: std::vector moves its elements when it grows only if the move
    // cannot throw, or if they cannot be copied.
    static_assert(std::is_nothrow_move_constructible_v<UString> && std::is_nothrow_move_assignable_v<UString>);
    static_assert(std::is_nothrow_copy_constructible_v<UString> && std::is_nothrow_copy_assignable_v<UString>);
    for (const std::u16string& text : {std::u16string(u"short"), Units(30)}) {
        UString s(text);
        // Assigning through a reference avoids the compiler's self-assignment warning. Were the
        // old block released before the new one is taken, this step would destroy the text.
        const UString& alias = s;
        s = alias;
        EXPECT_EQ(s.View(), text);
        UString& same = s;
        s = std::move(same);
        EXPECT_EQ(s.View(), text);

        UString moved(std::move(s));
        EXPECT_EQ(moved.View(), text);
        EXPECT_TRUE(s.IsEmpty());  // NOLINT: the moved-from state is part of the contract
        EXPECT_EQ(s.Data()[0], u'\0');
        EXPECT_EQ(s, UString());
        s = moved;
        EXPECT_EQ(s, moved);

        // The target already holds a text, so the move has to replace one, not just fill an empty
        // object.
        UString target(Units(20));
        target = std::move(moved);
        EXPECT_EQ(target.View(), text);
        EXPECT_TRUE(moved.IsEmpty());  // NOLINT
    }
}

// Copies made, assigned and dropped on several threads at once, and each
// text's last copy dropped by whichever thread gets there last.
TEST(UString, CopiesAndDropsRaceSafelyAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        auto text = std::make_unique<UString>(UString(Units(40)) + binding::Wide(std::to_string(round)));
        const char16_t* const data = text->Data();
        std::vector<std::vector<UString>> copies(kThreads);
        // The main thread counts as one more party. Each worker arrives only after taking its own
        // copy, so the original is not dropped before all copies exist.
        std::latch start(kThreads + 1);
        std::vector<std::thread> threads;
        // Each worker writes only its own element, so no lock is needed; the counts are read after
        // the join.
        std::vector<int> foreign(kThreads, 0);
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                const UString mine = *text;  // before the original goes
                start.arrive_and_wait();
                for (int i = 0; i < 50; ++i) {
                    copies[t].push_back(mine);
                    UString other = copies[t].back();
                    // Replaces a holder of the block by another holder of the same block, so the
                    // count must not touch zero in between.
                    copies[t].front() = other;
                }
                for (const UString& c : copies[t]) foreign[t] += c.Data() != data;
                // The worker's own copy still holds the block here and lets go when the lambda
                // ends, so the final release can fall to any of the threads.
                copies[t].clear();
            });
        }
        start.arrive_and_wait();
        text.reset();
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(foreign[t], 0);
    }
}

TEST(UString, BuildKeepsWhatItWasGiven) {
    // A throwing fill leaves nothing behind (the leak checker watches).
    for (size_t capacity : {size_t{3}, size_t{100}}) {
        EXPECT_THROW(UString::Build(capacity, [](char16_t*) -> size_t { throw std::runtime_error("fill"); }),
                     std::runtime_error);
    }
    // A block much larger than its text gives back the rest; the text stays.
    const std::u16string text = Units(60);
    const UString built = UString::Build(4000, [&](char16_t* out) { return text.copy(out, text.size()); });
    EXPECT_EQ(built.View(), text);
    EXPECT_EQ(built.Data()[text.size()], u'\0');
}

// Bytes convert straight into the text; every code agrees with the tools'
// own conversion on every byte.
TEST(UString, FromBytesAgreesWithToolsForEveryByte) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    for (uint16_t code = 1; code <= 9; ++code) {
        for (size_t n : {size_t{5}, size_t{256}}) {
            // Takes the last n bytes: 5 gives 0xFB to 0xFF, a short text, and 256 gives every byte
            // value.
            const std::string_view part(bytes.data() + 256 - n, n);
            EXPECT_EQ(UString::FromBytes(part, code).View(), tools::ToU16(part, code)) << code << " " << n;
        }
    }
}

}  // namespace
