// The view options and the two style records: defaults, the date lists, and
// the detail page that lives for one run only.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/options/TwDayViewOptions.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwMonthViewOptions.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "client/options/TwTaskStyleOptions.h"
#include "client/options/TwViewCategoryColorList.h"
#include "client/options/TwViewDateList.h"
#include "core/values/TwTypeRegistry.h"
#include "options_test_support.h"
#include "platform/tools/date_time.h"

namespace {

using binding::UString;

// Gives the dates as plain year-month-day numbers, such as 19991230, so whole lists can be
// compared at once.
std::vector<uint32_t> Dates(const TwViewDateObjectList& list) {
    std::vector<uint32_t> dates;
    for (uint16_t i = 0; i < list.Count(); ++i) dates.push_back(list.At(i)->Date);
    return dates;
}

// Stands still at 10:00 on the given date. Local time and UTC are equal, so the date does not
// depend on which of the two a record asks for.
class FixedClock : public tools::Clock {
public:
    explicit FixedClock(uint32_t date) : now_(tools::Date(date), tools::Time(10, 0)) {}
    tools::DateTime Now() const override { return now_; }
    tools::DateTime NowUtc() const override { return now_; }

private:
    tools::DateTime now_;
};

class TwViewOptionsTest : public ::testing::Test {
protected:
    // The tests pass SetClock the address of a clock local to the test body, so the real clock
    // must be restored before later code asks for the time.
    void TearDown() override { tools::ResetClock(); }
};

// Each date is seven days after the one before: 30 December 1999 leads to 6 January 2000, and 26
// February 2024 to 4 March, because that February has 29 days.
TEST_F(TwViewOptionsTest, MonthDatesStartTodayAWeekApartAcrossTheYearEnd) {
    const FixedClock endOfYear(19991230);
    tools::SetClock(&endOfYear);
    const TwMonthViewOptions month;
    EXPECT_EQ(Dates(month.DateList), (std::vector<uint32_t>{19991230, 20000106, 20000113, 20000120}));

    const FixedClock later(20240226);
    tools::SetClock(&later);
    const TwMonthViewOptions leap;
    EXPECT_EQ(Dates(leap.DateList), (std::vector<uint32_t>{20240226, 20240304, 20240311, 20240318}));
    EXPECT_FALSE(leap.Equals(month));

    // A copy does not read the clock again.
    TwMonthViewOptions copy(month);
    // The copy was made while the 2024 clock was set, so dates taken anew would differ from those
    // of 1999.
    EXPECT_TRUE(copy.Equals(month));

    // The multi-day view's dates never depend on the clock.
    const TwDayViewOptions days;
    EXPECT_EQ(Dates(days.DateList), (std::vector<uint32_t>{19980504, 19980505, 19980506, 19980507, 19980508}));
}

TEST_F(TwViewOptionsTest, ANewEventStyleHoldsTheViewDefaults) {
    const TwEventStyleOptions style;
    const TwEventViewOptions& view = style.EventViewOptions;
    EXPECT_EQ(view.NumberOfTimeZones, 1);
    EXPECT_EQ(view.DeltaTime, 30);
    EXPECT_EQ(view.FirstVisibleTime, 800);
    EXPECT_EQ(view.AutoSizeDayRegion, 1);
    EXPECT_EQ(view.DayRegionHeight, 20);
    EXPECT_EQ(view.CompressWeekendVertically, 0);
    EXPECT_EQ(view.CompressWeekendHorizontally, 1);
    EXPECT_EQ(view.ScrollBarRangeInMonths, 12u);
    EXPECT_EQ(view.ShowEndTimes, 1);
    // A bit mask with one bit per day: 31 sets the five lowest bits, while 127 in the busy window
    // sets all seven.
    EXPECT_EQ(view.WeekDays, 31);
    EXPECT_EQ(view.CategoryColorList.Count(), 0);

    EXPECT_EQ(style.BusyWindowOptions.WeekDays, 127);
    // Times are packed as hours, minutes, seconds and hundredths, two digits each. 9000000 is
    // therefore 9:00 and the step of 3000000 is 3:00, so four steps reach 21:00.
    EXPECT_EQ(style.BusyWindowOptions.StartTime.GetTime(), 9000000);
    EXPECT_EQ(style.BusyWindowOptions.DeltaTime.GetTime(), 3000000);
    EXPECT_EQ(style.BusyWindowOptions.DeltaTimeCount, 4);
    EXPECT_TRUE(style.EventBrowserConfig.Equals(TwEventBrowserConfig()));
    EXPECT_TRUE(style.EventParticipantBrowserConfig.Equals(TwParticipantBrowserConfig()));
    EXPECT_EQ(style.DayViewOptionsMultiDay.DateList.Count(), 5);
    EXPECT_EQ(style.MonthViewOptionsMultiWeek.DateList.Count(), 4);
    EXPECT_EQ(style.DetailsPage, 0);

    const TwSmallCalendarOptions calendar;
    EXPECT_EQ(calendar.ShowWeekNumbers, 1);
    EXPECT_EQ(calendar.ShowEvents, 0);
}

// Values are changed in the style itself and in several of its embedded records, at different
// depths. The target starts with the defaults, so a change lost in writing or reading leaves a
// difference that Equals reports.
TEST_F(TwViewOptionsTest, AStyleRoundTripsWithEveryEmbeddedRecord) {
    TwEventStyleOptions stored;
    stored.Name = UString(u"Compact");
    stored.EventViewOptions.DeltaTime = 100;
    TwViewCategoryColorObject* colour = stored.EventViewOptions.CategoryColorList.Append();
    colour->Category = UString(u"Travel");
    colour->Color = 0x00FF8000;
    stored.BusyWindowOptions.DeltaTimeCount = 8;
    // Relies on the default event browser having at least six columns.
    stored.EventBrowserConfig.Columns.At(5)->Hidden = 0;
    stored.MonthViewOptionsSingleMonth.DateList.At(0)->Date = 20010101;

    TwEventStyleOptions read;
    optionstest::ReadRecord(read, optionstest::WriteRecord(stored));
    EXPECT_TRUE(read.Equals(stored));
    EXPECT_EQ(read.Uid, stored.Uid);
    EXPECT_EQ(read.EventViewOptions.CategoryColorList.At(0)->Color, 0x00FF8000u);
}

// DetailsPage is left out of the stream but belongs to an ordinary copy. Reading into a new record
// therefore leaves its 0 in place, while Assign carries the 3 across.
TEST_F(TwViewOptionsTest, TheDetailsPageIsCopiedButNeverStored) {
    TwTaskStyleOptions style;
    style.DetailsPage = 3;
    TwTaskStyleOptions read;
    optionstest::ReadRecord(read, optionstest::WriteRecord(style));
    EXPECT_EQ(read.DetailsPage, 0);
    EXPECT_EQ(read.Uid, style.Uid);

    // A read keeps the page the record had.
    read.DetailsPage = 5;
    optionstest::ReadRecord(read, optionstest::WriteRecord(style));
    EXPECT_EQ(read.DetailsPage, 5);

    TwTaskStyleOptions copy;
    // The source comes first and the target second.
    GetTwTaskStyleOptionsClass()->Assign(&style, &copy);
    EXPECT_EQ(copy.DetailsPage, 3);
}

TEST_F(TwViewOptionsTest, ListsAreMadeByClassNameAndStartEmpty) {
    for (const char16_t* name : {u"TwViewDateList", u"TwViewCategoryColorList"}) {
        SCOPED_TRACE(binding::Narrow(UString(name)));
        // The cast is unchecked; it holds because both names belong to object classes.
        auto* cls = static_cast<TwObjectClass*>(GetTypeByName(UString(name)));
        ASSERT_NE(cls, nullptr);
        void* value = nullptr;
        CreateValue(cls, nullptr, &value);
        TwObject::Ptr record(cls->ObjectFromValue(value));
        // The list is the record's only property, so descriptor 0 gives the name under which its
        // member is found.
        ASSERT_EQ(cls->GetPropertyCount(), 1);
        const auto* list = static_cast<const TwValueList*>(
            record->GetMemberPointer(cls->GetPropertyDescriptor(0)->GetName()));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Count(), 0);
    }
}

