// What the program's tests share: the GUI offscreen, a configuration and
// storage folder of their own, and the combined view's stand-in component.
#pragma once

#include <gtest/gtest.h>

#include "client/library/InitClientLibrary.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace tidewell_test {

class ProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.Text());
    }
    void TearDown() override {
        ExitClientLibrary();
        TwClientSession::Release();
        (void)gui::test::TakeMessageBoxLog();
        gui::PathSettingsTable::Get().Reset();
    }

    test_support::TempFolder folder{"twtidewell"};
};

}  // namespace tidewell_test
