// What a person sees of the event list in the layout a new user gets: each
// column's text inside its own column with background between neighbours
// (a title too long for its column cut inside it), and whole dates, times
// and categories, in a narrow window and a wide one.
#include "client/browsers/TwEventBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/options/TwEventBrowserConfig.h"
#include "item_browser_support.h"
#include "platform/gui/feedback.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"

using namespace item_browser_test;

namespace {

constexpr char16_t kEvents[] = u"Client.Rights.Events";

// Where a cell's pixels differ from its own background (its top left
// corner), in data-window x; first > last when none do.
struct Ink {
    int32_t first;
    int32_t last;
};

Ink InkOf(const gui::Image& image, const gui::Rect& cell) {
    const gui::Color background = image.GetPixel({cell.left, cell.top});
    Ink ink{cell.right + 1, cell.left - 1};
    for (int32_t y = cell.top; y <= cell.bottom; ++y) {
        for (int32_t x = cell.left; x <= cell.right; ++x) {
            if (image.GetPixel({x, y}) == background) continue;
            ink.first = std::min(ink.first, x);
            ink.last = std::max(ink.last, x);
        }
    }
    return ink;
}

class EventListLookTest : public ItemBrowserTest {
protected:
    void TearDown() override {
        browser_.reset();
        ItemBrowserTest::TearDown();
    }

    // Sends kEarlyRows rows starting at early, then one at later (more rows
    // than the list shows at once, the wide one last), and waits for them.
    static constexpr int kEarlyRows = 12;
    void SendEarlyRowsThenALaterOne(const tools::DateTime& early, const tools::DateTime& later) {
        TwPropertySetUpdateList list;
        for (int i = 0; i <= kEarlyRows; ++i) {
            const std::u16string uid = u"e" + std::u16string(1, static_cast<char16_t>(u'a' + i));
            const tools::DateTime& when = i < kEarlyRows ? early : later;
            TwValueHolder endValue;
            InsertDateTime(endValue, when);
            list.Append(Record(uid.c_str(), u"Meeting", 0x107).Start(when).Add(u"EndDate", endValue).Get());
        }
        list.Append()->Type = TwClientDataView::kLoadComplete;
        server_->Send(list);
        RunUntil([&] { return !browser_->IsLoading(); });
    }