// Read through the format manager: what the stored version had under the
// same name and type is taken; the rest keeps the record's values.
class TwViewOptionsUpgrade : public optionstest::FormatManagerTest {};

TEST_F(TwViewOptionsUpgrade, AnOlderVersionIsReadThroughItsStoredDefinition) {
    // The older view options had no work-week mask.
    auto older = std::make_unique<TwGenericObjectClass>(GetTwEventViewOptionsClass()->GetName(), 199826070);
    const TwObjectClass* current = GetTwEventViewOptionsClass();
    // Copies every property but the mask, so the two definitions differ in that one place.
    for (uint16_t h = 0; h < current->GetPropertyCount(); ++h) {
        const TwPropertyDescriptor& d = *current->GetPropertyDescriptor(h);
        if (d.GetName() != UString(u"WeekDays")) older->AddProperty(d.GetName(), d.GetType());
    }
    ASSERT_TRUE(manager_->RegisterClass(older.get())) << manager_->GetLastRegisterError();
    void* value = nullptr;
    CreateValue(older.get(), nullptr, &value);
    // No C++ type matches the older layout, so its members are set by name through untyped
    // pointers; the casts must agree with the property types.
    TwObject::Ptr stored(older->ObjectFromValue(value));
    *static_cast<uint16_t*>(stored->GetMemberPointer(UString(u"DeltaTime"))) = 15;
    *static_cast<uint16_t*>(stored->GetMemberPointer(UString(u"FirstVisibleTime"))) = 700;
    const std::vector<uint8_t> bytes = optionstest::WriteRecord(*stored);

    TwEventViewOptions read;
    // Neither the default 31 nor a stored value, so finding 63 afterwards proves that the read
    // left the missing property alone.
    read.WeekDays = 63;
    optionstest::ReadRecord(read, bytes);
    EXPECT_EQ(read.DeltaTime, 15);
    EXPECT_EQ(read.WeekDays, 63);
    EXPECT_EQ(read.FirstVisibleTime, 700);

    // A version nobody recorded leaves the record as it was.
    DeleteFormatManager();
    // 45 differs from both the default 30 and the stored 15, so either a reset or a partial read
    // would show.
    TwEventViewOptions untouched;
    untouched.DeltaTime = 45;
    tools::MemoryStream stream(bytes);
    untouched.Read(stream);
    // The status is not tied to a record but tells of the latest read, so it has to be checked
    // before anything else is read.
    EXPECT_EQ(TwObjectStream::LastReadStatus(), TwObjectReadStatus::kNoDefinition);
    EXPECT_EQ(untouched.DeltaTime, 45);
}

}  // namespace
