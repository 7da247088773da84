// A configuration for the option-set tests, in a temporary configuration
// folder: the configuration's default templates, an event folder and a task
// folder with theirs, and one filter of the event folder's own.
#pragma once

#include <gtest/gtest.h>

#include "client/forms/TwControlFactory.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace dialogs_test {

class OptionSetsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
        RegisterFormControlCreators();
    }
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        // The local calendar too, never the user's own beside other tests.
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.In("data"));
        TwOptions& options = Options();
        options.Templates = TwTemplates();
        options.AddDefaultTemplates();
        options.Environments.Clear();
        events = options.Environments.Append();
        events->SetUpDefaults(TwEnvironmentOptions::kEventType);
        events->Name = u"Events";
        mine = events->Templates.EventFilterOptionsTemplates.Append();
        mine->Name = u"Mine";
        mine->Title = u"mine";
        tasks = options.Environments.Append();
        tasks->SetUpDefaults(TwEnvironmentOptions::kTaskType);
        tasks->Name = u"Tasks";
    }
    void TearDown() override {
        TwClientSession::Release();
        (void)gui::test::TakeMessageBoxLog();
        gui::PathSettingsTable::Get().Reset();
    }

    static TwOptions& Options() { return TwClientSession::Get().GetOptions(); }

    test_support::TempFolder folder{"twoptionsets"};
    TwEnvironmentOptions* events = nullptr;
    TwEnvironmentOptions* tasks = nullptr;
    TwEventFilterOptions* mine = nullptr;
};

// For dialogs run by scripts: every script is used, the logs start empty.
class OptionSetDialogsFixture : public OptionSetsFixture {
protected:
    void SetUp() override {
        OptionSetsFixture::SetUp();
        (void)gui::test::TakeDialogLog();
        (void)gui::test::TakeMessageBoxLog();
    }
    void TearDown() override {
        EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
        OptionSetsFixture::TearDown();
    }
};

}  // namespace dialogs_test