    TwEventBrowserConfig config_;
    std::unique_ptr<TwEventBrowser> browser_;
};

TEST_F(EventListLookTest, ColumnsKeepTheirTextsApartAndDatesWhole) {
    // The longest weekday, a late date and time, a title no column holds.
    const tools::DateTime start(tools::Date(2026, 12, 30), tools::Time(23, 0, 0, 0));
    const tools::DateTime end(tools::Date(2026, 12, 30), tools::Time(23, 59, 0, 0));
    const gui::International international = gui::Settings::GetInternational();
    for (const int32_t width : {415, 700}) {
        SCOPED_TRACE(width);
        frame_->GetWindow().SetPosSize(0, 0, width, 320);
        browser_ = std::make_unique<TwEventBrowser>(frame_->GetWindow(), 1, *frame_, UString(kEvents), UString(u"alice"),
                                                    config_);
        gui::Window window = browser_->GetBrowseBox().GetWindow();
        window.SetPosSize(0, 0, width, 200);
        window.Show();
        browser_->Reinitialise();
        TwValueHolder endValue;
        InsertDateTime(endValue, end);
        server_->Send(Records({Record(u"e1", u"Budget review with the finance department and the auditors", 0x107)
                                   .Start(start)
                                   .Add(u"EndDate", endValue)
                                   .Text(u"Categories", u"Finance")}));
        RunUntil([&] { return !browser_->IsLoading(); });
        gui::BrowseBox& box = browser_->GetBrowseBox();
        ASSERT_EQ(browser_->GetRowModel()->GetRowCount(), 1);
        const gui::Image image = gui::test::GrabImage(box.GetDataWindow());
        ASSERT_FALSE(image.IsEmpty());

        int32_t previousLast = -1;
        int texts = 0;
        for (uint16_t p = 0; p < box.GetColumnCount(); ++p) {
            const uint16_t id = box.GetColumnId(p);
            const TwBrowserColumnConfig& column = *config_.Columns.At(static_cast<uint16_t>(id - 1));
            if (column.DisplayType == TwColumnDisplay::kMarker) continue;
            SCOPED_TRACE(Narrow(column.Field));
            // The last column may reach past the window's edge.
            gui::Rect cell = box.GetFieldRect(0, id);
            cell.right = std::min(cell.right, image.GetSize().width - 1);
            const Ink ink = InkOf(image, cell);
            ASSERT_LE(ink.first, ink.last) << "no text";
            ++texts;
            // A few pixels of background on either side of each text, so
            // two neighbours never touch.
            EXPECT_GE(ink.first - cell.left, 2);
            EXPECT_GE(cell.right - ink.last, 2);
            if (previousLast >= 0) EXPECT_GE(ink.first - previousLast - 1, 4);
            previousLast = ink.last;

            std::string whole;
            if (column.DisplayType == TwColumnDisplay::kDateTime) {
                const tools::DateTime& value = column.Field == UString(u"StartDate") ? start : end;
                whole = TwListBrowser::FitDateTimeText(value, browser_->GetColumnEntries()[id - 1].display,
                                                       cell.GetWidth());
                EXPECT_NE(whole.find(international.FormatDate(value.GetDate(), false)), std::string::npos) << whole;
                EXPECT_NE(whole.find(international.FormatTime(value.GetTime(), false)), std::string::npos) << whole;
            } else if (column.Field == UString(u"Categories")) {
                whole = "Finance";
            } else {
                continue;
            }
            // Drawn whole, not cut short.
            const int32_t wholeWidth = gui::OutputDevice(box.GetDataWindow()).GetTextSize(whole).width;
            EXPECT_GE(ink.last - ink.first + 1, wholeWidth - 3) << whole;
        }
        EXPECT_EQ(texts, 4);  // title, start, end, categories
        browser_.reset();
    }
}

// A date column fitted by its title holds every date it can show, not only
// the dates in sight: short dates fill the top, and the widest date of the
// year further down shows whole, in the same form as the top ones.
TEST_F(EventListLookTest, AFittedDateColumnShowsALaterWiderDateWhole) {
    frame_->GetWindow().SetPosSize(0, 0, 640, 320);
    browser_ = std::make_unique<TwEventBrowser>(frame_->GetWindow(), 1, *frame_, UString(kEvents), UString(u"alice"),
                                                config_);
    gui::Window window = browser_->GetBrowseBox().GetWindow();
    window.SetPosSize(0, 0, 640, 120);
    window.Show();
    browser_->Reinitialise();
    std::vector<uint16_t> dateIds;
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        const TwBrowserColumnConfig& column = *config_.Columns.At(i);
        if (column.Hidden == 0 && column.DisplayType == TwColumnDisplay::kDateTime) {
            dateIds.push_back(static_cast<uint16_t>(i + 1));
        }
    }
    ASSERT_EQ(dateIds.size(), 2u);
    const gui::Window& display = browser_->GetColumnEntries()[dateIds[0] - 1].display;
    const gui::OutputDevice device(display);

    // The widest date and time of 2027 in the list's font.
    tools::DateTime later;
    int32_t laterWidth = 0;
    for (tools::Date day(2027, 1, 1); day.GetYear() == 2027; ++day) {
        const tools::DateTime candidate(day, tools::Time(20, 30));
        const int32_t width = device.GetTextSize(TwListBrowser::FormatDateTimeText(candidate)).width;
        if (width > laterWidth) {
            laterWidth = width;
            later = candidate;
        }
    }
    const tools::DateTime early(tools::Date(2027, 1, 1), tools::Time(0, 0));
    ASSERT_GT(laterWidth, device.GetTextSize(TwListBrowser::FormatDateTimeText(early)).width);

