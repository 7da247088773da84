// A client started in a temporary folder: its configuration there, its
// local calendar in "data" below it, and the format manager open on it.
#pragma once

#include <gtest/gtest.h>

#include "core/dataview/TwFormatManager.h"
#include "platform/binding/ustring.h"
#include "platform/gui/path_settings.h"
#include "tests/support/test_support.h"

namespace test_support {

// Call with ASSERT_NO_FATAL_FAILURE; undo with DeleteFormatManager and
// gui::PathSettingsTable::Get().Reset().
inline void UseClientFolder(const TempFolder& folder) {
    ASSERT_TRUE(folder.IsValid());
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
    gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.In("data"));
    TwFormatManager* manager = CreateFormatManager(binding::Wide(folder.In("format.cal")));
    ASSERT_TRUE(manager->IsUsable()) << manager->GetErrorText();
}

}  // namespace test_support
