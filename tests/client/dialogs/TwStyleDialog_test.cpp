// The task and event style dialogs over a folder's styles: the views page
// read into the chosen style by the rules of its fields (a test code table
// offers codes outside the views' range), the states a store leaves, what
// the page shows for a style, and the hook that opens the dialog of a kind.
#include "client/dialogs/TwStyleDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/dialogs/RegisterDialogs.h"
#include "client/dialogs/TwEventStyleDialog.h"
#include "client/dialogs/TwOptionSetEntry.h"
#include "client/dialogs/TwTaskStyleDialog.h"
#include "client/forms/FmxControl.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwTaskStyleOptions.h"
#include "client/session/TwDefaultDataViewSource.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "option_sets_fixture.h"
#include "platform/gui/check_box.h"
#include "platform/gui/color_list_box.h"
#include "platform/gui/color_value_set.h"
#include "platform/gui/list_box.h"
#include "platform/gui/radio_button.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/ref.h"
#include "tests/core/remote/null_data_view.h"

namespace {

using binding::Narrow;
using binding::UString;

// The time zones the server knows, and the categories of its one user.
class ZoneServer final : public remote_test::NullDataViewOf<XScheduleDataView> {
public:
    // Answers two paths and leaves out untouched for any other. Time zones can be narrowed by one
    // term on Uid or Description: with Uid equal to "z.tokyo" only Tokyo is returned. The other
    // parameters are ignored, so each record carries the same properties whatever names were asked
    // for.
    void query(TwPropertySetUpdateList& out, const UString& path, const UString&, const TwPropertySetQuery& filter,
               const TwPropertyNameList&) override {
        if (path == UString(u"Rights.Resources")) {
            TwPropertySetUpdate* record = out.Append();
            record->Uid = UString(u"me");
            TwValueList list(GetUStringType());
            // Inserting at Count() appends, which keeps the categories in the order the test gave
            // them. The colour list tests depend on that order.
            for (const UString& category : categories) list.Insert(list.Count(), &category);
            TwValueHolder value;
            InsertUStringList(value, list);
            AppendPropertyValue(record->Values, UString(u"Categories"), value);
            return;
        }
        if (path != UString(u"Rights.TimeZones")) return;
        UString term;
        UString termName;
        // Only a single term filters. With none or several, termName keeps its initial value and
        // all the zones are listed.
        if (filter.Query.Count() == 1) {
            termName = filter.Query.At(0)->PropertyName;
            ExtractUString(filter.Query.At(0)->Value, term);
        }
        for (const auto& [uid, description] : zones) {
            // A zone is left out only if the term names this property and the value differs. A
            // term on another property excludes nothing.
            if (termName == UString(u"Uid") && !(term == uid)) continue;
            if (termName == UString(u"Description") && !(term == description)) continue;
            TwPropertySetUpdate* record = out.Append();
            record->Uid = uid;
            TwValueHolder value;
            InsertUString(value, uid);
            AppendPropertyValue(record->Values, UString(u"Uid"), value);
            InsertUString(value, description);
            AppendPropertyValue(record->Values, UString(u"Description"), value);
        }
    }
    void setReference(const binding::Reference<binding::XInterface>&) override {}
    void clearReference() override {}
    bool hasOtherView() override { return false; }

