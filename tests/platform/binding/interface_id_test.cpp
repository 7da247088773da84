/*
 * Checks the 128-bit ids of interfaces in their text form and the small keys that stand for them
 * within the process. Parsing accepts the braced form in either letter case, prints it in upper
 * case and yields an empty optional for malformed text. KeyOf and IdOf must undo each other, both
 * for ids with a fixed key and for ids that receive a key on first use. That first use may come
 * from several threads at once, and they must all get the same key.
 */
#include "platform/binding/interface_id.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace binding;

namespace {

TEST(InterfaceId, ParsesGuidText) {
    const std::optional<InterfaceId> id = InterfaceId::Parse("{E2281880-33D6-11D1-A000-BEAA90559D24}");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->data1, 0xE2281880u);
    EXPECT_EQ(id->data2, 0x33D6);
    EXPECT_EQ(id->data3, 0x11D1);
    // The last two text groups share data4: A000 fills the first two bytes and BEAA90559D24 the
    // other six, in the order written.
    EXPECT_EQ(id->data4, (std::array<uint8_t, 8>{0xA0, 0x00, 0xBE, 0xAA, 0x90, 0x55, 0x9D, 0x24}));
    EXPECT_EQ(id->ToText(), "{E2281880-33D6-11D1-A000-BEAA90559D24}");
    EXPECT_EQ(InterfaceId::Parse("{e2281880-33d6-11d1-a000-beaa90559d24}"), id);
    EXPECT_EQ(InterfaceId::Parse(UString(u"{E2281880-33D6-11D1-A000-BEAA90559D24}")), id);
    EXPECT_EQ(InterfaceId::Parse("{00000000-0000-0000-0000-000000000000}"), InterfaceId{});
}

// The rows differ from a valid id in one respect where possible, so that a single missing check
// shows up. The misplaced dash, for instance, keeps the total length right: seven digits, then
// five.
TEST(InterfaceId, RefusesMalformedText) {
    const char* const kBad[] = {
        "",
        "E2281880-33D6-11D1-A000-BEAA90559D24",     // no braces
        "{E2281880-33D6-11D1-A000-BEAA90559D24",    // no closing brace
        "{E2281880-33D6-11D1-A000-BEAA90559D2}",    // last group short
        "{E2281880-33D6-11D1-A000-BEAA90559D245}",  // last group long
        "{E228188-033D6-11D1-A000-BEAA90559D24}",   // dash in the wrong place
        "{E2281880+33D6-11D1-A000-BEAA90559D24}",   // not a dash
        "{E2281880-33D6-11D1-A000-BEAA90559D2G}",   // not a hex digit
        "{E2281880-33D6-11D1-A000-BEAA9055 D24}",   // blank
        "{E2281880-33D6-11D1-A000-BEAA90559D24} ",  // trailing text
        " {E2281880-33D6-11D1-A000-BEAA90559D24}",  // leading text
        "{-------------------------------------}",
    };
    for (const char* text : kBad) EXPECT_FALSE(InterfaceId::Parse(text)) << text;
    // Wide characters never narrow into a valid digit.
    EXPECT_FALSE(InterfaceId::Parse(UString(u"{E2281880-33D6-11D1-A000-BEAA90559D2\u0134}")));
    // U+FF12 is the full-width digit two; reading it as a plain 2 would complete a valid id.
    EXPECT_FALSE(InterfaceId::Parse(UString(u"{E2281880-33D6-11D1-A000-BEAA90559D\uff124}")));
}

TEST(InterfaceId, KeysAreFixedForTheBindingAndStableForOthers) {
    const InterfaceId xinterface = *InterfaceId::Parse("{E227A391-33D6-11D1-A000-BEAA90559D24}");
    EXPECT_EQ(KeyOf(xinterface), keys::kXInterface);
    EXPECT_EQ(IdOf(keys::kXInterface), xinterface);
    // Skips the brace and the eight digits of the first group, so the check covers the part after
    // them.
    EXPECT_EQ(IdOf(keys::kXPropertyAccessor)->ToText().substr(9), "-33D6-11D1-A000-BEAA90559D24}");

    std::set<InterfaceKey> seen;
    for (uint32_t n = 0; n < 7; ++n) {
        InterfaceId id = *InterfaceId::Parse("{E2281880-33D6-11D1-A000-BEAA90559D24}");
        // Gives seven ids, E2281880 to E2281886 in the first group, that differ nowhere else.
        // Seven entries in the set then mean that no two of them share a key.
        id.data1 += n;
        const InterfaceKey key = KeyOf(id);
        EXPECT_GE(key, keys::kFirstAssigned);
        EXPECT_EQ(KeyOf(id), key);  // same key on every call
        EXPECT_EQ(IdOf(key), id);
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 7u);
    // Key 0 stands for no interface, so it can mark an absent one.
    EXPECT_FALSE(IdOf(0));
}

// The id appears nowhere else in these tests, so the eight threads compete to be the first to ask
// for its key.
TEST(InterfaceId, ConcurrentFirstCallsAgreeOnTheKey) {
    const InterfaceId id = *InterfaceId::Parse("{0BADF00D-0001-0002-0304-050607080910}");
    std::vector<InterfaceKey> got(8);
    std::vector<std::thread> threads;
    // got has its full size before the threads start and each writes its own element, so the
    // vector needs no lock; the joins come before the results are read.
    for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = KeyOf(id); });
    for (std::thread& t : threads) t.join();
    for (InterfaceKey k : got) EXPECT_EQ(k, got[0]);
}

}  // namespace
