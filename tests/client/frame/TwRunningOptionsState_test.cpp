// The running options of a window: template selection and write-back, no
// filter, commits into the configuration (a temporary default environment
// included), failed saves, reloads, switching and saving environments, and
// listeners that come and go.
#include "client/frame/TwRunningOptionsState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/options/TwRunningOptions.h"
#include "client/options/TwTemplateBackup.h"
#include "platform/gui/test_hooks.h"
#include "running_options_fixture.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using binding::UString;
using frame_test::RecordingOptionsListener;

// Walks a window's option state through the places a value can live: the window's running options,
// the template they were loaded from, and the environment in the configuration. SetValue copies a
// template into the running options, and Commit takes changes back into template and environment
// and saves them. Destruction, a notice from the environment and a switch to another environment
// commit as well, so when a state ends matters as much as what is called on it. Listeners record
// what they are told as strings, which lets the tests compare the order of notices.
class TwRunningOptionsStateTest : public frame_test::RunningOptionsFixture {};

TEST_F(TwRunningOptionsStateTest, SelectingStyleCopiesTemplateIntoRunningOptionsAndBackup) {
    TwRunningOptionsState state(nullptr, *events);
    state.SetValue(u"EventStyle", style2->Uid);

    // Selection and values are held apart: the Uid under EventStyle, the template's content in
    // EventStyleOptions.
    EXPECT_EQ(state.GetValueText(u"EventStyle"), style2->Uid);
    EXPECT_TRUE(state.GetRunningOptions().EventStyleOptions.Equals(*style2));
    ASSERT_NE(state.GetTemplateBackup(), nullptr);
    EXPECT_TRUE(state.GetTemplateBackup()->EventStyleOptions.Equals(*style2));
    EXPECT_EQ(state.GetValueText(u"InspectorHeight"), UString());  // not a text
}

TEST_F(TwRunningOptionsStateTest, CommitWritesChangedValuesIntoTemplateAndEnvironment) {
    // Kept as a value, so the environment can be looked up in the reread configuration without
    // going through events.
    const UString uid = events->Uid;
    {
        // The state's destructor commits into events, so the block ends it before the
        // configuration is read again.
        TwRunningOptionsState state(nullptr, *events);
        state.SetValue(u"EventStyle", style2->Uid);
        // Style2 was loaded with 60, so 45 counts as a change and the unforced commit writes it
        // back. It goes to the selected template alone: style1 keeps its 15.
        state.GetRunningOptions().EventStyleOptions.EventViewOptions.DeltaTime = 45;
        state.GetRunningOptions().InspectorHeight = 222;

        EXPECT_TRUE(state.Commit(false));
        EXPECT_EQ(style2->EventViewOptions.DeltaTime, 45);
        EXPECT_EQ(style1->EventViewOptions.DeltaTime, 15);
        EXPECT_EQ(events->RunningOptions.EventStyle, style2->Uid);
        EXPECT_EQ(events->RunningOptions.InspectorHeight, 222);
    }
    // The file holds what the commit saved.
    TwOptions& reread = Reread();
    const TwEnvironmentOptions* saved = reread.FindEnvironment(uid);
    ASSERT_NE(saved, nullptr);
    // At(1) is style2, the second of the environment's two style templates.
    EXPECT_EQ(saved->Templates.EventStyleOptionsTemplates.At(1)->EventViewOptions.DeltaTime, 45);
    EXPECT_EQ(saved->RunningOptions.InspectorHeight, 222);
}

TEST_F(TwRunningOptionsStateTest, ForcedCommitWritesTemplateEvenWhenUnchanged) {
    TwRunningOptionsState state(nullptr, *events);
    // Loads 15 from style1. The template is then set to 90 behind the state's back: Commit(false)
    // finds the window's values as loaded and leaves the 90, while Commit(true) writes the
    // window's 15 over it.
    state.SetValue(u"EventStyle", style1->Uid);
    style1->EventViewOptions.DeltaTime = 90;  // changed elsewhere; the window's values are as loaded

    EXPECT_TRUE(state.Commit(false));
    EXPECT_EQ(style1->EventViewOptions.DeltaTime, 90);
    EXPECT_TRUE(state.Commit(true));
    EXPECT_EQ(style1->EventViewOptions.DeltaTime, 15);
}

