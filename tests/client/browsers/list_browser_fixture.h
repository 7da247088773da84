// The set-up the list browser tests share: a shown 500 x 300 top window,
// the GUI job queue as event poster, and a browser configuration. A test's
// own fixture adds its item list, source and browser, and drops the browser
// before calling TearDown here.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "client/browsers/TwListBrowser.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "tests/client/session/browser_test_support.h"

namespace browser_test {

class ListBrowserWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_EQ(SetEventPoster(&queue_), &queue_);
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 500, 300);
        top_.Show();  // a hidden window learns of its new size only when shown
    }
    void TearDown() override {
        top_.SetHandler(nullptr);
        top_.Destroy();
        queue_.RunJobs();
        SetEventPoster(nullptr);
    }

    // Tasks "1" B, "2" A and "3" C in categories a, b and the third's.
    static void AddThreeTasks(TestTaskList& list, std::u16string_view third = u"b") {
        AddTask(list, u"1", u"B", u"a");
        AddTask(list, u"2", u"A", u"b");
        AddTask(list, u"3", u"C", third);
    }
    // A column after the others, in that position.
    TwBrowserColumnConfig* AppendColumn(const char16_t* field, double width, uint16_t type = TwColumnDisplay::kText) {
        TwBrowserColumnConfig* column = config_.Columns.Append();
        column->Field = binding::UString(field);
        column->Position = static_cast<uint16_t>(config_.Columns.Count() - 1);
        column->Width = width;
        column->DisplayType = type;
        return column;
    }
    // Sizes a new browser's box and builds its columns.
    static void Place(TwListBrowser& browser, int32_t width = 400, bool show = false) {
        gui::Window window = browser.GetBrowseBox().GetWindow();
        window.SetPosSize(0, 0, width, 200);
        if (show) window.Show();
        browser.RebuildColumns();
    }
    // Column ids in their shown order.
    static std::vector<uint16_t> ColumnIds(const gui::BrowseBox& box) {
        std::vector<uint16_t> ids;
        for (uint16_t p = 0; p < box.GetColumnCount(); ++p) ids.push_back(box.GetColumnId(p));
        return ids;
    }

    TwGuiJobQueue queue_;
    gui::Window top_;
    TwBrowserConfig config_;
};

}  // namespace browser_test