    // The order matters: Berlin comes first, and the test of the second time zone expects the
    // first listed zone to be chosen when none is named.
    std::vector<std::pair<UString, UString>> zones{{u"z.berlin", u"Berlin"}, {u"z.tokyo", u"Tokyo"}};
    std::vector<UString> categories;
};

// Installed as the source of time zones while it lives.
class ZoneSource final : public TwDefaultDataViewSource {
public:
    // Registers itself under its own address, so the object must stay where it is until its
    // destructor withdraws it.
    explicit ZoneSource(binding::Reference<XRemoteScheduleDataView> zones) : view(std::move(zones)) {
        TwPropertyValueTexts::SetDefaultDataViewSource(this);
    }
    // Sets the source to null and does not bring back an earlier one. Two of these must not
    // overlap, or the end of one would take away the other's registration.
    ~ZoneSource() override { TwPropertyValueTexts::SetDefaultDataViewSource(nullptr); }
    binding::Reference<XRemoteScheduleDataView> GetDefaultDataView() override { return view; }
    binding::Reference<XRemoteScheduleDataView> view;
};

// The resource tables' texts with codes the views do not take.
class TestTableDialog final : public TwEventStyleDialog {
public:
    using TwEventStyleDialog::TwEventStyleDialog;

protected:
    uint16_t CodeFromText(const UString& property, const UString& text) const override {
        // Table is called twice, yet find and end belong to the same container, because it returns
        // a reference to one static map for each property. Returning the map by value would break
        // this comparison. A text that is not listed gives code 0.
        const auto found = Table(property).find(Narrow(text));
        return found != Table(property).end() ? found->second : 0;
    }
    UString CodeText(const UString& property, uint16_t code) const override {
        // The lookup runs backwards through the map. The codes within one table are distinct, so
        // the first match is the only one; a code not listed, such as 60 for the time scale, gives
        // "Not found".
        for (const auto& [text, value] : Table(property)) {
            if (value == code) return UString::FromBytes(text, UString::kCharsetUtf8);
        }
        return UString(u"Not found");
    }

private:
    // Any property other than TimeScale gets the range table, without a check.
    static const std::map<std::string, uint16_t>& Table(const UString& property) {
        // 4 and 101 are the codes the views do not take here, 15 and 30 the ones they do. In the
        // table below, 2 and 121 are refused and 12 and 24 are taken.
        static const std::map<std::string, uint16_t> scale{
            {"5 minutes", 4}, {"10 minutes", 101}, {"15 minutes", 15}, {"30 minutes", 30}};
        static const std::map<std::string, uint16_t> range{
            {"3 months", 2}, {"6 months", 121}, {"1 year", 12}, {"2 years", 24}};
        return property == UString(u"TimeScale") ? scale : range;
    }
};

class TwStyleDialogTest : public dialogs_test::OptionSetDialogsFixture {
protected:
    // The base fixture comes first because it provides the folders and the configuration used
    // below. The server has to exist before the source that wraps it.
    void SetUp() override {
        OptionSetDialogsFixture::SetUp();
        TwHookRegistry::Get().InstallProviders();
        Options().FirstWeekDay = 1;
        server = tools::Make<ZoneServer>();
        source = std::make_unique<ZoneSource>(binding::Reference<XRemoteScheduleDataView>(server.get()));
        // style points into the folder's own templates. A dialog edits a copy, so what a test
        // writes here is the starting point and not the result.
        style = events->Templates.EventStyleOptionsTemplates.Append();
        style->Name = u"Mine";
        // Makes Mine the running style, so that it becomes the dialog's current set on loading and
        // the values the tests give it are what the page shows.
        events->RunningOptions.EventStyle = style->Uid;
    }
    void TearDown() override {
        // The source is withdrawn first, while the providers and the folders still exist; the rest
        // goes in the reverse order of SetUp.
        source.reset();
        TwHookRegistry::Get().RemoveProviders();
        OptionSetDialogsFixture::TearDown();
    }
    LocalDataViewRef View() { return LocalDataViewRef{binding::Reference<XScheduleDataView>(server.get()), nullptr}; }

    // An unknown name gives an empty window instead of a null dereference, so a misspelt control
    // shows up as a failed expectation on that window.
    static gui::Window Control(TwFormDialog& dialog, const char16_t* name) {
        FmxControl* control = dialog.GetControlList().Find(UString(name), nullptr);
        return control != nullptr ? control->GetWindow(true) : gui::Window();
    }
    // An empty result means the value was set; callers assert that before they look at what the
    // change did.
    static std::string Set(TwFormDialog& dialog, const char* name, const std::string& value) {
        return gui::test::SetByName(dialog.GetWindow(), name, value);
    }
    static bool Checked(TwFormDialog& dialog, const char16_t* name) {
        return gui::CheckBox::From(Control(dialog, name)).IsChecked();
    }

