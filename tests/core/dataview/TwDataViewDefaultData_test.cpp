// The default time zones a new storage takes when the first view attaches:
// imported from the server's default data file as the anonymous user, waited
// for, and never again once the server has zones; records other than time
// zones are left out. An import that may name calendars reaches another
// user's only with the viewer's rights. The shipped zones change when the
// system's zone database says they do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/dataview/TwDataView.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTimeZone.h"
#include "core/dataview/TwObjectTextReader.h"
#include "platform/tools/memory_stream.h"
#include "view_test_support.h"

namespace {

using binding::UString;
using viewtest::ViewTest;

// Hands the server the path of a file the test has written itself. The path is kept narrow and
// widened on each call.
class PathData final : public TwDefaultDataProvider {
public:
    explicit PathData(std::string path) : path_(std::move(path)) {}
    void GetDefaultDataPath(UString& path) override { path = binding::Wide(path_); }

private:
    std::string path_;
};

// Offsets are in seconds east of UTC: -18000 puts Eastern five hours behind, so noon there is
// 17:00 UTC. Neither zone has a summer time rule.
constexpr const char* kZones =
    "Begin:TimeZones\nUid:UTC\nDescription:UTC\nBegin:TimeZoneInfos\nOffset:-0\n"
    "StartDate:00010101T000000\nEnd:TimeZoneInfos\nEnd:TimeZones\n"
    "Begin:TimeZones\nUid:EST\nDescription:Eastern\nBegin:TimeZoneInfos\nOffset:-18000\n"
    "StartDate:00010101T000000\nEnd:TimeZoneInfos\nEnd:TimeZones\n";

// Keeps the path of the default data file, so that a test can rewrite or remove the file after the
// server has been built.
class DefaultDataTest : public ViewTest {
protected:
    // The temporary stream closes at the end of its statement, so the whole text is on disk before
    // the server exists. Building the server imports nothing yet; that waits for the first
    // NewView().
    TwScheduleServer& StartWith(const std::string& text) {
        file_ = scratch_.In("defcal.txt");
        std::ofstream(file_, std::ios::binary) << text;
        server_ = tools::Make<TwScheduleServer>(root_, std::make_unique<PathData>(file_), UString(),
                                                TwServerSettings());
        return *server_;
    }
    // Dereferences both the server and the container without a check, so StartWith() has to come
    // first. The empty second argument asks for the container that belongs to no user.
    TwStoredContainer& Zones() { return *server_->GetBaseContainer(UString(u"TimeZones"), UString()); }