    SendEarlyRowsThenALaterOne(early, later);
    gui::BrowseBox& box = browser_->GetBrowseBox();
    ASSERT_EQ(browser_->GetRowModel()->GetRowCount(), kEarlyRows + 1);
    ASSERT_EQ(box.GetTopRow(), 0);
    ASSERT_LT(box.GetVisibleRowCount(), kEarlyRows);

    const std::string whole = TwListBrowser::FormatDateTimeText(later);
    // Fitted while the early rows are in sight, then looked at down there.
    for (const uint16_t id : dateIds) {
        SCOPED_TRACE(id);
        box.SetTopRow(0);
        browser_->AutoSizeColumn(id);
        box.SetTopRow(kEarlyRows);  // as far down as the last row stays whole
        ASSERT_TRUE(box.IsFieldVisible(kEarlyRows, id));
        const gui::Image image = gui::test::GrabImage(box.GetDataWindow());
        ASSERT_FALSE(image.IsEmpty());
        gui::Rect cell = box.GetFieldRect(kEarlyRows, id);
        ASSERT_LT(cell.left, image.GetSize().width);
        cell.right = std::min(cell.right, image.GetSize().width - 1);
        EXPECT_EQ(TwListBrowser::FitDateTimeText(later, display, cell.GetWidth()), whole);
        const Ink ink = InkOf(image, cell);
        ASSERT_LE(ink.first, ink.last) << "no text";
        // Drawn whole, not cut short, with room on either side.
        EXPECT_GE(ink.last - ink.first + 1, gui::OutputDevice(box.GetDataWindow()).GetTextSize(whole).width - 3);
        EXPECT_GE(ink.first - cell.left, 2);
        EXPECT_GE(cell.right - ink.last, 2);
    }
}

