// A week view of 1280 x 1024 pixels with a 0:30 raster and 2,000 seeded
// events (on the raster, 30 minutes to 3 hours long, one in twenty all-day,
// some over midnight). Layout: records to placed pieces (cut, sorted, lanes,
// rectangles). Paint: every placed piece's frame and busy strip into an
// image through the GUI layer, beside plain Qt drawing of the same boxes
// into a QImage. Pieces: the busy strips rebuilt and painted, the more
// marks, and every box with its continues marks, title and icons.
//
// Whole paint: the week view itself over a server of its own, loaded with
// the same kind of events, scrolled to 8:00 with one event selected, its
// OnPaint over the whole window (header, all-day band, ruler, grid, strips,
// boxes with titles and icons, the selection) into an image; beside it
// plain Qt drawing the same header titles, ruler labels, grid lines, busy
// strips, boxes with their wrapped titles and icons, and the selected box. Both sides'
// boxes are compared (the rectangles the view's layout placed against those
// the plain side drew, and a frame corner of each in both pictures). The
// rows run interleaved; a summary prints the ratio beside the goals
// (at most 8 ms, at most 2x plain Qt).
#include <benchmark/benchmark.h>

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "client/browsers/TwEventViewInterface.h"
#include "client/frame/CDateList.h"
#include "client/views/common/DrawingTools.h"
#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwVEvent.h"
#include "client/views/day/TwDayGrid.h"
#include "client/views/day/TwDayLayout.h"
#include "client/views/day/TwDayPainter.h"
#include "client/views/day/TwDayRuler.h"
#include "client/views/day/TwDayView.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/text_engine.h"
#include "tests/client/browsers/item_class_server.h"
#include "tests/client/views/grab_event_records.h"
#include "tests/client/views/view_grab_support.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

constexpr Date kMonday{20260504};
constexpr int kEvents = 2000;
constexpr gui::Size kOutput{1280, 1024};

std::vector<TwVEvent> SeededRecords() {
    std::mt19937 random(78);
    std::vector<TwVEvent> records(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        TwVEvent& r = records[static_cast<size_t>(i)];
        static const char16_t* const kTitles[] = {u"Call", u"Team meeting", u"Budget review with the customer",
                                                  u"Workshop on the new release and its planning"};
        r.Title = binding::UString(kTitles[random() % 4]);
        if (random() % 3 == 0) (void)r.Reminders.Append();
        if (random() % 4 == 0) (void)r.Recurrencies.Append();
        const Date day = kMonday + static_cast<int32_t>(random() % 7);
        if (i % 20 == 0) {
            r.DayEvent = 1;
            r.StartDate = DateTime(day, Time(0));
            r.EndDate = DateTime(day + static_cast<int32_t>(1 + random() % 3), Time(0));
            continue;
        }
        // Slots of half an hour; the last ones of the day run over midnight.
        const int64_t startSlot = random() % 48;
        const int64_t slots = 1 + random() % 6;
        r.StartDate = DateTime::AfterMidnight(day, startSlot * 1800);
        r.EndDate = DateTime::AfterMidnight(day, (startSlot + slots) * 1800);
        r.BusyType = static_cast<uint16_t>(2 + random() % 3);
    }
    return records;
}

void LayOutGrid(TwDayGrid& grid) {
    std::vector<Date> week;
    for (int i = 0; i < 7; ++i) week.push_back(kMonday + i);
    grid.SetShownDates(week);
    grid.SetRasterStep(Time(0, 30));
    grid.SetMetrics(14, 20);
    grid.Layout(21, 18, kOutput, {0, 0, 16, 0});
}

void LayOut(TwDayLayout& layout, const std::vector<TwVEvent>& records) {
    layout.timedEventPieces.Clear();
    layout.dayEventPieces.Clear();
    for (const TwVEvent& r : records) {
        auto piece = std::make_unique<TwEventPiece>();
        piece->LoadFrom(r);
        (void)layout.AppendPiece(std::move(piece));
    }
    layout.LayoutTimedLanes();
    layout.LayoutDayLanes();
    layout.PlaceAllPieces();
}