    std::string file_;
};

TEST_F(DefaultDataTest, EmptyServerGetsItsZonesAtAttach) {
    StartWith(kZones);
    ASSERT_EQ(Zones().GetObjectCount(), 0u);
    {
        binding::Reference<TwDataView> view = NewView();
        // Counted straight after NewView() with no wait in the test, so this holds only if
        // attaching has itself waited for the import to finish.
        EXPECT_EQ(Zones().GetObjectCount(), 2u);
        ASSERT_NE(view->GetTimeZone(), nullptr);
        EXPECT_EQ(view->GetTimeZone()->Uid, UString(u"UTC"));
        const tools::DateTime noon(tools::Date(2024, 1, 1), tools::Time(12, 0));
        // The view shows UTC, so 12:00 at -18000 seconds becomes 12:00 + 5 h = 17:00 on the same
        // day.
        EXPECT_EQ(view->convertFromTimeZone(UString(u"EST"), noon),
                  tools::DateTime(tools::Date(2024, 1, 1), tools::Time(17, 0)));
    }
    // Once the server has zones, a changed file is not read again.
    std::ofstream(file_, std::ios::binary) << "Begin:TimeZones\nUid:NEW\nEnd:TimeZones\n";
    // The file now holds just NEW. Reading it again would bring that uid into the container, which
    // the two checks below would both notice.
    binding::Reference<TwDataView> later = NewView();
    EXPECT_EQ(Zones().GetObjectCount(), 2u);
    EXPECT_EQ(Zones().FindByUid(UString(u"NEW")), nullptr);
}

TEST_F(DefaultDataTest, ViewOfferedToPeersImportsToo) {
    StartWith(kZones);
    binding::Reference<TwDataView> view = NewView(true);
    EXPECT_EQ(Zones().GetObjectCount(), 2u);
    // Compares addresses, not contents: the view's zone is the very object stored in the server's
    // container.
    EXPECT_EQ(view->GetTimeZone(), Zones().FindByUid(UString(u"UTC")));
}

TEST_F(DefaultDataTest, OnlyTimeZonesAreTaken) {
    // Three records to refuse: one of another type, one with a user attribute (even though it is
    // empty) and one marked as an update. The two good zones come last, so finding them also shows
    // that a skipped record does not end the reading.
    StartWith(std::string("Begin:Events\nTitle:planted\nEnd:Events\n"
                          "Begin;user=:TimeZones\nUid:ELSEWHERE\nEnd:TimeZones\n"
                          "Begin;update=true:TimeZones\nUid:CHANGED\nEnd:TimeZones\n") +
              kZones);
    // Has to exist before the view, because the import and its messages happen while the view
    // attaches.
    test_support::DiagnosticRecorder diagnostics;
    binding::Reference<TwDataView> view = NewView();
    EXPECT_EQ(Zones().GetObjectCount(), 2u);
    EXPECT_EQ(Zones().FindByUid(UString(u"ELSEWHERE")), nullptr);
    EXPECT_EQ(Zones().FindByUid(UString(u"CHANGED")), nullptr);
    EXPECT_TRUE(diagnostics.Holds("3 records skipped"));
    // Lets queued work finish first, so that an event insert still under way could not slip past
    // the check below.
    server_->GetScheduler()->WaitUntilIdle();
    const TwStoredContainer* events = server_->GetBaseContainer(UString(u"Events"), UString());
    // Either outcome is fine: no container was ever made for events, or there is one and it is
    // empty.
    EXPECT_TRUE(events == nullptr || events->GetObjectCount() == 0);
}

TEST_F(DefaultDataTest, MissingFileLeavesTheServerWithoutZones) {
    StartWith(kZones);
    // Removed after the server is built but before a view attaches, which is when the file is
    // opened.
    std::remove(file_.c_str());
    test_support::DiagnosticRecorder diagnostics;
    binding::Reference<TwDataView> view = NewView();
    EXPECT_EQ(Zones().GetObjectCount(), 0u);
    // The view shows UTC all the same, by the zone every server means by it.
    ASSERT_NE(view->GetTimeZone(), nullptr);
    EXPECT_EQ(view->GetTimeZone()->Uid, UString(u"UTC"));
    EXPECT_TRUE(diagnostics.Holds("could not be opened"));
}

TEST_F(DefaultDataTest, ShippedDefaultZones) {
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/../../../resources/defcal.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty text, so this stops the test before it compares
    // zero records with zero zones.
    ASSERT_FALSE(text.empty());
    StartWith(text);
    binding::Reference<TwDataView> view = NewView();
    size_t records = 0;
    // Counts the outer records. The nested "Begin:TimeZoneInfos" lines do not match, and ++at
    // moves the search past the match just found.
    for (size_t at = 0; (at = text.find("Begin:TimeZones\n", at)) != std::string::npos; ++at) ++records;
    EXPECT_EQ(Zones().GetObjectCount(), records);
    ASSERT_NE(view->GetTimeZone(), nullptr);
    // Summer and winter in Berlin, seen from the view's UTC.
    const UString berlin(u"CET(Europe/Berlin)");
    // Berlin is two hours ahead in July, so 14:00 gives 12:00 UTC; in December it is one hour
    // ahead, so 13:00 gives the same.
    EXPECT_EQ(view->convertFromTimeZone(berlin, tools::DateTime(tools::Date(2024, 7, 1), tools::Time(14, 0))),
              tools::DateTime(tools::Date(2024, 7, 1), tools::Time(12, 0)));
    EXPECT_EQ(view->convertFromTimeZone(berlin, tools::DateTime(tools::Date(2024, 12, 1), tools::Time(13, 0))),
              tools::DateTime(tools::Date(2024, 12, 1), tools::Time(12, 0)));
    const UString sydney(u"AET(Australia/Sydney)");
    // January is summer in Sydney, eleven hours ahead of UTC.
    EXPECT_EQ(view->convertToTimeZone(sydney, tools::DateTime(tools::Date(2024, 1, 15), tools::Time(0, 0))),
              tools::DateTime(tools::Date(2024, 1, 15), tools::Time(11, 0)));
}

// Every shipped zone against the system's zone database (the TZif files
// under /usr/share/zoneinfo, read by the C library): the offset at every
// midnight UTC and on both sides of every change, from 2000 to the end of
// 2037, both ways of conversion.
class SystemZone {
public:
    // Switches the whole process to the named zone, so two of these must not overlap in use. The
    // old value is copied before setenv, which may invalidate the pointer from getenv. tzset is
    // called because localtime_r is not required to look at TZ again.
    explicit SystemZone(const std::string& name) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", name.c_str(), 1);
        tzset();
    }
    // Unsets TZ if it was unset before, since an empty TZ means UTC to the C library rather than
    // the system's default zone.
    ~SystemZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // A copy would put the old TZ back a second time, perhaps while another zone is in use.
    SystemZone(const SystemZone&) = delete;
    SystemZone& operator=(const SystemZone&) = delete;