// Rows enough for the row scroll bar narrow the data window: the columns
// close up to the bar, so the last (the categories) still shows whole; rows
// gone again take the bar away and the columns its room.
TEST_F(EventListLookTest, ColumnsGiveWayToTheRowScrollBarAndTakeItsRoomBack) {
    frame_->GetWindow().SetPosSize(0, 0, 640, 320);
    browser_ = std::make_unique<TwEventBrowser>(frame_->GetWindow(), 1, *frame_, UString(kEvents), UString(u"alice"),
                                                config_);
    gui::BrowseBox& box = browser_->GetBrowseBox();
    gui::Window window = box.GetWindow();
    window.SetPosSize(0, 0, 640, 120);
    window.Show();
    browser_->Reinitialise();
    const tools::DateTime first(tools::Date(2027, 1, 4), tools::Time(9, 0, 0, 0));
    server_->Send(Records({Record(u"e0", u"Review", 0x107).Start(first).Text(u"Categories", u"Finance")}));
    RunUntil([&] { return !browser_->IsLoading(); });
    ASSERT_EQ(browser_->GetRowModel()->GetRowCount(), 1);

    const auto lastRight = [&box] {
        int32_t right = 0;
        for (uint16_t p = 0; p < box.GetColumnCount(); ++p) right += box.GetColumnWidth(box.GetColumnId(p));
        return right;
    };
    uint16_t categoriesId = 0;
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        if (config_.Columns.At(i)->Hidden == 0 && config_.Columns.At(i)->Field == UString(u"Categories")) {
            categoriesId = static_cast<uint16_t>(i + 1);
        }
    }
    ASSERT_NE(categoriesId, 0);
    ASSERT_EQ(box.GetColumnId(static_cast<uint16_t>(box.GetColumnCount() - 1)), categoriesId);
    const int32_t fullWidth = box.GetDataWindow().GetOutputSize().width;
    ASSERT_EQ(fullWidth, 640);  // no bar yet
    const int32_t fullRight = lastRight();
    ASSERT_LE(fullRight, fullWidth);

    // Later rows, under the first.
    std::vector<Record> more;
    for (int i = 1; i <= 12; ++i) {
        const std::u16string uid = u"e" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        more.push_back(Record(uid.c_str(), u"Meeting", 0x107).Start(tools::DateTime(tools::Date(2027, 2, i), tools::Time(9, 0))));
    }
    TwPropertySetUpdateList list;
    for (const Record& record : more) list.Append(record.Get());
    server_->Send(list);
    RunUntil([&] { return browser_->GetRowModel()->GetRowCount() == 13; });
    ASSERT_LT(box.GetVisibleRowCount(), 13);
    const int32_t narrowed = box.GetDataWindow().GetOutputSize().width;
    ASSERT_EQ(narrowed, 640 - gui::Settings::GetScrollBarSize());
    EXPECT_LE(lastRight(), narrowed);
    EXPECT_GE(lastRight(), fullRight - gui::Settings::GetScrollBarSize() - 1);  // the room given, no more
    ASSERT_EQ(box.GetTopRow(), 0);
    const gui::Rect cell = box.GetFieldRect(0, categoriesId);
    ASSERT_TRUE(box.IsFieldVisible(0, categoriesId));
    const gui::Image image = gui::test::GrabImage(box.GetDataWindow());
    ASSERT_FALSE(image.IsEmpty());
    const Ink ink = InkOf(image, cell);
    ASSERT_LE(ink.first, ink.last) << "no categories";
    EXPECT_GE(cell.right - ink.last, 2);
    EXPECT_GE(ink.last - ink.first + 1, gui::OutputDevice(box.GetDataWindow()).GetTextSize("Finance").width - 3);

    TwPropertySetUpdateList gone;
    for (int i = 1; i <= 12; ++i) {
        const std::u16string uid = u"e" + std::u16string(1, static_cast<char16_t>(u'a' + i));
        gone.Append(Record(uid.c_str(), nullptr, 0x107, TwClientDataView::kRemove).Get());
    }
    server_->Send(gone);
    RunUntil([&] { return browser_->GetRowModel()->GetRowCount() == 1; });
    EXPECT_EQ(box.GetDataWindow().GetOutputSize().width, 640);
    EXPECT_NEAR(lastRight(), fullRight, 1);
}

// The tests' locale, changed for one case and put back at its end.
class FormattingLocale {
public:
    explicit FormattingLocale(const char* name) : before_(gui::Settings::GetInternational().locale) {
        gui::Settings::SetFormattingLocale(name);
    }
    ~FormattingLocale() { gui::Settings::SetFormattingLocale(before_); }
    FormattingLocale(const FormattingLocale&) = delete;
    FormattingLocale& operator=(const FormattingLocale&) = delete;

private:
    std::string before_;
};