void BM_Layout(benchmark::State& state) {
    const std::vector<TwVEvent> records = SeededRecords();
    TwDayGrid grid;
    LayOutGrid(grid);
    TwDayLayout layout(grid);
    for (auto _ : state) {
        LayOut(layout, records);
        benchmark::DoNotOptimize(layout.timedEventPieces.Count());
    }
    state.counters["pieces"] = layout.timedEventPieces.Count() + layout.dayEventPieces.Count();
}

void BM_Paint(benchmark::State& state) {
    const std::vector<TwVEvent> records = SeededRecords();
    TwDayGrid grid;
    LayOutGrid(grid);
    TwDayLayout layout(grid);
    LayOut(layout, records);
    layout.visibleTop = 0;
    layout.visibleBottom = grid.rowY.back();
    gui::Image image({kOutput.width, grid.rowY.back() + 1});
    const gui::Rect all{0, 0, kOutput.width, grid.rowY.back()};
    for (auto _ : state) {
        gui::OutputDevice device(image);
        for (uint16_t i = 0; i < layout.timedEventPieces.Count(); ++i)
            layout.DrawTimedPiece(device, *layout.timedEventPieces.At(i), false, false);
        for (uint16_t i = 0; i < layout.dayEventPieces.Count(); ++i)
            layout.DrawDayPiece(device, *layout.dayEventPieces.At(i), all, false, false);
    }
}

// A whole pass over the grid: strips, marks, boxes with texts and icons.
void BM_PaintStripsTextsMarks(benchmark::State& state) {
    const std::vector<TwVEvent> records = SeededRecords();
    TwDayGrid grid;
    LayOutGrid(grid);
    TwDayLayout layout(grid);
    LayOut(layout, records);
    // The lower half shows, so boxes are cut and the more marks are drawn.
    layout.visibleTop = grid.rowY.back() / 2;
    layout.visibleBottom = layout.visibleTop + kOutput.height - grid.headerHeight;
    gui::Image image({kOutput.width, grid.rowY.back() + 1});
    gui::Image icon({16, 16});
    gui::TextEngine engine;
    TwDayPainter painter(grid);
    painter.boxText = {&engine, &icon, &icon, layout.GetVisibleGridRect(), 0x000000};
    layout.marks = &painter;
    const gui::Rect all{0, 0, kOutput.width, grid.rowY.back()};
    for (auto _ : state) {
        gui::OutputDevice device(image);
        painter.RebuildBusyRects(layout.timedEventPieces, layout.dayEventPieces);
        painter.PaintBusyStrips(device, layout.GetVisibleGridRect());
        layout.RedrawScrollIndicators(device);
        for (uint16_t i = 0; i < layout.timedEventPieces.Count(); ++i)
            layout.DrawTimedPiece(device, *layout.timedEventPieces.At(i), false, false);
        for (uint16_t i = 0; i < layout.dayEventPieces.Count(); ++i)
            layout.DrawDayPiece(device, *layout.dayEventPieces.At(i), all, false, false);
    }
    state.counters["pieces"] = layout.timedEventPieces.Count() + layout.dayEventPieces.Count();
}

