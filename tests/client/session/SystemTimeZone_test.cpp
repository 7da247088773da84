// A configuration made from defaults runs in the system's zone when the
// default server lists it, else in the default zone with one diagnostic.
#include "client/session/SystemTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

const std::string kShippedZones = std::string(TW_TEST_DATA_DIR) + "/../../../resources/defcal.txt";

TEST(FindTimeZoneUidTest, NamesMatchTheUidOrItsBracketedPart) {
    const std::string records =
        "Begin:TimeZones\nUid:GMT(Etc/GMT)\nEnd:TimeZones\n"
        "Begin:TimeZones\r\nUid:ET(America/New_York)\r\nDescription:America/New_York (ET)\r\nEnd:TimeZones\r\n"
        "Begin:TimeZones\nUid:UTC\nEnd:TimeZones\n";
    struct Case {
        const char* name;
        std::optional<UString> uid;
    };
    const Case cases[] = {
        {"America/New_York", UString(u"ET(America/New_York)")},
        {"Etc/GMT", UString(u"GMT(Etc/GMT)")},
        {"UTC", UString(u"UTC")},
        {"Etc/UTC", UString(u"UTC")},
        {"America/New", std::nullopt},
        {"ET", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FindTimeZoneUid(records, c.name), c.uid) << c.name;
    EXPECT_EQ(FindTimeZoneUid("Uid:ET(America/New_York", "America/New_York"), std::nullopt);
}

class SystemTimeZoneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        std::filesystem::copy_file(kShippedZones, folder.In("defcal.txt"));
    }
    void TearDown() override {
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
        if (savedTz_) {
            ::setenv("TZ", savedTz_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    static void SetTz(const char* value) {
        ::setenv("TZ", value, 1);
        ::tzset();
    }

    test_support::TempFolder folder{"twzone"};
    std::optional<std::string> savedTz_;
};

TEST_F(SystemTimeZoneTest, ANewConfigurationTakesTheSystemsZone) {
    SetTz("America/New_York");
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(u"ET(America/New_York)"));
}

TEST_F(SystemTimeZoneTest, AZonePathInTzNamesTheZoneBelowZoneinfo) {
    SetTz(":/usr/share/zoneinfo/Europe/London");
    EXPECT_EQ(GetSystemTimeZoneName(), "Europe/London");
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(u"GMT/BST(Europe/London)"));
}

TEST_F(SystemTimeZoneTest, AnUnknownZoneKeepsTheDefaultWithOneDiagnostic) {
    SetTz("Nowhere/Atlantis");
    test_support::DiagnosticRecorder diagnostics;
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(u"CET(Europe/Berlin)"));
    const std::vector<std::string> lines = diagnostics.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Nowhere/Atlantis"), std::string::npos) << lines[0];
}

TEST_F(SystemTimeZoneTest, AStoredConfigurationKeepsItsZone) {
    SetTz("America/New_York");
    TwClientSession::Get().GetOptions().TimeZoneUid = u"CET(Europe/Paris)";
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    TwClientSession::Release();
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(u"CET(Europe/Paris)"));
}

}  // namespace
