/*
 * Checks how print templates are found in the "wizard" folders of the share path, looked up by
 * name and opened, and how a single template file is written and read back. Tests write their
 * files first and then make the list for one kind, such as "event". A template's first info entry
 * is its kind; the remaining entries, joined together, are the names it can be found under. The
 * path table and the hook registry are shared by the whole process, so the fixture puts both back.
 */
#include "client/frame/TwPrintTemplateList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/TwPrintTemplateInfo.h"
#include "client/session/TwHookRegistry.h"
#include "platform/gui/path_settings.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

// Path setting 30 is two scratch folders; each gets its "wizard" folder.
class TwPrintTemplateListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(first_.IsValid());
        ASSERT_TRUE(second_.IsValid());
        // The order in this text is the order of search: templates of first_ are listed before
        // those of second_.
        gui::PathSettingsTable::Get().SetPath(gui::kPathShare, first_.Text() + ";" + second_.Text());
    }
    void TearDown() override {
        gui::PathSettingsTable::Get().Reset();
        // The printer hook set by a test captures that test's local variables by reference, so it
        // must not stay registered once the test is over.
        TwHookRegistry::Get().SetTemplatePrinter(nullptr);
    }

    // Writes a template into folder's wizard folder.
    static std::string Put(const test_support::TempFolder& folder, const std::string& name, const char16_t* title,
                           std::vector<UString> info) {
        std::filesystem::create_directories(folder / "wizard");
        TwPrintTemplateInfo record;
        record.title = UString(title);
        record.info = std::move(info);
        record.printout = UString(u"day");
        return folder.Write("wizard/" + name, record.Write());
    }

    test_support::TempFolder first_;
    test_support::TempFolder second_;
};

TEST_F(TwPrintTemplateListTest, TheFirstFolderComesFirstAndOnlyTemplatesOfTheKindAreOffered) {
    // Written first and lowest by file name, yet expected last: the order of the folders counts
    // before the order of the names.
    Put(second_, "tw01.vor", u"Second", {UString(u"event"), UString(u"day")});
    Put(first_, "tw09.vor", u"First", {UString(u"event"), UString(u"week")});
    // From here on nothing may show up in the event list: another kind, no entries at all, a file
    // name that does not start with "tw", a wrong first line, an unknown key, and a folder with a
    // template's name.
    Put(first_, "tw02.vor", u"Task", {UString(u"task"), UString(u"tasks")});
    Put(first_, "tw03.vor", u"No entries", {});
    Put(first_, "xx04.vor", u"Other name", {UString(u"event"), UString(u"day")});
    first_.Write("wizard/tw05.vor", "not a template\nTitle=Damaged\nInfo=event\n");
    first_.Write("wizard/tw06.vor", "TidewellPrintTemplate 1\nTitle=Odd\nInfo=event\nScript=run\n");
    std::filesystem::create_directories(first_ / "wizard" / "tw07.vor");
    const TwPrintTemplateList list(UString(u"event"));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetTitles()[0], UString(u"First"));
    EXPECT_EQ(list.GetTitles()[1], UString(u"Second"));
    EXPECT_EQ(list.GetURLs()[0], TwPrintTemplateInfo::FileUrlOf((first_ / "wizard" / "tw09.vor").string()));
    // Names leave out the kind: the entries "event" and "day" give just "day".
    EXPECT_EQ(list.GetNames()[1], UString(u"day"));
    const TwPrintTemplateList tasks(UString(u"task"));
    ASSERT_EQ(tasks.GetCount(), 1u);
    EXPECT_EQ(tasks.GetTitles()[0], UString(u"Task"));
}

TEST_F(TwPrintTemplateListTest, NamesAreWholeTokensOfTheJoinedEntries) {
    // Entries are joined with nothing between them, so a comma must be part of an entry.
    // "day,week," and "list" become "day,week,list" with three names, while "day" and "list" in
    // the next template become the single name "daylist".
    Put(first_, "tw01.vor", u"Joined", {UString(u"event"), UString(u"day,week,"), UString(u"list")});
    Put(first_, "tw02.vor", u"Glued", {UString(u"event"), UString(u"day"), UString(u"list")});
    const TwPrintTemplateList list(UString(u"event"));
    ASSERT_EQ(list.GetCount(), 2u);
    // "day" finds template 0 and is not taken for the start of "daylist". A part of a name, an
    // empty name and an unknown one all give kNotFound.
    const struct {
        const char16_t* name;
        uint16_t index;
    } cases[] = {
        {u"day", 0}, {u"week", 0}, {u"list", 0}, {u"daylist", 1}, {u"da", TwPrintTemplateList::kNotFound},
        {u"", TwPrintTemplateList::kNotFound}, {u"month", TwPrintTemplateList::kNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.name)));
        EXPECT_EQ(list.Find(UString(c.name)), c.index);
    }
}

