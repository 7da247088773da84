// The user template: read over a record that grants no right, with a fresh
// uid each time; the shipped one is a schedulable user working Monday to
// Friday 08:00-17:00.
#include "client/explorer/ReadUserTemplate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gui/path_settings.h"
#include "platform/tools/resource_manager.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Nobody is an administrator unless the template says so; every user may
// take other organisers' invitations out of his own calendar unless it
// says otherwise.
TEST(ReadUserTemplateTest, AdministratorOnlyWhereTheTemplateGrantsIt) {
    test_support::TempFolder folder("tw-user-template");
    ASSERT_TRUE(folder.IsValid());
    struct Case {
        const char* what;
        const char* text;
        uint8_t admin, mayRemove;
    };
    const Case cases[] = {
        {"no flags", "Begin:Resources\nName:Template\nEnd:Resources\n", 0, 1},
        {"both granted", "Begin:Resources\nIsAdministrator:true\nMayRemoveForeignItems:true\nEnd:Resources\n", 1, 1},
        {"removal withheld", "Begin:Resources\nMayRemoveForeignItems:false\nEnd:Resources\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (folder.Path() / "defuser.txt").string();
        std::ofstream(path, std::ios::trunc) << c.text;
        TwResource first;
        ASSERT_TRUE(ReadUserTemplate(path, first));
        EXPECT_EQ(first.IsAdministrator, c.admin);
        EXPECT_EQ(first.MayRemoveForeignItems, c.mayRemove);
        TwResource second;
        ASSERT_TRUE(ReadUserTemplate(path, second));
        EXPECT_FALSE(first.Uid.IsEmpty());
        EXPECT_NE(first.Uid, second.Uid);
    }
    // None in the configuration folder: nothing read.
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, (folder.Path() / "empty").string());
    TwResource untouched;
    untouched.Name = u"kept";
    EXPECT_FALSE(ReadUserTemplate(untouched));
    EXPECT_EQ(binding::Narrow(untouched.Name), "kept");
    gui::PathSettingsTable::Get().Reset();
}

TEST(ReadUserTemplateTest, TheShippedTemplateIsAWorkingWeek) {
    TwResource user;
    ASSERT_TRUE(ReadUserTemplate((fs::path(tools::GetResourceFolder()) / "defuser.txt").string(), user));
    EXPECT_EQ(user.IsScheduleableResource, 1);
    EXPECT_EQ(user.IsAdministrator, 0);
    EXPECT_EQ(user.MayRemoveForeignItems, 1);
    ASSERT_EQ(user.TimeModifiers.Count(), 5);
    for (uint16_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TwTimeModifier& day = *user.TimeModifiers.At(i);
        EXPECT_EQ(day.Type, 1);
        EXPECT_EQ(day.WeekDay, i + 1);
        EXPECT_EQ(day.StartTime.GetTime(), tools::Time(8u, 0u).GetTime());
        EXPECT_EQ(day.EndTime.GetTime(), tools::Time(17u, 0u).GetTime());
    }
}

}  // namespace
