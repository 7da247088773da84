// The default time zones a new storage takes when the first view attaches:
// imported from the server's default data file as the anonymous user, waited
// for, and never again once the server has zones; records other than time
// zones are left out. An import that may name calendars reaches another
// user's only with the viewer's rights.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/dataview/TwDataView.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTimeZone.h"
#include "core/dataview/TwObjectTextReader.h"
#include "platform/tools/memory_stream.h"
#include "view_test_support.h"

namespace {

using binding::UString;
using viewtest::ViewTest;

class PathData final : public TwDefaultDataProvider {
public:
    explicit PathData(std::string path) : path_(std::move(path)) {}
    void GetDefaultDataPath(UString& path) override { path = binding::Wide(path_); }

private:
    std::string path_;
};

constexpr const char* kZones =
    "Begin:TimeZones\nUid:UTC\nDescription:UTC\nBegin:TimeZoneInfos\nOffset:-0\n"
    "StartDate:00010101T000000\nEnd:TimeZoneInfos\nEnd:TimeZones\n"
    "Begin:TimeZones\nUid:EST\nDescription:Eastern\nBegin:TimeZoneInfos\nOffset:-18000\n"
    "StartDate:00010101T000000\nEnd:TimeZoneInfos\nEnd:TimeZones\n";

class DefaultDataTest : public ViewTest {
protected:
    TwScheduleServer& StartWith(const std::string& text) {
        file_ = scratch_.In("defcal.txt");
        std::ofstream(file_, std::ios::binary) << text;
        server_ = tools::Make<TwScheduleServer>(root_, std::make_unique<PathData>(file_), UString(),
                                                TwServerSettings());
        return *server_;
    }
    TwStoredContainer& Zones() { return *server_->GetBaseContainer(UString(u"TimeZones"), UString()); }

    std::string file_;
};

TEST_F(DefaultDataTest, EmptyServerGetsItsZonesAtAttach) {
    StartWith(kZones);
    ASSERT_EQ(Zones().GetObjectCount(), 0u);
    {
        binding::Reference<TwDataView> view = NewView();
        EXPECT_EQ(Zones().GetObjectCount(), 2u);
        ASSERT_NE(view->GetTimeZone(), nullptr);
        EXPECT_EQ(view->GetTimeZone()->Uid, UString(u"UTC"));
        const tools::DateTime noon(tools::Date(2024, 1, 1), tools::Time(12, 0));
        EXPECT_EQ(view->convertFromTimeZone(UString(u"EST"), noon),
                  tools::DateTime(tools::Date(2024, 1, 1), tools::Time(17, 0)));
    }
    // Once the server has zones, a changed file is not read again.
    std::ofstream(file_, std::ios::binary) << "Begin:TimeZones\nUid:NEW\nEnd:TimeZones\n";
    binding::Reference<TwDataView> later = NewView();
    EXPECT_EQ(Zones().GetObjectCount(), 2u);
    EXPECT_EQ(Zones().FindByUid(UString(u"NEW")), nullptr);
}

TEST_F(DefaultDataTest, ViewOfferedToPeersImportsToo) {
    StartWith(kZones);
    binding::Reference<TwDataView> view = NewView(true);
    EXPECT_EQ(Zones().GetObjectCount(), 2u);
    EXPECT_EQ(view->GetTimeZone(), Zones().FindByUid(UString(u"UTC")));
}

TEST_F(DefaultDataTest, OnlyTimeZonesAreTaken) {
    StartWith(std::string("Begin:Events\nTitle:planted\nEnd:Events\n"
                          "Begin;user=:TimeZones\nUid:ELSEWHERE\nEnd:TimeZones\n"
                          "Begin;update=true:TimeZones\nUid:CHANGED\nEnd:TimeZones\n") +
              kZones);
    test_support::DiagnosticRecorder diagnostics;
    binding::Reference<TwDataView> view = NewView();
    EXPECT_EQ(Zones().GetObjectCount(), 2u);
    EXPECT_EQ(Zones().FindByUid(UString(u"ELSEWHERE")), nullptr);
    EXPECT_EQ(Zones().FindByUid(UString(u"CHANGED")), nullptr);
    EXPECT_TRUE(diagnostics.Holds("3 records skipped"));
    server_->GetScheduler()->WaitUntilIdle();
    const TwStoredContainer* events = server_->GetBaseContainer(UString(u"Events"), UString());
    EXPECT_TRUE(events == nullptr || events->GetObjectCount() == 0);
}

TEST_F(DefaultDataTest, MissingFileLeavesTheServerWithoutZones) {
    StartWith(kZones);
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
    ASSERT_FALSE(text.empty());
    StartWith(text);
    binding::Reference<TwDataView> view = NewView();
    size_t records = 0;
    for (size_t at = 0; (at = text.find("Begin:TimeZones\n", at)) != std::string::npos; ++at) ++records;
    EXPECT_EQ(Zones().GetObjectCount(), records);
    ASSERT_NE(view->GetTimeZone(), nullptr);
    // Summer and winter in Berlin, seen from the view's UTC.
    const UString berlin(u"CET(Europe/Berlin)");
    EXPECT_EQ(view->convertFromTimeZone(berlin, tools::DateTime(tools::Date(2024, 7, 1), tools::Time(14, 0))),
              tools::DateTime(tools::Date(2024, 7, 1), tools::Time(12, 0)));
    EXPECT_EQ(view->convertFromTimeZone(berlin, tools::DateTime(tools::Date(2024, 12, 1), tools::Time(13, 0))),
              tools::DateTime(tools::Date(2024, 12, 1), tools::Time(12, 0)));
    const UString sydney(u"AET(Australia/Sydney)");
    EXPECT_EQ(view->convertToTimeZone(sydney, tools::DateTime(tools::Date(2024, 1, 15), tools::Time(0, 0))),
              tools::DateTime(tools::Date(2024, 1, 15), tools::Time(11, 0)));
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
    scope.allowUser = true;
    const std::string text =
        "Begin;user=U2:Events\nUid:planted\nTitle:x\nEnd:Events\n"
        "Begin;user=U1:Events\nUid:own\nTitle:y\nEnd:Events\n";
    tools::MemoryStream in(text.data(), static_cast<uint32_t>(text.size()));
    test_support::DiagnosticRecorder diagnostics;
    TwObjectTextReader::ImportToDataView(in, binding::Reference<XRemoteScheduleDataView>(view.get()), scope);
    server_->GetScheduler()->WaitUntilIdle();
    osl::Guard guard(server_->GetLock());
    TwStoredContainer* own = server_->GetBaseContainer(UString(u"Events"), UString(u"U1"));
    TwStoredContainer* other = server_->GetBaseContainer(UString(u"Events"), UString(u"U2"));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(own->FindByUid(UString(u"own")), nullptr);
    EXPECT_EQ(other->FindByUid(UString(u"planted")), nullptr);
}

}  // namespace
