// Columns of a list browser: sorting by a title's column, the header's
// sort marks, and widths that are spread over the columns with AutoSize.
#include "client/browsers/TwListBrowser.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/options/TwBrowserConfig.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/header_bar.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/session/browser_test_support.h"

using namespace browser_test;
using binding::UString;

namespace {

class ColumnBrowser final : public TwListBrowser {
public:
    using TwListBrowser::TwListBrowser;
    using TwListBrowser::ColumnResized;
};

class ListBrowserColumnsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_EQ(SetEventPoster(&queue_), &queue_);
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, 500, 300);
        top_.Show();
        AddTask(list_, u"1", u"B", u"a");
        AddTask(list_, u"2", u"A", u"b");
        AddTask(list_, u"3", u"C", u"b");
    }
    void TearDown() override {
        browser_.reset();
        top_.Destroy();
        queue_.RunJobs();
        SetEventPoster(nullptr);
    }
    void AddColumn(const char16_t* field, double width, bool fixed = false) {
        TwBrowserColumnConfig* column = config_.Columns.Append();
        column->Field = UString(field);
        column->Position = static_cast<uint16_t>(config_.Columns.Count() - 1);
        column->Width = width;
        column->Fixed = fixed ? 1 : 0;
    }
    ColumnBrowser& Browser() {
        browser_ = std::make_unique<ColumnBrowser>(top_, 0, 0, &source_, &config_);
        gui::Window window = browser_->GetBrowseBox().GetWindow();
        window.SetPosSize(0, 0, 400, 200);
        browser_->RebuildColumns();
        return *browser_;
    }
    std::vector<std::pair<std::string, bool>> SortKeys() const {
        std::vector<std::pair<std::string, bool>> keys;
        for (uint16_t i = 0; i < config_.SortInfos.Count(); ++i) {
            keys.emplace_back(binding::Narrow(config_.SortInfos.At(i)->PropertyName), config_.SortInfos.At(i)->Ascending != 0);
        }
        return keys;
    }

    TwGuiJobQueue queue_;
    gui::Window top_;
    TestTaskList list_;
    TwValueListBrowserSource source_{&list_};
    TwBrowserConfig config_;
    std::unique_ptr<ColumnBrowser> browser_;
};

TEST_F(ListBrowserColumnsTest, SortingFlipsAndMarksTheHeader) {
    AddColumn(u"Title", 80);
    AddColumn(u"Uid", 40);
    AddColumn(u"Categories", 60);
    config_.Columns.At(2)->Sortable = 0;
    config_.AutoSize = 0;
    ColumnBrowser& browser = Browser();
    gui::BrowseBox& box = browser.GetBrowseBox();
    browser.SortByColumn(1);
    EXPECT_EQ(SortKeys(), (std::vector<std::pair<std::string, bool>>{{"Title", true}}));
    EXPECT_EQ(box.GetColumnBits(1) & 0x3000, 0x2000);
    EXPECT_EQ(RowTexts(*browser.GetRowModel()), (std::vector<std::string>{"A", "B", "C"}));
    browser.SortByColumn(1);
    EXPECT_EQ(box.GetColumnBits(1) & 0x3000, 0x1000);
    EXPECT_EQ(RowTexts(*browser.GetRowModel()), (std::vector<std::string>{"C", "B", "A"}));
    // Not sortable, or no column: nothing.
    browser.SortByColumn(3);
    browser.SortByColumn(0);
    browser.SortByColumn(9);
    EXPECT_EQ(SortKeys(), (std::vector<std::pair<std::string, bool>>{{"Title", false}}));

    // Two keys: a third column becomes the first and the old second goes.
    config_.SortInfos = Keys({{u"Title", true}, {u"Categories", true}});
    browser.SortByColumn(2);
    EXPECT_EQ(SortKeys(), (std::vector<std::pair<std::string, bool>>{{"Uid", true}, {"Title", true}}));
    EXPECT_EQ(box.GetColumnBits(1) & 0x3000, 0);
    EXPECT_EQ(box.GetColumnBits(2) & 0x3000, 0x2000);
}

TEST_F(ListBrowserColumnsTest, AutoSizeSpreadsByWidthAboveTheMinimum) {
    AddColumn(u"Title", 100);
    AddColumn(u"Uid", 60);
    AddColumn(u"Categories", 40, true);  // Fixed keeps its width
    AddColumn(u"Due", 20);               // at the minimum: gives nothing
    AddColumn(u"Uid", 50);
    config_.AutoSize = 1;
    ColumnBrowser& browser = Browser();
    const auto widths = [&] {
        std::vector<double> out;
        for (uint16_t i = 0; i < config_.Columns.Count(); ++i) out.push_back(config_.Columns.At(i)->Width);
        return out;
    };
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        config_.Columns.At(i)->Width = std::vector<double>{100, 60, 40, 20, 50}[i];
    }
    // Shrinking by 30 from position 1: what is above 20 is 40 and 30 (sum 70).
    browser.DistributeColumnWidth(1, -30);
    const std::vector<double> shrunk{100, 60 - 30.0 * 40 / 70, 40, 20, 50 - 30.0 * 30 / 70};
    EXPECT_EQ(widths(), shrunk);
    EXPECT_EQ(browser.GetBrowseBox().GetColumnWidth(2), static_cast<int32_t>(shrunk[1]));
    EXPECT_EQ(browser.GetBrowseBox().GetColumnWidth(5), static_cast<int32_t>(shrunk[4]));
    // Growing goes by whole widths.
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        config_.Columns.At(i)->Width = std::vector<double>{100, 60, 40, 20, 50}[i];
    }
    browser.DistributeColumnWidth(0, 23);
    EXPECT_EQ(widths(), (std::vector<double>{100 + 23.0 * 100 / 230, 60 + 23.0 * 60 / 230, 40,
                                             20 + 23.0 * 20 / 230, 50 + 23.0 * 50 / 230}));
    // No column falls under the minimum.
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        config_.Columns.At(i)->Width = std::vector<double>{100, 21, 40, 20, 200}[i];
    }
    browser.DistributeColumnWidth(1, -200);  // more than the 181 above the minimum
    EXPECT_EQ(config_.Columns.At(1)->Width, 20);
    EXPECT_EQ(config_.Columns.At(3)->Width, 20);
    EXPECT_EQ(config_.Columns.At(4)->Width, 20);
}

TEST_F(ListBrowserColumnsTest, WithoutAutoSizeOnlyTheResizedColumnChanges) {
    AddColumn(u"Title", 100);
    AddColumn(u"Uid", 60);
    config_.AutoSize = 0;
    ColumnBrowser& browser = Browser();
    gui::BrowseBox& box = browser.GetBrowseBox();
    box.SetColumnWidth(1, 130);
    browser.ColumnResized(1);
    EXPECT_EQ(config_.Columns.At(0)->Width, 130);
    EXPECT_EQ(config_.Columns.At(1)->Width, 60);
    box.SetColumnWidth(1, 5);  // below the minimum
    browser.ColumnResized(1);
    EXPECT_EQ(config_.Columns.At(0)->Width, 20);
    EXPECT_EQ(box.GetColumnWidth(1), 20);
    // The tree column and unknown ids touch no entry.
    browser.ColumnResized(TwListBrowser::kTreeColumn);
    browser.ColumnResized(3);
    EXPECT_EQ(config_.Columns.At(0)->Width, 20);
    EXPECT_EQ(config_.Columns.At(1)->Width, 60);
}

}  // namespace
