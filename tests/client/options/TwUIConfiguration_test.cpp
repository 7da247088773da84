/*
 * Checks how an environment's task browser settings become a TwUIConfiguration: a cursor
 * descriptor saying what to fetch and a style descriptor saying which columns to show. The fixture
 * keeps one server and one environment in options_, which the fake provider is given. A test fills
 * the browser's columns, sorting and grouping first and then calls Build, since the configuration
 * is filled from the environment at that moment. Other tests cover a missing server, the clamping
 * of column widths, the copy handed out as a property set, and the way back from a configuration's
 * Uid to its environment's calendar URL.
 */
#include "client/options/TwUIConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "core/remote/TwPropertySet.h"
#include "fake_options_provider.h"
#include "options_test_support.h"
#include "platform/binding/any.h"

namespace {

using binding::UString;
using optionstest::FakeOptionsProvider;
using Names = std::vector<std::string>;

// The list hands out untyped pointers and the cast is unchecked, so it must only be called on
// lists whose values are UString.
Names NamesOf(const TwValueList& list) {
    Names out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(binding::Narrow(*static_cast<UString*>(list[i])));
    return out;
}

// Keeps the list order, which is the order of display that the tests compare.
Names ColumnFields(const TwStyleDescriptor& style) {
    Names out;
    for (uint16_t i = 0; i < style.Columns.Count(); ++i) out.push_back(binding::Narrow(style.Columns.At(i)->PropertyName));
    return out;
}

// The defaults describe a visible text column, so most cases need only a field and a position, as
// in {u"Title", 0}.
struct ColumnSpec {
    const char16_t* field;
    uint16_t position;
    bool hidden = false;
    double width = 40.0;
    uint16_t displayType = TwColumnDisplay::kText;
};

// One configured server, one task environment on it whose task browser
// holds only what a test puts there.
class UIConfigurationTest : public ::testing::Test {
protected:
    // Starts from emptied lists, so that nothing a new TwOptions may hold shows up in the results.
    // The environment's CalendarServerUid has to match the server's Uid: without that match
    // InitFromView sets little more than the names. This also runs again between the cases of a
    // table test, so it must reset everything those cases change.
    void SetUp() override {
        options_.CalendarServers.Clear();
        options_.Environments.Clear();
        TwCalendarServerPath* server = options_.CalendarServers.Append();
        server->Uid = UString(u"srv");
        environment_ = options_.Environments.Append();
        environment_->Name = UString(u"My tasks");
        environment_->Uid = UString(u"env");
        environment_->Type = UString(u"task");
        environment_->CalendarServerUid = UString(u"srv");
        environment_->CalendarUid = UString(u"cal");
        environment_->CalendarName = UString(u"owner");
        Browser().Columns.Clear();
        Browser().SortInfos.Clear();
        Browser().ThreadInfos.Clear();
    }

    // Looked up through environment_ on each call, so it follows the new environment after SetUp
    // has run again.
    TwBrowserConfig& Browser() { return environment_->RunningOptions.TaskStyleOptions.TaskBrowserConfig; }
    // The order of the calls and Position are separate inputs: Position places the column on
    // display, while the order of appending shows in the cursor's property names.
    void AddColumn(const ColumnSpec& spec) {
        TwBrowserColumnConfig* column = Browser().Columns.Append();
        column->Field = UString(spec.field);
        column->Position = spec.position;
        column->Hidden = spec.hidden ? 1 : 0;
        column->Width = spec.width;
        column->DisplayType = spec.displayType;
    }
    static void AddKey(TwSortInfxList& keys, const char16_t* name) { keys.Append()->PropertyName = UString(name); }

    // Changes made to the environment afterwards need another Build to be seen.
    TwUIConfiguration Build() {
        TwUIConfiguration configuration;
        TwUIConfiguration::InitFromView(*environment_, configuration);
        return configuration;
    }