// The same boxes with plain Qt: frame, strip and body per placed piece.
void BM_QtPaint(benchmark::State& state) {
    const std::vector<TwVEvent> records = SeededRecords();
    TwDayGrid grid;
    LayOutGrid(grid);
    TwDayLayout layout(grid);
    LayOut(layout, records);
    QImage image(kOutput.width, grid.rowY.back() + 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (auto _ : state) {
        QPainter painter(&image);
        for (TwEventPieceList* list : {&layout.timedEventPieces, &layout.dayEventPieces}) {
            for (uint16_t i = 0; i < list->Count(); ++i) {
                const gui::Rect& r = list->At(i)->Rect;
                if (r.IsEmpty()) continue;
                painter.setPen(QColor(0x40, 0x40, 0x40));
                painter.setBrush(QColor(0xE0, 0xE0, 0xE0));
                painter.drawRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
                painter.fillRect(r.left + 1, r.top + 1, 5, r.bottom - r.top - 1, QColor(0, 0, 0xFF));
            }
        }
    }
}

// ---- the whole view ----

constexpr double kGoalMs = 8;
constexpr double kGoalRatio = 2;

using binding::UString;

// The component's part the view asks for its selection.
class SelectionOwner final : public TwEventViewOwner {
public:
    std::vector<UString>& GetSelection() override { return selection_; }
    void SetViewModeValue(uint16_t) override {}
    void ModeChanged() override {}
    void StepViewMode(const gui::Event&) override {}

private:
    std::vector<UString> selection_;
};

// The seeded events as the server sends them; selected is the uid of the
// first timed one that starts between 9:00 and 15:00.
TwPropertySetUpdateList SceneRecords(std::u16string& selected) {
    std::mt19937 random(78);
    static const char16_t* const kTitles[] = {u"Call", u"Team meeting", u"Budget review with the customer",
                                              u"Workshop on the new release and its planning"};
    TwPropertySetUpdateList list;
    for (int i = 0; i < kEvents; ++i) {
        std::u16string uid = u"w";
        for (const char digit : std::to_string(i)) uid.push_back(static_cast<char16_t>(digit));
        grab_records::Item item{uid.c_str(), kTitles[random() % 4], {}, {}, false, 2};
        item.reminder = random() % 3 == 0;
        item.recurring = random() % 4 == 0;
        const Date day = kMonday + static_cast<int32_t>(random() % 7);
        if (i % 20 == 0) {
            item.allDay = true;
            item.busyType = 4;
            item.start = DateTime(day, Time(0));
            item.end = DateTime(day + static_cast<int32_t>(1 + random() % 3), Time(0));
        } else {
            const int64_t startSlot = random() % 48;
            const int64_t slots = 1 + random() % 6;
            item.start = DateTime::AfterMidnight(day, startSlot * 1800);
            item.end = DateTime::AfterMidnight(day, (startSlot + slots) * 1800);
            item.busyType = static_cast<uint16_t>(2 + random() % 3);
            if (selected.empty() && startSlot >= 18 && startSlot < 30) selected = uid;
        }
        const TwPropertySetUpdateList one = grab_records::Records({item});
        list.Append(*one.At(0));
    }
    list.Append()->Type = TwClientDataView::kLoadComplete;
    return list;
}

QColor ToQColor(gui::Color c) {
    return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One box as a paint shows it, in window pixels.
struct Box {
    gui::Rect rect;
    gui::Rect strip;  // where its busy time is marked
    QString title;
    gui::Color color = 0;
    bool reminder = false;
    bool recurring = false;
    bool allDay = false;
    bool selected = false;
};

bool Before(const gui::Rect& a, const gui::Rect& b) {
    return std::tie(a.left, a.top, a.right, a.bottom) < std::tie(b.left, b.top, b.right, b.bottom);
}

// The week view over its server, loaded and painted until it settles; made
// once, used by both whole-paint rows.
class WeekScene {
public:
    WeekScene() : grab_("bench_day_layout", "Week", kOutput.width, kOutput.height), image_(kOutput) {
        if (!grab_.IsValid()) return;
        frame_ = std::make_unique<item_class_server::GrabFrame>(grab_.DataView(), grab_.Top());
        CDateList dates(0, 5);
        (void)dates.Insert(kMonday + 3, 0);
        view_ = std::make_unique<TwDayView>(*frame_, grab_.Top(), 0, grab_.DataView(), UString(u"ann"), dates, 1, true);
        view_->SetOwner(&owner_);
        std::u16string selected;
        grab_.Load(*view_, SceneRecords(selected));
        view_->ScrollToTime(Time(8, 0));
        view_->OnFocusChange(true, false);
        view_->SelectByUid(UString(selected.c_str()));
        // The first passes bring the selection into view and fit the band.
        for (int pass = 0; pass < 3; ++pass) Paint();
        mode_ = gui::OutputDevice(view_->GetWindow()).GetMapMode();
    }
    ~WeekScene() {
        if (view_ != nullptr) view_->SetOwner(nullptr);
        view_.reset();
        frame_.reset();
    }
    WeekScene(const WeekScene&) = delete;
    WeekScene& operator=(const WeekScene&) = delete;

    bool IsValid() const { return view_ != nullptr && view_->IsDataLoaded(); }
    TwDayView& View() { return *view_; }
    const gui::Image& Picture() const { return image_; }

    void Paint() {
        gui::OutputDevice device(image_);
        // The window keeps the scrolled origin; the picture takes it over.
        device.SetMapMode(mode_ ? *mode_ : gui::OutputDevice(view_->GetWindow()).GetMapMode());
        view_->OnPaint(device, {0, 0, kOutput.width - 1, kOutput.height - 1});
    }

    // The boxes the view's layout placed where a paint shows them: timed
    // boxes on a shown date that reach into the visible grid, all-day bars
    // that reach into the band.
    std::vector<Box> ShownBoxes() {
        TwDayView& view = *view_;
        std::vector<Box> out;
        const int32_t originY = view.GetOriginY();
        gui::Rect grid = view.GetVisibleGridRect();
        grid.top += originY;
        grid.bottom += originY;
        const gui::Rect band = view.Grid().GetDayRegionWindowRect();
        const TwEventPiece* chosen = view.Layout().selectedPiece;
        for (const TwEventPieceList* list : {&view.Layout().dayEventPieces, &view.Layout().timedEventPieces}) {
            for (uint16_t i = 0; i < list->Count(); ++i) {
                const TwEventPiece& piece = *list->At(i);
                if (piece.Rect == TwDayLayout::kNotPlaced) continue;
                Box box;
                box.allDay = piece.DayEvent != 0;
                box.rect = piece.Rect;
                if (!box.allDay) {
                    if (!view.Grid().IsDateShown(piece.StartDate)) continue;
                    box.rect.top += originY;
                    box.rect.bottom += originY;
                }
                if (gui::Rect(box.rect).Intersect(box.allDay ? band : grid).IsEmpty()) continue;
                box.strip = box.rect;
                if (!box.allDay) {
                    box.strip.top = view.Grid().TimeToY(piece.StartTime) + originY;
                    box.strip.bottom = view.Grid().TimeToY(piece.EndTime) + originY;
                }
                const std::u16string_view title = piece.Title.View();
                box.title = QStringView(title.data(), static_cast<qsizetype>(title.size())).toString();
                box.color = piece.Color;
                box.reminder = piece.HasReminders != 0;
                box.recurring = piece.IsRecurring != 0;
                box.selected = chosen != nullptr && piece.GetFirstPiece() == chosen->GetFirstPiece();
                out.push_back(box);
            }
        }
        return out;
    }

private:
    view_grab::ViewGrab<> grab_;
    SelectionOwner owner_;
    std::unique_ptr<item_class_server::GrabFrame> frame_;
    std::unique_ptr<TwDayView> view_;
    gui::Image image_;
    std::optional<gui::MapMode> mode_;
};

WeekScene* scene = nullptr;

void BM_WholePaint(benchmark::State& state) {
    if (scene == nullptr || !scene->IsValid()) {
        state.SkipWithError("the week view did not load");
        return;
    }
    for (auto _ : state) scene->Paint();
    state.counters["boxes"] = static_cast<double>(scene->ShownBoxes().size());
    state.counters["goal_ms"] = kGoalMs;
}

// What plain Qt draws of the same week: the texts and places the view
// shows, taken once from it.
struct PlainWeek {
    std::vector<Box> boxes;
    std::vector<std::pair<QPoint, QString>> titles;  // day titles, top left
    std::vector<std::pair<QRect, QString>> labels;   // ruler labels, right-aligned in their rect
    std::vector<std::pair<QRect, QColor>> busy;      // the day columns' busy strips, types 2, 3 and 4 in turn
    std::vector<int32_t> columnX;
    std::vector<int32_t> rowY;  // window y of each row line shown
    QRect header, band, ruler, grid;
    QFont font;
    gui::StyleSettings style;
    int32_t handle = 0;
    QImage reminder, recurrence;
};

PlainWeek TakePlainWeek(WeekScene& week) {
    TwDayView& view = week.View();
    const TwDayGrid& grid = view.Grid();
    PlainWeek plain;
    plain.boxes = week.ShownBoxes();
    plain.style = gui::Settings::GetStyle();
    plain.font = QFont(ToQString(grid.eventFont.family), grid.eventFont.pointSize);
    plain.handle = grid.handleSize;
    const int32_t originY = view.GetOriginY();
    const int32_t n = grid.columnCount;
    for (int32_t i = 0; i <= n; ++i) plain.columnX.push_back(grid.columnX[static_cast<size_t>(i)]);
    gui::Rect visible = view.GetVisibleGridRect();
    plain.grid = QRect(QPoint(visible.left, visible.top + originY), QPoint(visible.right, visible.bottom + originY));
    for (int32_t y : grid.rowY)
        if (plain.grid.top() <= y + originY && y + originY <= plain.grid.bottom()) plain.rowY.push_back(y + originY);
    plain.header = QRect(0, 0, kOutput.width, grid.headerRowHeight);
    const gui::Rect band = grid.GetDayRegionWindowRect();
    plain.band = QRect(QPoint(band.left, band.top), QPoint(band.right, band.bottom));
    plain.ruler = QRect(QPoint(0, plain.grid.top()), QPoint(plain.columnX[1] - 1, plain.grid.bottom()));
    gui::Image image(kOutput);
    gui::OutputDevice device(image);
    device.SetFont(grid.eventFont);
    TwDayPainter painter(grid);
    uint16_t form = painter.ChooseTitleForm(device);
    for (int32_t i = 1; i < n && static_cast<size_t>(i - 1) < grid.shownDates.size(); ++i) {
        const int32_t left = plain.columnX[static_cast<size_t>(i)] + 2;
        const int32_t room = 2 * (plain.columnX[static_cast<size_t>(i) + 1] - 2 - left) / 3;
        plain.titles.emplace_back(QPoint(left + room / 4, 3),
                                  ToQString(FormatDateFitted(form, grid.shownDates[static_cast<size_t>(i - 1)], room,
                                                             device, form)));
    }
    const int32_t fullWidth = device.GetTextSize("12:00").width;
    for (const TwDayRuler::Label& label : TwDayRuler::Labels(grid, 0, 0, true, fullWidth)) {
        const QRect r(QPoint(label.rect.left, label.rect.top + originY),
                      QPoint(label.rect.right, label.rect.bottom + originY));
        if (r.intersects(plain.grid)) plain.labels.emplace_back(r, ToQString(label.text));
    }
    painter.RebuildBusyRects(view.Layout().timedEventPieces, view.Layout().dayEventPieces);
    for (const uint16_t type : {2, 3, 4}) {
        const std::vector<gui::Rect>& rects =
            type == 2 ? painter.busyRects2 : type == 3 ? painter.busyRects3 : painter.busyRects4;
        for (const gui::Rect& r : rects)
            plain.busy.emplace_back(QRect(QPoint(r.left, r.top + originY), QPoint(r.right, r.bottom + originY)),
                                    ToQColor(GetBusyTypeColor(type)));
    }
    plain.reminder = QImage(16, 16, QImage::Format_RGB32);
    plain.reminder.fill(Qt::red);
    plain.recurrence = QImage(16, 16, QImage::Format_RGB32);
    plain.recurrence.fill(Qt::blue);
    return plain;
}

// One box as plain Qt draws it: frame, strip with its busy time, inner
// face, icons and the wrapped title cut to the box.
void DrawPlainBox(QPainter& painter, const PlainWeek& week, const Box& box, const QRect& area) {
    const gui::Rect& r = box.rect;
    const gui::StyleSettings& style = week.style;
    painter.setClipRect(area);
    painter.setPen(ToQColor(style.dark));
    painter.setBrush(ToQColor(box.selected ? style.light : style.face));
    painter.drawRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    painter.drawLine(r.left + week.handle + 1, r.top, r.left + week.handle + 1, r.bottom);
    const QRect strip(QPoint(r.left + 1, r.top + 1), QPoint(r.left + week.handle, r.bottom - 1));
    painter.fillRect(strip, ToQColor(style.light));
    const QRect busy(QPoint(strip.left(), box.strip.top), QPoint(strip.right(), box.strip.bottom));
    painter.fillRect(strip.intersected(busy),
                     ToQColor(box.selected ? style.highlight : box.color));
    if (box.selected) {
        painter.setBrush(ToQColor(style.highlight));
        painter.drawRect(r.left, r.top - week.handle, r.right - r.left, week.handle - 1);
        painter.drawRect(r.left, r.bottom + 1, r.right - r.left, week.handle - 1);
    }
    const QRect text =
        QRect(QPoint(r.left + week.handle + 2, r.top + 2), QPoint(r.right - 2, r.bottom - 2)).intersected(area);
    if (text.height() < 10) return;
    painter.setClipRect(text);
    int32_t left = text.left();
    if (box.reminder) {
        painter.drawImage(left, text.top() + 1, week.reminder);
        left += 16;
    }
    if (box.recurring) {
        painter.drawImage(left, text.top() + 1, week.recurrence);
        left += 16;
    }
    painter.drawText(QRect(QPoint(left, text.top()), text.bottomRight()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, box.title);
}

// The week with plain Qt; the boxes it drew go to drawn.
void PaintPlainWeek(QPainter& painter, const PlainWeek& week, std::vector<gui::Rect>& drawn) {
    const gui::StyleSettings& style = week.style;
    const int32_t n = static_cast<int32_t>(week.columnX.size()) - 1;
    const auto x = [&week](int32_t i) { return week.columnX[static_cast<size_t>(i)]; };
    painter.setFont(week.font);
    painter.setClipping(false);
    // Header with its day titles, and the all-day band.
    painter.fillRect(week.header, ToQColor(style.face));
    painter.fillRect(week.band, ToQColor(style.light));
    painter.setPen(ToQColor(style.shadow));
    for (int32_t i = 1; i <= n; ++i) painter.drawLine(x(i), 3, x(i), week.band.bottom());
    painter.setPen(ToQColor(style.dark));
    for (const auto& [at, title] : week.titles)
        painter.drawText(QRect(at, QPoint(at.x() + 200, week.header.bottom())), Qt::AlignLeft | Qt::AlignTop, title);
    // Ruler with its labels.
    painter.fillRect(week.ruler, ToQColor(style.face));
    for (const auto& [rect, label] : week.labels) {
        painter.setClipRect(rect);
        painter.drawText(rect, Qt::AlignRight | Qt::AlignTop, label);
    }
    painter.setClipRect(week.grid);
    // Grid: the day columns' cells, row and column lines.
    for (int32_t i = 1; i < n; ++i)
        painter.fillRect(QRect(QPoint(x(i) + 1, week.grid.top()), QPoint(x(i + 1) - 1, week.grid.bottom())),
                         ToQColor(style.light));
    for (const auto& [rect, color] : week.busy) painter.fillRect(rect, color);
    painter.setPen(ToQColor(style.shadow));
    for (const int32_t y : week.rowY) painter.drawLine(x(1), y, x(n) - 1, y);
    painter.setPen(ToQColor(style.dark));
    for (int32_t i = 1; i <= n; ++i) painter.drawLine(x(i), week.grid.top(), x(i), week.grid.bottom());
    // Boxes, the selected one last.
    drawn.clear();
    const Box* selected = nullptr;
    for (const Box& box : week.boxes) {
        if (box.selected && !box.allDay) {
            selected = &box;
            continue;
        }
        DrawPlainBox(painter, week, box, box.allDay ? week.band : week.grid);
        drawn.push_back(box.rect);
    }
    if (selected != nullptr) {
        DrawPlainBox(painter, week, *selected, week.grid);
        drawn.push_back(selected->rect);
    }
}

void BM_QtWholePaint(benchmark::State& state) {
    if (scene == nullptr || !scene->IsValid()) {
        state.SkipWithError("the week view did not load");
        return;
    }
    const PlainWeek week = TakePlainWeek(*scene);
    QImage image(kOutput.width, kOutput.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::vector<gui::Rect> drawn;
    for (auto _ : state) {
        QPainter painter(&image);
        PaintPlainWeek(painter, week, drawn);
    }
    // Both sides drew the same boxes: the rectangles the view's layout
    // placed for its last paint, and a frame corner of each timed box
    // inside the grid dark in both pictures.
    scene->Paint();
    std::vector<gui::Rect> placed;
    for (const Box& box : scene->ShownBoxes()) placed.push_back(box.rect);
    std::sort(placed.begin(), placed.end(), Before);
    std::sort(drawn.begin(), drawn.end(), Before);
    if (placed.empty() || placed != drawn) {
        state.SkipWithError("plain Qt drew other boxes than the view placed");
        return;
    }
    int corners = 0;
    for (const Box& box : week.boxes) {
        const gui::Point corner{box.rect.left, box.rect.top};
        if (box.allDay || box.selected || !week.grid.contains(corner.x, corner.y - week.handle)) continue;
        const gui::Color ours = scene->Picture().GetPixel(corner);
        const gui::Color theirs = static_cast<gui::Color>(image.pixel(corner.x, corner.y) & 0xFFFFFF);
        if (ours != week.style.dark || theirs != week.style.dark) {
            std::fprintf(stderr, "box (%d, %d, %d, %d): corner %06X in the view, %06X in plain Qt\n", box.rect.left,
                         box.rect.top, box.rect.right, box.rect.bottom, ours, theirs);
            state.SkipWithError("a box's frame is missing from one of the pictures");
            return;
        }
        ++corners;
    }
    state.counters["boxes"] = static_cast<double>(drawn.size());
    state.counters["corners"] = corners;
}

BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintStripsTextsMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholePaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtWholePaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    gui::test::Enable();
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, true)) return 1;
    bench::MedianRecorder recorder;
    {
        WeekScene week;
        scene = &week;
        benchmark::RunSpecifiedBenchmarks(&recorder);
        scene = nullptr;
    }
    const auto ours = recorder.times.find("BM_WholePaint");
    const auto plain = recorder.times.find("BM_QtWholePaint");
    if (ours != recorder.times.end() && plain != recorder.times.end() && plain->second > 0) {
        const double ms = ours->second * 1e3;
        const double ratio = ours->second / plain->second;
        std::printf("\nWeek view whole paint, %d events: ours %.2f ms, plain Qt %.2f ms, ratio %.2fx "
                    "(goals: at most %.0f ms %s, at most %.0fx plain Qt %s)\n",
                    kEvents, ms, plain->second * 1e3, ratio, kGoalMs, ms <= kGoalMs ? "met" : "NOT met", kGoalRatio,
                    ratio <= kGoalRatio ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return 0;
}