    tools::Ref<ZoneServer> server;
    std::unique_ptr<ZoneSource> source;
    // Borrowed from the folder's template collection, which owns it. After an OK the tests look
    // the style up by name instead.
    TwEventStyleOptions* style = nullptr;
};

// The stored views options of the current set after the page was edited.
const TwEventViewOptions& Stored(TwEventStyleDialog& dialog) {
    // Storing has to come first: an edited control reaches the current set only when its page is
    // stored. The result refers into the dialog's working copy, so it lives no longer than the
    // dialog, and there must be a current set.
    dialog.StoreEventViewPage();
    return dialog.GetCurrentOptions()->EventViewOptions;
}

// Each case sets one control and leaves the other. "5 minutes" has code 4, which is refused, so
// the scale becomes the default 30 while the range stays 24. "15 minutes" is taken as 15. "3
// months" has code 2 and falls back to 12, while "2 years" is taken as 24.
TEST_F(TwStyleDialogTest, CodesOutsideTheViewsRangeStoreTheDefaults) {
    struct Case {
        const char* control;
        const char* text;
        uint16_t scale;
        uint32_t range;
    };
    const Case cases[] = {
        {"!TimeScale", "5 minutes", 30, 24},  {"!TimeScale", "10 minutes", 30, 24},
        {"!TimeScale", "15 minutes", 15, 24}, {"!ScrollRangeInMonth", "3 months", 15, 12},
        {"!ScrollRangeInMonth", "6 months", 15, 12}, {"!ScrollRangeInMonth", "2 years", 15, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + "=" + c.text);
        // Both values start away from their defaults of 30 and 12. A fallback can then be told
        // from a value that was simply left alone.
        style->EventViewOptions.DeltaTime = 15;
        style->EventViewOptions.ScrollBarRangeInMonths = 24;
        TwRunningOptionsState state(nullptr, *events);
        TestTableDialog bound(gui::Window(), &state, View(), UString(u"me"));
        bound.LoadValues();
        ASSERT_NE(bound.GetCurrentOptions(), nullptr);
        // The control must accept the text first, otherwise the expectations below would be
        // checking an untouched page.
        ASSERT_EQ(Set(bound, c.control, c.text), "");
        const TwEventViewOptions& stored = Stored(bound);
        EXPECT_EQ(stored.DeltaTime, c.scale);
        EXPECT_EQ(stored.ScrollBarRangeInMonths, c.range);
    }
}

// A window's dialog lists the zones of its own server; nothing else has
// to name a source for them.
TEST_F(TwStyleDialogTest, TheSecondZonesListedAreThoseOfTheDialogsServer) {
    // Without the default source, the zones can only come from the view handed to the dialog.
    source.reset();
    TwRunningOptionsState state(nullptr, *events);
    style->EventViewOptions.NumberOfTimeZones = 2;
    style->EventViewOptions.TimeZone2 = u"z.tokyo";
    TwEventStyleDialog dialog(gui::Window(), &state, View(), UString(u"me"));
    dialog.LoadValues();
    const gui::ListBox zones = gui::ListBox::From(Control(dialog, u"!TimeZoneUid_Add"));
    EXPECT_GE(zones.GetEntryCount(), 2);
    // The style holds the Uid "z.tokyo" while the list shows the description that belongs to it.
    EXPECT_EQ(zones.GetSelectEntry(), "Tokyo");
}

TEST_F(TwStyleDialogTest, TheSecondTimeZone) {
    // One state serves both blocks although style changes in between: the dialog reads the
    // folder's templates when it loads, not when the state is made.
    TwRunningOptionsState state(nullptr, *events);
    {  // two zones, none named, untouched: the first listed zone is stored
        style->EventViewOptions.NumberOfTimeZones = 2;
        TwEventStyleDialog dialog(gui::Window(), &state, View(), UString(u"me"));
        dialog.LoadValues();
        EXPECT_TRUE(Checked(dialog, u"!AddTimeZone_Check"));
        EXPECT_TRUE(Control(dialog, u"!TimeZoneUid_Add").IsEnabled());
        EXPECT_EQ(gui::ListBox::From(Control(dialog, u"!TimeZoneUid_Add")).GetSelectEntry(), "Berlin");
        const TwEventViewOptions& stored = Stored(dialog);
        EXPECT_EQ(stored.NumberOfTimeZones, 2);
        // The page stores what its list shows. Berlin was selected for lack of a named zone, so
        // its Uid is written even though the user touched nothing.
        EXPECT_EQ(stored.TimeZone2, UString(u"z.berlin"));
    }
    {  // a named zone shows; clearing the box keeps it but shows one zone
        // The number of zones is still 2 from the first block, whose dialog changed only its own
        // copy.
        style->EventViewOptions.TimeZone2 = u"z.tokyo";
        TwEventStyleDialog dialog(gui::Window(), &state, View(), UString(u"me"));
        dialog.LoadValues();
        EXPECT_EQ(gui::ListBox::From(Control(dialog, u"!TimeZoneUid_Add")).GetSelectEntry(), "Tokyo");
        ASSERT_EQ(Set(dialog, "!AddTimeZone_Check", "0"), "");
        // Clearing the box disables the list at once, but its selection is still stored. That way
        // Tokyo is back when the box is ticked again.
        EXPECT_FALSE(Control(dialog, u"!TimeZoneUid_Add").IsEnabled());
        const TwEventViewOptions& stored = Stored(dialog);
        EXPECT_EQ(stored.NumberOfTimeZones, 1);
        EXPECT_EQ(stored.TimeZone2, UString(u"z.tokyo"));
    }
}

TEST_F(TwStyleDialogTest, WeekendCompressionFollowsTheFirstWeekday) {
    // The first three members are the input, the last four what the page must show after loading.
    // verticalOn and horizontalOn also serve as the result expected after the box is ticked.
    struct Case {
        uint16_t firstWeekDay;
        uint8_t vertical, horizontal;
        bool box, verticalEnabled, verticalOn, horizontalOn;
    };
    const Case cases[] = {
        // Sunday first, nothing compressed: no vertical choice, side by side on.
        {7, 0, 0, false, false, false, true},
        {7, 0, 1, true, false, false, true},
        // Monday first, nothing compressed: the vertical choice waits.
        {1, 0, 0, false, false, true, false},
        {1, 1, 0, true, true, true, false},
    };
    TwRunningOptionsState state(nullptr, *events);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstWeekDay << " " << int(c.vertical) << int(c.horizontal));
        // Set before the dialog is made and loaded, since the first weekday decides which of the
        // choices can be used.
        Options().FirstWeekDay = c.firstWeekDay;
        style->EventViewOptions.CompressWeekendVertically = c.vertical;
        style->EventViewOptions.CompressWeekendHorizontally = c.horizontal;
        TwEventStyleDialog dialog(gui::Window(), &state, View(), UString(u"me"));
        dialog.LoadValues();
        EXPECT_EQ(Checked(dialog, u"!Check_Compress_Weekend"), c.box);
        EXPECT_EQ(Control(dialog, u"!Compress_Vertical").IsEnabled(), c.verticalEnabled);
        EXPECT_EQ(gui::RadioButton::From(Control(dialog, u"!Compress_Vertical")).IsChecked(), c.verticalOn);
        EXPECT_EQ(gui::RadioButton::From(Control(dialog, u"!Compress_Horizontal")).IsChecked(), c.horizontalOn);
        // Ticking the box offers the choices the week allows.
        if (!c.box) {
            // Only the rows that start unticked get here. Ticking keeps the radio button chosen on
            // loading: with Sunday first that is the horizontal one, so 0 and 1 are stored; with
            // Monday first it is the vertical one, so 1 and 0.
            ASSERT_EQ(Set(dialog, "!Check_Compress_Weekend", "1"), "");
            EXPECT_TRUE(Control(dialog, u"!Compress_Horizontal").IsEnabled());
            EXPECT_EQ(Control(dialog, u"!Compress_Vertical").IsEnabled(), c.firstWeekDay != 7);
            const TwEventViewOptions& stored = Stored(dialog);
            EXPECT_EQ(stored.CompressWeekendVertically, c.verticalOn ? 1 : 0);
            EXPECT_EQ(stored.CompressWeekendHorizontally, c.horizontalOn ? 1 : 0);
        }
    }
}

