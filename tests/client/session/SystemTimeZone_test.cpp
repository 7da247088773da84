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
#include "client/session/TwServerConnection.h"
#include "client_folder_support.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;

// The shipped zone records, found by going up from the test data directory. SetUp copies them into
// the test's own folder.
const std::string kShippedZones = std::string(TW_TEST_DATA_DIR) + "/../../../resources/defcal.txt";

TEST(FindTimeZoneUidTest, NamesMatchTheUidOrItsBracketedPart) {
    // The first and last records end their lines with LF, the middle one with CRLF. The uid found
    // in the middle one must come back without its carriage return.
    const std::string records =
        "Begin:TimeZones\nUid:GMT(Etc/GMT)\nEnd:TimeZones\n"
        "Begin:TimeZones\r\nUid:ET(America/New_York)\r\nDescription:America/New_York (ET)\r\nEnd:TimeZones\r\n"
        "Begin:TimeZones\nUid:UTC\nEnd:TimeZones\n";
    struct Case {
        const char* name;
        std::optional<UString> uid;
    };
    // A name matches a whole uid ("UTC") or the text in its brackets ("America/New_York" in
    // "ET(America/New_York)"). "Etc/UTC" finds "UTC" although that record has no brackets. Part of
    // a bracketed name, the short text before the bracket and the empty name find nothing.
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
    // A uid whose bracket is not closed before the text ends gives no match, though the name
    // itself is complete there.
    EXPECT_EQ(FindTimeZoneUid("Uid:ET(America/New_York", "America/New_York"), std::nullopt);
}

// Gives a test its own configuration folder and puts the process's TZ back afterwards. The session
// is shared by the whole process, and a new configuration takes its zone from TZ when the session
// is made. So a test sets TZ before its first TwClientSession::Get(), and calls Release() before
// it expects stored options to be read again.
class SystemTimeZoneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        // The text is copied because getenv points into the environment, which SetTz changes
        // later. Where TZ was not set, savedTz_ stays empty, and TearDown can tell that from a TZ
        // set to an empty text.
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        // The zones must lie in the folder before the first Get(), since the uids the tests expect
        // are looked up among these records.
        std::filesystem::copy_file(kShippedZones, folder.In("defcal.txt"));
    }
    void TearDown() override {
        // The session goes first, while the configuration path and the folder it was made with
        // still stand.
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
        // A TZ that was not set has to be unset again. Setting it to an empty text would not be
        // the same, as the C library takes that for UTC.
        if (savedTz_) {
            ::setenv("TZ", savedTz_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // setenv changes the environment alone; tzset makes the C library's local time functions take
    // up the new value.
    static void SetTz(const char* value) {
        ::setenv("TZ", value, 1);
        ::tzset();
    }

    test_support::TempFolder folder{"twzone"};
    std::optional<std::string> savedTz_;
};

TEST_F(SystemTimeZoneTest, ANewConfigurationTakesTheSystemsZone) {
    SetTz("America/New_York");
    // The system's name is found as the bracketed part of a listed uid: "America/New_York" becomes
    // "ET(America/New_York)".
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(u"ET(America/New_York)"));
}

TEST_F(SystemTimeZoneTest, AZonePathInTzNamesTheZoneBelowZoneinfo) {
    // POSIX lets TZ start with a colon, and a path may follow it. The colon and the directories
    // down to zoneinfo are dropped, which leaves "Europe/London". The lookup then finds the uid
    // "GMT/BST(Europe/London)".
    SetTz(":/usr/share/zoneinfo/Europe/London");
    EXPECT_EQ(GetSystemTimeZoneName(), "Europe/London");
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(u"GMT/BST(Europe/London)"));
}

TEST_F(SystemTimeZoneTest, AnUnknownZoneKeepsTheDefaultWithOneDiagnostic) {
    SetTz("Nowhere/Atlantis");
    // The recorder stands before the first Get(), because the diagnostic comes while the new
    // configuration picks its zone.
    test_support::DiagnosticRecorder diagnostics;
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(u"CET(Europe/Berlin)"));
    const std::vector<std::string> lines = diagnostics.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Nowhere/Atlantis"), std::string::npos) << lines[0];
}

TEST_F(SystemTimeZoneTest, AStoredConfigurationKeepsItsZone) {
    SetTz("America/New_York");
    // Paris is neither the system's zone here nor the default, Berlin, so after the release it can
    // have come from the stored options alone.
    TwClientSession::Get().GetOptions().TimeZoneUid = u"CET(Europe/Paris)";
    ASSERT_TRUE(TwClientSession::Get().SaveOptions());
    TwClientSession::Release();
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(u"CET(Europe/Paris)"));
}

