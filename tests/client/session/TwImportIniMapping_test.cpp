// The import's mapping file: sections, quoted entries, header lines, the
// configuration folder's copy before the installed one, and the caps.
#include "client/session/TwImportIniMapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/tools/memory_stream.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/resource_manager.h"

namespace {

namespace fs = std::filesystem;
using binding::UString;

// Feeds mapping text to the parser from memory, and from real files where the search order or the
// installed mapping matters. Three of the sections become flat lists with one text per line, while
// the events and tasks sections become lists of header names, one list per line. Reading fills in
// the sections it finds and returns whether the file was complete, so a false result can still
// come with usable lists.
TwImportIniMapping ReadMappingText(const std::string& text, bool* complete = nullptr) {
    tools::MemoryStream stream(text.data(), static_cast<uint32_t>(text.size()));
    TwImportIniMapping mapping;
    const bool all = mapping.ReadStream(stream);
    if (complete != nullptr) *complete = all;
    return mapping;
}

std::vector<std::string> MappingTexts(const std::vector<UString>& list) {
    std::vector<std::string> out;
    for (const UString& s : list) out.push_back(binding::Narrow(s));
    return out;
}

TEST(TwImportIniMappingTest, ReadsAllFiveSections) {
    bool complete = false;
    // Mixes CR LF and LF line ends and both comment signs. Quotes around an entry are removed and
    // the comma inside is kept. In a header line the names are split at commas and trimmed, with
    // "Odd, name" staying one name.
    const TwImportIniMapping m = ReadMappingText(
        "; comment\r\n# another\r\n[Bool]\r\n\"Yes(1), No(0)\"\r\nJa(1) Nein(0)\r\n\r\n"
        "[Priority]\n\"High(1), Low(5)\"\n\n[State]\nDone(3)\n\n"
        "[Events]\n Subject , Start Date,\"Odd, name\"\nBetreff,Beginn\nlone\n"
        "[Tasks]\r\nSubject,Due Date\r\n",
        &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(MappingTexts(m.boolList), (std::vector<std::string>{"Yes(1), No(0)", "Ja(1) Nein(0)"}));
    EXPECT_EQ(MappingTexts(m.priorityList), (std::vector<std::string>{"High(1), Low(5)"}));
    EXPECT_EQ(MappingTexts(m.stateList), (std::vector<std::string>{"Done(3)"}));
    // Three lines stand in the section but two lists result: "lone", a single name, makes none.
    ASSERT_EQ(m.eventsList.size(), 2u);
    EXPECT_EQ(MappingTexts(m.eventsList[0]), (std::vector<std::string>{"Subject", "Start Date", "Odd, name"}));
    EXPECT_EQ(MappingTexts(m.eventsList[1]), (std::vector<std::string>{"Betreff", "Beginn"}));
    ASSERT_EQ(m.tasksList.size(), 1u);
    EXPECT_EQ(MappingTexts(m.tasksList[0]), (std::vector<std::string>{"Subject", "Due Date"}));
}

// An unknown section is passed over and does not make up for the missing ones, yet the entries of
// [Bool] are kept.
TEST(TwImportIniMappingTest, MissingSectionIsIncomplete) {
    bool complete = true;
    const TwImportIniMapping m = ReadMappingText("[Bool]\nYes(1)\n\n[Other]\nx\n", &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(MappingTexts(m.boolList), (std::vector<std::string>{"Yes(1)"}));
    EXPECT_TRUE(m.eventsList.empty());
}

TEST(TwImportIniMappingTest, CapsValuesAndEntries) {
    // The long value is cut to the cap and kept as the first entry instead of being dropped.
    std::string text = "[Bool]\n" + std::string(100000, 'x') + "\n";
    for (int i = 0; i < 1000; ++i) text += "e" + std::to_string(i) + "\n";
    text += "\n[Events]\n";
    for (int i = 0; i < 1000; ++i) text += "a,b\n";
    const TwImportIniMapping m = ReadMappingText(text);
    ASSERT_FALSE(m.boolList.empty());
    EXPECT_EQ(static_cast<size_t>(m.boolList.front().Length()), TwImportIniMapping::kMaxValueBytes);
    EXPECT_EQ(m.boolList.size(), TwImportIniMapping::kMaxEntries);
    // [Events] is still read in full measure after [Bool] ran past its cap: surplus entries are
    // dropped without ending the read.
    EXPECT_EQ(m.eventsList.size(), TwImportIniMapping::kMaxEntries);
}

TEST(TwImportIniMappingTest, ConfigurationFolderWinsOverInstalledCopy) {
    // The process id keeps runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("import_mapping_test_" + std::to_string(::getpid()));
    fs::create_directories(folder / "config");
    fs::create_directories(folder / "res");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before Read
    // looks for it.
    std::ofstream(folder / "res" / "twimport.ini") << "[Bool]\nInstalled(1)\n\n";
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, (folder / "config").string());
    tools::SetResourceFolder((folder / "res").string());

    TwImportIniMapping installed;
    // False because the file holds one section of the five, not because it was not found; the list
    // below shows that it was read.
    EXPECT_FALSE(installed.Read());
    EXPECT_EQ(MappingTexts(installed.boolList), (std::vector<std::string>{"Installed(1)"}));

    std::ofstream(folder / "config" / "twimport.ini") << "[Bool]\nOwn(1)\n\n";
    TwImportIniMapping own;
    EXPECT_FALSE(own.Read());
    // The configuration folder's file replaces the installed one and is not merged with it, so
    // "Installed(1)" is absent.
    EXPECT_EQ(MappingTexts(own.boolList), (std::vector<std::string>{"Own(1)"}));

    // Both folders are settings of the whole process and must not point at the removed folder when
    // later cases run. The checks above do not abort, so this cleanup is reached even if one
    // fails.
    tools::SetResourceFolder("");
    gui::PathSettingsTable::Get().Reset();
    fs::remove_all(folder);
}

TEST(TwImportIniMappingTest, ShippedFileIsComplete) {
    TwImportIniMapping m;
    EXPECT_TRUE(m.ReadFile(std::string(TW_TEST_DATA_DIR) + "/../../../resources/twimport.ini"));
    EXPECT_EQ(MappingTexts(m.boolList), (std::vector<std::string>{"Yes(1), No(0), True(1), False(0)"}));
    ASSERT_EQ(m.eventsList.size(), 1u);
    // One name more than the reader's own events table of 21 columns; the tasks line below has the
    // same 20 as its table.
    EXPECT_EQ(m.eventsList[0].size(), 22u);
    ASSERT_EQ(m.tasksList.size(), 1u);
    EXPECT_EQ(m.tasksList[0].size(), 20u);
}

}  // namespace