TEST_F(TwStyleDialogTest, StatesAndTheMembersThePageLeavesAlone) {
    // Four marked values that the page must carry through. If storing built the options anew from
    // the controls instead of changing the existing set, these would be lost.
    style->EventViewOptions.FirstVisibleTime = 615;
    style->EventViewOptions.DayRegionHeight = 44;
    style->BusyWindowOptions.WeekDays = 3;
    style->DetailsPage = 5;
    TwRunningOptionsState state(nullptr, *events);
    TwEventStyleDialog dialog(gui::Window(), &state, View(), UString(u"me"));
    dialog.LoadValues();
    ASSERT_NE(dialog.GetCurrentEntry(), nullptr);
    EXPECT_EQ(dialog.GetCurrentPageName(), UString(TwStyleDialog::kColumnsPage));

    // Storing a page nobody touched must not raise the state, or each visit would mark the style
    // as changed.
    dialog.StoreEventViewPage();
    EXPECT_EQ(dialog.GetCurrentEntry()->state, TwOptionSetEntry::kUnchanged);

    ASSERT_EQ(Set(dialog, "!Check_ShowEndTimes", "0"), "");
    const TwEventViewOptions& stored = Stored(dialog);
    EXPECT_EQ(dialog.GetCurrentEntry()->state, TwOptionSetEntry::kChanged);
    EXPECT_EQ(stored.ShowEndTimes, 0);
    EXPECT_EQ(stored.FirstVisibleTime, 615);
    EXPECT_EQ(stored.DayRegionHeight, 44);
    EXPECT_EQ(dialog.GetCurrentOptions()->BusyWindowOptions.WeekDays, 3);
    EXPECT_EQ(dialog.GetCurrentOptions()->DetailsPage, 5);

    // A new set stays new after changes.
    dialog.GetCurrentEntry()->state = TwOptionSetEntry::kNew;
    // The box was stored as 0 above, so this is a real change. Without one, the state would stay
    // kNew for the wrong reason.
    ASSERT_EQ(Set(dialog, "!Check_ShowEndTimes", "1"), "");
    dialog.StoreEventViewPage();
    EXPECT_EQ(dialog.GetCurrentEntry()->state, TwOptionSetEntry::kNew);
}