    // Declared before provider_, which is given its address, so the options are constructed first
    // and destroyed last.
    TwOptions options_;
    FakeOptionsProvider provider_{&options_};
    // Not owned here; it is the record Append returned, and SetUp replaces it.
    TwEnvironmentOptions* environment_ = nullptr;
};

// The configuration is filled with leftovers first, to prove that InitFromView resets both cursors
// and both styles even when it finds no server. The server's Uid is still copied, although nothing
// answers to it.
TEST_F(UIConfigurationTest, WithoutItsServerOnlyTheNamesAreSet) {
    environment_->CalendarServerUid = UString(u"gone");
    AddColumn({u"Title", 0});
    AddKey(Browser().SortInfos, u"Title");
    TwUIConfiguration configuration;
    configuration.TaskCursorDescriptor.ContainerType = UString(u"left over");
    configuration.EventStyleDescriptor.Columns.Append();
    TwUIConfiguration::InitFromView(*environment_, configuration);

    EXPECT_EQ(binding::Narrow(configuration.Name), "My tasks");
    EXPECT_EQ(binding::Narrow(configuration.Uid), "env");
    EXPECT_EQ(binding::Narrow(configuration.Type), "task");
    EXPECT_EQ(binding::Narrow(configuration.ServerPathUid), "gone");
    const TwCursorDescriptor freshCursor;
    const TwStyleDescriptor freshStyle;
    // Comparing the written bytes with those of a new record covers every stored field at once.
    for (const TwCursorDescriptor* cursor : {&configuration.TaskCursorDescriptor, &configuration.EventCursorDescriptor})
        EXPECT_EQ(optionstest::WriteRecord(*cursor), optionstest::WriteRecord(freshCursor));
    for (const TwStyleDescriptor* style : {&configuration.TaskStyleDescriptor, &configuration.EventStyleDescriptor})
        EXPECT_EQ(optionstest::WriteRecord(*style), optionstest::WriteRecord(freshStyle));
}

TEST_F(UIConfigurationTest, CursorsNameTheEnvironmentsCalendar) {
    const TwUIConfiguration configuration = Build();
    const struct {
        const TwCursorDescriptor* cursor;
        const char* type;
    } cases[] = {{&configuration.TaskCursorDescriptor, "Client.Rights.Tasks"},
                 {&configuration.EventCursorDescriptor, "Client.Rights.Events"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(binding::Narrow(c.cursor->ContainerType), c.type);
        ASSERT_TRUE(c.cursor->ContainerName.IsSet());
        ASSERT_TRUE(c.cursor->ContainerUid.IsSet());
        EXPECT_EQ(binding::Narrow(*c.cursor->ContainerName.Get()), "owner");
        EXPECT_EQ(binding::Narrow(*c.cursor->ContainerUid.Get()), "cal");
    }
    // Both kinds must reach the provider, tasks before events.
    EXPECT_EQ(provider_.lastKinds, (std::vector<UString>{UString(u"Task"), UString(u"Event")}));
}

// Title is both a column and a sorting key and is named once, at the key's place. That gives the
// remaining column Categories, then the grouping key Priority, then the sorting keys Title and
// StartDate, and Uid at the end. The shown columns follow Position instead, so Title at 0 precedes
// Categories at 1.
TEST_F(UIConfigurationTest, PropertyNamesFollowColumnsGroupingAndSorting) {
    AddKey(Browser().SortInfos, u"Title");
    AddKey(Browser().SortInfos, u"StartDate");
    AddKey(Browser().ThreadInfos, u"Priority");
    AddColumn({u"Categories", 1});
    AddColumn({u"Title", 0});
    const TwUIConfiguration configuration = Build();
    const TwCursorDescriptor& cursor = configuration.TaskCursorDescriptor;
    EXPECT_EQ(NamesOf(cursor.PropertyNames), (Names{"Categories", "Priority", "Title", "StartDate", "Uid"}));
    EXPECT_EQ(ColumnFields(configuration.TaskStyleDescriptor), (Names{"Title", "Categories"}));
    ASSERT_EQ(cursor.Sorting.Count(), 2);
    EXPECT_EQ(binding::Narrow(cursor.Sorting.At(1)->PropertyName), "StartDate");
    ASSERT_EQ(cursor.Grouping.Count(), 1);
    EXPECT_EQ(binding::Narrow(cursor.Grouping.At(0)->PropertyName), "Priority");
}

// Covers the edge cases of placing columns. Two columns at position 0 are shown with the later one
// in front, yet their property names stay in the order of appending. With two columns the valid
// positions are 0 and 1, so Title at position 2 is dropped from both lists, as is the column
// without a field name.
TEST_F(UIConfigurationTest, ColumnsAndNamesOfOneSide) {
    const struct {
        const char* name;
        std::vector<ColumnSpec> columns;
        std::vector<const char16_t*> sorting;
        std::vector<const char16_t*> grouping;
        Names shown;
        Names propertyNames;
    } cases[] = {
        {"one position twice: the later column first",
         {{u"Title", 0}, {u"Priority", 0}},
         {},
         {},
         {"Priority", "Title"},
         {"Title", "Priority", "Uid"}},
        {"a hidden sorting key is fetched but not shown",
         {{u"Title", 0}, {u"DueDate", 1, true}},
         {u"DueDate"},
         {},
         {"Title"},
         {"Title", "DueDate", "Uid"}},
        {"sorted and grouped on one name: listed once",
         {},
         {u"Title"},
         {u"Title"},
         {},
         {"Title", "Uid"}},
        {"a position past the columns and an empty field are left out",
         {{u"Title", 2}, {u"", 0}},
         {},
         {},
         {},
         {"Uid"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework runs SetUp once per test, not per case; without this call the columns
        // and keys of earlier cases would pile up.
        SetUp();
        for (const ColumnSpec& spec : c.columns) AddColumn(spec);
        for (const char16_t* key : c.sorting) AddKey(Browser().SortInfos, key);
        for (const char16_t* key : c.grouping) AddKey(Browser().ThreadInfos, key);
        const TwUIConfiguration configuration = Build();
        EXPECT_EQ(ColumnFields(configuration.TaskStyleDescriptor), c.shown);
        EXPECT_EQ(NamesOf(configuration.TaskCursorDescriptor.PropertyNames), c.propertyNames);
    }
}

TEST_F(UIConfigurationTest, AColumnDescriptorTakesWidthKindFlagsAndTitle) {
    const auto names = optionstest::MakeNameTable({{"Subject", "Title"}, {"Due", "DueDate"}});
    // The provider gets a plain pointer, so the table must stay alive until Build is done.
    provider_.names = names.get();
    AddColumn({u"Title", 0, false, 120.9, TwColumnDisplay::kCheck});
    AddColumn({u"DueDate", 1, false, 60.0, TwColumnDisplay::kDate});
    // ColumnSpec has no such flag, so it is set on the stored column, before Build reads it.
    Browser().Columns.At(0)->Fixed = 1;
    const TwUIConfiguration configuration = Build();
    const TwColumnDescriptorList& columns = configuration.TaskStyleDescriptor.Columns;
    ASSERT_EQ(columns.Count(), 2);
    // The fraction is cut off, not rounded: 120.9 becomes 120.
    EXPECT_EQ(columns.At(0)->Width, 120u);
    EXPECT_EQ(columns.At(0)->Fixed, 1);
    EXPECT_EQ(columns.At(0)->ShowAsText, 0);  // a check box column
    EXPECT_EQ(binding::Narrow(columns.At(0)->Header), "Subject");
    EXPECT_EQ(columns.At(1)->ShowAsText, 1);
    EXPECT_EQ(binding::Narrow(columns.At(1)->Header), "Due");
}

// Converting a double that is NaN or out of range to uint32_t is undefined in C++, so the limits
// have to be applied before the conversion. NaN and negative widths give 0, and widths too large
// give 4294967295.
TEST(ColumnWidthOf, WidthsOutsideTheRangeAreClamped) {
    const struct {
        double width;
        uint32_t expected;
    } cases[] = {
        {120.9, 120},
        {0.0, 0},
        {-5.5, 0},
        {-1e30, 0},
        {std::nan(""), 0},
        {4294967295.7, 4294967295u},
        {1e30, 4294967295u},
        {std::numeric_limits<double>::infinity(), 4294967295u},
    };
    for (const auto& c : cases) EXPECT_EQ(ColumnWidthOf(c.width), c.expected) << c.width;
}

TEST_F(UIConfigurationTest, CreateForViewHandsOutACopy) {
    AddColumn({u"Title", 0});
    binding::Reference<binding::XPropertyAccessor> set = TwUIConfiguration::CreateForView(*environment_);
    ASSERT_TRUE(set);
    UString name;
    ASSERT_TRUE(set->GetPropertyValue(UString(u"Name")).GetString(name));
    EXPECT_EQ(binding::Narrow(name), "My tasks");
    binding::Any renamed;
    renamed.SetString(UString(u"Renamed"));
    // Writes through the property set change only the copy, which is why the environment's name is
    // compared again below.
    set->SetPropertyValue(UString(u"Name"), renamed);
    ASSERT_TRUE(set->GetPropertyValue(UString(u"Name")).GetString(name));
    EXPECT_EQ(binding::Narrow(name), "Renamed");
    EXPECT_EQ(binding::Narrow(environment_->Name), "My tasks");
    // Making the copy must not add an environment to the options.
    EXPECT_EQ(options_.Environments.Count(), 1);
}

TEST_F(UIConfigurationTest, CalendarUrlOfTheEnvironmentWithItsUid) {
    options_.CalendarServers.At(0)->ServerURL = UString(u"host.example:7117");
    TwUIConfiguration configuration = Build();
    // A value set beforehand shows that the call overwrites its argument.
    UString url(u"stale");
    configuration.GetCalendarURL(url);
    UString expected;
    environment_->GetCalendarUrl(expected);
    EXPECT_FALSE(expected.IsEmpty());
    EXPECT_EQ(url, expected);

    // The environment is found by Uid; when none matches, the URL from the call before is cleared,
    // not kept.
    configuration.Uid = UString(u"no such environment");
    configuration.GetCalendarURL(url);
    EXPECT_TRUE(url.IsEmpty());
}

}  // namespace
