// A month view of 1280 x 1024 pixels (May 2026, Monday first, the default
// options) over 1,000 seeded events: one in five all-day (1 to 4 days, some
// across a row break), the others timed (30 minutes to 3 hours, on the half
// hour, some over midnight; a third with a reminder, a quarter recurring).
// Arrange: the pieces sorted, given lines and placed (ArrangePieces with
// all), alone. Paint: the view's arrangement and whole paint into an image
// through the GUI layer (goal: at most 16 ms), beside plain QPainter drawing
// of the same cells, title bars, bars and entry titles into a QImage.
//
// The plain side's entries come from a reference written here from the
// events alone: each event cut into pieces (timed ones per day, all-day ones
// at the break weekdays), the pieces ordered, all-day bars given lines (the
// lowest line no running bar holds) and placed last first, then each timed
// piece the lowest free line of its cell. It takes only the cells' places
// and the line metrics from the view. The sides run in turn in blocks;
// after them every entry the view's last paint shows must be one the
// reference placed, rectangle and title, and the other way round.
// TW_BENCH_BREAK=1 moves one entry of the reference's.
#include <algorithm>
#include <cstdio>
#include <tuple>

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/seeded_event.h"
#include "client/frame/CDateList.h"
#include "client/frame/TwFrame.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/views/month/TwMonthView.h"
#include "core/dataview/TwEventPoster.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/application.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/browsers/item_class_server.h"
#include "tests/client/views/grab_event_records.h"
#include "tests/core/remote/null_data_view.h"
#include "tests/support/test_support.h"