TEST_F(TwRunningOptionsStateTest, MissingTemplateLeavesValuesAndSelection) {
    TwRunningOptionsState state(nullptr, *events);
    state.SetValue(u"EventStyle", style2->Uid);
    // A Uid without a template still becomes the selection, but nothing is copied, so the running
    // options keep the 60 loaded from style2.
    state.SetValue(u"EventStyle", u"gone");
    EXPECT_EQ(state.GetValueText(u"EventStyle"), UString(u"gone"));
    EXPECT_EQ(state.GetRunningOptions().EventStyleOptions.EventViewOptions.DeltaTime, 60);
    EXPECT_TRUE(state.Commit(true));  // finds no template to write
    EXPECT_EQ(style2->EventViewOptions.DeltaTime, 60);
}

TEST_F(TwRunningOptionsStateTest, FilterWithoutUidClearsSelectionAndValues) {
    TwRunningOptionsState state(nullptr, *events);
    RecordingOptionsListener listener(&state);
    state.SetValue(u"EventFilter", filter->Uid);
    EXPECT_EQ(state.GetRunningOptions().EventFilterOptions.Categories, UString(u"Work"));
    // Drops the notices of the first selection, so that the comparison below sees just the pair
    // sent for the emptied one.
    listener.heard.clear();

    // An empty filter Uid means no filter, so the values must go too; otherwise the window would
    // go on filtering by "Work" with nothing selected.
    state.SetValue(u"EventFilter", u"");
    EXPECT_EQ(state.GetValueText(u"EventFilter"), UString());
    EXPECT_TRUE(state.GetRunningOptions().EventFilterOptions.Categories.IsEmpty());
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"changing", "changed"}));
    // An empty style selection keeps the style's values: only filters clear.
    state.SetValue(u"EventStyle", style2->Uid);
    state.SetValue(u"EventStyle", u"");
    EXPECT_EQ(state.GetRunningOptions().EventStyleOptions.EventViewOptions.DeltaTime, 60);
}

TEST_F(TwRunningOptionsStateTest, TemporaryDefaultEnvironmentCommitsIntoConfiguration) {
    TwOptions& options = Options();
    const UString uid = options.DefaultEnvironment.Uid;
    {
        auto copy = std::make_unique<TwEnvironmentOptions>(true);
        copy->AssignByName(options.DefaultEnvironment);
        // The state takes over the copy. Once it is destroyed the values survive only if its last
        // commit went to the configuration's own default environment, not to the copy.
        TwRunningOptionsState state(nullptr, std::move(copy));
        state.GetRunningOptions().InspectorHeight = 321;
        state.GetRunningOptions().InspectorVisible = 1;
    }  // destruction commits
    EXPECT_EQ(options.DefaultEnvironment.RunningOptions.InspectorHeight, 321);
    // The commit carries over values but not the mark of a temporary copy, which the
    // configuration's own environment must not take on.
    EXPECT_FALSE(options.DefaultEnvironment.IsDefaultEnvironmentCopy());

    TwOptions& reread = Reread();
    // The default environment keeps its identity through commit and save; it is not replaced by
    // one with a new Uid.
    EXPECT_EQ(reread.DefaultEnvironment.Uid, uid);
    EXPECT_EQ(reread.DefaultEnvironment.RunningOptions.InspectorHeight, 321);
    EXPECT_EQ(reread.DefaultEnvironment.RunningOptions.InspectorVisible, 1);
}

TEST_F(TwRunningOptionsStateTest, FailedSaveIsReportedOnceUntilASaveSucceeds) {
    TwRunningOptionsState state(nullptr, *events);
    TwClientSession::FailSavesForTest(true);
    // Both commits return false, yet together they lead to a single box: the second failure is not
    // reported again.
    EXPECT_FALSE(state.Commit(false));
    EXPECT_FALSE(state.Commit(false));
    // Shown once the commit has returned: commits also run in destructors
    // and focus handlers.
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // The box is put off to a later turn of the GUI loop, so the loop has to run before the log
    // can hold it.
    test_support::RunGuiFor(10);
    std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwRunningOptionsState::kSaveFailedText);
    EXPECT_NE(shown[0].text.find("could not be saved"), std::string::npos);

    TwClientSession::FailSavesForTest(false);
    // A successful save arms the report again, so the next failure gives a new box. Taking the log
    // above emptied it, hence a count of 1 and not 2.
    EXPECT_TRUE(state.Commit(false));
    TwClientSession::FailSavesForTest(true);
    EXPECT_FALSE(state.Commit(false));
    test_support::RunGuiFor(10);
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1u);
    // Turned off while the state still lives, because its destructor commits once more. The switch
    // does not belong to the state and would otherwise stay on after the test.
    TwClientSession::FailSavesForTest(false);
}