TEST_F(TwPrintTemplateListTest, OpenLoadsTheTemplateAsTemplateIntoTheHiddenFrame) {
    const std::string path = Put(first_, "tw01.vor", u"Day", {UString(u"event"), UString(u"day")});
    std::vector<std::string> printed;
    TwHookRegistry::Get().SetTemplatePrinter(
        [&](const UString& url, const UString& target, int32_t flags, const std::vector<binding::NamedValue>& args) {
            bool asTemplate = false;
            // A failed ASSERT leaves just this lambda, not the test. The url is then not recorded,
            // and the check on printed.size() below stops the test.
            ASSERT_EQ(args.size(), 1u);
            EXPECT_EQ(args[0].name, UString(u"AsTemplate"));
            EXPECT_TRUE(args[0].value.GetBool(asTemplate));
            EXPECT_TRUE(asTemplate);
            EXPECT_EQ(target, UString(u"_hidden"));
            EXPECT_EQ(flags, 0);
            printed.push_back(binding::Narrow(url));
        });
    const TwPrintTemplateList list(UString(u"event"));
    // The list holds one template, so index 1 is just past its end. That call and the one with
    // kNotFound must print nothing, which leaves a single url from Open(0).
    list.Open(1);
    list.Open(TwPrintTemplateList::kNotFound);
    list.Open(0);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(TwPrintTemplateInfo::PathOfFileUrl(binding::Wide(printed[0])), path);
}

TEST(TwPrintTemplateInfo, ReadsBackWhatItWroteAndRefusesWhatIsNotATemplate) {
    test_support::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    TwPrintTemplateInfo record;
    // The file holds one value per line, so a line break in a title would cut it in two. Writing
    // turns it into a space.
    record.title = UString(u"Day\nwith a break");
    record.info = {UString(u"event"), UString(u"day,")};
    record.printout = UString(u"day");
    // A space and a percent sign in the file name make the path differ from its URL form, so the
    // round trip through FileUrlOf() and ReadUrl() has to escape and unescape them.
    const std::string path = folder.Write("tw 1%.vor", record.Write());
    TwPrintTemplateInfo read;
    ASSERT_TRUE(read.ReadUrl(TwPrintTemplateInfo::FileUrlOf(path)));
    EXPECT_EQ(read.title, UString(u"Day with a break"));
    EXPECT_EQ(read.info, record.info);
    EXPECT_EQ(read.JoinedNames(), UString(u"day,"));
    // Too big, too many entries, malformed URLs.
    EXPECT_FALSE(read.Read(folder.Write("big.vor", "TidewellPrintTemplate 1\n" +
                                                       std::string(TwPrintTemplateInfo::kMaxFileSize, '\n'))));
    std::string many = "TidewellPrintTemplate 1\n";
    // Running up to and including the limit writes one entry more than is allowed.
    for (size_t i = 0; i <= TwPrintTemplateInfo::kMaxInfoEntries; ++i) many += "Info=x\n";
    EXPECT_FALSE(read.Read(folder.Write("many.vor", many)));
    // This record held two entries from the earlier successful read. A refused read must not leave
    // those behind, nor part of the new ones.
    EXPECT_TRUE(read.info.empty());
    // An escape cut short, an escaped null character in the path and a scheme other than file are
    // all refused.
    EXPECT_FALSE(read.ReadUrl(UString(u"file://%2")));
    EXPECT_FALSE(read.ReadUrl(UString(u"file://%00/etc")));
    EXPECT_FALSE(read.ReadUrl(UString(u"http://host/tw01.vor")));
    EXPECT_FALSE(read.Read(folder.In("missing.vor")));
}

}  // namespace
