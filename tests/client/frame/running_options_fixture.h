// A configuration for the running-options tests, in a temporary
// configuration folder: an event environment with two style templates and a
// filter, a second event environment, and one configuration style template.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwRunningOptionsListener.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace frame_test {

// Records what it hears, in order.
class RecordingOptionsListener : public TwRunningOptionsListener {
public:
    explicit RecordingOptionsListener(TwRunningOptionsState* state) : TwRunningOptionsListener(state) {}
    void OptionsCommitting() override { heard.push_back("committing"); }
    void OptionsChanging() override { heard.push_back("changing"); }
    void OptionsChanged() override { heard.push_back("changed"); }
    std::vector<std::string> heard;
};

// Gives each test the same small set of options, built in a session whose configuration path is
// the test's own folder. SetUp fills the session's options and keeps pointers to the entries;
// TearDown releases the session and resets what is shared between tests.
class RunningOptionsFixture : public ::testing::Test {
protected:
    // Test mode and the resource manager are set up once for the suite and stay on, unlike the
    // session and path, which are renewed for each test.
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        // A failure here leaves SetUp at once and the test body is skipped, so the null pointers
        // below are not used; TearDown still runs.
        ASSERT_TRUE(folder.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        TwOptions& options = Options();
        // Emptied first so that the entries appended below are the only ones in these lists,
        // whatever a new session starts with.
        options.Templates.EventStyleOptionsTemplates.Clear();
        options.Templates.EventFilterOptionsTemplates.Clear();
        options.Templates.TaskStyleOptionsTemplates.Clear();
        options.Templates.TaskFilterOptionsTemplates.Clear();
        options.Environments.Clear();

        TwEventStyleOptions* global = options.Templates.EventStyleOptionsTemplates.Append();
        global->Name = u"Global style";
        // The three styles have different values, 100 here and 15 and 60 below, so a test can tell
        // from DeltaTime alone which one was applied.
        global->EventViewOptions.DeltaTime = 100;

        events = options.Environments.Append();
        events->Name = u"Events";
        events->Type = TwEnvironmentOptions::kEventType;
        style1 = events->Templates.EventStyleOptionsTemplates.Append();
        style1->Name = u"Style one";
        style1->EventViewOptions.DeltaTime = 15;
        style2 = events->Templates.EventStyleOptionsTemplates.Append();
        style2->Name = u"Style two";
        style2->EventViewOptions.DeltaTime = 60;
        filter = events->Templates.EventFilterOptionsTemplates.Append();
        filter->Name = u"Work";
        filter->Categories = u"Work";

        // Has the same type as events but gets no templates here, so the two can be told apart by
        // more than their names.
        other = options.Environments.Append();
        other->Name = u"Other events";
        other->Type = TwEnvironmentOptions::kEventType;
    }
    void TearDown() override {
        TwClientSession::Release();
        // The switch is static and would otherwise carry over into the next test when a test has
        // turned it on.
        TwClientSession::FailSavesForTest(false);
        (void)gui::test::TakeMessageBoxLog();
        gui::PathSettingsTable::Get().Reset();
    }

    static TwOptions& Options() { return TwClientSession::Get().GetOptions(); }
    // A fresh session reading the configuration file anew.
    static TwOptions& Reread() {
        // The fixture's pointers belong to the options of the session released here, so afterwards
        // a test has to reach the entries through the returned reference.
        TwClientSession::Release();
        return Options();
    }

    // As a member it is made anew for each test and outlives TearDown, so the session is released
    // while the folder still exists.
    test_support::TempFolder folder{"twrunning"};
    TwEnvironmentOptions* events = nullptr;
    TwEnvironmentOptions* other = nullptr;
    TwEventStyleOptions* style1 = nullptr;
    TwEventStyleOptions* style2 = nullptr;
    TwEventFilterOptions* filter = nullptr;
};

}  // namespace frame_test
