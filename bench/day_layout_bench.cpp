// A week view of 1280 x 1024 pixels with a 0:30 raster and 2,000 seeded
// events (on the raster, 30 minutes to 3 hours long, one in twenty all-day,
// some over midnight).
//
// A reference layout, written here from the events alone, places every box:
// each event cut at midnight, overlapping boxes of a day in lanes (the
// lowest lane free when a box opens, in the views' order), a box widened
// over the lanes free beside it, all-day bars in lanes of their own. The
// plain side paints what it places; the view's own layout is never read for
// it, and both sides' boxes are compared rectangle and title.
//
// Layout: records to placed pieces (cut, sorted, lanes, rectangles), alone.
// Boxes: every placed piece's frame and busy strip through the GUI layer,
// beside plain QPainter drawing of the reference's boxes. Pieces: the busy
// strips rebuilt and painted, the more marks, and every box with its
// continues marks, title and icons, alone.
//
// Week paint, of the first 10, 100, 1,000 and all 2,000 events: the week
// view itself over a server of its own, loaded with the same events,
// scrolled to 8:00 with one event selected, its OnPaint over the whole
// window (header, all-day band, ruler, grid, strips, boxes with titles and
// the reminder and recurrence icons of the resource file, the selection)
// into an image; beside it plain QPainter drawing of the same header titles,
// ruler labels, grid lines, busy strips, the reference's boxes with the same
// icons and their titles laid out line by line around them (QTextLayout, the
// last line that shows elided where the title runs on), and the selected
// box. After the runs the boxes the view shows (its layout's rectangles,
// titles and icon flags) must be the reference's, a frame corner of each
// must be dark in both pictures, every icon that shows whole must be the
// resource's, pixel for pixel, in both, and each box with room for a line
// must show its title's first line in both, from the same column, its first
// word in the same text pixels per column. Then both whole pictures, the
// plain side's header, ruler and grid drawn as the view draws them from the
// same options, are compared region by region within a stated tolerance
// for anti-aliasing (PictureDifference), and every ruler label and day
// title must show text in both. A scene without the icons fails.
// The warm rows paint titles laid out before; the first-paint rows give
// every event a title no run drew before (NewTitle), on both sides, before
// each run. The rows are timed by the thread's CPU. TW_BENCH_BREAK=1 moves
// one reference box; TW_BENCH_BREAK=ruler leaves the plain picture's ruler
// labels out. TW_BENCH_PICTURES=folder writes both pictures of each row.
#include <benchmark/benchmark.h>

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/seeded_event.h"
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
#include "client/views/day/TwDayWordWidths.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/text_engine.h"
#include "platform/tools/resource_manager.h"
#include "tests/client/browsers/item_class_server.h"
#include "tests/client/views/grab_event_records.h"
#include "tests/client/views/view_grab_support.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

constexpr Date kMonday{20260504};
constexpr int kEvents = 2000;
// The week paint's sizes: the first so many of the seeded events.
constexpr int kWeekSizes[] = {10, 100, 1000, kEvents};
constexpr gui::Size kOutput{1280, 1024};

using SceneEvent = bench::SeededEvent;

// The first count of the seeded events; selected is the uid of the first
// timed one that starts between 9:00 and 15:00. Events alike but for their
// uid carry the same reminder and recurrence flags.
std::vector<SceneEvent> SeededEvents(int count = kEvents, std::u16string* selected = nullptr) {
    std::mt19937 random(78);
    static const char16_t* const kTitles[] = {u"Call", u"Team meeting", u"Budget review with the customer",
                                              u"Workshop on the new release and its planning"};
    std::vector<SceneEvent> events(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        SceneEvent& e = events[static_cast<size_t>(i)];
        std::u16string uid(1, u'w');
        for (const char digit : std::to_string(i)) uid.push_back(static_cast<char16_t>(digit));
        e.uid = std::move(uid);
        e.title = kTitles[random() % 4];
        e.reminder = random() % 3 == 0;
        e.recurring = random() % 4 == 0;
        const Date day = kMonday + static_cast<int32_t>(random() % 7);
        if (i % 20 == 0) {
            e.allDay = true;
            e.busyType = 4;
            e.start = DateTime(day, Time(0));
            e.end = DateTime(day + static_cast<int32_t>(1 + random() % 3), Time(0));
            continue;
        }
        // Slots of half an hour; the last ones of the day run over midnight.
        const int64_t startSlot = random() % 48;
        const int64_t slots = 1 + random() % 6;
        e.start = DateTime::AfterMidnight(day, startSlot * 1800);
        e.end = DateTime::AfterMidnight(day, (startSlot + slots) * 1800);
        e.busyType = static_cast<uint16_t>(2 + random() % 3);
        if (selected != nullptr && selected->empty() && startSlot >= 18 && startSlot < 30) *selected = e.uid;
    }
    // Events alike but for their uid may take either's place: they show the
    // icons of the first of them, so both pictures hold the same icons.
    std::map<std::tuple<DateTime, DateTime, std::u16string_view>, const SceneEvent*> first;
    for (SceneEvent& e : events) {
        const SceneEvent* like = first.try_emplace({e.start, e.end, e.title}, &e).first->second;
        e.reminder = like->reminder;
        e.recurring = like->recurring;
    }
    return events;
}