namespace {

using binding::Reference;
using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

constexpr double kGoalMs = 16;
constexpr int kEvents = 1000;
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 1024;
constexpr Date kFirstShown{20260427};  // the Monday before May 1st
constexpr int32_t kShownDays = 42;

class MonthServer final : public remote_test::NullDataView {
public:
    void reflectType(const UString& path, const UString&, TwPropertyInfxList& out) override {
        item_class_server::DescribeClass(path, out);
    }
    int32_t createQuery(const UString&, const UString&, const TwPropertySetQuery&, const TwPropertyNameList&,
                        const Reference<XQueryListener>& listener) override {
        listener_ = listener;
        return 1;
    }
    uint16_t getAccessMode(const UString&, const UString&) override { return 1; }
    Reference<XQueryListener> listener_;
};

using MonthEvent = bench::SeededEvent;

std::vector<MonthEvent> SeededEvents() {
    std::mt19937 random(84);
    static const char16_t* const kTitles[] = {u"Call", u"Team meeting", u"Budget review with the customer",
                                              u"Workshop on the new release and its planning"};
    std::vector<MonthEvent> events(kEvents);
    for (int i = 0; i < kEvents; ++i) {
        MonthEvent& e = events[static_cast<size_t>(i)];
        e.uid = u"b";
        for (const char digit : std::to_string(i)) e.uid.push_back(static_cast<char16_t>(digit));
        const Date day = kFirstShown + static_cast<int32_t>(random() % kShownDays);
        e.title = kTitles[random() % 4];
        e.reminder = random() % 3 == 0;
        e.recurring = random() % 4 == 0;
        if (i % 5 == 0) {
            e.allDay = true;
            e.busyType = 4;
            e.start = DateTime(day, Time(0));
            e.end = DateTime(day + static_cast<int32_t>(1 + random() % 4), Time(0));
        } else {
            const int64_t startSlot = random() % 48;
            const int64_t slots = 1 + random() % 6;
            e.start = DateTime::AfterMidnight(day, startSlot * 1800);
            e.end = DateTime::AfterMidnight(day, (startSlot + slots) * 1800);
            e.busyType = static_cast<uint16_t>(2 + random() % 3);
        }
    }
    return events;
}

// An entry as a paint shows it.
struct Entry {
    gui::Rect rect;
    QString title;
};

Entry EntryOf(const TwEventPiece& piece) {
    const std::u16string_view text = piece.Title.View();
    return {piece.Rect, QStringView(text.data(), static_cast<qsizetype>(text.size())).toString()};
}

// The view over its own server, loaded; made once, used by every row.
class Scene {
public:
    Scene() : scratch_("tw_month_view_bench"), events_(SeededEvents()) {
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, scratch_.Text());
        (void)SetEventPoster(&queue_);
        TwClientSession::Get().GetOptions().FirstWeekDay = 1;
        server_ = Reference<MonthServer>(tools::Make<MonthServer>().get());
        local_ = tools::Make<LocalDataView>();
        local_->Attach(Reference<XRemoteScheduleDataView>(server_.get()), {});
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        top_.SetPosSize(0, 0, kWidth, kHeight);
        top_.Show();
        const LocalDataViewRef ref{Reference<XScheduleDataView>(local_.get()), local_.get()};
        frame_ = std::make_unique<item_class_server::GrabFrame>(ref, top_);
        CDateList dates(0, 5);
        (void)dates.Insert(Date(20260512), 0);
        view_ = std::make_unique<TwMonthView>(*frame_, top_, 0, ref, UString(u"ann"), dates, 1, 4, 2, true);
        view_->GetWindow().SetPosSize(0, 0, kWidth, kHeight);
        view_->GetWindow().Show();
        view_->OnResize();
        server_->listener_->updateQuery(bench::SeededRecords(events_));
        gui::Application::RunUntil([&] { return view_->IsDataLoaded(); });
        Arrange();
    }
    ~Scene() {
        view_.reset();
        frame_.reset();
        top_.Destroy();
        queue_.RunJobs();
        SetEventPoster(nullptr);
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    TwMonthView& View() { return *view_; }
    void Arrange() {
        view_->layout.timedPiecesDirty = 1;
        view_->layout.dayPiecesDirty = 1;
        view_->layout.ArrangePieces(true);
    }
    // The entries a paint draws (shown, placed and not below their cell's
    // content): rectangle and title.
    std::vector<Entry> ShownEntries() {
        std::vector<Entry> out;
        for (TwEventPieceList* list : {&view_->layout.dayPieces, &view_->layout.timedPieces})
            for (uint16_t i = 0; i < list->Count(); ++i)
                if (view_->IsPieceShown(*list->At(i))) out.push_back(EntryOf(*list->At(i)));
        return out;
    }
    const std::vector<MonthEvent>& Events() const { return events_; }

private:
    test_support::TempFolder scratch_;
    std::vector<MonthEvent> events_;
    TwGuiJobQueue queue_;
    Reference<MonthServer> server_;
    tools::Ref<LocalDataView> local_;
    gui::Window top_;
    std::unique_ptr<item_class_server::GrabFrame> frame_;
    std::unique_ptr<TwMonthView> view_;
};

// Plain Qt's picture: each cell's body and title bar with its day, then
// each entry's box and title.
struct PlainMonth {
    struct Cell {
        QRect title, body;
        QString day;
    };
    std::vector<Cell> cells;
    std::vector<Entry> entries;
};

// ---- the reference layout ----

// A piece of an event: the days it covers and its times, 24:00 for an end
// at midnight.
struct RefPiece {
    const MonthEvent* event = nullptr;
    Date from, to;
    Time startTime, endTime;
    bool continues = false;  // a piece of an earlier day comes before it
    bool goesOn = false;     // a piece of a later day follows
    Time firstStart;         // the event's start time of day
    Date lastDate;           // the event's end, as its last piece holds it
    Time lastTime;
    uint16_t line = 0;
};

// A key that puts the later date or time first.
int64_t Later(Date d) { return -int64_t{d.GetDate()}; }
int64_t Later(Time t) { return -int64_t{t.GetTime()}; }

// What the reference needs of the month's grid: the cells' places, the
// line metrics and the break weekdays.
struct MonthCells {
    struct Cell {
        Date date;
        gui::Rect rect;
        int32_t contentBottom = 0;
        std::vector<bool> used;
    };
    std::vector<Cell> cells;  // by date
    int32_t headerHeight = 0, lineHeight = 0, linePitch = 0, barInset = 0;
    uint8_t breakWeekdays = 0;

