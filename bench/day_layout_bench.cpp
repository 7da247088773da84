// A week view of 1280 x 1024 pixels with a 0:30 raster and 2,000 seeded
// events (on the raster, 30 minutes to 3 hours long, one in twenty all-day,
// some over midnight). Layout: records to placed pieces (cut, sorted, lanes,
// rectangles). Paint: every placed piece's frame and busy strip into an
// image through the GUI layer, beside plain Qt drawing of the same boxes
// into a QImage. Full paint: the busy strips rebuilt and painted, the more
// marks, and every box with its continues marks, title and icons.
#include <benchmark/benchmark.h>

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>
#include <random>
#include <vector>

#include "bench/bench_main.h"
#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwVEvent.h"
#include "client/views/day/TwDayGrid.h"
#include "client/views/day/TwDayLayout.h"
#include "client/views/day/TwDayPainter.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/text_engine.h"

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

BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintStripsTextsMarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    gui::test::Enable();
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