TEST_F(TwStyleDialogTest, TheColourListFollowsTheUsersCategories) {
    // Given before LoadValues, which is when the dialog asks the server for the categories of the
    // user "me".
    server->categories = {u"A", u"New"};
    TwViewCategoryColorObject* gone = style->EventViewOptions.CategoryColorList.Append();
    gone->Category = u"Gone";
    gone->Color = 1;
    TwViewCategoryColorObject* kept = style->EventViewOptions.CategoryColorList.Append();
    kept->Category = u"A";
    kept->Color = 2;
    TwRunningOptionsState state(nullptr, *events);
    TwEventStyleDialog dialog(gui::Window(), &state, View(), UString(u"me"));
    dialog.LoadValues();
    const TwViewCategoryColorObjectList& stored = Stored(dialog).CategoryColorList;
    // Gone is not among the user's categories and is dropped. A keeps its colour 2 and moves to
    // index 0. New had no colour and gets the palette's at its own index, 1.
    ASSERT_EQ(stored.Count(), 2);
    EXPECT_EQ(stored.At(0)->Category, UString(u"A"));
    EXPECT_EQ(stored.At(0)->Color, 2u);
    EXPECT_EQ(stored.At(1)->Category, UString(u"New"));
    EXPECT_EQ(stored.At(1)->Color, TwPropertyValueTexts::kPalette[1]);
}