std::vector<TwVEvent> SeededRecords() {
    std::vector<TwVEvent> records;
    for (const SceneEvent& e : SeededEvents()) {
        TwVEvent& r = records.emplace_back();
        r.Title = binding::UString(e.title);
        if (e.reminder) (void)r.Reminders.Append();
        if (e.recurring) (void)r.Recurrencies.Append();
        r.DayEvent = e.allDay ? 1 : 0;
        r.StartDate = e.start;
        r.EndDate = e.end;
        r.BusyType = e.busyType;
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

// ---- the reference layout ----

constexpr int32_t kDayEndMinute = 24 * 60;

int32_t MinuteOf(Time t) { return t.GetWholeSeconds() / 60; }

Time TimeOfMinute(int32_t minute) {
    return Time(static_cast<uint32_t>(minute / 60), static_cast<uint32_t>(minute % 60));
}

// A day's part of an event (timed), or an all-day event's bar. Times in
// minutes of the day; to may be 24:00.
struct RefPiece {
    const SceneEvent* event = nullptr;
    Date date, last;  // last: an all-day bar's last date
    int32_t from = 0, to = 0;
    bool continues = false;  // the part of a day after the event's first
    bool goesOn = false;     // a part of the next day follows
    int32_t firstFrom = 0;   // the event's start, for continued parts
    Date chainEnd;           // the event's end
    int32_t chainEndMinute = 0;
    uint16_t lane = 0;
    int32_t lanes = 1;
    int32_t spanLanes = 1;  // lanes the box covers
};

// One placed box as a paint shows it, in window pixels (timed boxes in
// document pixels until shown).
struct Box {
    gui::Rect rect;
    gui::Rect strip;  // where its busy time is marked
    QString title;
    gui::Color color = 0;
    bool reminder = false;
    bool recurring = false;
    bool allDay = false;
    bool continues = false;  // an all-day bar that runs on past the last shown day
    bool continued = false, goesOn = false;  // a timed box's event began the day before, goes on the next
    bool selected = false;
    Date date;
    int number = 0;  // its event's EventNumbers entry
};

bool Before(const gui::Rect& a, const gui::Rect& b) {
    return std::tie(a.left, a.top, a.right, a.bottom) < std::tie(b.left, b.top, b.right, b.bottom);
}

bool BoxBefore(const Box& a, const Box& b) {
    if (Before(a.rect, b.rect) || Before(b.rect, a.rect)) return Before(a.rect, b.rect);
    return a.title < b.title;
}

QString ToQString(const char16_t* text) { return QString::fromUtf16(text); }

// Each event's number: the first of the events with its times, so events
// alike but for their uid, which a layout may place either way round, have
// one.
std::vector<int> EventNumbers(const std::vector<SceneEvent>& events) {
    std::map<std::pair<DateTime, DateTime>, int> first;
    std::vector<int> out;
    for (const SceneEvent& e : events)
        out.push_back(first.try_emplace({e.start, e.end}, static_cast<int>(out.size())).first->second);
    return out;
}

// The views' order: start, parts continued from an earlier day first (of
// two, the earlier event start), the later end, where a part goes on the
// later event end, then the title.
bool TimedFirst(const RefPiece& a, const RefPiece& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.from != b.from) return a.from < b.from;
    if (a.continues != b.continues) return a.continues;
    if (a.continues && a.firstFrom != b.firstFrom) return a.firstFrom < b.firstFrom;
    if (a.to != b.to) return a.to > b.to;
    if (a.goesOn || b.goesOn) {
        if (a.chainEnd != b.chainEnd) return b.chainEnd < a.chainEnd;
        if (a.chainEndMinute != b.chainEndMinute) return a.chainEndMinute > b.chainEndMinute;
    }
    return std::u16string_view(a.event->title) < std::u16string_view(b.event->title);
}

// Longer bars first among those starting on one date.
bool DayFirst(const RefPiece& a, const RefPiece& b) {
    if (a.date != b.date) return a.date < b.date;
    if (a.last != b.last) return b.last < a.last;
    return std::u16string_view(a.event->title) < std::u16string_view(b.event->title);
}

// Lanes of one group of overlapping pieces (in order; overlap(a, b) for a
// before b): each takes the lowest lane no earlier overlapping piece holds.
template <typename Overlap>
void AssignLanes(std::vector<RefPiece*>& group, Overlap overlap) {
    int32_t lanes = 0;
    for (size_t i = 0; i < group.size(); ++i) {
        std::vector<bool> taken;
        for (size_t j = 0; j < i; ++j) {
            if (!overlap(*group[j], *group[i])) continue;
            if (taken.size() <= group[j]->lane) taken.resize(group[j]->lane + 1u, false);
            taken[group[j]->lane] = true;
        }
        uint16_t lane = 0;
        while (lane < taken.size() && taken[lane]) ++lane;
        group[i]->lane = lane;
        lanes = std::max(lanes, lane + 1);
    }
    for (RefPiece* p : group) p->lanes = lanes;
}

// How many lanes a timed box covers: over the moments it is open (each start
// of a box of its group while it runs), the lanes right of its own that no
// open box holds, up to the first held one or the lanes there are by then;
// none free at one moment keeps it to its lane; the last lane at every
// moment takes the rest of the group.
void WidenTimed(const std::vector<RefPiece*>& group) {
    for (RefPiece* p : group) {
        int32_t span = 0;  // as the lane pass keeps it: 0 the rest, -1 one lane
        for (const RefPiece* q : group) {
            const int32_t t = q->from;
            if (t < p->from || t >= p->to) continue;
            bool earlierStep = false;  // each moment once
            for (const RefPiece* r : group)
                if (r->from == t && r < q) earlierStep = true;
            if (earlierStep) continue;
            int32_t count = 0;
            std::vector<bool> busy;
            for (const RefPiece* r : group) {
                if (r->from > t) continue;
                count = std::max(count, r->lane + 1);
                if (r->to > t) {
                    if (busy.size() <= r->lane) busy.resize(r->lane + 1u, false);
                    busy[r->lane] = true;
                }
            }
            busy.resize(static_cast<size_t>(count), false);
            const int32_t lane = p->lane;
            if (lane + 1 >= count) {
                span = 0;
            } else if (busy[static_cast<size_t>(lane) + 1]) {
                span = -1;
            } else {
                int32_t n = 0;
                for (int32_t k = lane + 1; k < count && !busy[static_cast<size_t>(k)]; ++k) ++n;
                if (span == 0 || span > n) span = n;
            }
        }
        p->spanLanes = span > 0 ? span + 1 : span == 0 ? p->lanes - p->lane : 1;
    }
}

// Splits sorted pieces into groups (a piece joins while it starts before
// the group's latest end) and lays each out.
template <typename StartOf, typename EndOf, typename Each>
void ForEachGroup(std::vector<RefPiece>& pieces, StartOf startOf, EndOf endOf, Each each) {
    std::vector<RefPiece*> group;
    int64_t groupEnd = 0;
    for (RefPiece& p : pieces) {
        if (!group.empty() && startOf(p) >= groupEnd) {
            each(group);
            group.clear();
        }
        if (group.empty()) groupEnd = endOf(p);
        group.push_back(&p);
        groupEnd = std::max(groupEnd, endOf(p));
    }
    if (!group.empty()) each(group);
}

// Every box of the events placed on the grid, from the events alone;
// selected marks the boxes of that uid.
std::vector<Box> ReferenceBoxes(const std::vector<SceneEvent>& events, const TwDayGrid& grid,
                                const std::u16string& selected) {
    std::vector<RefPiece> timed, allDay;
    for (const SceneEvent& e : events) {
        Date endDate = e.end.GetDate();
        int32_t endMinute = MinuteOf(e.end.GetTime());
        // An end at 0:00 is 24:00 of the day before, but for an empty event.
        if (endMinute == 0 && e.end != e.start) {
            endDate = endDate - 1;
            endMinute = kDayEndMinute;
        }
        RefPiece piece;
        piece.event = &e;
        piece.chainEnd = endDate;
        piece.chainEndMinute = endMinute;
        piece.firstFrom = MinuteOf(e.start.GetTime());
        if (e.allDay) {
            piece.date = e.start.GetDate();
            piece.last = endDate;
            allDay.push_back(piece);
            continue;
        }
        for (Date d = e.start.GetDate(); !(endDate < d); d = d + 1) {
            piece.date = d;
            piece.continues = d != e.start.GetDate();
            piece.goesOn = d != endDate;
            piece.from = piece.continues ? 0 : MinuteOf(e.start.GetTime());
            piece.to = d == endDate ? endMinute : kDayEndMinute;
            timed.push_back(piece);
        }
    }
    std::sort(timed.begin(), timed.end(), TimedFirst);
    std::sort(allDay.begin(), allDay.end(), DayFirst);
    const auto minuteKey = [](const RefPiece& p) { return int64_t{p.date.GetDate()} * 10000 + p.from; };
    ForEachGroup(
        timed, minuteKey, [](const RefPiece& p) { return int64_t{p.date.GetDate()} * 10000 + p.to; },
        [](std::vector<RefPiece*>& group) {
            AssignLanes(group, [](const RefPiece& a, const RefPiece& b) { return a.to > b.from; });
            WidenTimed(group);
        });
    // Bars by whole days; the days are counted, so a month's end is no gap.
    const auto dayNumber = [](Date d) { return int64_t{d - Date(20000101)}; };
    ForEachGroup(
        allDay, [&](const RefPiece& p) { return dayNumber(p.date); },
        [&](const RefPiece& p) { return dayNumber(p.last) + 1; },
        [](std::vector<RefPiece*>& group) {
            AssignLanes(group, [](const RefPiece& a, const RefPiece& b) { return !(a.last < b.date); });
        });

    const std::vector<int> numbers = EventNumbers(events);
    const gui::StyleSettings style = gui::Settings::GetStyle();
    std::vector<Box> out;
    const auto box = [&](const RefPiece& p) {
        Box b;
        b.title = ToQString(p.event->title);
        b.color = style.shadow;  // no categories: the fallback
        b.reminder = p.event->reminder;
        b.recurring = p.event->recurring;
        b.allDay = p.event->allDay;
        b.selected = !selected.empty() && p.event->uid == selected;
        b.date = p.date;
        b.number = numbers[static_cast<size_t>(p.event - events.data())];
        return b;
    };
    for (const RefPiece& p : timed) {
        if (!grid.IsDateShown(p.date)) continue;
        Box b = box(p);
        const size_t c = static_cast<size_t>(grid.ColumnOfDate(p.date));
        const int32_t x = grid.columnX[c];
        const int32_t w = (grid.columnX[c + 1] - x - grid.busyStripWidth - 2) / std::max(p.lanes, 1);
        b.continued = p.continues;
        b.goesOn = p.goesOn;
        b.rect.top = grid.TimeToY(TimeOfMinute(p.from));
        b.rect.bottom = grid.TimeToY(TimeOfMinute(p.to)) - 1;
        b.rect.left = x + grid.busyStripWidth + w * p.lane + 3;
        b.rect.right = b.rect.left + w * p.spanLanes - grid.boxGap;
        b.strip = b.rect;
        b.strip.top = grid.TimeToY(TimeOfMinute(p.from));
        b.strip.bottom = grid.TimeToY(TimeOfMinute(p.to));
        out.push_back(b);
    }
    for (const RefPiece& p : allDay) {
        if (!grid.IsDateShown(p.date)) continue;
        Box b = box(p);
        b.rect.left = grid.ColumnLeft(p.date) + grid.dayPieceInset;
        b.rect.right = grid.ColumnRight(grid.LastShownOnOrBefore(p.last)) - grid.dayPieceInset;
        b.continues = grid.LastShownOnOrBefore(p.last) != p.last;
        b.rect.top = grid.dayLaneGap + grid.headerRowHeight + p.lane * (grid.dayLaneGap + grid.rowHeight);
        b.rect.bottom = b.rect.top + grid.rowHeight;
        b.strip = b.rect;
        out.push_back(b);
    }
    return out;
}

// TW_BENCH_BREAK=1 moves one box of the reference's.
std::vector<Box> Spoilt(std::vector<Box> boxes) {
    if (bench::Broken() && !boxes.empty()) boxes[boxes.size() / 2].rect.right += 1;
    return boxes;
}

// The first box where two sorted lists differ, by rectangle and title, and
// with flags by its reminder and recurrence flags too.
std::string BoxDifference(std::vector<Box> ours, std::vector<Box> reference, bool flags = false) {
    std::sort(ours.begin(), ours.end(), BoxBefore);
    std::sort(reference.begin(), reference.end(), BoxBefore);
    const auto text = [](const Box& b) {
        return "(" + std::to_string(b.rect.left) + ", " + std::to_string(b.rect.top) + ", " +
               std::to_string(b.rect.right) + ", " + std::to_string(b.rect.bottom) + ") \"" +
               b.title.toStdString() + "\"";
    };
    for (size_t i = 0; i < std::min(ours.size(), reference.size()); ++i) {
        const Box& a = ours[i];
        const Box& b = reference[i];
        if (a.rect != b.rect || a.title != b.title) return "box " + text(a) + ", reference " + text(b);
        if (flags && (a.reminder != b.reminder || a.recurring != b.recurring))
            return "box " + text(a) + " has other icons than the reference's";
    }
    if (ours.size() != reference.size())
        return std::to_string(ours.size()) + " boxes, reference " + std::to_string(reference.size());
    return {};
}

// Every piece the bare layout placed, as boxes.
std::vector<Box> PlacedBoxes(const TwDayLayout& layout) {
    std::vector<Box> out;
    for (const TwEventPieceList* list : {&layout.timedEventPieces, &layout.dayEventPieces}) {
        for (uint16_t i = 0; i < list->Count(); ++i) {
            const TwEventPiece& piece = *list->At(i);
            if (piece.Rect == TwDayLayout::kNotPlaced) continue;
            Box b;
            b.rect = piece.Rect;
            const std::u16string_view title = piece.Title.View();
            b.title = QStringView(title.data(), static_cast<qsizetype>(title.size())).toString();
            out.push_back(b);
        }
    }
    return out;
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

QColor ToQColor(gui::Color c) {
    return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

// A font of the GUI layer as Qt has it: family, size, weight (1 to 9, 5
// normal, as Qt's 100 to 900), italic.
QFont ToQFont(const gui::Font& f) {
    QFont font(QString::fromStdString(f.family), f.pointSize > 0 ? f.pointSize : 9);
    if (f.pixelSize > 0) font.setPixelSize(f.pixelSize);
    static constexpr int kWeights[] = {100, 200, 300, 350, 400, 500, 700, 800, 900};
    font.setWeight(static_cast<QFont::Weight>(kWeights[std::clamp<int>(f.weight, 1, 9) - 1]));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    return font;
}

QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An event's title as no run before drew it: the letters of each word
// shuffled anew for the run (alike in every title of the run, as words
// repeat in a week), so nearly no word was measured before, and a short
// word of the event's number and the run, so only events alike but for
// their uid share it.
QString NewTitle(const QString& title, int number, int run) {
    std::mt19937 random(static_cast<uint32_t>(run));
    QString out;
    for (QString word : title.split(u' ')) {
        std::shuffle(word.begin(), word.end(), random);
        out += word + u' ';
    }
    return out + QString::number(number + run * kEvents, 36);
}

// The week view over its server, loaded and painted until it settles; made
// once, used by both whole-paint rows.
class WeekScene {
public:
    explicit WeekScene(int count) : grab_("bench_day_layout", "Week", kOutput.width, kOutput.height), image_(kOutput) {
        if (!grab_.IsValid()) return;
        frame_ = std::make_unique<item_class_server::GrabFrame>(grab_.DataView(), grab_.Top());
        CDateList dates(0, 5);
        (void)dates.Insert(kMonday + 3, 0);
        view_ = std::make_unique<TwDayView>(*frame_, grab_.Top(), 0, grab_.DataView(), UString(u"ann"), dates, 1, true);
        view_->SetOwner(&owner_);
        events_ = SeededEvents(count, &selected_);
        grab_.Load(*view_, bench::SeededRecords(events_));
        view_->ScrollToTime(Time(8, 0));
        view_->OnFocusChange(true, false);
        view_->SelectByUid(UString(selected_.c_str()));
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

    const std::vector<SceneEvent>& Events() const { return events_; }

    // Whether a box placed as the layout places it (timed boxes in document
    // pixels) shows in a paint: a timed box on a shown date that reaches into
    // the visible grid, an all-day bar that reaches into the band. Moves a
    // timed box to window pixels.
    bool ToShown(Box& box) {
        TwDayView& view = *view_;
        if (box.allDay) return !gui::Rect(box.rect).Intersect(view.Grid().GetDayRegionWindowRect()).IsEmpty();
        if (!view.Grid().IsDateShown(box.date)) return false;
        const int32_t originY = view.GetOriginY();
        gui::Rect grid = view.GetVisibleGridRect();
        grid.top += originY;
        grid.bottom += originY;
        for (gui::Rect* r : {&box.rect, &box.strip}) {
            r->top += originY;
            r->bottom += originY;
        }
        return !gui::Rect(box.rect).Intersect(grid).IsEmpty();
    }

    // The boxes the view's layout placed where a paint shows them.
    std::vector<Box> ShownBoxes() {
        TwDayView& view = *view_;
        std::vector<Box> out;
        const TwEventPiece* chosen = view.Layout().selectedPiece;
        for (const TwEventPieceList* list : {&view.Layout().dayEventPieces, &view.Layout().timedEventPieces}) {
            for (uint16_t i = 0; i < list->Count(); ++i) {
                const TwEventPiece& piece = *list->At(i);
                if (piece.Rect == TwDayLayout::kNotPlaced) continue;
                Box box;
                box.allDay = piece.DayEvent != 0;
                box.date = piece.StartDate;
                box.rect = piece.Rect;
                box.strip = box.rect;
                if (!box.allDay) {
                    box.strip.top = view.Grid().TimeToY(piece.StartTime);
                    box.strip.bottom = view.Grid().TimeToY(piece.EndTime);
                }
                if (!ToShown(box)) continue;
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

    // The reference's boxes where a paint shows them.
    std::vector<Box> ReferenceShown() {
        std::vector<Box> out;
        for (Box& box : ReferenceBoxes(events_, view_->Grid(), selected_))
            if (ToShown(box)) out.push_back(box);
        return Spoilt(out);
    }

    // Every piece's title becomes NewTitle of its event's for run, or its
    // event's own for run 0.
    void Retitle(int run) {
        if (eventOf_.empty()) {
            const std::vector<int> numbers = EventNumbers(events_);
            std::unordered_map<std::u16string, std::pair<int, QString>> titles;
            for (size_t i = 0; i < events_.size(); ++i)
                titles.emplace(events_[i].uid, std::pair{numbers[i], ToQString(events_[i].title)});
            for (TwEventPieceList* list : {&view_->Layout().dayEventPieces, &view_->Layout().timedEventPieces}) {
                for (uint16_t i = 0; i < list->Count(); ++i) {
                    const TwEventPiece* first = list->At(i)->GetFirstPiece();
                    UString uid;
                    view_->GetEventUid(uid, *first);
                    eventOf_.emplace(first, titles[std::u16string(uid.View())]);
                }
            }
        }
        for (TwEventPieceList* list : {&view_->Layout().dayEventPieces, &view_->Layout().timedEventPieces}) {
            for (uint16_t i = 0; i < list->Count(); ++i) {
                TwEventPiece& piece = *list->At(i);
                const auto& [number, title] = eventOf_.at(piece.GetFirstPiece());
                const QString text = run == 0 ? title : NewTitle(title, number, run);
                piece.Title = UString(reinterpret_cast<const char16_t*>(text.utf16()));
            }
        }
    }

private:
    view_grab::ViewGrab<> grab_;
    SelectionOwner owner_;
    std::unique_ptr<item_class_server::GrabFrame> frame_;
    std::unique_ptr<TwDayView> view_;
    gui::Image image_;
    std::optional<gui::MapMode> mode_;
    std::vector<SceneEvent> events_;
    std::u16string selected_;
    // Each piece chain's event: its number and title.
    std::unordered_map<const TwEventPiece*, std::pair<int, QString>> eventOf_;
};

// A ruler label as plain Qt draws it: its rect filled with the face, the
// text clipped to it, from x (or ending at x) with its top at top.
struct PlainLabel {
    QRect rect;
    QString text;
    int32_t x = 0, top = 0;
    bool rightAligned = false, hourFont = false;
};

// What plain Qt draws of the same week: the texts and places the view
// shows, taken once from it, and the fills and lines of its header, ruler
// and grid (each a rectangle of one colour, in window pixels, in the order
// they are drawn).
struct PlainWeek {
    std::vector<Box> boxes;
    std::vector<std::pair<QPoint, QString>> titles;  // day titles, top left
    std::vector<PlainLabel> labels;                  // ruler labels
    std::vector<std::pair<QRect, QColor>> busy;      // the day columns' busy strips, types 2, 3 and 4 in turn
    std::vector<std::pair<QRect, QColor>> headerFills, rulerFills, gridFills, belowFills;
    // The day columns' busy strips' ground, under the busy times, and the
    // line over them at the first row.
    std::vector<std::pair<QRect, QColor>> stripGround, stripLine;
    // The strips' arrows where a day has boxes above or below the shown
    // part: lines inverted, each cut to its strip.
    std::vector<std::pair<QRect, QRect>> moreMarks;
    QPolygon cornerMark;  // the header's corner button's triangle
    QRect titleClip;      // a day title's clip, less its left and right
    std::vector<std::pair<int32_t, int32_t>> titleClips;  // each title's clip, left and right
    std::vector<int32_t> columnX;
    QRect header, band, ruler, grid;
    QFont hourFont;
    QFont font;
    gui::StyleSettings style;
    int32_t handle = 0;
    int32_t textMargin = 0, lineHeight = 0;
    QColor text;
    QImage reminder, recurrence;  // the icons of the resource file, as the view has them
};

// The fills and lines of the week's header, splitter, ruler and grid as the
// view draws them, for plain Qt: visible is the grid's shown part and ruler
// the ruler's, both in document pixels (window y = document y + originY).
void AddPlainFrame(PlainWeek& plain, const TwDayGrid& grid, const gui::Rect& visible, const gui::Rect& ruler,
                   int32_t originY, int32_t visibleBottom) {
    const gui::StyleSettings& style = plain.style;
    const QColor face = ToQColor(style.face), light = ToQColor(style.light), shadow = ToQColor(style.shadow),
                 dark = ToQColor(style.dark);
    const int32_t n = grid.columnCount;
    const auto x = [&grid](int32_t i) { return grid.columnX[static_cast<size_t>(i)]; };
    const int32_t w = kOutput.width, h0 = grid.headerRowHeight, hh = grid.headerHeight, d = grid.dayRegionHeight;
    // A rectangle (corners given in any order) or a line of one pixel.
    const auto fill = [](std::vector<std::pair<QRect, QColor>>& out, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         const QColor& color) {
        out.emplace_back(QRect(QPoint(std::min(ax, bx), std::min(ay, by)), QPoint(std::max(ax, bx), std::max(ay, by))),
                         color);
    };
    auto& h = plain.headerFills;
    fill(h, 0, 0, w, h0, face);
    fill(h, 1, 0, x(1) - 1, h0, face);
    fill(h, x(n) + 1, 0, w - 1, h0, face);
    fill(h, x(n) + 1, h0, w - 1, hh, face);
    fill(h, 1, h0 + 1, x(1) - 1, hh, face);
    for (int32_t i = n - 1; i >= 1; --i)
        if (static_cast<size_t>(i) < grid.dayKinds.size() && grid.dayKinds[static_cast<size_t>(i)] == TwDayGrid::kWeekend)
            fill(h, x(i) + 1, h0 + 1, x(i + 1), h0 + d, face);
    for (int32_t i = n - 1; i >= 1; --i)
        if (static_cast<size_t>(i) < grid.dayKinds.size() && grid.dayKinds[static_cast<size_t>(i)] == TwDayGrid::kWeekday)
            fill(h, x(i) + 1, h0 + 1, x(i + 1), h0 + d, light);
    for (int32_t i = 1; i < n; ++i) fill(h, x(i), h0 + 1, x(i), h0 + d, shadow);
    fill(h, x(0) + 2, hh - 1, x(1) - 3, hh - 1, shadow);
    fill(h, x(1), h0 - 1, x(n), h0 - 1, shadow);
    fill(h, x(0) + 2, h0 - 1, x(1) - 3, h0 - 1, shadow);
    fill(h, x(n) + 3, h0 - 1, w - 3, h0 - 1, shadow);
    fill(h, x(n) + 3, h0, w - 3, h0, light);
    fill(h, x(0) + 2, h0, x(1) - 3, h0, light);
    fill(h, x(0), 1, w, 1, light);
    fill(h, x(1), h0, x(n), h0, dark);
    fill(h, x(1) - 1, 3, x(1) - 1, h0 - 3, shadow);
    for (int32_t i = 2; i <= n; ++i) fill(h, x(i), 3, x(i), h0 - 3, shadow);
    fill(h, x(0), 1, x(0), hh, light);
    fill(h, x(1), 3, x(1), h0 - 3, light);
    for (int32_t i = 2; i <= n; ++i) fill(h, x(i) + 1, 3, x(i) + 1, h0 - 3, light);
    fill(h, x(1), h0, x(1), hh, dark);
    fill(h, x(n), h0, x(n), hh, dark);
    fill(h, x(n) + 1, h0 - 1, x(n) + 1, hh, light);
    fill(h, x(1) - 1, h0 - 1, x(1) - 1, hh, shadow);
    // The splitter under the all-day band.
    const int32_t top = hh - grid.splitterHeight + 1;
    fill(h, x(1) - 1, top, x(n) + 1, hh, face);
    fill(h, x(1), hh, x(n), hh, dark);
    fill(h, x(1), hh - 1, x(n), hh - 1, shadow);
    fill(h, x(1) - 1, top + 1, x(n) + 1, top + 1, light);
    fill(h, x(1), top, x(n), top, dark);
    fill(h, x(1) - 1, top, x(1) - 1, top + 1, shadow);
    fill(h, x(1) - 1, hh, x(1) - 1, hh - 1, shadow);
    fill(h, x(n) + 1, top, x(n) + 1, top + 1, light);
    fill(h, x(n) + 1, hh, x(n) + 1, hh - 1, light);
    // The corner button's triangle, pointing down.
    const int32_t bh = h0 - 2 - 3 + 1, s = (30 * bh) / 100;
    if (s > 0 && x(1) - 1 >= 2) {
        const int32_t bw = x(1) - 1 - 2 + 1, left = bw / 2 - (30 * bh) / 200, mtop = 3 + (70 * bh) / 200 + 1;
        plain.cornerMark << QPoint(left, mtop) << QPoint(left + s - 1, mtop) << QPoint((2 * left + s - 1) / 2, mtop + s - 1);
    }

    // The grid body: row lines, column lines (each day's left edge and its
    // busy strip's), the cells by their kind; window pixels.
    const int32_t rows = grid.rowCount, b = grid.busyStripWidth;
    const auto y = [&grid](int32_t j) { return grid.rowY[static_cast<size_t>(j)]; };
    const auto within = [&visible](int32_t v) { return visible.top <= v && v <= visible.bottom; };
    auto& g = plain.gridFills;
    for (int32_t j = 1; j <= rows; ++j)
        if (within(y(j))) fill(g, x(1) + b + 1, y(j) + originY, x(n) - 1, y(j) + originY, shadow);
    if (within(y(rows) + 1)) fill(g, x(1), y(rows) + 1 + originY, x(n), y(rows) + 1 + originY, light);
    const int32_t t = std::max(grid.gridRect.top, visible.top) + originY;
    const int32_t bottom = std::min(grid.gridRect.bottom, visible.bottom) + originY;
    for (int32_t i = 1; i < n; ++i) {
        fill(g, x(i), t, x(i), bottom, dark);
        fill(g, x(i) + b, t, x(i) + b, bottom, dark);
    }
    fill(g, x(n), t, x(n), bottom, dark);
    fill(g, x(n) + 1, t, x(n) + 1, bottom, light);
    for (const auto& [kind, color] : {std::pair{TwDayGrid::kFreeTime, face}, std::pair{TwDayGrid::kWorkTime, light}}) {
        for (int32_t i = n - 1; i >= 1; --i) {
            for (int32_t j = rows - 1; j >= 1; --j) {
                if (grid.GetCellState({i, j}) != kind) continue;
                gui::Rect r = grid.CellRect(i, j);
                if (r.Intersect(visible).IsEmpty()) continue;
                fill(g, r.left, r.top + originY, r.right, r.bottom + originY, color);
            }
        }
    }

    // The day columns' strips: their ground from the first slot to the
    // last, and a dark line over them at the first row.
    const int32_t stripTop = grid.TimeToY(grid.firstSlotTime), stripBottom = grid.TimeToY(TwDayPainter::GetLastSlotEnd(grid));
    for (int32_t i = n - 1; i >= 1; --i) {
        gui::Rect strip{x(i) + 1, stripTop, x(i) + b - 1, stripBottom};
        if (strip.Intersect(visible).IsEmpty()) continue;
        fill(plain.stripGround, strip.left, strip.top + originY, strip.right, strip.bottom + originY, light);
    }
    if (rows >= 1 && y(1) >= visible.top) fill(plain.stripLine, x(1), y(1) + originY, x(n), y(1) + originY, dark);

    // The ruler: its edges, a raised line at each hour, a sunken one at
    // each other slot right of the hour digits, the face between.
    auto& r = plain.rulerFills;
    const int32_t l = x(0) + 1, rt = x(0) + 1 + (x(1) - x(0) - 1), digits = grid.rulerDigitsWidth;
    const int32_t sph = std::max(grid.slotsPerHour, 1), m = grid.gridSize.height - 1;
    const auto ry = [&](int32_t j) { return grid.rowY[static_cast<size_t>(std::min(j, rows))]; };
    const auto rline = [&](const QColor& color, int32_t from, int32_t to, int32_t at) {
        if (ruler.top <= at && at <= ruler.bottom) fill(r, from, at + originY, to, at + originY, color);
    };
    fill(r, rt - 1, ruler.top + originY, rt - 1, ruler.bottom + originY, shadow);
    fill(r, l - 1, ruler.top + originY, l - 1, ruler.bottom + originY, light);
    if (m > 0) {
        for (int32_t j = 1; j <= rows; j += sph) {
            rline(shadow, l + 1, rt - 3, ry(j) - 1);
            rline(light, l + 1, rt - 3, ry(j) == m ? m : ry(j) % m);
        }
        for (int32_t k = 1; sph > 1 && k < rows; k += sph)
            for (int32_t step = 1; step < sph; ++step) rline(shadow, l + digits, rt - 3, ry(k + step) % m);
    }
    fill(r, l, ruler.top + originY, l, ruler.bottom + originY, face);
    fill(r, rt - 2, ruler.top + originY, rt - 2, ruler.bottom + originY, face);
    for (int32_t k = 1; m > 0 && sph > 1 && k < rows; k += sph) {
        for (int32_t step = 1; step < sph; ++step) {
            gui::Rect cell{l + digits, (ry(k + step) + 1) % m, rt - 2, (ry(k + step + 1) - 1) % m};
            if (step == sph - 1) --cell.bottom;
            if (cell.Intersect(ruler).IsEmpty()) continue;
            fill(r, cell.left, cell.top + originY, cell.right, cell.bottom + originY, face);
        }
    }
    rline(face, l + 1, rt - 2, ry(rows) + 1);

    // Below the last row, where the window reaches past it.
    const int32_t lastRow = kOutput.height - 1 - originY;
    if (visibleBottom < lastRow) {
        fill(plain.belowFills, 0, visibleBottom + originY, w - 1, visibleBottom + originY, light);
        fill(plain.belowFills, 0, visibleBottom + 1 + originY, w - 1, lastRow + originY, face);
    }
}

PlainWeek TakePlainWeek(WeekScene& week) {
    TwDayView& view = week.View();
    const TwDayGrid& grid = view.Grid();
    PlainWeek plain;
    plain.boxes = week.ReferenceShown();
    plain.style = gui::Settings::GetStyle();
    plain.font = QFont(ToQString(grid.eventFont.family), grid.eventFont.pointSize);
    plain.handle = grid.handleSize;
    const int32_t originY = view.GetOriginY();
    const int32_t n = grid.columnCount;
    for (int32_t i = 0; i <= n; ++i) plain.columnX.push_back(grid.columnX[static_cast<size_t>(i)]);
    gui::Rect visible = view.GetVisibleGridRect();
    plain.grid = QRect(QPoint(visible.left, visible.top + originY), QPoint(visible.right, visible.bottom + originY));
    plain.header = QRect(0, 0, kOutput.width, grid.headerHeight + 1);
    const gui::Rect band = grid.GetDayRegionWindowRect();
    plain.band = QRect(QPoint(band.left, band.top), QPoint(band.right, band.bottom));
    // The ruler's part of the window, in document pixels as the view has it.
    const gui::Rect paint{0, -originY, kOutput.width - 1, kOutput.height - 1 - originY};
    const gui::Rect ruler = TwDayRuler::ClipToLabels(paint, grid, view.GetVisibleTop(), view.GetVisibleBottom());
    plain.ruler = QRect(QPoint(ruler.left, ruler.top + originY), QPoint(ruler.right, ruler.bottom + originY));
    AddPlainFrame(plain, grid, visible, ruler, originY, view.GetVisibleBottom());
    {
        const int32_t top = view.GetVisibleTop(), bottom = view.GetVisibleBottom();
        const size_t columns = static_cast<size_t>(grid.columnCount) + 1;
        std::vector<bool> above(columns, false), below(columns, false);
        for (const Box& box : ReferenceBoxes(week.Events(), grid, {})) {
            if (box.allDay || !grid.IsDateShown(box.date)) continue;
            const size_t c = static_cast<size_t>(grid.ColumnOfDate(box.date));
            if (box.rect.bottom < top + 3)
                above[c] = true;
            else if (box.rect.top > bottom - 3)
                below[c] = true;
        }
        for (size_t c = 1; c < columns; ++c) {
            const int32_t x = grid.columnX[c];
            const QRect strip(QPoint(x + 1, top + originY), QPoint(x + grid.busyStripWidth, bottom + originY));
            const int32_t cx = x + grid.busyStripWidth - (grid.busyStripWidth - 2) / 2 - 1;
            const auto line = [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
                plain.moreMarks.emplace_back(strip, QRect(QPoint(ax, ay + originY), QPoint(bx, by + originY)));
            };
            if (above[c]) {
                line(cx, top + 6, cx, top + 11);
                line(cx, top + 3, cx, top + 3);
                line(cx - 1, top + 4, cx + 1, top + 4);
                line(cx - 2, top + 5, cx + 2, top + 5);
            }
            if (below[c]) {
                line(cx, bottom - 13, cx, bottom - 8);
                line(cx, bottom - 5, cx, bottom - 5);
                line(cx - 1, bottom - 6, cx + 1, bottom - 6);
                line(cx - 2, bottom - 7, cx + 2, bottom - 7);
            }
        }
    }
    gui::Image image(kOutput);
    gui::OutputDevice device(image);
    device.SetFont(grid.eventFont);
    TwDayPainter painter(grid);
    uint16_t form = painter.ChooseTitleForm(device);
    const QFontMetrics metrics(plain.font);
    for (int32_t i = 1; i < n && static_cast<size_t>(i - 1) < grid.shownDates.size(); ++i) {
        const int32_t left = plain.columnX[static_cast<size_t>(i)] + 2;
        const int32_t right = plain.columnX[static_cast<size_t>(i) + 1] - 2;
        const int32_t room = 2 * (right - left) / 3;
        const QString title =
            ToQString(FormatDateFitted(form, grid.shownDates[static_cast<size_t>(i - 1)], room, device, form));
        const int32_t tw = metrics.horizontalAdvance(title);
        plain.titles.emplace_back(QPoint(std::max(left, left + (3 * room) / 4 - tw / 2 - 1), 3), title);
        plain.titleClips.emplace_back(left, right);
    }
    plain.titleClip = QRect(0, 3, 1, grid.headerRowHeight - 4);
    // The labels as the view's ruler places them (24-hour clock, as the
    // tests' settings have it); each cut to the rows the ruler shows.
    plain.hourFont = ToQFont(grid.GetHourFont());
    const int32_t fullWidth = device.GetTextSize("12:00").width;
    for (const TwDayRuler::Label& label : TwDayRuler::Labels(grid, 0, 0, gui::Settings::GetInternational().clock24,
                                                             fullWidth)) {
        gui::Rect r = label.rect;
        r.top = std::max(r.top, ruler.top);
        r.bottom = std::min(r.bottom, ruler.bottom);
        if (gui::Rect(r).Intersect(ruler).IsEmpty()) continue;
        PlainLabel shown;
        shown.rect = QRect(QPoint(r.left, r.top + originY), QPoint(r.right, r.bottom + originY));
        shown.text = ToQString(label.text);
        shown.x = label.x;
        shown.top = label.textTop + originY;
        shown.rightAligned = label.rightAligned;
        shown.hourFont = label.hourFont;
        plain.labels.push_back(shown);
    }
    // TW_BENCH_BREAK=ruler: the plain picture loses its ruler labels.
    if (bench::BrokenAs("ruler")) plain.labels.clear();
    painter.RebuildBusyRects(view.Layout().timedEventPieces, view.Layout().dayEventPieces);
    for (const uint16_t type : {2, 3, 4}) {
        const std::vector<gui::Rect>& rects =
            type == 2 ? painter.busyRects2 : type == 3 ? painter.busyRects3 : painter.busyRects4;
        for (const gui::Rect& r : rects)
            plain.busy.emplace_back(QRect(QPoint(r.left, r.top + originY), QPoint(r.right, r.bottom + originY)),
                                    ToQColor(GetBusyTypeColor(type)));
    }
    plain.textMargin = grid.textMargin;
    plain.lineHeight = grid.lineHeight;
    plain.text = ToQColor(GetReadableTextColor(plain.style.face, plain.style.dark));
    // The icons' PNG records of the resource file, as Qt reads them.
    if (const tools::ResourceManager* resources = GetResourceManager()) {
        for (const auto& [id, image] : {std::pair{TwDayView::kReminderImage, &plain.reminder},
                                        std::pair{TwDayView::kRecurrenceImage, &plain.recurrence}}) {
            if (const auto png = resources->Find(tools::kResourceTypeImage, id)) {
                *image = QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG")
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            }
        }
    }
    return plain;
}

// Where a box's icons and title go, placed from the box alone: the text
// rectangle (the box less its frame, strip and margins) cut to the area it
// shows in, its bottom kept; no text where less than a line shows. Icons at
// its top left, one above the other where both fit, else side by side with
// the title right of them; the title flows right of stacked icons and on
// below them.
struct BoxText {
    QRect clip;  // empty: the box draws no title and no icons
    QRect lr;    // the title's rectangle
    std::vector<std::pair<QPoint, const QImage*>> icons;
    int32_t iconWidth = 0;
    int32_t iconsBottom = 0;  // lines above lr.top() + iconsBottom start iconWidth right
};

BoxText PlaceBoxText(const PlainWeek& week, const Box& box, const QRect& area) {
    BoxText out;
    const gui::Rect& r = box.rect;
    const QRect t(QPoint(r.left + week.handle + 2, r.top + week.textMargin),
                  QPoint(r.right - week.textMargin, r.bottom - week.textMargin));
    if (t.isEmpty() || t.height() < week.lineHeight) return out;
    const QRect v = t.intersected(area);
    if (v.isEmpty() || (!box.allDay && v.bottom() == t.bottom() && v.height() < week.lineHeight)) return out;
    out.clip = v;
    out.lr = QRect(v.topLeft(), QPoint(v.right(), t.bottom()));
    std::vector<const QImage*> icons;
    if (box.reminder) icons.push_back(&week.reminder);
    if (box.recurring) icons.push_back(&week.recurrence);
    const auto n = static_cast<int32_t>(icons.size());
    if (n == 0) return out;
    const int32_t iw = week.reminder.width(), ih = week.reminder.height();
    const bool stacked = n * ih <= out.lr.height() - 1;
    if (n * iw >= out.lr.width() - 1 && stacked) return out;
    for (int32_t i = 0; i < n; ++i) {
        out.icons.emplace_back(stacked ? QPoint(out.lr.left(), out.lr.top() + 1 + i * ih)
                                       : QPoint(out.lr.left() + i * iw, out.lr.top() + 1),
                               icons[static_cast<size_t>(i)]);
    }
    if (stacked) {
        out.iconWidth = iw;
        out.iconsBottom = n * ih + 1;
    } else {
        out.lr.setLeft(out.lr.left() + n * iw);
    }
    return out;
}

// A timed box's frame, strip and face as plain Qt draws them, as the view
// draws a box of any width: a box of 4 pixels or more is framed dark with
// its strip left of a dark line; a narrower one is all edge; the face's
// lines at its top, bottom and right may cover a narrow box's strip. The
// strip's marks where the event goes on past the box or the box past the
// grid's shown part: dark on a grey strip, inverting on another colour.
void DrawPlainTimedBox(QPainter& painter, const PlainWeek& week, const Box& box, const QRect& area) {
    const gui::Rect& r = box.rect;
    const gui::StyleSettings& style = week.style;
    const int32_t h = week.handle;
    const QColor dark = ToQColor(style.dark), inner = ToQColor(box.selected ? style.light : style.face);
    const auto fill = [&painter](int32_t l, int32_t t, int32_t rr, int32_t b, const QColor& color) {
        if (rr >= l && b >= t) painter.fillRect(QRect(QPoint(l, t), QPoint(rr, b)), color);
    };
    QRect clip(QPoint(r.left, r.top - (box.selected ? h : 0)), QPoint(r.right, r.bottom + (box.selected ? h : 0)));
    painter.setClipRect(clip.intersected(area));
    const int32_t innerLeft = r.left + h + 2;
    const bool framed = r.right >= r.left + 3 && r.bottom >= r.top + 2;
    const bool tiled = framed && innerLeft <= r.right - 2 && r.top + 2 <= r.bottom - 2;
    if (framed) fill(r.left, r.top, r.right, r.bottom, dark);
    QRect strip(QPoint(r.left + 1, r.top + 1), QPoint(std::min(r.left + h, r.right - 2), r.bottom - 1));
    if (strip.isEmpty()) strip = QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
    const QColor busyColor = ToQColor(box.selected ? style.highlight : box.color);
    const QRect shownStrip = strip.intersected(area);
    if (!shownStrip.isEmpty()) {
        painter.fillRect(shownStrip, ToQColor(style.light));
        const QRect busy(QPoint(strip.left(), box.strip.top), QPoint(strip.right(), box.strip.bottom));
        painter.fillRect(shownStrip.intersected(busy), busyColor);
    }
    // The marks, in the strip, drawn with it: the face may cover them.
    const bool invert = busyColor != QColor(0x80, 0x80, 0x80);
    const int32_t cx = strip.right() - (h - 2) / 2 - 1;
    const auto mark = [&](int32_t tip, int32_t d) {
        painter.setClipRect(strip.intersected(area));
        if (invert) painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        const QColor color = invert ? QColor(Qt::white) : dark;
        fill(cx, tip, cx, tip, color);
        fill(cx - 1, tip + d, cx + 1, tip + d, color);
        fill(cx - 2, tip + 2 * d, cx + 2, tip + 2 * d, color);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    if (r.top < area.top() - 3 || box.continued) mark(strip.top() + 3, 1);
    if (r.bottom > area.bottom() + 3 || box.goesOn) mark(strip.bottom() - 5, -1);
    painter.setClipRect(clip.intersected(area));
    if (!framed && r.right - r.left <= 1) {
        fill(r.left, r.top, r.right, r.bottom, dark);
    } else if (!framed) {
        fill(r.right, r.top, r.right, r.bottom, dark);
        fill(r.left, r.top, r.left, r.bottom, dark);
        fill(r.left, r.top, r.right, r.top, dark);
        fill(r.left, r.bottom, r.right, r.bottom, dark);
        fill(r.left + h + 1, r.top, r.left + h + 1, r.bottom, dark);
    }
    if (box.selected) {
        painter.setPen(dark);
        painter.setBrush(ToQColor(style.highlight));
        if (!box.continued) painter.drawRect(r.left, r.top - h, r.right - r.left, h - 1);
        if (!box.goesOn) painter.drawRect(r.left, r.bottom + 1, r.right - r.left, h - 1);
    }
    if (tiled) {
        fill(innerLeft, r.top + 1, r.right - 1, r.bottom - 1, inner);
    } else {
        // A line, drawn from either end: on a narrow box it runs right of
        // the box, cut to it.
        fill(std::min(innerLeft, r.right - 1), r.top + 1, std::max(innerLeft, r.right - 1), r.top + 1, inner);
        fill(std::min(innerLeft, r.right - 1), r.bottom - 2, std::max(innerLeft, r.right - 1), r.bottom - 1, inner);
        fill(r.right - 2, std::min(r.top + 1, r.bottom - 1), r.right - 1, std::max(r.top + 1, r.bottom - 1), inner);
        fill(innerLeft, r.top + 2, r.right - 2, r.bottom - 2, inner);
    }
    painter.setClipRect(area);
}

// One box as plain Qt draws it: frame, strip with its busy time, inner
// face, icons and the title wrapped line by line around them, cut to the
// box.
void DrawPlainBox(QPainter& painter, const PlainWeek& week, const Box& box, const QRect& area) {
    const gui::Rect& r = box.rect;
    const gui::StyleSettings& style = week.style;
    painter.setClipRect(area);
    painter.setPen(ToQColor(style.dark));
    painter.setBrush(ToQColor(box.selected ? style.light : style.face));
    painter.drawRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (box.allDay) {
        // A bar: its strip one in from the frame, all busy; its right edge
        // open where it runs on past the week.
        if (box.continues) painter.fillRect(QRect(QPoint(r.right, r.top + 1), QPoint(r.right, r.bottom - 1)), ToQColor(style.face));
        const QRect strip(QPoint(r.left + 2, r.top + 1), QPoint(std::min(r.left + week.handle + 1, r.right - 2), r.bottom - 1));
        painter.fillRect(strip, ToQColor(box.selected ? style.highlight : box.color));
    } else {
        DrawPlainTimedBox(painter, week, box, area);
    }
    const BoxText place = PlaceBoxText(week, box, area);
    if (place.clip.isEmpty()) return;
    painter.setClipRect(place.clip);
    for (const auto& [at, icon] : place.icons) painter.drawImage(at, *icon);
    // Line by line, as Qt's elided label does: the last line that shows
    // ends in an ellipsis where the title runs on.
    QTextLayout layout(box.title, week.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(week.font);
    const int32_t width = place.lr.width() - 1, height = place.lr.height();
    QString elided;
    QPointF elidedAt;
    layout.beginLayout();
    for (qreal y = 0; y + metrics.height() <= height;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        const int32_t left = y < place.iconsBottom ? place.iconWidth : 0;
        line.setLineWidth(width - left);
        line.setPosition(QPointF(left, y));
        const int32_t end = line.textStart() + line.textLength();
        if (y + 2 * line.height() > height && end < box.title.size()) {
            elided = metrics.elidedText(box.title.mid(line.textStart()), Qt::ElideRight, width - left);
            elidedAt = QPointF(left, y + line.ascent());
            line.setLineWidth(0);  // drawn elided instead
            line.setNumColumns(0);
            break;
        }
        y += line.height();
    }
    layout.endLayout();
    painter.setPen(week.text);
    layout.draw(&painter, place.lr.topLeft());
    if (!elided.isEmpty()) painter.drawText(elidedAt + place.lr.topLeft(), elided);
}

// The week with plain Qt; the boxes it drew go to drawn.
void PaintPlainWeek(QPainter& painter, const PlainWeek& week, std::vector<gui::Rect>& drawn) {
    const gui::StyleSettings& style = week.style;
    painter.setFont(week.font);
    painter.setClipping(false);
    // Header with its day titles and the all-day band.
    for (const auto& [rect, color] : week.headerFills) painter.fillRect(rect, color);
    if (!week.cornerMark.isEmpty()) {
        painter.setPen(ToQColor(style.dark));
        painter.setBrush(ToQColor(style.dark));
        painter.drawPolygon(week.cornerMark);
    }
    painter.setPen(ToQColor(style.dark));
    const QFontMetrics metrics(week.font);
    for (size_t i = 0; i < week.titles.size(); ++i) {
        const auto& [at, title] = week.titles[i];
        painter.setClipRect(QRect(QPoint(week.titleClips[i].first, week.titleClip.top()),
                                  QPoint(week.titleClips[i].second, week.titleClip.bottom())));
        painter.drawText(at.x(), at.y() + metrics.ascent(), title);
    }
    painter.setClipping(false);
    // Ruler with its labels.
    for (const auto& [rect, color] : week.rulerFills) painter.fillRect(rect, color);
    for (const PlainLabel& label : week.labels) {
        painter.setClipping(false);
        painter.fillRect(label.rect, ToQColor(style.face));
        painter.setClipRect(label.rect);
        const QFont& font = label.hourFont ? week.hourFont : week.font;
        painter.setFont(font);
        const QFontMetricsF labelMetrics(font);
        const qreal left = label.rightAligned ? label.x + 1 - labelMetrics.horizontalAdvance(label.text) : label.x;
        painter.drawText(QPointF(left, label.top + QFontMetrics(font).ascent()), label.text);
    }
    painter.setFont(week.font);
    painter.setClipping(false);
    // Grid: lines and cells, then the busy strips.
    for (const auto& [rect, color] : week.gridFills) painter.fillRect(rect, color);
    painter.setClipRect(week.grid);
    for (const auto& [rect, color] : week.stripGround) painter.fillRect(rect, color);
    for (const auto& [rect, color] : week.busy) painter.fillRect(rect, color);
    for (const auto& [rect, color] : week.stripLine) painter.fillRect(rect, color);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (const auto& [strip, line] : week.moreMarks) {
        painter.setClipRect(strip.intersected(week.grid));
        painter.fillRect(line, Qt::white);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRect(week.grid);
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
    painter.setClipping(false);
    for (const auto& [rect, color] : week.belowFills) painter.fillRect(rect, color);
    if (selected != nullptr) {
        DrawPlainBox(painter, week, *selected, week.grid);
        drawn.push_back(selected->rect);
    }
}

// A frame corner of each timed box inside the grid is dark in both
// pictures; the first that is not, else empty.
std::string CornerDifference(WeekScene& week, const PlainWeek& plain, const QImage& image) {
    for (const Box& box : plain.boxes) {
        const gui::Point corner{box.rect.left, box.rect.top};
        if (box.allDay || box.selected || !plain.grid.contains(corner.x, corner.y - plain.handle)) continue;
        const gui::Color ours = week.Picture().GetPixel(corner);
        const gui::Color theirs = static_cast<gui::Color>(image.pixel(corner.x, corner.y) & 0xFFFFFF);
        if (ours != plain.style.dark || theirs != plain.style.dark) {
            char text[160];
            std::snprintf(text, sizeof text, "box (%d, %d, %d, %d): corner %06X in the view, %06X in plain Qt",
                          box.rect.left, box.rect.top, box.rect.right, box.rect.bottom, ours, theirs);
            return text;
        }
    }
    return {};
}

// Text pixels of a line: far darker than a box's face.
struct Ink {
    int32_t count = 0, left = INT32_MAX, right = -1;
};

template <typename PixelAt>
Ink InkIn(const QRect& band, int face, PixelAt pixelAt) {
    const auto darkness = [](uint32_t c) {
        return (static_cast<int>((c >> 16) & 0xFF) * 299 + static_cast<int>((c >> 8) & 0xFF) * 587 +
                static_cast<int>(c & 0xFF) * 114) / 1000;
    };
    Ink ink;
    for (int32_t y = band.top(); y <= band.bottom(); ++y) {
        for (int32_t x = band.left(); x <= band.right(); ++x) {
            if (darkness(pixelAt(x, y)) >= face - 64) continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
        }
    }
    return ink;
}

// The text pixels in each column of band.
template <typename PixelAt>
std::vector<int32_t> InkColumns(const QRect& band, int face, PixelAt pixelAt) {
    std::vector<int32_t> out;
    for (int32_t x = band.left(); x <= band.right(); ++x)
        out.push_back(InkIn(QRect(x, band.top(), 1, band.height()), face, pixelAt).count);
    return out;
}

// How unlike two columns' profiles are at the best shift of at most one
// pixel: the pixels in which they differ over all they hold, 0 to 1.
double ColumnsUnlike(const std::vector<int32_t>& p, const std::vector<int32_t>& q) {
    double best = 1;
    const auto n = static_cast<int32_t>(p.size());
    for (int32_t shift = -1; shift <= 1; ++shift) {
        double differ = 0, all = 0;
        for (int32_t x = 0; x < n; ++x) {
            const int32_t a = p[static_cast<size_t>(x)];
            const int32_t b = x + shift >= 0 && x + shift < n ? q[static_cast<size_t>(x + shift)] : 0;
            differ += std::abs(a - b);
            all += a + b;
        }
        if (all > 0) best = std::min(best, differ / all);
    }
    return best;
}

// Most a first word's column profiles may differ in the two pictures.
constexpr double kUnlikeWords = 0.2;

// What the titles and icons of both pictures were compared by.
struct Shown {
    int32_t titles = 0, words = 0, icons = 0;
};

// Each box but the selected one (drawn over its neighbours), where its text
// rectangle shows (PlaceBoxText): every icon that shows whole is the
// resource's icon on the box's face, pixel for pixel, in both pictures; the
// first line of its title, right of stacked icons, holds text in both,
// starting at the same column and ending within a character of each other
// (the view cuts a word too long for its box with an ellipsis, plain Qt
// breaks it). The first box that does not, else empty.
std::string TextAndIconDifference(WeekScene& week, const PlainWeek& plain, const QImage& image, Shown& shown) {
    const auto ours = [&week](int32_t x, int32_t y) { return week.Picture().GetPixel({x, y}) & 0xFFFFFFu; };
    const auto theirs = [&image](int32_t x, int32_t y) { return static_cast<uint32_t>(image.pixel(x, y)) & 0xFFFFFFu; };
    const int face = [&] {
        const gui::Color c = plain.style.face;
        return (static_cast<int>((c >> 16) & 0xFF) * 299 + static_cast<int>((c >> 8) & 0xFF) * 587 +
                static_cast<int>(c & 0xFF) * 114) / 1000;
    }();
    QRect selection;
    for (const Box& box : plain.boxes)
        if (box.selected)
            selection |= QRect(QPoint(box.rect.left, box.rect.top - plain.handle),
                               QPoint(box.rect.right, box.rect.bottom + plain.handle));
    shown = {};
    for (const Box& box : plain.boxes) {
        if (box.selected) continue;
        const BoxText place = PlaceBoxText(plain, box, box.allDay ? plain.band : plain.grid);
        if (place.clip.isEmpty() || place.clip.intersects(selection)) continue;
        const auto where = [&box] {
            return "box (" + std::to_string(box.rect.left) + ", " + std::to_string(box.rect.top) + ", " +
                   std::to_string(box.rect.right) + ", " + std::to_string(box.rect.bottom) + ") \"" +
                   box.title.toStdString() + "\": ";
        };
        for (const auto& [at, icon] : place.icons) {
            if (!place.clip.contains(QRect(at, icon->size()))) continue;
            QImage expected(icon->size(), QImage::Format_RGB32);
            expected.fill(ToQColor(plain.style.face));
            QPainter(&expected).drawImage(0, 0, *icon);
            for (int32_t y = 0; y < expected.height(); ++y) {
                for (int32_t x = 0; x < expected.width(); ++x) {
                    // Its clear pixels show the face, or a glyph's edge.
                    if (qAlpha(icon->pixel(x, y)) != 255) continue;
                    const uint32_t want = static_cast<uint32_t>(expected.pixel(x, y)) & 0xFFFFFFu;
                    const uint32_t a = ours(at.x() + x, at.y() + y), b = theirs(at.x() + x, at.y() + y);
                    if (a == want && b == want) continue;
                    char text[160];
                    std::snprintf(text, sizeof text, "the %s icon's pixel (%d, %d) is %06X in the view, %06X in plain "
                                  "Qt, the icon's %06X",
                                  icon == &plain.reminder ? "reminder" : "recurrence", at.x() + x, at.y() + y, a, b,
                                  want);
                    return where() + text;
                }
            }
            ++shown.icons;
        }
        const QRect band = QRect(QPoint(place.lr.left() + place.iconWidth, place.lr.top()),
                                 QPoint(place.lr.right(), place.lr.top() + plain.lineHeight - 1));
        if (band.width() < 24 || !place.clip.contains(band)) continue;
        const Ink a = InkIn(band, face, ours), b = InkIn(band, face, theirs);
        ++shown.titles;
        // The first word, where it fits the line: the same letters, so the
        // same text pixels in each column, give or take the rasteriser's
        // edges and a pixel's shift. Not where the first line is the last
        // that shows and the title runs on past it: each side elides it in
        // its own way.
        const QFontMetrics metrics(plain.font);
        const QString word = box.title.section(u' ', 0, 0);
        const int32_t wordWidth = metrics.horizontalAdvance(word);
        const bool elided =
            place.lr.height() < 2 * metrics.height() && metrics.horizontalAdvance(box.title) >= band.width() - 2;
        double unlike = 0;
        if (wordWidth < band.width() - 2 && !elided) {
            const QRect span(QPoint(band.left(), band.top()), QPoint(band.left() + wordWidth, band.bottom()));
            const std::vector<int32_t> p = InkColumns(span, face, ours), q = InkColumns(span, face, theirs);
            unlike = ColumnsUnlike(p, q);
            ++shown.words;
        }
        if (a.count < 3 || b.count < 3 || std::abs(a.left - b.left) > 1 || unlike > kUnlikeWords) {
            char share[64];
            std::snprintf(share, sizeof share, " (its first word's columns %.0f%% unlike)", unlike * 100);
            return where() + "its first line's text " + std::to_string(a.count) + " pixels from x " +
                   std::to_string(a.left) + " to " + std::to_string(a.right) + " in the view, " +
                   std::to_string(b.count) + " from " + std::to_string(b.left) + " to " + std::to_string(b.right) +
                   " in plain Qt" + share;
        }
    }
    return shown.titles > 0 ? std::string() : "no box had room for its title";
}

// Up to this difference in each colour channel two pixels count as alike:
// the same glyph or polygon rasterised twice differs at most in its
// anti-aliased edge pixels, and by less.
constexpr int kChannelTolerance = 64;
// The share of a region's pixels that may differ beyond that: a stray edge
// pixel, never a line, a cell or a label (a missing grid line alone is
// 0.1 % of the grid, a ruler's labels some 3 % of the ruler).
constexpr double kRegionTolerance = 0.0005;

// The two whole pictures compared region by region (header with the
// all-day band, ruler, grid, and the rest of the window), every pixel but
// those of the boxes' texts (compared by TextAndIconDifference, as each
// side breaks and elides a title its own way): at most kRegionTolerance of
// a region's pixels may differ beyond kChannelTolerance. Then each ruler
// label and day title holds text in both pictures from the same column.
// The first failure, else empty; figures gets each region's count.
std::string PictureDifference(WeekScene& week, const PlainWeek& plain, const QImage& image, std::string& figures) {
    const auto ours = [&week](int32_t x, int32_t y) { return week.Picture().GetPixel({x, y}) & 0xFFFFFFu; };
    const auto theirs = [&image](int32_t x, int32_t y) { return static_cast<uint32_t>(image.pixel(x, y)) & 0xFFFFFFu; };
    // 255: a title's place, not compared here; 128: the rest of a box's
    // text rectangle, where the view may draw an ellipsis that plain Qt
    // leaves out: there a pixel of text on either side is not compared.
    QImage skip(kOutput.width, kOutput.height, QImage::Format_Grayscale8);
    skip.fill(0);
    {
        QPainter painter(&skip);
        for (const Box& box : plain.boxes) {
            const gui::Rect& r = box.rect;
            const QRect area = box.allDay ? plain.band : plain.grid;
            painter.fillRect(QRect(QPoint(r.left + plain.handle + 2, r.top + plain.textMargin),
                                   QPoint(r.right - plain.textMargin, r.bottom - plain.textMargin))
                                 .intersected(area),
                             QColor(128, 128, 128));
        }
        for (const Box& box : plain.boxes) {
            const BoxText place = PlaceBoxText(plain, box, box.allDay ? plain.band : plain.grid);
            if (!place.clip.isEmpty()) painter.fillRect(place.clip, Qt::white);
        }
    }
    const int face = [&] {
        const gui::Color c = plain.style.face;
        return (static_cast<int>((c >> 16) & 0xFF) * 299 + static_cast<int>((c >> 8) & 0xFF) * 587 +
                static_cast<int>(c & 0xFF) * 114) / 1000;
    }();
    const auto isText = [face](uint32_t c) {
        return (static_cast<int>((c >> 16) & 0xFF) * 299 + static_cast<int>((c >> 8) & 0xFF) * 587 +
                static_cast<int>(c & 0xFF) * 114) / 1000 < face - 16;
    };
    const QRect window(0, 0, kOutput.width, kOutput.height);
    const QRect header(QPoint(0, 0), QPoint(kOutput.width - 1, plain.header.bottom()));
    struct Region {
        const char* name;
        QRect rect;
        long pixels = 0, differ = 0;
        QPoint first{-1, -1};
    };
    Region regions[] = {{"header and all-day band", header}, {"ruler", plain.ruler}, {"grid", plain.grid},
                        {"rest of the window", window}};
    const auto channelsDiffer = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
                kChannelTolerance)
                return true;
        return false;
    };
    for (int32_t y = 0; y < kOutput.height; ++y) {
        const uchar* skipped = skip.constScanLine(y);
        for (int32_t x = 0; x < kOutput.width; ++x) {
            if (skipped[x] == 255) continue;
            if (skipped[x] != 0 && (isText(ours(x, y)) || isText(theirs(x, y)))) continue;
            Region* in = &regions[3];
            for (Region& r : regions)
                if (r.rect.contains(x, y)) {
                    in = &r;
                    break;
                }
            ++in->pixels;
            if (!channelsDiffer(ours(x, y), theirs(x, y))) continue;
            if (in->differ++ == 0) in->first = QPoint(x, y);
        }
    }
    std::string why;
    for (const Region& r : regions) {
        char text[256];
        std::snprintf(text, sizeof text, "%s%s %ld of %ld", figures.empty() ? "" : ", ", r.name, r.differ, r.pixels);
        figures += text;
        if (!why.empty() || static_cast<double>(r.differ) <= kRegionTolerance * static_cast<double>(r.pixels)) continue;
        std::snprintf(text, sizeof text,
                      "the %s: %ld of its %ld pixels differ (at most %.2f %% may), the first (%d, %d): %06X in the "
                      "view, %06X in plain Qt",
                      r.name, r.differ, r.pixels, kRegionTolerance * 100, r.first.x(), r.first.y(),
                      ours(r.first.x(), r.first.y()), theirs(r.first.x(), r.first.y()));
        why = text;
    }
    if (!why.empty()) return why;
    // Each label and title: text in both, from the same column.
    std::vector<std::pair<QRect, QString>> texts;
    // The view's labels: the ruler's rows with text, as its own ruler lays
    // them out, whatever the plain side took.
    const TwDayGrid& grid = week.View().Grid();
    gui::Image measure(kOutput);
    gui::OutputDevice device(measure);
    device.SetFont(grid.eventFont);
    const int32_t originY = week.View().GetOriginY();
    for (const TwDayRuler::Label& label : TwDayRuler::Labels(grid, 0, 0, gui::Settings::GetInternational().clock24,
                                                             device.GetTextSize("12:00").width)) {
        const QRect r = QRect(QPoint(label.rect.left, label.rect.top + originY),
                              QPoint(label.rect.right, label.rect.bottom + originY))
                            .intersected(plain.ruler);
        // Where a whole line of it shows.
        if (r.height() >= grid.lineHeight) texts.emplace_back(r, ToQString(label.text));
    }
    for (size_t i = 0; i < plain.titles.size(); ++i)
        texts.emplace_back(QRect(QPoint(plain.titleClips[i].first, plain.titleClip.top()),
                                 QPoint(plain.titleClips[i].second, plain.titleClip.bottom())),
                           plain.titles[i].second);
    if (texts.size() < plain.titles.size() + 1) return "no ruler label showed whole";
    for (const auto& [rect, text] : texts) {
        const Ink a = InkIn(rect, face, ours), b = InkIn(rect, face, theirs);
        if (a.count >= 3 && b.count >= 3 && std::abs(a.left - b.left) <= 1) continue;
        return "\"" + text.toStdString() + "\" at (" + std::to_string(rect.left()) + ", " + std::to_string(rect.top()) +
               "): " + std::to_string(a.count) + " text pixels from x " + std::to_string(a.left) + " in the view, " +
               std::to_string(b.count) + " from x " + std::to_string(b.left) + " in plain Qt";
    }
    figures += ", " + std::to_string(texts.size() - plain.titles.size()) + " ruler labels and " +
               std::to_string(plain.titles.size()) + " day titles by their text";
    return {};
}

// The week paint, warm (titles laid out before) or first (every box with a
// title not drawn yet, on both sides, before each run).
bench::Timing WeekPaintRow(WeekScene& week, bool first, bool quick, bench::RatioTable& table) {
    const std::string label = "week of " + std::to_string(week.Events().size()) + ", " +
                              (first ? "first paint of new titles" : "titles laid out");
    if (!week.IsValid()) {
        table.Fail(label, "the week view did not load");
        return {};
    }
    PlainWeek plain = TakePlainWeek(week);
    // Both sides draw the icons of the resource file: without them the
    // pictures are not the week's.
    if (plain.reminder.isNull() || plain.recurrence.isNull() || plain.reminder.size() != plain.recurrence.size() ||
        week.View().GetReminderImage().IsEmpty() || week.View().GetRecurrenceImage().IsEmpty()) {
        table.Fail(label, "no reminder and recurrence icons: the resource file did not give them");
        return {};
    }
    const std::vector<QString> titles = [&] {
        std::vector<QString> out;
        for (const Box& box : plain.boxes) out.push_back(box.title);
        return out;
    }();
    QImage image(kOutput.width, kOutput.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::vector<gui::Rect> drawn;
    int round = 0;
    bench::Side ours{[&] { week.Paint(); }, {}};
    bench::Side qt{[&] {
                       QPainter painter(&image);
                       PaintPlainWeek(painter, plain, drawn);
                   },
                   {}};
    const auto retitlePlain = [&] {
        for (size_t i = 0; i < plain.boxes.size(); ++i) plain.boxes[i].title = NewTitle(titles[i], plain.boxes[i].number, round);
    };
    if (first) {
        ours.prepare = [&] { week.Retitle(++round); };
        qt.prepare = [&] {
            ++round;
            retitlePlain();
        };
    }
    // By the thread's CPU time: a paint is a few milliseconds, which a busy
    // machine's preemptions would otherwise swamp.
    const bench::Timing timing = bench::Interleave(ours, qt, {quick, 0, 0, true});
    // What each side showed in its last run: the view's boxes against the
    // reference's (with the plain side's last titles), then the corners.
    if (first) {
        ++round;
        week.Retitle(round);
        retitlePlain();
    }
    week.Paint();
    {
        QPainter painter(&image);
        PaintPlainWeek(painter, plain, drawn);
    }
    std::string why = BoxDifference(week.ShownBoxes(), plain.boxes, true);
    if (why.empty()) {
        std::vector<gui::Rect> placed;
        for (const Box& box : plain.boxes) placed.push_back(box.rect);
        std::sort(placed.begin(), placed.end(), Before);
        std::sort(drawn.begin(), drawn.end(), Before);
        if (placed.empty() || placed != drawn) why = "plain Qt drew other boxes than the reference placed";
    }
    if (why.empty()) why = CornerDifference(week, plain, image);
    std::string regions;
    if (why.empty()) why = PictureDifference(week, plain, image, regions);
    // TW_BENCH_PICTURES names a folder for both sides' last pictures.
    if (const char* folder = std::getenv("TW_BENCH_PICTURES"); folder != nullptr && *folder != '\0') {
        const std::string stem = std::string(folder) + "/week-" + std::to_string(week.Events().size()) +
                                 (first ? "-first" : "-warm");
        if (!week.Picture().SavePng(stem + "-view.png") || !image.save(QString::fromStdString(stem + "-plain.png")))
            std::printf("%s: the pictures could not be written to %s\n", label.c_str(), folder);
    }
    Shown shown;
    if (why.empty()) why = TextAndIconDifference(week, plain, image, shown);
    bool flagged = false;  // a box showing its title with an icon
    for (const Box& box : plain.boxes)
        if (!box.selected && (box.reminder || box.recurring) &&
            !PlaceBoxText(plain, box, box.allDay ? plain.band : plain.grid).icons.empty())
            flagged = true;
    if (why.empty() && flagged && shown.icons == 0) why = "no icon showed whole in a box";
    if (first) week.Retitle(0);
    std::printf("%s: %zu boxes shown; compared %d titles' first lines (%d by their first word's pixels) and %d icons "
                "in both pictures; pixels differing beyond the tolerance: %s\n",
                label.c_str(), plain.boxes.size(), shown.titles, shown.words, shown.icons,
                regions.empty() ? "not compared" : regions.c_str());
    table.Add(label, timing, why);
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    gui::test::Enable();
    // The views take their icons from the resource file beside bin/.
    CreateResourceManager();
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, true)) return 1;
    const bench::Plan plan{quick, 0, 0};
    bench::RatioTable table("bench_day_layout", "plain Qt");
    const std::vector<TwVEvent> records = SeededRecords();
    const std::vector<SceneEvent> events = SeededEvents();
    TwDayGrid grid;
    LayOutGrid(grid);
    TwDayLayout layout(grid);
    {
        const bench::Timing t = bench::Interleave({[&] { LayOut(layout, records); }, {}}, nullptr, plan);
        table.Add("lay out 2,000 events", t, BoxDifference(PlacedBoxes(layout), Spoilt(ReferenceBoxes(events, grid, {}))));
    }
    // Every placed box's frame and busy strip.
    {
        layout.visibleTop = 0;
        layout.visibleBottom = grid.rowY.back();
        gui::Image image({kOutput.width, grid.rowY.back() + 1});
        const gui::Rect all{0, 0, kOutput.width, grid.rowY.back()};
        const std::vector<Box> reference = Spoilt(ReferenceBoxes(events, grid, {}));
        QImage qtImage(kOutput.width, grid.rowY.back() + 1, QImage::Format_RGB32);
        qtImage.fill(Qt::white);
        std::vector<Box> drawn;
        const bench::Side ours{[&] {
                                   gui::OutputDevice device(image);
                                   for (uint16_t i = 0; i < layout.timedEventPieces.Count(); ++i)
                                       layout.DrawTimedPiece(device, *layout.timedEventPieces.At(i), false, false);
                                   for (uint16_t i = 0; i < layout.dayEventPieces.Count(); ++i)
                                       layout.DrawDayPiece(device, *layout.dayEventPieces.At(i), all, false, false);
                               },
                               {}};
        const bench::Side qt{[&] {
                                 QPainter painter(&qtImage);
                                 drawn.clear();
                                 for (const Box& box : reference) {
                                     const gui::Rect& r = box.rect;
                                     painter.setPen(QColor(0x40, 0x40, 0x40));
                                     painter.setBrush(QColor(0xE0, 0xE0, 0xE0));
                                     painter.drawRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
                                     painter.fillRect(r.left + 1, r.top + 1, 5, r.bottom - r.top - 1,
                                                      QColor(0, 0, 0xFF));
                                     drawn.push_back(box);
                                 }
                             },
                             {}};
        const bench::Timing t = bench::Interleave(ours, qt, plan);
        table.Add("boxes: frames and busy strips", t, BoxDifference(PlacedBoxes(layout), drawn));
    }
    // Strips, marks, boxes with texts and icons: ours alone.
    {
        // The lower half shows, so boxes are cut and the more marks are drawn.
        layout.visibleTop = grid.rowY.back() / 2;
        layout.visibleBottom = layout.visibleTop + kOutput.height - grid.headerHeight;
        gui::Image image({kOutput.width, grid.rowY.back() + 1});
        gui::Image icon({16, 16});
        gui::TextEngine engine;
        TwDayWordWidths widths;
        TwDayPainter painter(grid);
        painter.boxText = {&engine, &icon, &icon, layout.GetVisibleGridRect(), 0x000000, &widths};
        layout.marks = &painter;
        const gui::Rect all{0, 0, kOutput.width, grid.rowY.back()};
        const bench::Side ours{[&] {
                                   gui::OutputDevice device(image);
                                   painter.RebuildBusyRects(layout.timedEventPieces, layout.dayEventPieces);
                                   painter.PaintBusyStrips(device, layout.GetVisibleGridRect());
                                   layout.RedrawScrollIndicators(device);
                                   for (uint16_t i = 0; i < layout.timedEventPieces.Count(); ++i)
                                       layout.DrawTimedPiece(device, *layout.timedEventPieces.At(i), false, false);
                                   for (uint16_t i = 0; i < layout.dayEventPieces.Count(); ++i)
                                       layout.DrawDayPiece(device, *layout.dayEventPieces.At(i), all, false, false);
                               },
                               {}};
        table.Add("strips, marks, boxes with texts", bench::Interleave(ours, nullptr, plan), "-");
        layout.marks = nullptr;
    }
    std::vector<std::pair<int, std::pair<bench::Timing, bench::Timing>>> weeks;
    for (const int count : kWeekSizes) {
        WeekScene week(count);
        const bench::Timing warm = WeekPaintRow(week, false, quick, table);
        weeks.push_back({count, {warm, WeekPaintRow(week, true, quick, table)}});
    }
    table.Print();
    // The goals hold at every size: the paint at most kGoalRatio plain Qt's
    // CPU time (the median of the blocks' ratios, as the table gives it) and
    // at most kGoalMs (ours' median CPU time per paint).
    for (const auto& [count, rows] : weeks) {
        for (const auto& [label, t] :
             {std::pair{"titles laid out", rows.first}, std::pair{"first of new titles", rows.second}}) {
            if (t.ratios.empty()) continue;
            const double ms = bench::SpreadOf(t.ours).median * 1e3;
            const double ratio = bench::SpreadOf(t.ratios).median;
            std::printf("week paint, %s, %d events: median %.2f ms (plain Qt %.2f ms), %.2fx plain Qt (goals: at "
                        "most %.0f ms %s, at most %.0fx plain Qt %s)\n",
                        label, count, ms, bench::SpreadOf(t.peer).median * 1e3, ratio, kGoalMs,
                        bench::Met(ms <= kGoalMs), kGoalRatio, bench::Met(ratio <= kGoalRatio));
        }
    }
    benchmark::Shutdown();
    return bench::ExitStatus(table.AllMatched());
}
