// The help-id map: its file format (escapes, blanks, doubled names, ids that
// do not fit), the search for free ids, the generation run over added names
// and resources with its second pass, and the session's lookups.
#include "client/session/TwHelpIdMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/rc/resource_source.h"
#include "platform/tools/resource_manager.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

// Exercises the help-id map through files in a temporary folder: a case writes map text or added
// names, lets the map read, add or generate, then checks lookups, entries and the files left
// behind. The fixture points the configuration path at that folder, so a map built without a path,
// and the session's map, work on the files there. TearDown undoes both shared states, the session
// and the path table, before the next case. Written files are compared as raw bytes or as lines.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// getline drops the LF and gives no extra element after a final one, so the size of the result is
// the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class TwHelpIdMapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no case reads or writes through
        // a folder that could not be made.
        ASSERT_TRUE(folder.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
    }
    void TearDown() override {
        // A session made by a case holds a map read from this folder. Left alive, it would serve
        // that map to later cases, and the check that no session exists would fail.
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
    }

    // A map over "twhelp.all" of the folder reading added names from "add".
    std::unique_ptr<TwHelpIdMap> CompleteMap() {
        auto map = std::make_unique<TwHelpIdMap>(true);
        map->SetAddFilePath(folder.In("add"));
        return map;
    }

    test_support::TempFolder folder{"tw-helpid"};
};

TEST_F(TwHelpIdMapTest, WritesEscapedNamesAndReadsThemBack) {
    // Nothing writes none.hid, so the map starts without entries.
    TwHelpIdMap map(false, folder.In("none.hid"));
    map.Insert({UString(u"a?b"), 35968, true});
    std::ostringstream out;
    // '?' is byte 0x3F and so becomes "%3F"; one blank parts name and id. Reading the same text
    // back must find the unescaped name.
    map.Write(out, false);
    EXPECT_EQ(out.str(), "a%3Fb 35968\n");

    TwHelpIdMap back(false, folder.Write("back.hid", out.str()));
    EXPECT_EQ(back.Lookup(UString(u"a?b")), 35968);
}

// An expected id of 0 means that the lookup yields no id. Only leading digits count: "12ab" gives
// 12, and by the same rule "0x10" gives 0. In "two words 12" the id is taken from "words", so the
// 12 is not reached.
TEST_F(TwHelpIdMapTest, ReadsLinesAsTheFormatSays) {
    const struct {
        const char* file;
        const char16_t* name;
        uint16_t id;
    } kCases[] = {
        {"x%41y 40000\n", u"xAy", 40000},          // any escaped character comes back
        {"x%4 7\n", u"x%4", 7},                    // a "%" without two digits stays
        {"x%4g 7\n", u"x%4g", 7},
        {"two words 12\n", u"two", 0},             // a blank ends the name: "words" is no id
        {"name 12 trailing\n", u"name", 12},       // the id ends at the next blank
        {"cr 13\r\n", u"cr", 13},
        {"big 65536\n", u"big", 0},                // never wraps onto another id
        {"neg -1\n", u"neg", 0},
        {"hex 0x10\n", u"hex", 0},
        {"tail 12ab\n", u"tail", 12},             // the digits up to the first other character
        {"empty \n", u"empty", 0},
        {"noid\n", u"noid", 0},
        {"max 65535\n", u"max", 65535},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        TwHelpIdMap map(false, folder.Write("case.hid", c.file));
        EXPECT_EQ(map.Lookup(UString(c.name)), c.id);
    }
}

// The second line adds no entry, yet its id counts as taken: with 35968 and 35969 both used, the
// next free one is 35970.
TEST_F(TwHelpIdMapTest, ADoubledNameKeepsItsFirstIdAndBothAreUsed) {
    TwHelpIdMap map(false, folder.Write("twice.hid", "same 35968\nsame 35969\n"));
    EXPECT_EQ(map.Lookup(UString(u"same")), 35968);
    ASSERT_EQ(map.GetEntries().size(), 1u);
    EXPECT_EQ(map.NextFreeId(), 35970);
}