TEST_F(TwRunningOptionsStateTest, AFailedSaveInTheDestructorIsShownAfterIt) {
    TwClientSession::FailSavesForTest(true);
    {
        TwRunningOptionsState state(nullptr, *events);
        state.GetRunningOptions().InspectorHeight = 123;
    }
    // Saving may work again by now: the failure happened when the block ended, and the box still
    // has to come although the state that met it is gone.
    TwClientSession::FailSavesForTest(false);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    test_support::RunGuiFor(10);
    const std::vector<gui::test::MessageBoxRecord> shown = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].resId, TwRunningOptionsState::kSaveFailedText);
}

TEST_F(TwRunningOptionsStateTest, EnvironmentNoticesCommitAndReload) {
    TwRunningOptionsState state(nullptr, *events);
    RecordingOptionsListener listener(&state);
    state.GetRunningOptions().InspectorHeight = 77;
    // The state listens to its environment. It commits before a change, so that values altered in
    // the window are not lost when the reload after the change replaces them.
    events->NotifyAllChanging();  // commits
    EXPECT_EQ(events->RunningOptions.InspectorHeight, 77);

    // Written straight into the environment, past SetValue. The state learns of it through
    // NotifyChanged, then takes over the selection and loads style1 with its 15.
    events->RunningOptions.EventStyle = style1->Uid;
    listener.heard.clear();
    events->NotifyChanged();  // reloads
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"changing", "changed"}));
    EXPECT_EQ(state.GetValueText(u"EventStyle"), style1->Uid);
    EXPECT_EQ(state.GetRunningOptions().EventStyleOptions.EventViewOptions.DeltaTime, 15);
}

TEST_F(TwRunningOptionsStateTest, SwitchEnvironmentMovesListenerAndLoadsNewTemplates) {
    // Both environments have a template of the same Uid; the new one's counts.
    TwEventStyleOptions* otherStyle = other->Templates.EventStyleOptionsTemplates.Append();
    otherStyle->Uid = style1->Uid;
    otherStyle->EventViewOptions.DeltaTime = 5;
    // The selection is the same Uid in both environments, so just the value tells which template
    // was loaded: 15 from events, 5 from other.
    other->RunningOptions.EventStyle = style1->Uid;

    // Held by pointer so that it can be destroyed below while the listener lives on.
    auto state = std::make_unique<TwRunningOptionsState>(nullptr, *events);
    RecordingOptionsListener listener(state.get());
    state->SwitchEnvironment(other->Name);  // a name is no Uid: nothing
    EXPECT_EQ(&state->GetEnvironment(), events);
    state->SwitchEnvironment(u"no such uid");
    EXPECT_EQ(&state->GetEnvironment(), events);
    EXPECT_TRUE(listener.heard.empty());

    state->GetRunningOptions().InspectorHeight = 55;
    // The old environment is committed before the state moves, so 55 lands in events and not in
    // other. Listeners hear "committing" and then "changed", without the "changing" that SetValue
    // and a reload send.
    state->SwitchEnvironment(other->Uid);
    EXPECT_EQ(&state->GetEnvironment(), other);
    EXPECT_EQ(events->RunningOptions.InspectorHeight, 55);  // committed first
    EXPECT_EQ(state->GetRunningOptions().EventStyleOptions.EventViewOptions.DeltaTime, 5);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"committing", "changed"}));
    EXPECT_FALSE(events->GetListeners().Contains(state.get()));
    EXPECT_TRUE(other->GetListeners().Contains(state.get()));

    // The state must leave its environment's listener list and clear the listener's pointer to it,
    // or one of the notices below would reach a destroyed object.
    state.reset();
    EXPECT_EQ(listener.GetRunningOptionsState(), nullptr);
    events->NotifyChanged();  // reaches nobody (a dead state would show under ASan)
    other->NotifyChanged();
    EXPECT_EQ(other->GetListeners().Count(), 0u);
}