// A list first laid out narrow gives its dates room for their shortest
// form (no weekday) before the title, so a wider date further down shows
// whole; the title gives the room and still shows. Only a window too
// narrow even for that cuts the dates, inside their columns.
TEST_F(EventListLookTest, AFirstLayoutNarrowKeepsALaterWiderDateWhole) {
    struct Case {
        const char* locale;  // "C": "1 Jan 2027 00:00:00"; en_GB, the tests' own: "01/01/2027 00:00"
        int32_t width;
        bool whole;
    };
    const Case cases[] = {{"C", 440, true}, {"C", 380, true}, {"en_GB", 340, true}, {"C", 250, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.width));
        const FormattingLocale locale(c.locale);
        const gui::International international = gui::Settings::GetInternational();
        config_ = TwEventBrowserConfig();  // as a new user has it
        frame_->GetWindow().SetPosSize(0, 0, c.width, 320);
        browser_ = std::make_unique<TwEventBrowser>(frame_->GetWindow(), 1, *frame_, UString(kEvents), UString(u"alice"),
                                                    config_);
        gui::Window window = browser_->GetBrowseBox().GetWindow();
        window.SetPosSize(0, 0, c.width, 120);
        window.Show();
        browser_->Reinitialise();
        std::vector<uint16_t> dateIds;
        uint16_t titleId = 0;
        for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
            const TwBrowserColumnConfig& column = *config_.Columns.At(i);
            if (column.Hidden != 0) continue;
            if (column.DisplayType == TwColumnDisplay::kDateTime) dateIds.push_back(static_cast<uint16_t>(i + 1));
            if (column.Field == config_.CreateField) titleId = static_cast<uint16_t>(i + 1);
        }
        ASSERT_EQ(dateIds.size(), 2u);
        ASSERT_NE(titleId, 0);
        const gui::Window& display = browser_->GetColumnEntries()[dateIds[0] - 1].display;
        const gui::OutputDevice device(display);

        // The date of 2027 whose shortest form is widest, at 20:30, below
        // rows of the narrow 1 January.
        const auto shortest = [&international](const tools::DateTime& when) {
            return international.FormatDate(when.GetDate(), false) + " " +
                   international.FormatTime(when.GetTime(), false);
        };
        tools::DateTime later;
        int32_t laterWidth = 0;
        for (tools::Date day(2027, 1, 1); day.GetYear() == 2027; ++day) {
            const tools::DateTime candidate(day, tools::Time(20, 30));
            const int32_t width = device.GetTextSize(shortest(candidate)).width;
            if (width > laterWidth) {
                laterWidth = width;
                later = candidate;
            }
        }
        SendEarlyRowsThenALaterOne(tools::DateTime(tools::Date(2027, 1, 1), tools::Time(0, 0)), later);
        gui::BrowseBox& box = browser_->GetBrowseBox();
        ASSERT_EQ(browser_->GetRowModel()->GetRowCount(), kEarlyRows + 1);
        ASSERT_LT(box.GetVisibleRowCount(), kEarlyRows);
        box.SetTopRow(kEarlyRows);
        ASSERT_TRUE(box.IsFieldVisible(kEarlyRows, titleId));
        const gui::Image image = gui::test::GrabImage(box.GetDataWindow());
        ASSERT_FALSE(image.IsEmpty());
        const gui::OutputDevice drawn(box.GetDataWindow());
        for (const uint16_t id : dateIds) {
            SCOPED_TRACE(id);
            const gui::Rect cell = box.GetFieldRect(kEarlyRows, id);
            ASSERT_LT(cell.right, image.GetSize().width) << "past the window's edge";
            const std::string shown = TwListBrowser::FitDateTimeText(later, display, cell.GetWidth());
            const Ink ink = InkOf(image, cell);
            ASSERT_LE(ink.first, ink.last) << "no text";
            // Inside its column with room on either side, cut only where
            // the window is too narrow.
            EXPECT_GE(ink.first - cell.left, 2);
            EXPECT_GE(cell.right - ink.last, 2);
            if (c.whole) {
                EXPECT_NE(shown.find(shortest(later)), std::string::npos) << shown;
                EXPECT_GE(ink.last - ink.first + 1, drawn.GetTextSize(shown).width - 3) << shown;
            } else {
                EXPECT_LT(ink.last - ink.first + 1, drawn.GetTextSize(shortest(later)).width - 3);
            }
        }
        // Dates are cut only when the others have given all they can.
        if (!c.whole) EXPECT_EQ(box.GetColumnWidth(titleId), TwListBrowser::kMinColumnWidth);
        const Ink title = InkOf(image, box.GetFieldRect(kEarlyRows, titleId));
        EXPECT_LE(title.first, title.last) << "no title";
        browser_.reset();
    }
}

// The room the dates borrow in a narrow window is lent for that layout
// only: the widths kept are the proportions, so a window grown again gives
// the title back its room, and a column sized by hand starts from what the
// columns showed, the others keeping to the window.
class SizedEventBrowser final : public TwEventBrowser {
public:
    using TwEventBrowser::TwEventBrowser;
    using TwEventBrowser::ColumnResized;
};

