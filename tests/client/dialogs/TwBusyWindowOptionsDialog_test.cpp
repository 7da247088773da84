// The free/busy window's settings dialog: the fields follow the record as
// the raster makes it, the end of the day is typed as 23:59, the week is
// written at once, and a cancelled run leaves the caller's options alone.
#include "client/dialogs/TwBusyWindowOptionsDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "client/forms/FmxControl.h"
#include "client/options/TwBusyWindowOptions.h"
#include "client/session/TwHookRegistry.h"
#include "client/forms/TwControlFactory.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/list_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/time_field.h"

namespace {

using tools::Time;

// The end of the day is no parameter, as it follows from the other three: 20:00 with 4 steps of
// one hour ends at 24:00. The default of 127 sets bits 0 to 6, one for each weekday.
TwBusyWindowOptions Raster(Time start, Time step, uint16_t count, uint16_t weekDays = 127) {
    TwBusyWindowOptions options;
    options.StartTime = start;
    options.DeltaTime = step;
    options.DeltaTimeCount = count;
    options.WeekDays = weekDays;
    return options;
}

class BusyWindowOptionsDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    // The form engine fills the raster list through the forms' services.
    void SetUp() override { TwHookRegistry::Get().InstallProviders(); }
    // Runs even when an ASSERT has ended the test body early, so the providers installed in SetUp
    // are removed before the next test installs them again.
    void TearDown() override {
        TwHookRegistry::Get().RemoveProviders();
        (void)gui::test::TakeDialogLog();
        // A script that no dialog used up fails the test here. Otherwise a run that never opened
        // its dialog could pass, or its leftover steps could drive a later test's dialog.
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0U);
    }
};

// The dialog bound as a run binds it, with handles on its controls.
struct Bound {
    // The dialog works on the caller's record itself: the tests read changes from it right after
    // setting a control, with no store call between. The record therefore has to outlive this
    // object.
    explicit Bound(TwBusyWindowOptions& record) : dialog(gui::Window(), LocalDataViewRef(), record) {
        dialog.LoadValues();
    }
    // Looks the control up by its name in the form. A name the form doesn't have gives an empty
    // window instead of a null dereference, so the mistake shows in the expectations.
    gui::Window Control(const char16_t* name) {
        FmxControl* control = dialog.GetControlList().Find(binding::UString(name), nullptr);
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    }
    Time Start() { return gui::TimeField::From(Control(u"!BusyViewStartTime")).GetTime(); }
    Time End() { return gui::TimeField::From(Control(u"!BusyViewEndTime")).GetTime(); }
    std::string Step() { return gui::ListBox::From(Control(u"!BusyViewTimeRaster")).GetSelectEntry(); }
    std::string Set(const char* name, const std::string& value) {
        return gui::test::SetByName(dialog.GetWindow(), name, value);
    }

    TwBusyWindowOptionsDialog dialog;
};

TEST_F(BusyWindowOptionsDialogTest, BindingShowsTheRecordWithItsEndOf2400) {
    TwBusyWindowOptions record = Raster(Time(20, 0), Time(1, 0), 4, 31);
    Bound bound(record);
    EXPECT_EQ(bound.Start(), Time(20, 0));
    EXPECT_EQ(bound.End(), Time(24, 0));
    EXPECT_EQ(bound.Step(), "1 hour");
    // 31 is bits 0 to 4, so the days of bits 5 and 6 must come up unticked.
    EXPECT_EQ(bound.dialog.GetPanel().GetWorkWeek().GetMask(), 31);
    EXPECT_EQ(gui::ListBox::From(bound.Control(u"!BusyViewTimeRaster")).GetEntryCount(), 6);

    // From the first raster change on the end of the day shows as 23:59.
    ASSERT_EQ(bound.Set("!BusyViewTimeRaster", "30 minutes"), "");
    // The four hours from 20:00 now take 8 steps of 30 minutes. The record goes on ending at
    // 24:00; only the end field changes to 23:59.
    EXPECT_EQ(record.DeltaTime, Time(0, 30));
    EXPECT_EQ(record.GetEndTime(), Time(24, 0));
    EXPECT_EQ(bound.End(), Time(23, 59));
}