    Cell* Find(Date date) {
        for (Cell& c : cells)
            if (c.date == date) return &c;
        return nullptr;
    }
    bool Shown(Date date) { return Find(date) != nullptr; }
    bool IsBreak(Date date) const { return (breakWeekdays >> date.GetDayOfWeek() & 1u) != 0; }
};

MonthCells CellsOf(TwMonthView& view) {
    MonthCells m;
    for (const auto& cell : view.sheet.dayCells)
        m.cells.push_back({cell->date, cell->rect, view.sheet.GetContentBottom(cell->rect.bottom), {}});
    std::sort(m.cells.begin(), m.cells.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    m.headerHeight = view.sheet.headerHeight;
    m.lineHeight = view.sheet.lineHeight;
    m.linePitch = view.sheet.linePitch;
    m.barInset = view.sheet.barInset;
    m.breakWeekdays = static_cast<uint8_t>(1u << view.sheet.weekendFirstPos | 1u << view.sheet.weekendSecondPos |
                                           1u << view.sheet.lastColumnWeekday);
    return m;
}

// The event cut into pieces: a timed one per day, an all-day one where a
// shown break weekday ends a piece (not on the last shown date); a hidden
// start is a piece of its own up to the first shown date.
std::vector<RefPiece> Cut(const MonthEvent& e, MonthCells& m) {
    RefPiece p;
    p.event = &e;
    p.from = e.start.GetDate();
    p.startTime = e.start.GetTime();
    p.firstStart = p.startTime;
    p.to = e.end.GetDate();
    p.endTime = e.end.GetTime();
    if (p.endTime == Time(0)) {
        p.to = p.to - 1;
        p.endTime = Time(24, 0);
    }
    p.lastDate = p.to;
    p.lastTime = p.endTime;
    const Date lastShown = m.cells.back().date;
    std::vector<RefPiece> out;
    while (p.from < p.to) {
        Date end;
        if (!m.Shown(p.from)) {
            const auto next = std::find_if(m.cells.begin(), m.cells.end(), [&](const auto& c) { return p.from < c.date; });
            if (next == m.cells.end() || p.to < next->date) break;
            end = next->date - 1;
        } else if (!e.allDay) {
            end = p.from;
        } else {
            end = p.from;
            while (!m.IsBreak(end)) end = end + 1;
            if (!(end < p.to) || !(end < lastShown)) break;
        }
        RefPiece head = p;
        head.to = end;
        head.endTime = Time(24, 0);
        head.goesOn = true;
        out.push_back(head);
        p.from = end + 1;
        p.startTime = Time(0);
        p.continues = true;
    }
    out.push_back(p);
    return out;
}

// The views' orders as keys: the start, a continued piece first (of two,
// the one whose event began earlier in its day), the later end, the later
// end of the event (timed only), the title. No seeded piece is highlighted.
// Ties keep no defined order and do not matter here: equal pieces look
// alike.
auto TimedKey(const RefPiece& p) {
    return std::tuple(p.from, p.startTime, !p.continues, p.continues ? p.firstStart : Time(0), Later(p.to),
                      Later(p.endTime), Later(p.lastDate), Later(p.lastTime), std::u16string_view(p.event->title));
}

auto DayKey(const RefPiece& p) {
    return std::tuple(p.from, !p.continues, p.continues ? p.firstStart : Time(0), Later(p.to), p.startTime,
                      Later(p.endTime), std::u16string_view(p.event->title));
}

// Every entry the reference places where a paint shows it.
std::vector<Entry> ReferenceEntries(const std::vector<MonthEvent>& events, MonthCells m) {
    std::vector<RefPiece> timed, allDay;
    for (const MonthEvent& e : events)
        for (const RefPiece& p : Cut(e, m)) (e.allDay ? allDay : timed).push_back(p);
    std::sort(timed.begin(), timed.end(),
              [](const RefPiece& a, const RefPiece& b) { return TimedKey(a) < TimedKey(b); });
    std::sort(allDay.begin(), allDay.end(),
              [](const RefPiece& a, const RefPiece& b) { return DayKey(a) < DayKey(b); });
    // Lines of the bars: the lowest one no bar still running holds.
    for (size_t i = 0; i < allDay.size(); ++i) {
        std::vector<bool> held;
        for (size_t j = 0; j < i; ++j) {
            if (!(allDay[i].from <= allDay[j].to)) continue;
            if (held.size() <= allDay[j].line) held.resize(allDay[j].line + 1u, false);
            held[allDay[j].line] = true;
        }
        uint16_t line = 0;
        while (line < held.size() && held[line]) ++line;
        allDay[i].line = line;
    }
    std::vector<Entry> out;
    const auto add = [&](const RefPiece& p, MonthCells::Cell& cell, const gui::Rect& r) {
        if (r.IsEmpty() || r.left == r.right || r.bottom > cell.contentBottom) return;
        const std::u16string_view title(p.event->title);
        out.push_back({r, QStringView(title.data(), static_cast<qsizetype>(title.size())).toString()});
    };
    const auto mark = [](MonthCells::Cell& c, uint16_t line) {
        if (c.used.size() <= line) c.used.resize(line + 1u, false);
        c.used[line] = true;
    };
    // The bars last first, each marking its line in its cells.
    for (size_t i = allDay.size(); i-- > 0;) {
        const RefPiece& p = allDay[i];
        const auto shown = std::find_if(m.cells.begin(), m.cells.end(), [&](const auto& c) { return p.from <= c.date; });
        if (shown == m.cells.end() || p.to < shown->date) continue;
        MonthCells::Cell* cell = &*shown;
        const int32_t top = p.line * m.linePitch + cell->rect.top + m.headerHeight + 2;
        if (top > cell->contentBottom) continue;
        const int32_t bottom = std::min(top + m.lineHeight, cell->contentBottom - 1);
        for (MonthCells::Cell& c : m.cells)
            if (p.from <= c.date && c.date <= p.to) mark(c, p.line);
        Date last = p.to;
        while (!m.Shown(last)) last = last - 1;
        if (m.Shown(p.from)) add(p, *cell, {cell->rect.left + m.barInset, top, m.Find(last)->rect.right - m.barInset, bottom});
    }
    // Then each timed piece, in order, the lowest free line of its cell.
    for (const RefPiece& p : timed) {
        MonthCells::Cell* cell = m.Find(p.from);
        if (cell == nullptr) continue;
        uint16_t line = 0;
        while (line < cell->used.size() && cell->used[line]) ++line;
        mark(*cell, line);
        const int32_t top = line * m.linePitch + cell->rect.top + m.headerHeight + 2;
        if (top > cell->contentBottom) continue;
        add(p, *cell, {cell->rect.left + 1, top, cell->rect.right - 1, std::min(top + m.lineHeight, cell->contentBottom)});
    }
    return out;
}

PlainMonth TakePlainMonth(Scene& scene) {
    TwMonthView& view = scene.View();
    PlainMonth plain;
    for (const auto& cell : view.sheet.dayCells) {
        const gui::Rect title = view.sheet.GetTitleRect(cell->rect);
        const gui::Rect body = view.sheet.GetBodyRect(cell->rect);
        plain.cells.push_back({QRect(title.left, title.top, title.GetWidth(), title.GetHeight()),
                               QRect(body.left, body.top, body.GetWidth(), body.GetHeight()),
                               QString::fromStdString(cell->dayText)});
    }
    plain.entries = ReferenceEntries(scene.Events(), CellsOf(view));
    if (bench::Broken() && !plain.entries.empty()) plain.entries[plain.entries.size() / 2].rect.bottom += 1;
    return plain;
}

void PaintPlainMonth(QImage& image, const PlainMonth& plain) {
    const QColor face(0xC0, 0xC0, 0xC0);
    const QColor light(0xFF, 0xFF, 0xFF);
    const QColor dark(0, 0, 0);
    QPainter painter(&image);
    for (const PlainMonth::Cell& cell : plain.cells) {
        painter.fillRect(cell.body, light);
        painter.fillRect(cell.title, face);
        painter.setPen(dark);
        painter.drawText(cell.title.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignTop, cell.day);
    }
    for (const Entry& entry : plain.entries) {
        const gui::Rect& r = entry.rect;
        painter.setPen(dark);
        painter.setBrush(face);
        painter.drawRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        painter.setClipRect(r.left + 2, r.top + 1, r.GetWidth() - 4, r.GetHeight() - 2);
        painter.drawText(r.left + 2, r.top + 1, r.GetWidth() - 4, r.GetHeight() - 2, Qt::AlignLeft | Qt::AlignTop,
                         entry.title);
        painter.setClipping(false);
    }
}

// The first entry where the two lists differ, or empty.
std::string EntryDifference(std::vector<Entry> ours, std::vector<Entry> plain) {
    const auto before = [](const Entry& a, const Entry& b) {
        return std::tie(a.rect.left, a.rect.top, a.rect.right, a.rect.bottom, a.title) <
               std::tie(b.rect.left, b.rect.top, b.rect.right, b.rect.bottom, b.title);
    };
    std::sort(ours.begin(), ours.end(), before);
    std::sort(plain.begin(), plain.end(), before);
    const auto text = [](const Entry& e) {
        char rect[80];
        std::snprintf(rect, sizeof rect, "(%d, %d, %d, %d) ", e.rect.left, e.rect.top, e.rect.right, e.rect.bottom);
        return rect + e.title.toStdString();
    };
    for (size_t i = 0; i < std::min(ours.size(), plain.size()); ++i) {
        if (ours[i].rect != plain[i].rect || ours[i].title != plain[i].title)
            return "entry " + text(ours[i]) + ", plain Qt " + text(plain[i]);
    }
    if (ours.size() != plain.size())
        return std::to_string(ours.size()) + " entries shown, plain Qt drew " + std::to_string(plain.size());
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    gui::test::Enable();
    CreateResourceManager();
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    const bench::Plan plan{quick, 0, 0};
    bench::RatioTable table("bench_month_view", "plain Qt");
    bench::Timing paint;
    {
        Scene scene;
        TwMonthView& view = scene.View();
        const PlainMonth plain = TakePlainMonth(scene);
        const bench::Timing arrange = bench::Interleave({[&] { scene.Arrange(); }, {}}, nullptr, plan);
        table.Add("arrange 1,000 events", arrange, EntryDifference(scene.ShownEntries(), plain.entries));
        gui::Image image({kWidth, kHeight});
        const gui::Rect all{0, 0, kWidth - 1, kHeight - 1};
        QImage qtImage(kWidth, kHeight, QImage::Format_RGB32);
        qtImage.fill(Qt::white);
        const bench::Side ours{[&] {
                                   scene.Arrange();
                                   gui::OutputDevice device(image);
                                   view.OnPaint(device, all);
                               },
                               {}};
        const bench::Side qt{[&] { PaintPlainMonth(qtImage, plain); }, {}};
        paint = bench::Interleave(ours, qt, plan);
        table.Add("arrange and paint the month", paint, EntryDifference(scene.ShownEntries(), plain.entries));
        std::printf("bench_month_view: %zu entries shown, each compared with the reference's\n", plain.entries.size());
    }
    table.Print();
    const double ms = bench::SpreadOf(paint.ours).median * 1e3;
    std::printf("month arrange and paint, %d events: median %.2f ms (goal: at most %.0f ms): %s\n", kEvents, ms,
                kGoalMs, bench::Met(ms <= kGoalMs));
    benchmark::Shutdown();
    return bench::ExitStatus(table.AllMatched());
}