    // Answers for whichever zone is in force, so a SystemZone must be alive. The result is in
    // seconds east of UTC with summer time included: 7200 for Berlin in July.
    static int64_t OffsetAt(int64_t utc) {
        const time_t t = static_cast<time_t>(utc);
        std::tm local{};
        localtime_r(&t, &local);
        return local.tm_gmtoff;
    }

private:
    std::optional<std::string> saved_;
};

const tools::Date kEpoch(1970, 1, 1);

tools::DateTime FromUnix(int64_t seconds) { return tools::DateTime::AfterMidnight(kEpoch, seconds); }

// Converts in place and reads the local clock as if it were UTC; the difference is the offset. For
// New York in January, 12:00 becomes 07:00, giving -18000.
int64_t ShippedOffsetAt(const TwTimeZone& zone, int64_t utc) {
    tools::DateTime local = FromUnix(utc);
    zone.ToLocalTime(local);
    return local.SecondsSince(kEpoch) - utc;
}

// Here local is a wall clock reading counted in seconds from 1970 as though it were UTC, not a
// real instant.
int64_t ShippedUtcOf(const TwTimeZone& zone, int64_t local) {
    tools::DateTime utc = FromUnix(local);
    zone.ToUtc(utc);
    return utc.SecondsSince(kEpoch);
}

// The shipped file holds each zone's present rules only; these zones kept
// other ones until the year before the one given.
const std::map<std::string, int> kPresentRulesSince{
    {"America/Anchorage", 2007},    {"America/Los_Angeles", 2007},  {"America/Vancouver", 2007},
    {"America/Denver", 2007},       {"America/Chicago", 2007},      {"America/New_York", 2007},
    {"America/Toronto", 2007},      {"America/Halifax", 2007},      {"Asia/Jerusalem", 2013},
    {"Australia/Adelaide", 2008},   {"Australia/Sydney", 2008},     {"Australia/Melbourne", 2008},
    {"Pacific/Auckland", 2008},     {"Europe/Istanbul", 2017},      {"Europe/Moscow", 2015},
    {"Asia/Tehran", 2023},          {"Asia/Karachi", 2010},         {"Asia/Dhaka", 2011},
    {"Australia/Perth", 2010},      {"America/Mexico_City", 2023},  {"America/Sao_Paulo", 2020},
    {"America/Argentina/Buenos_Aires", 2010},
};

