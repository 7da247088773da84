// The client's folders, modes and tables: path settings as the folder
// functions read them, the client settings file, the item type of a
// container, the version record and the item-type table.
#include "client/session/TwClientFolders.h"

#include <gtest/gtest.h>

#include <string>

#include "client/session/TwClientVersionInfo.h"
#include "client/session/TwItemTypeTable.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/path.h"
#include "tests/support/test_support.h"

namespace {

using binding::Narrow;
using binding::UString;

// Fixture for the tests that write to gui::PathSettingsTable, which Get() shares across the whole
// process. TearDown resets that table so a path set by one test is not read by the next, and a
// fatal failure in SetUp keeps the test body from running without a usable folder.
class TwClientFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.IsValid()); }
    void TearDown() override { gui::PathSettingsTable::Get().Reset(); }

    test_support::TempFolder folder{"twfolders"};
};

TEST(TwContainerItemType, EventsBeforeTasks) {
    // "Tasks.Events" holds both words and must still give "event"; a container with neither word
    // gives an empty string.
    const struct {
        const char16_t* container;
        const char16_t* type;
    } cases[] = {
        {u"Recurring.Client.Rights.Events", u"event"},
        {u"Client.Rights.Tasks", u"task"},
        {u"Rights.Resources", u""},
        {u"Tasks.Events", u"event"},
        {u"events", u""},  // case counts
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.container)));
        EXPECT_EQ(GetContainerItemType(c.container), UString(c.type));
    }
}

TEST(TwClientVersionInfo, FixedFieldsAtTheirOffsets) {
    const std::unique_ptr<TwVersionRecord> record = GetClientVersionInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size(), 51u);
    EXPECT_STREQ(record->data() + 0, "18:56:27");
    EXPECT_STREQ(record->data() + 20, "Aug 23 1999");
    EXPECT_STREQ(record->data() + 40, "517");
    // The letter is compared alone because no terminator follows it: a string read from 45 would
    // give "i4212". The digits fill 46 to 49 and their terminator is byte 50, the last of the 51.
    EXPECT_EQ((*record)[45], 'i');
    EXPECT_STREQ(record->data() + 46, "4212");
    EXPECT_NE(GetClientVersionInfo().get(), record.get());  // a new record each call
}

// The table test compares the addresses of these two and does not call them.
void CreateA(TwFormular&, const UString&) {}
void CreateB(TwFormular&, const UString&) {}

TEST(TwItemTypeTable, TheLaterRegistrationWins) {
    // Holds only while nothing in the process has registered this name, so it must come before the
    // first registration below.
    EXPECT_EQ(FindItemFormContent(u"tw-test-type"), nullptr);
    RegisterItemFormContent(u"tw-test-type", &CreateA);
    // A second name in between shows that registering one type leaves the lookup of another alone.
    RegisterItemFormContent(u"tw-test-other", &CreateB);
    EXPECT_EQ(FindItemFormContent(u"tw-test-type"), &CreateA);
    RegisterItemFormContent(u"tw-test-type", &CreateB);
    EXPECT_EQ(FindItemFormContent(u"tw-test-type"), &CreateB);
    EXPECT_EQ(FindItemFormContent(u"TW-TEST-TYPE"), nullptr);  // exact comparison
}

TEST(TwNoDesktopMode, StaysSetOnceSet) {
    // The mode belongs to the process, not to a fixture, so this expects that nothing run earlier
    // has set it.
    EXPECT_FALSE(IsNoDesktopMode());
    SetNoDesktopMode();
    EXPECT_TRUE(IsNoDesktopMode());
    SetNoDesktopMode();
    EXPECT_TRUE(IsNoDesktopMode());
}

TEST_F(TwClientFoldersTest, FoldersComeFromThePathSettings) {
    gui::PathSettingsTable& table = gui::PathSettingsTable::Get();
    table.SetPath(gui::kPathConfiguration, folder.Text());
    table.SetPath(gui::kPathStorage, folder.In("data"));
    EXPECT_EQ(Narrow(GetConfigDirectory()), folder.Text());
    EXPECT_EQ(Narrow(GetStorageDirectory()), folder.In("data"));
    EXPECT_EQ(Narrow(GetLocalCalendarPath()), folder.In("data") + "/schedule.cal");

    // Unsetting the storage path makes the directory empty, and the calendar then falls back to
    // the temporary folder instead of becoming "/schedule.cal".
    table.SetPath(gui::kPathStorage, std::nullopt);
    EXPECT_TRUE(GetStorageDirectory().IsEmpty());
    EXPECT_EQ(Narrow(GetLocalCalendarPath()), tools::GetTempFolder().Append("schedule.cal").GetFullText());
}

TEST_F(TwClientFoldersTest, AddressBookSettingsComeFromTheClientSettingsFile) {
    gui::PathSettingsTable& table = gui::PathSettingsTable::Get();
    table.SetPath(gui::kPathConfiguration, folder.Text());
    EXPECT_EQ(GetClientSettingsFile(), folder.In("tidewell.ini"));

    LoadClientPathSettings();  // no file: both unset
    EXPECT_FALSE(table.GetPath(gui::kPathAddressBookSource));
    EXPECT_FALSE(table.GetPath(gui::kPathAddressBookColumns));

    // The semicolon list comes back whole and without the carriage return. The AddressBookMapping
    // entry is the one that fills kPathAddressBookColumns.
    folder.Write("tidewell.ini", "[Client]\r\nAddressBookSource=contacts;people\r\nAddressBookMapping=Name:name\r\n");
    LoadClientPathSettings();
    EXPECT_EQ(table.GetPath(gui::kPathAddressBookSource), "contacts;people");
    EXPECT_EQ(table.GetPath(gui::kPathAddressBookColumns), "Name:name");

    // The mapping line is left out this time, so the load has to clear the old "Name:name" as well
    // as replace the source.
    folder.Write("tidewell.ini", "[Client]\r\nAddressBookSource=other\r\n");
    LoadClientPathSettings();  // a removed entry is unset again
    EXPECT_EQ(table.GetPath(gui::kPathAddressBookSource), "other");
    EXPECT_FALSE(table.GetPath(gui::kPathAddressBookColumns));
}

}  // namespace