TEST_F(BusyWindowOptionsDialogTest, TypedTimesAndStepsAreFittedToTheRaster) {
    // Each case sets one control and checks both the record and the fields, apart because an end
    // stored as 24:00 is shown as 23:59. Times are typed as eight digits, hours and minutes first:
    // 10100000 is 10:10, which moves up to 11:00, and 17200000 is 17:20, which moves down to
    // 17:00. A typed time thus shrinks the day to whole steps, while a longer step widens it: 39
    // steps of 15 minutes are 9 hours 45, so 08:30 to 18:15 becomes 08:00 to 19:00.
    const struct {
        const char* what;
        TwBusyWindowOptions record;
        const char* control;
        std::string value;
        Time start, end, shownStart, shownEnd;
    } kCases[] = {
        {"23:59 typed is the end of the day", Raster(Time(9, 0), Time(1, 0), 4), "!BusyViewEndTime", "23590000",
         Time(9, 0), Time(24, 0), Time(9, 0), Time(23, 59)},
        {"a longer step widens outward", Raster(Time(8, 30), Time(0, 15), 39), "!BusyViewTimeRaster", "1 hour",
         Time(8, 0), Time(19, 0), Time(8, 0), Time(19, 0)},
        {"a start off the raster moves up to it", Raster(Time(9, 0), Time(1, 0), 12), "!BusyViewStartTime",
         "10100000", Time(11, 0), Time(21, 0), Time(11, 0), Time(21, 0)},
        {"an end off the raster moves down to it", Raster(Time(9, 0), Time(1, 0), 12), "!BusyViewEndTime", "17200000",
         Time(9, 0), Time(17, 0), Time(9, 0), Time(17, 0)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A copy, because the dialog writes into the record it is given and the table is const.
        TwBusyWindowOptions record = c.record;
        Bound bound(record);
        ASSERT_EQ(bound.Set(c.control, c.value), "");
        EXPECT_EQ(record.StartTime, c.start);
        EXPECT_EQ(record.GetEndTime(), c.end);
        EXPECT_EQ(bound.Start(), c.shownStart);
        EXPECT_EQ(bound.End(), c.shownEnd);
    }
    // 08:30..18:15 by 60 minutes is 08:00..19:00 in 11 steps.
    TwBusyWindowOptions record = Raster(Time(8, 30), Time(0, 15), 39);
    Bound bound(record);
    ASSERT_EQ(bound.Set("!BusyViewTimeRaster", "1 hour"), "");
    EXPECT_EQ(record.DeltaTimeCount, 11);
}

TEST_F(BusyWindowOptionsDialogTest, AListThatYieldsNoStepChangesNothing) {
    TwBusyWindowOptions record = Raster(Time(8, 30), Time(0, 15), 39);
    Bound bound(record);
    gui::ListBox::From(bound.Control(u"!BusyViewTimeRaster")).SetNoSelection();
    // The handler is called directly, as if the user had chosen an entry, while the list has none
    // selected. It must return without touching start, step or count.
    EXPECT_EQ(bound.dialog.GetPanel().OnTimeRasterSelected(), 0);
    EXPECT_EQ(record.StartTime, Time(8, 30));
    EXPECT_EQ(record.DeltaTime, Time(0, 15));
    EXPECT_EQ(record.DeltaTimeCount, 39);
    Time step;
    // Only the return value counts here; what is left in step is not checked.
    EXPECT_FALSE(bound.dialog.GetPanel().ReadTimeRaster(step));
}

TEST_F(BusyWindowOptionsDialogTest, UntickingADayWritesTheWeekAtOnce) {
    TwBusyWindowOptions record = Raster(Time(9, 0), Time(3, 0), 4);
    Bound bound(record);
    ASSERT_EQ(bound.Set("!Weekday_2", "0"), "");
    // Weekday 2 is bit 2, so 127 becomes 123. The record is read without OK or a store, which is
    // what shows that the tick box writes through immediately.
    EXPECT_EQ(record.WeekDays, 127 & ~4);
}

TEST_F(BusyWindowOptionsDialogTest, RunWritesTheOptionsOnlyOnOk) {
    // The cases below rest on these defaults: a cancelled run is expected to leave 127 and 3 hours
    // in place.
    const TwBusyWindowOptions given;  // 09:00, 3 hours x 4, every day
    const struct {
        const char* last;
        int result;
        uint16_t weekDays;
        Time step;
    } kCases[] = {{"!Ok", 1, 126, Time(1, 0)}, {"!Cancel", 0, 127, Time(3, 0)}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.last);
        TwBusyWindowOptions options = given;
        // The script has to be queued before Run, which returns only once the dialog is closed.
        // Both cases make the same two changes, so the last button alone decides whether they
        // reach the options. Unticking weekday 0 clears bit 0, which turns 127 into 126.
        gui::test::ScriptDialog({"!Weekday_0=0", "!BusyViewTimeRaster=1 hour", c.last});
        EXPECT_EQ(TwBusyWindowOptionsDialog::Run(gui::Window(), LocalDataViewRef(), options), c.result);
        EXPECT_EQ(options.WeekDays, c.weekDays);
        EXPECT_EQ(options.DeltaTime, c.step);
        // Holds for both buttons: 09:00 already lies on the one-hour raster, so the longer or
        // shorter step gives no reason to move it.
        EXPECT_EQ(options.StartTime, Time(9, 0));
    }
}

}  // namespace