TEST_F(TwStyleDialogTest, OkStoresThePageIntoTheFolder) {
    // The hook is empty until the dialogs are registered, so this comes before it is fetched.
    RegisterDialogs();
    const TwHookRegistry::ItemOptionsDialog hook = TwHookRegistry::Get().GetStyleDialog();
    ASSERT_TRUE(static_cast<bool>(hook));
    TwRunningOptionsState state(nullptr, *events);
    // The script is laid down beforehand because the hook returns only when the dialog has ended.
    // The tab is switched first, so that the page with the time scale is shown when its value is
    // set.
    gui::test::ScriptDialog({"!FilterOrStyleTabControl=2", "!TimeScale=15 minutes", "!Ok"});
    // The kind selects the dialog: "Event" here and "Task" below. The result is 1 after OK and 0
    // after Cancel.
    EXPECT_EQ(hook(gui::Window(), u"Event", &state, View(), UString(u"me")), 1);
    std::vector<gui::test::DialogRecord> log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    // Searches for the text within the title and does not ask for equality, so the title may hold
    // more than the resource text.
    EXPECT_NE(log[0].title.find(Narrow(TwResId(TwEventStyleDialog::kTitleText).LoadUString())), std::string::npos);
    const TwEventStyleOptions* stored = nullptr;
    const auto& styles = events->Templates.EventStyleOptionsTemplates;
    for (uint16_t i = 0; i < styles.Count(); ++i) {
        // Looked up by name in the folder and not read through style, so the check does not depend
        // on the template keeping its address when the dialog stores.
        if (styles.At(i)->Name == UString(u"Mine")) stored = styles.At(i);
    }
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->EventViewOptions.DeltaTime, 15);

    gui::test::ScriptDialog({"!Cancel"});
    TwRunningOptionsState taskState(nullptr, *tasks);
    EXPECT_EQ(hook(gui::Window(), u"Task", &taskState, View(), UString(u"me")), 0);
    log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].title.find(Narrow(TwResId(TwTaskStyleDialog::kTitleText).LoadUString())), std::string::npos);
    // Also leaves the registry without dialogs for the tests that follow; the check below confirms
    // that the hook is empty again.
    UnregisterDialogs();
    EXPECT_FALSE(static_cast<bool>(TwHookRegistry::Get().GetStyleDialog()));
}

// The columns page edits the current set's list: a column moved there
// reaches the set when the user shows another page, and when OK ends the
// dialog with the columns page shown.
TEST_F(TwStyleDialogTest, AMovedColumnReachesTheSet) {
    // The fixture's own style is an event style, so this test needs a task style in the task
    // folder, made the running one in the same way.
    TwTaskStyleOptions* taskStyle = tasks->Templates.TaskStyleOptionsTemplates.Append();
    taskStyle->Name = u"Mine";
    tasks->RunningOptions.TaskStyle = taskStyle->Uid;
    // Title, Due date, Start date shown in that order.
    TwBrowserConfig& config = taskStyle->TaskBrowserConfig;
    config.Columns.Clear();
    config.CreateField = u"Title";
    for (const char16_t* field : {u"Title", u"DueDate", u"StartDate"}) {
        TwBrowserColumnConfig* column = config.Columns.Append();
        column->Field = field;
        // Taken after Append, so Count() - 1 is the index of the new column and the positions
        // become 0, 1, 2.
        column->Position = static_cast<uint16_t>(config.Columns.Count() - 1);
    }
    // Reads the positions in the order the columns are kept, not in the order they are shown.
    const auto positions = [](const TwTaskStyleOptions& options) {
        std::vector<uint16_t> result;
        const TwBrowserConfig& columns = options.TaskBrowserConfig;
        for (uint16_t i = 0; i < columns.Columns.Count(); ++i) result.push_back(columns.Columns.At(i)->Position);
        return result;
    };
    // Start date, kept third, moves up one place to position 1 and pushes Due date to 2. Title
    // stays at 0, and the columns keep their order in the list.
    const std::vector<uint16_t> moved = {0, 2, 1};

    {  // another page shown
        TwRunningOptionsState state(nullptr, *tasks);
        TwTaskStyleDialog dialog(gui::Window(), &state, View(), UString(u"me"));
        dialog.LoadValues();
        ASSERT_EQ(dialog.GetCurrentPageName(), UString(TwStyleDialog::kColumnsPage));
        // The button moves the selected column, so the selection has to come first.
        ASSERT_EQ(Set(dialog, "!SelectedCollumns", "Start date"), "");
        ASSERT_TRUE(gui::test::PressByName(dialog.GetWindow(), "!CollumnUp"));
        // The move is so far known only to the page. Leaving the page below is what writes it into
        // the set and raises the state.
        ASSERT_EQ(dialog.GetCurrentEntry()->state, TwOptionSetEntry::kUnchanged);
        dialog.SelectPage(1);
        EXPECT_EQ(dialog.GetCurrentPageName(), UString(TwStyleDialog::kSortPage));
        EXPECT_EQ(dialog.GetCurrentEntry()->state, TwOptionSetEntry::kChanged);
        // The casts check nothing; they hold because a task style dialog's sets are task styles.
        // The pointer is into the dialog's working list and ends with this block.
        const auto* shown = static_cast<TwTaskStyleOptions*>(static_cast<TwObject*>(dialog.GetCurrentEntry()->GetSet()));
        EXPECT_EQ(positions(*shown), moved);
        // Leaving a page that changed nothing leaves the set's list as it is.
        dialog.SelectPage(2);
        dialog.SelectPage(0);
        EXPECT_EQ(positions(*shown), moved);
    }
    EXPECT_EQ(positions(*taskStyle), (std::vector<uint16_t>{0, 1, 2}));  // nothing stored without OK

    {  // OK with the columns page shown
        RegisterDialogs();
        TwRunningOptionsState state(nullptr, *tasks);
        // No page is changed in this script, so OK itself has to take over what the columns page
        // holds.
        gui::test::ScriptDialog({"!SelectedCollumns=Start date", "!CollumnUp", "!Ok"});
        EXPECT_EQ(TwHookRegistry::Get().GetStyleDialog()(gui::Window(), u"Task", &state, View(), UString(u"me")), 1);
        UnregisterDialogs();
        const TwTaskStyleOptions* stored = nullptr;
        const auto& styles = tasks->Templates.TaskStyleOptionsTemplates;
        for (uint16_t i = 0; i < styles.Count(); ++i) {
            if (styles.At(i)->Name == UString(u"Mine")) stored = styles.At(i);
        }
        // Ends the test here if the style is gone, as the pointer is dereferenced next.
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(positions(*stored), moved);
    }
}