TEST_F(TwHelpIdMapTest, NewNamesTakeTheNextFreeIds) {
    TwHelpIdMap map(false, folder.Write("used.hid", "a 35968\nb 35969\n"));
    map.Add(UString(u"c"), true);
    map.Add(UString(u"d"), true);
    map.Add(UString(u"a"), true);  // known: keeps its id
    // An empty name adds no entry: the two names read plus "c" and "d" make the four counted
    // below.
    map.Add(UString(), true);
    EXPECT_EQ(map.Lookup(UString(u"c")), 35970);
    EXPECT_EQ(map.Lookup(UString(u"d")), 35971);
    EXPECT_EQ(map.Lookup(UString(u"a")), 35968);
    EXPECT_EQ(map.GetEntries().size(), 4u);
}

TEST_F(TwHelpIdMapTest, AnExhaustedRangeGivesNoIdNeverOneInUse) {
    TwHelpIdMap map(false, folder.In("none.hid"));
    std::set<uint16_t> ids;
    // One name more than the range has ids: 1199 names get one, and the last is left without an
    // entry.
    for (int i = 0; i < 1200; ++i) map.Add(binding::Wide("n" + std::to_string(i)), true);
    // The set drops repeats, so 1199 ids for 1199 entries show that none was given twice. Its
    // order puts the lowest id at begin and the highest at rbegin; kEndId itself lies outside the
    // range.
    for (const TwHelpIdEntry& entry : map.GetEntries()) ids.insert(entry.id);
    EXPECT_EQ(map.GetEntries().size(), 1199u);
    EXPECT_EQ(ids.size(), 1199u);
    EXPECT_EQ(*ids.begin(), TwHelpIdMap::kFirstId);
    EXPECT_EQ(*ids.rbegin(), TwHelpIdMap::kEndId - 1);
    EXPECT_TRUE(map.IsOverflow());
    EXPECT_EQ(map.NextFreeId(), TwHelpIdMap::kNoId);
}

// twhelp.all keeps each name known so far, while twhelp.hid gets just the names met in this run.
// "old" still blocks 35968 and "kept" keeps 35969, so "new" receives 35970.
TEST_F(TwHelpIdMapTest, GenerationKeepsStaleNamesOutOfTheRunTimeFile) {
    folder.Write("twhelp.all", "old 35968\nkept 35969\n");
    // The CR and the blank line must leave no trace: "kept" has to match the entry of the same
    // name already in twhelp.all.
    folder.Write("add", "kept\r\n\nnew\n");
    auto map = CompleteMap();
    ASSERT_TRUE(map->Generate(nullptr));
    const std::string all = ReadAll(folder.In("twhelp.all"));
    const std::string hid = ReadAll(folder.In("twhelp.hid"));
    EXPECT_NE(all.find("old 35968\n"), std::string::npos);
    EXPECT_NE(all.find("new 35970\n"), std::string::npos);
    EXPECT_EQ(hid.find("old"), std::string::npos);
    EXPECT_NE(hid.find("kept 35969\n"), std::string::npos);
    EXPECT_NE(hid.find("new 35970\n"), std::string::npos);
}

TEST_F(TwHelpIdMapTest, AnOverflowRunsASecondPassOnTheUsedNames) {
    // One stale name holds an id; 1199 added names would need all of them.
    folder.Write("twhelp.all", "stale 35968\n");
    std::string add;
    // With "stale" holding one of the 1199 ids, at most 1198 of these 1200 names fit in the first
    // pass. The second pass gives up the stale name, so 1199 of them get an id.
    for (int i = 0; i < 1200; ++i) add += "n" + std::to_string(i) + "\n";
    folder.Write("add", add);
    auto map = CompleteMap();
    ASSERT_TRUE(map->Generate(nullptr));
    const std::vector<std::string> hid = Lines(ReadAll(folder.In("twhelp.hid")));
    std::set<std::string> ids;
    // The text after the first blank is the id, since a blank cannot be part of a written name.
    for (const std::string& line : hid) ids.insert(line.substr(line.find(' ') + 1));
    EXPECT_EQ(hid.size(), 1199u);
    EXPECT_EQ(ids.size(), 1199u);  // no id twice
    EXPECT_EQ(ReadAll(folder.In("twhelp.hid")).find("stale"), std::string::npos);
    EXPECT_EQ(Lines(ReadAll(folder.In("twhelp.all"))).size(), 1199u);
}

