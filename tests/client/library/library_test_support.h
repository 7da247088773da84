// What the library's tests share: the GUI offscreen, a configuration and a
// storage folder of their own, and a library stopped again after each test.
#pragma once

#include <gtest/gtest.h>

#include "client/library/InitClientLibrary.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/desktop/desktop_service.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace library_test {

class LibraryTest : public ::testing::Test {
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
        desktop::Desktop::End();
        ExitClientLibrary();
        TwClientSession::Release();
        (void)gui::test::TakeMessageBoxLog();
        gui::PathSettingsTable::Get().Reset();
    }

    test_support::TempFolder folder{"twlibrary"};
};

}  // namespace library_test
