// A client session on a scratch folder: the configuration and storage paths
// there, a format manager of its own and no reminders, so the local calendar
// connects only when asked. Every SetUp takes a storage and format file of
// its own, so a test that starts again (a table's cases) starts empty.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/ustring.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace session_test {

class ScratchSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        const std::string round = std::to_string(++round_);
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder_.In("data" + round));
        TwFormatManager* formats = CreateFormatManager(binding::Wide(folder_.In("format" + round + ".cal")));
        ASSERT_TRUE(formats->IsUsable()) << formats->GetErrorText();
        TwOptions& options = TwClientSession::Get().GetOptions();
        for (uint16_t i = 0; i < options.CalendarServers.Count(); ++i) {
            TwCalendarServerPath* path = options.CalendarServers.At(i);
            for (uint16_t c = 0; c < path->Calendars.Count(); ++c) path->Calendars.At(c)->ShowAlarms = 0;
        }
    }
    // A fixture's own parts go first; then this.
    void TearDown() override {
        TwClientSession::Release();
        DeleteFormatManager();
        gui::PathSettingsTable::Get().Reset();
    }

    test_support::TempFolder folder_{"tw_scratch_session"};
    int round_ = 0;
};

}  // namespace session_test