// Form 702 carries "reserved = 1" at its root and is collected together with its inner control;
// form 703 has a helpid but not that flag and contributes nothing.
TEST_F(TwHelpIdMapTest, GenerationCollectsMenusToolBoxesAndFlaggedControls) {
    rc::ResourceSource source;
    ASSERT_TRUE(source.AddText("help.txt", R"(
menu 700 {
    popup 1 "~File" { item 10 "~Close" ".rox:tw/close" }
    item 2 "About" ".rox:tw/about"
}
toolbox 701 { item 1 "Back" ".rox:tw/back" }
form 702 FmxCellControl {
    name = "Outer"
    helpid = 1
    reserved = 1
    content = FmxCellControl { name = "Inner" helpid = 1 }
}
form 703 FmxCellControl { name = "Unasked" helpid = 1 }
)")) << (source.GetErrors().empty() ? "" : source.GetErrors()[0].message);
    std::string why;
    auto manager = tools::ResourceManager::FromBytes(source.Build(why), "help.res", 0, &why);
    ASSERT_NE(manager, nullptr) << why;
    auto map = CompleteMap();
    ASSERT_TRUE(map->Generate(manager.get()));
    std::vector<std::string> names;
    for (const TwHelpIdEntry& entry : map->GetEntries()) names.push_back(binding::Narrow(entry.name));
    // Searches for a part of the name, so a collected name may have more text around the one given
    // in the resource.
    auto has = [&](std::string_view part) {
        for (const std::string& name : names)
            if (name.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has(".rox:tw/close"));
    EXPECT_TRUE(has(".rox:tw/about"));
    EXPECT_TRUE(has(".rox:tw/back"));
    EXPECT_NE(map->Lookup(UString(u"Outer")), 0);  // a root's help path is its text
    // A child's path is the root's text, a slash, then its class with its own name in parentheses.
    EXPECT_NE(map->Lookup(UString(u"Outer/FmxCellControl(Inner)")), 0);
    EXPECT_FALSE(has("Unasked"));  // its form does not ask to be collected
    // The folder had no twhelp.all at the start, so there are no stale names and the run-time file
    // holds as many lines as the map has entries.
    EXPECT_EQ(Lines(ReadAll(folder.In("twhelp.hid"))).size(), names.size());
}

TEST_F(TwHelpIdMapTest, AFailedWriteIsReportedAndLeavesNoTemporaryFile) {
    folder.Write("twhelp.all", "kept 35968\n");
    std::filesystem::create_directory(folder / "twhelp.hid");  // cannot be replaced by a file
    folder.Write("add", "kept\n");
    auto map = CompleteMap();
    // Made before Generate so that it is listening when the failure is reported.
    test_support::DiagnosticRecorder recorder;
    EXPECT_FALSE(map->Generate(nullptr));
    EXPECT_TRUE(recorder.Holds("cannot write"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "twhelp.hid"));
    size_t files = 0;
    // Counts whatever is in the folder, so a temporary file left by the failed write would make a
    // fourth entry.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++files;
    EXPECT_EQ(files, 3u);  // twhelp.all, twhelp.hid, add
}

TEST_F(TwHelpIdMapTest, TheSessionServesItsMapAndNoneWithoutASession) {
    folder.Write("twhelp.hid", ".rox:tw/close 36000\n");
    // The file already holds the id, but without a session the registry answers 0 instead of
    // creating one to read it.
    EXPECT_EQ(TwHookRegistry::Get().LookupHelpId(UString(u".rox:tw/close")), 0);
    EXPECT_EQ(TwClientSession::GetIfExists(), nullptr);  // the lookup made none
    TwClientSession& session = TwClientSession::Get();
    EXPECT_EQ(session.GetHelpIdMap().Lookup(UString(u".rox:tw/close")), 36000);
    // Both calls must return the same object: the session keeps one map rather than building one
    // for each request.
    EXPECT_EQ(&session.GetHelpIdMap(), &session.GetHelpIdMap());
    EXPECT_EQ(TwHookRegistry::Get().LookupHelpId(UString(u".rox:tw/close")), 36000);
}

}  // namespace