// Walks each shipped zone day by day and compares it with the C library, narrowing down to the
// second on days when the system's offset changes.
TEST(ShippedZonesTest, ChangeWhenTheSystemZoneDatabaseDoes) {
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/../../../resources/defcal.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string begin = "Begin:TimeZones\n";
    const std::string end = "End:TimeZones\n";
    size_t zones = 0;
    size_t changes = 0;
    for (size_t at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
        const size_t stop = text.find(end, at);
        ASSERT_NE(stop, std::string::npos);
        const std::string record = text.substr(at, stop + end.size() - at);
        TwTimeZone zone;
        tools::MemoryStream recordIn(record.data(), static_cast<uint32_t>(record.size()));
        // Reads the record straight into a zone object, with no server or view involved.
        TwObjectTextReader::ReadObject(recordIn, zone);
        // "ET(America/New_York)" names the system's zone in parentheses.
        std::string name = binding::Narrow(zone.Uid);
        if (const size_t open = name.find('('); open != std::string::npos) {
            // The 2 takes off both parentheses: "ET(America/New_York)" has 20 characters with the
            // opening one at 2, which leaves 20 - 2 - 2 = 16 for "America/New_York".
            name = name.substr(open + 1, name.size() - open - 2);
        }
        SCOPED_TRACE(name);
        // The C library quietly falls back to UTC for a name it does not know, so a missing zone
        // file has to be caught here.
        ASSERT_TRUE(std::ifstream("/usr/share/zoneinfo/" + name).good());
        ++zones;

        const auto since = kPresentRulesSince.find(name);
        // New York is compared from 1 January 2007, and a zone without an entry in the table from
        // 2000.
        const int firstYear = since == kPresentRulesSince.end() ? 2000 : since->second;
        const int64_t from = tools::DateTime(tools::Date(firstYear, 1, 1), tools::Time(0)).SecondsSince(kEpoch);
        const int64_t to = tools::DateTime(tools::Date(2038, 1, 1), tools::Time(0)).SecondsSince(kEpoch);
        const SystemZone system(name);
        int failures = 0;
        int64_t before = SystemZone::OffsetAt(from);
        // A zone is given up once it has three failures, so one wrong rule does not flood the
        // output with a message for every day.
        for (int64_t day = from; day < to && failures < 3; day += 86400) {
            const int64_t next = day + 86400;
            const int64_t after = SystemZone::OffsetAt(next);
            if (ShippedOffsetAt(zone, day) != before) {
                ADD_FAILURE() << "offset at " << day << ": " << ShippedOffsetAt(zone, day) << " instead of " << before;
                ++failures;
            }
            // Compares the offsets at the two midnights around the day; the search below supposes
            // a single change between them.
            if (after == before) continue;
            // The change's second within the day.
            int64_t low = day;
            int64_t high = next;
            // The offset at low stays the old one and at high a different one, so when the two are
            // a second apart, high is the first second of the new offset. A day takes about 17
            // halvings.
            while (high - low > 1) {
                const int64_t mid = low + (high - low) / 2;
                (SystemZone::OffsetAt(mid) == before ? low : high) = mid;
            }
            const int64_t change = high;
            ++changes;
            const int64_t shippedBefore = ShippedOffsetAt(zone, change - 1);
            const int64_t shippedAfter = ShippedOffsetAt(zone, change);
            // The last local time before the change read alone on the old
            // clock, and the first read alone on the new one.
            const int64_t lastOld = change + std::min(before, after) - 1;
            const int64_t firstNew = change + std::max(before, after);
            const int64_t lastOldUtc = ShippedUtcOf(zone, lastOld);
            const int64_t firstNewUtc = ShippedUtcOf(zone, firstNew);
            if (shippedBefore != before || shippedAfter != after || lastOldUtc != lastOld - before ||
                firstNewUtc != firstNew - after) {
                ADD_FAILURE() << "change at " << change << " from " << before << " to " << after << ": shipped "
                              << shippedBefore << " to " << shippedAfter << ", local " << lastOld << " and "
                              << firstNew << " to UTC " << lastOldUtc << " and " << firstNewUtc;
                ++failures;
            }
            before = after;
        }
    }
    // Without these lower bounds an unreadable or shortened file would pass, because the loop
    // would have little or nothing to compare.
    EXPECT_GE(zones, 50u);
    EXPECT_GT(changes, 1500u);
}

}  // namespace

namespace {

using ImportRightsTest = viewtest::ViewTest;

// An import that may name calendars still goes through the importing
// viewer's rights: another user's calendar is reached only with them.
TEST_F(ImportRightsTest, ForAnotherUserNeedsTheViewersRights) {
    StartServer();
    AddUser(u"U1", u"one", u"pw1");
    AddUser(u"U2", u"two", u"pw2");
    binding::Reference<TwDataView> view = NewView();
    view->login(UString(u"one"), UString(u"pw1"));
    TwTextImportScope scope;
    scope.recordNames.emplace_back(u"Events");
    // The scope lets both records name a user, so what separates them afterwards is the rights of
    // the viewer logged in as "one".
    scope.allowUser = true;
    // The foreign record comes first, so finding "own" later also shows that refusing one record
    // does not stop the import.
    const std::string text =
        "Begin;user=U2:Events\nUid:planted\nTitle:x\nEnd:Events\n"
        "Begin;user=U1:Events\nUid:own\nTitle:y\nEnd:Events\n";
    tools::MemoryStream in(text.data(), static_cast<uint32_t>(text.size()));
    test_support::DiagnosticRecorder diagnostics;
    TwObjectTextReader::ImportToDataView(in, binding::Reference<XRemoteScheduleDataView>(view.get()), scope);
    // The import's changes may still be queued, so they are waited for before the lock is taken
    // and the containers are read.
    server_->GetScheduler()->WaitUntilIdle();
    osl::Guard guard(server_->GetLock());
    TwStoredContainer* own = server_->GetBaseContainer(UString(u"Events"), UString(u"U1"));
    TwStoredContainer* other = server_->GetBaseContainer(UString(u"Events"), UString(u"U2"));
    ASSERT_NE(own, nullptr);
    // With the container known to exist, not finding "planted" means that the record was kept out,
    // not that there was nowhere to look.
    ASSERT_NE(other, nullptr);
    EXPECT_NE(own->FindByUid(UString(u"own")), nullptr);
    EXPECT_EQ(other->FindByUid(UString(u"planted")), nullptr);
}

}  // namespace
