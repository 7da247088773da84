// Menu and tool box records from the compiler: golden bytes of a small menu,
// and the faults menus rely on the compiler to refuse, at file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rc/resource_source.h"
#include "platform/tools/resource_manager.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Hex;

// Builds a resource file in memory from the text and hands back the body of the one record asked
// for. An empty result stands for several outcomes: nothing was built, the manager refused the
// bytes, or the type and id were not found. The tests therefore look at the faults as well.
std::vector<uint8_t> Compile(const std::string& text, uint16_t type, uint16_t id, std::string& faults) {
    rc::ResourceSource source;
    source.AddText("menus.txt", text);
    // Lines are appended to what the caller passes in, so a caller that compiles twice has to
    // clear the string in between.
    for (const auto& f : source.GetErrors()) faults += f.where + ": " + f.message + "\n";
    std::string why;
    std::vector<uint8_t> file = source.Build(why);
    if (file.empty()) return {};
    auto manager = tools::ResourceManager::FromBytes(std::move(file), "menus.res", 0);
    if (manager == nullptr) return {};
    const auto body = manager->Find(type, id);
    // The bytes are copied into a vector while the manager, which took over the file, is still
    // alive.
    return body ? std::vector<uint8_t>(body->begin(), body->end()) : std::vector<uint8_t>{};
}

TEST(MenuRecordCompiler, GoldenMenuAndToolBox) {
    std::string faults;
    const auto menu = Compile("menu 304 {\n item 1 \"B\" \".b\" checked\n separator\n"
                              " popup \"V\" { item 2 \"D\" \"\" \"s\" disabled }\n}\n",
                              tools::kResourceTypeMenu, 304, faults);
    EXPECT_EQ(faults, "");
    // list {1, 3}; item {kind 0, id 1, state 2, "B", ".b", ""}; separator;
    // popup {kind 2, id 0, "V", "", ""} + its list {1, 1} with item 2.
    EXPECT_EQ(Hex(menu),
              "01 00 03 00 "
              "00 00 1C 01 14 00 00 00 01 00 02 00 42 00 2E 62 00 00 00 00 "
              "00 00 1C 01 12 00 01 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 1C 01 28 00 02 00 00 00 00 00 56 00 00 00 00 00 01 00 01 00 "
              "00 00 1C 01 12 00 00 00 02 00 01 00 44 00 00 00 73 00");
    faults.clear();
    const auto box = Compile("toolbox 400 {\n item 1 \"Day\" \".rox:tw/day\"\n break\n item 2 \"W\" disabled\n}\n",
                             tools::kResourceTypeToolBox, 400, faults);
    EXPECT_EQ(faults, "");
    // Hex writes three characters a byte, so 12 of them are the list's two leading numbers. The
    // count of 3 shows that a break takes an entry like an item.
    EXPECT_EQ(Hex(box).substr(0, 12), "01 00 03 00 ");
    EXPECT_FALSE(box.empty());
}

TEST(MenuRecordCompiler, EachMenuMarksALetterOnce) {
    // The same letter in another popup, unmarked letters and a "~~" are
    // no clash.
    std::string faults;
    const auto menu = Compile("menu 7 {\n item 1 \"~Day\"\n popup \"~Show\" {\n  item 2 \"~Day\"\n"
                              "  item 3 \"Days\"\n }\n item 4 \"a ~~ d\"\n item 5 \"~~Dx\"\n}\n",
                              tools::kResourceTypeMenu, 7, faults);
    EXPECT_EQ(faults, "");
    EXPECT_FALSE(menu.empty());
}

TEST(MenuRecordCompiler, FaultsWithFileAndLine) {
    std::string deep = "menu 9 {\n";
    for (int level = 0; level < 9; ++level) deep += "popup \"p\" {\n";
    deep += "item 1 \"x\"\n";
    for (int level = 0; level < 9; ++level) deep += "}\n";
    deep += "}\n";
    // Item ids must be unique through the whole record, popups included, while marked letters
    // count per menu and regardless of case. An unclosed block is reported at the line that opened
    // it, not at the end of the text.
    const struct {
        std::string source;
        const char* fault;
    } kCases[] = {
        {"menu 1 {\n item 1 \"a\"\n popup \"p\" {\n  item 1 \"b\"\n }\n}\n", "menus.txt:4: item id 1 is already used in this record"},
        {"menu 1 {\n item 0 \"a\"\n}\n", "menus.txt:2: item id 0 is outside 1 to 65534"},
        {"menu 1 {\n item 0xFFFF \"a\"\n}\n", "menus.txt:2: item id 0xFFFF is outside 1 to 65534"},
        {"menu 1 {\n item 1 \"a\"\n popup \"p\" {\n  item 2 \"b\"\n", "menus.txt:3: the popup is not closed"},
        {"menu 1 {\n item 1 \"a\"\n", "menus.txt:1: the menu is not closed"},
        {"menu 1 {\n item 1 \"a\" \"b\" \"c\" \"d\"\n}\n", "menus.txt:2: too many texts for one item"},
        {"menu 1 {\n entry 1 \"a\"\n}\n", "menus.txt:2: expected 'item', 'popup', 'separator' or '}'"},
        {deep, "menus.txt:10: popups nested deeper than 8"},
        {"menu 1 {\n item 1 \"~Events\"\n separator\n item 2 \"W~eek\"\n}\n",
         "menus.txt:4: the letter E of \"W~eek\" is already marked on line 2 of the same menu"},
        {"menu 1 {\n popup \"~Show\" {\n  item 1 \"~Day\"\n }\n item 2 \"~save\"\n}\n",
         "menus.txt:5: the letter S of \"~save\" is already marked on line 2 of the same menu"},
        {"toolbox 2 {\n item 3 \"a\"\n item 3 \"b\"\n}\n", "menus.txt:3: item id 3 is already used in this record"},
        {"toolbox 2 {\n item 3 \"a\"\n", "menus.txt:1: the tool box is not closed"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source);
        std::string faults;
        EXPECT_TRUE(Compile(c.source, tools::kResourceTypeMenu, 1, faults).empty());
        EXPECT_NE(faults.find(c.fault), std::string::npos) << faults;
    }
    // A fault does not hide the statements after the record.
    std::string faults;
    // The whole fault text is compared, so item 2, the string and the second menu must add no
    // message of their own.
    Compile("menu 1 {\n item 0 \"a\"\n item 2 \"b\"\n}\nstring 5 \"after\"\nmenu 2 { item 1 \"x\" }\n",
            tools::kResourceTypeString, 5, faults);
    EXPECT_EQ(faults, "menus.txt:2: item id 0 is outside 1 to 65534\n");
}

}  // namespace