// The colours page shows the style's colours and OK stores a colour the
// user gave a category.
TEST_F(TwStyleDialogTest, OkStoresThePickedCategoryColour) {
    // Both categories belong to the user, so loading drops neither of them and the list has two
    // lines.
    server->categories = {u"A", u"B"};
    for (const char16_t* name : {u"A", u"B"}) {
        TwViewCategoryColorObject* color = style->EventViewOptions.CategoryColorList.Append();
        color->Category = name;
        // Both start with the same colour, so a pick that landed on the wrong category would show
        // in the comparison at the end.
        color->Color = 0x000080;
    }
    TwRunningOptionsState state(nullptr, *events);
    TwEventStyleDialog dialog(gui::Window(), &state, View(), UString(u"me"));
    dialog.LoadValues();
    gui::ColorListBox& list = dialog.GetColorsChooser().GetColorList();
    ASSERT_FALSE(list.IsEmpty());
    ASSERT_EQ(list.AsList().GetEntryCount(), 2);
    // After loading, the last line is the selected one. The test has to select A itself, or the
    // pick would go to B.
    EXPECT_EQ(list.AsList().GetSelectEntry(), "B");
    list.AsList().SelectEntry("A");
    // The pick applies to the line selected in the colour list, so it has to follow SelectEntry.
    ASSERT_TRUE(dialog.GetColorsChooser().GetColorSet().Pick(13));
    // Called directly, without running the dialog or pressing OK. It takes in the colours page and
    // writes the sets back to the folder, where the result is looked up.
    dialog.StoreValues();

    const TwEventStyleOptions* stored = nullptr;
    const auto& styles = events->Templates.EventStyleOptionsTemplates;
    for (uint16_t i = 0; i < styles.Count(); ++i) {
        if (styles.At(i)->Name == UString(u"Mine")) stored = styles.At(i);
    }
    ASSERT_NE(stored, nullptr);
    const TwViewCategoryColorObjectList& colors = stored->EventViewOptions.CategoryColorList;
    ASSERT_EQ(colors.Count(), 2);
    EXPECT_EQ(colors.At(0)->Category, UString(u"A"));
    // Only A has the picked colour; B keeps the one it was given at the start.
    EXPECT_EQ(colors.At(0)->Color, 0xFF0000u);
    EXPECT_EQ(colors.At(1)->Category, UString(u"B"));
    EXPECT_EQ(colors.At(1)->Color, 0x000080u);
}

}  // namespace