TEST_F(TwRunningOptionsStateTest, SwitchFromTemporaryCopyCommitsAndFreesIt) {
    TwOptions& options = Options();
    auto copy = std::make_unique<TwEnvironmentOptions>(true);
    copy->AssignByName(options.DefaultEnvironment);
    TwRunningOptionsState state(nullptr, std::move(copy));
    state.GetRunningOptions().InspectorHeight = 99;
    // The commit has to come before the copy is freed; the 99 exists nowhere else until then.
    state.SwitchEnvironment(events->Uid);  // the copy goes (a leak would show under ASan)
    EXPECT_EQ(options.DefaultEnvironment.RunningOptions.InspectorHeight, 99);
    EXPECT_EQ(&state.GetEnvironment(), events);
}

TEST_F(TwRunningOptionsStateTest, SaveEnvironmentAsCopiesIntoNewOrNamedEnvironment) {
    TwOptions& options = Options();
    TwRunningOptionsState state(nullptr, *events);
    RecordingOptionsListener listener(&state);
    events->RunningOptions.InspectorHeight = 111;
    // New environments are appended, so the old count is also the index of the one made next.
    const uint16_t before = options.Environments.Count();

    state.SaveEnvironmentAs(u"Copy");
    ASSERT_EQ(options.Environments.Count(), before + 1);
    const TwEnvironmentOptions* made = options.Environments.At(before);
    EXPECT_EQ(made->Name, UString(u"Copy"));
    EXPECT_NE(made->Uid, events->Uid);  // its own
    EXPECT_EQ(made->RunningOptions.InspectorHeight, 111);
    EXPECT_EQ(made->Templates.EventStyleOptionsTemplates.Count(), 2);
    // Saving under another name tells listeners to commit but sends no "changed", as the window's
    // own values stay as they are.
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"committing"}));

    const UString otherUid = other->Uid;
    // Text that matches an existing Uid overwrites that environment instead of adding one. The
    // target takes the contents but keeps its own Uid, so references to it still hold.
    state.SaveEnvironmentAs(otherUid);  // an existing entry, by Uid
    EXPECT_EQ(options.Environments.Count(), before + 1);
    EXPECT_EQ(other->Uid, otherUid);
    EXPECT_EQ(other->RunningOptions.InspectorHeight, 111);
}

// Removes another listener while the state tells them.
struct Dropper : RecordingOptionsListener {
    // Takes the owning pointer by reference because the victim is created after the Dropper, and
    // so is still null here.
    Dropper(TwRunningOptionsState* state, std::unique_ptr<RecordingOptionsListener>& victim)
        : RecordingOptionsListener(state), victim_(victim) {}
    // Records its own notice first, then destroys the victim in the middle of the state's walk
    // over its listeners.
    void OptionsChanging() override {
        RecordingOptionsListener::OptionsChanging();
        victim_.reset();
    }
    // Refers to a pointer owned by the test, which must be declared before the Dropper so that it
    // outlives it.
    std::unique_ptr<RecordingOptionsListener>& victim_;
};

TEST_F(TwRunningOptionsStateTest, ListenersLeaveInEitherOrder) {
    auto state = std::make_unique<TwRunningOptionsState>(nullptr, *events);
    RecordingOptionsListener early(state.get());
    std::unique_ptr<RecordingOptionsListener> later;
    Dropper dropper(state.get(), later);
    // Registered last, so the walk reaches dropper first and later is gone before its turn. A walk
    // over a fixed copy of the list would call a destroyed listener here.
    later = std::make_unique<RecordingOptionsListener>(state.get());

    state->SetValue(u"EventStyle", style1->Uid);  // later goes mid-walk and is not told
    EXPECT_EQ(later, nullptr);
    EXPECT_EQ(early.heard, (std::vector<std::string>{"changing", "changed"}));
    EXPECT_EQ(dropper.heard, (std::vector<std::string>{"changing", "changed"}));

    state.reset();  // listeners outliving the state are told it is gone
    EXPECT_EQ(early.GetRunningOptionsState(), nullptr);
    EXPECT_EQ(dropper.GetRunningOptionsState(), nullptr);
}

}  // namespace