// A stored configuration started under another system zone keeps its own
// and says so in the note the status line shows; under its own zone, or
// where the system names none, nothing is said.
TEST_F(SystemTimeZoneTest, AKeptZoneOtherThanTheSystemsIsSaid) {
    struct Case {
        const char* what;
        const char16_t* kept;
        const char* startTz;
        const char* note;
    };
    // The note sets the stored uid against the system's name. "CET(Europe/Berlin)" and
    // "Europe/Berlin" are one zone, so that note is empty. A system name the server does not list,
    // such as "Nowhere/Atlantis", is still told as it stands.
    const Case cases[] = {
        {"made in Berlin, started in Sydney", u"CET(Europe/Berlin)", "Australia/Sydney",
         "Times are shown in CET(Europe/Berlin), not in the system's zone Australia/Sydney."},
        {"a fixed zone, started in Berlin", u"JST(Asia/Tokyo)", "Europe/Berlin",
         "Times are shown in JST(Asia/Tokyo), not in the system's zone Europe/Berlin."},
        {"a zone the server does not list", u"CET(Europe/Berlin)", "Nowhere/Atlantis",
         "Times are shown in CET(Europe/Berlin), not in the system's zone Nowhere/Atlantis."},
        {"started in its own zone", u"CET(Europe/Berlin)", "Europe/Berlin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwClientSession::Get().GetOptions().TimeZoneUid = UString(c.kept);
        ASSERT_TRUE(TwClientSession::Get().SaveOptions());
        // Options are stored first, then the session is dropped and TZ changed, so that the next
        // Get() is a start under another system zone with a configuration already there.
        TwClientSession::Release();
        SetTz(c.startTz);
        EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, UString(c.kept));
        EXPECT_EQ(TwClientSession::Get().GetTimeZoneNote(), c.note);
        TwClientSession::Release();
    }
}

// Answers with two fixed readings, so the local time need not follow from TZ or from the real
// clock. The caller must give a pair that fits together.
class FixedClock final : public tools::Clock {
public:
    FixedClock(tools::DateTime utc, tools::DateTime local) : utc_(utc), local_(local) {}
    tools::DateTime Now() const override { return local_; }
    tools::DateTime NowUtc() const override { return utc_; }

private:
    tools::DateTime utc_;
    tools::DateTime local_;
};

// "Today" is the date on the clock the windows show times on, the kept
// zone's, not the system's, once the local calendar is open.
TEST_F(SystemTimeZoneTest, TodayIsTheShownZonesDate) {
    using tools::Date;
    using tools::DateTime;
    using tools::Time;
    struct Case {
        const char* what;
        const char16_t* kept;
        const char* startTz;
        DateTime utc;
        DateTime systemLocal;  // what the system's clock reads then
        Date shownToday;
    };
    // In December Berlin is at UTC+1, Sydney at UTC+11 and Tokyo at UTC+9. 14:00 UTC on the 18th
    // is 15:00 in Berlin but 01:00 on the 19th in Sydney. 16:00 UTC is 01:00 on the 19th in Tokyo
    // but 17:00 on the 18th in Berlin. 23:30 UTC is 00:30 on the 19th in Berlin, for both clocks
    // alike.
    const Case cases[] = {
        {"Berlin's 15:00, Sydney's next day", u"CET(Europe/Berlin)", "Australia/Sydney",
         DateTime(Date(20261218), Time(14, 0)), DateTime(Date(20261219), Time(1, 0)), Date(20261218)},
        {"Tokyo's next day, Berlin's evening", u"JST(Asia/Tokyo)", "Europe/Berlin",
         DateTime(Date(20261218), Time(16, 0)), DateTime(Date(20261218), Time(17, 0)), Date(20261219)},
        {"the system's own zone", u"CET(Europe/Berlin)", "Europe/Berlin", DateTime(Date(20261218), Time(23, 30)),
         DateTime(Date(20261219), Time(0, 30)), Date(20261219)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fatal failure inside the helper returns from the helper alone; the macro ends this
        // test too.
        ASSERT_NO_FATAL_FAILURE(test_support::UseClientFolder(folder));
        TwClientSession::Get().GetOptions().TimeZoneUid = UString(c.kept);
        ASSERT_TRUE(TwClientSession::Get().SaveOptions());
        TwClientSession::Release();
        SetTz(c.startTz);
        const FixedClock clock(c.utc, c.systemLocal);
        tools::SetClock(&clock);
        {
            // The block lets go of the connection before the clock is taken back and the session
            // released.
            const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetDefaultServerConnection();
            ASSERT_TRUE(connection);
            // Opening the data view has to come before GetShownToday(), which goes by the kept
            // zone once the local calendar is open.
            ASSERT_NE(connection->GetDataView(false).object, nullptr);
            // Date::Today() still follows the system's clock. In the first two cases it differs
            // from the shown date, so the two cannot be swapped unnoticed.
            EXPECT_EQ(Date::Today(), c.systemLocal.GetDate());
            EXPECT_EQ(TwClientSession::GetShownToday(), c.shownToday);
        }
        // The clock is a local of this pass, so it must be unset before the pass ends, or the
        // pointer would outlive it.
        tools::SetClock(nullptr);
        TwClientSession::Release();
        DeleteFormatManager();
    }
}

}  // namespace