TEST_F(EventListLookTest, RoomLentToTheDatesGoesBackAsTheWindowGrows) {
    const FormattingLocale locale("C");
    SizedEventBrowser browser(frame_->GetWindow(), 1, *frame_, UString(kEvents), UString(u"alice"), config_);
    gui::BrowseBox& box = browser.GetBrowseBox();
    gui::Window window = box.GetWindow();
    window.SetPosSize(0, 0, 380, 120);
    window.Show();
    browser.Reinitialise();
    server_->Send(Records({Record(u"e1", u"Meeting", 0x107)}));
    RunUntil([&] { return !browser.IsLoading(); });
    uint16_t titleId = 0;
    for (uint16_t i = 0; i < config_.Columns.Count(); ++i) {
        if (config_.Columns.At(i)->Field == config_.CreateField) titleId = static_cast<uint16_t>(i + 1);
    }
    ASSERT_NE(titleId, 0);
    const auto right = [&box] {
        int32_t sum = 0;
        for (uint16_t p = 0; p < box.GetColumnCount(); ++p) sum += box.GetColumnWidth(box.GetColumnId(p));
        return sum;
    };
    const int32_t narrow = box.GetColumnWidth(titleId);
    ASSERT_LT(narrow, 60);  // lent to the dates

    window.SetPosSize(0, 0, 700, 120);
    RunUntil([&] { return box.GetDataWindow().GetOutputSize().width > 600; });
    EXPECT_GE(box.GetColumnWidth(titleId), 100);  // its width for a new user
    EXPECT_LE(right(), box.GetDataWindow().GetOutputSize().width);

    window.SetPosSize(0, 0, 440, 120);
    RunUntil([&] { return box.GetDataWindow().GetOutputSize().width < 450; });
    const int32_t before = right();
    const int32_t title = box.GetColumnWidth(titleId);
    ASSERT_LE(before, box.GetDataWindow().GetOutputSize().width);
    box.SetColumnWidth(titleId, title + 10);
    browser.ColumnResized(titleId);
    EXPECT_EQ(box.GetColumnWidth(titleId), title + 10);
    EXPECT_NEAR(right(), before, 1);
}

// A window made wider and narrower again, over and over, shows the same
// columns each time: the room lent to the dates is never kept.
TEST_F(EventListLookTest, ColumnsKeepTheirLayoutThroughResizesToAndFro) {
    const FormattingLocale locale("C");
    SizedEventBrowser browser(frame_->GetWindow(), 1, *frame_, UString(kEvents), UString(u"alice"), config_);
    gui::BrowseBox& box = browser.GetBrowseBox();
    gui::Window window = box.GetWindow();
    window.SetPosSize(0, 0, 420, 200);
    window.Show();
    browser.Reinitialise();
    // More rows than the window shows: the row scroll bar is there.
    TwPropertySetUpdateList list;
    for (int i = 0; i < 30; ++i) {
        const std::u16string uid = u"e" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        list.Append(Record(uid.c_str(), u"Meeting", 0x107).Get());
    }
    list.Append()->Type = TwClientDataView::kLoadComplete;
    server_->Send(list);
    RunUntil([&] { return !browser.IsLoading(); });
    const auto widths = [&box] {
        std::vector<int32_t> out;
        for (uint16_t p = 0; p < box.GetColumnCount(); ++p) out.push_back(box.GetColumnWidth(box.GetColumnId(p)));
        return out;
    };
    const auto resize = [&](int32_t width) {
        window.SetPosSize(0, 0, width, 200);
        RunUntil([&] { return box.GetWindow().GetOutputSize().width == width; });
    };
    const std::vector<int32_t> narrow = widths();
    resize(680);
    const std::vector<int32_t> wide = widths();
    for (int trip = 0; trip < 6; ++trip) {
        resize(420);
        EXPECT_EQ(widths(), narrow) << "trip " << trip;
        resize(680);
        EXPECT_EQ(widths(), wide) << "trip " << trip;
    }
}

}  // namespace
