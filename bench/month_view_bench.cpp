// A month view of 1280 x 1024 pixels (May 2026, Monday first, the default
// options) over 1,000 seeded events: one in five all-day (1 to 4 days, some
// across a row break), the others timed (30 minutes to 3 hours, on the half
// hour, some over midnight; a third with a reminder, a quarter recurring).
// Arrange: the pieces sorted, given lines and placed (ArrangePieces with
// all), alone. Paint: the view's arrangement and whole paint into an image
// through the GUI layer (goal: at most 16 ms), beside plain QPainter drawing
// of the same cells, title bars, bars and entry titles into a QImage, the
// entries as the arrangement placed them (taken once, outside the time).
// The sides run in turn in blocks; after them every entry the view's last
// paint shows must be one plain Qt drew, rectangle and title.
// TW_BENCH_BREAK=1 moves one entry of plain Qt's.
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

TwPropertySetUpdateList SeededRecords() {
    std::mt19937 random(84);
    static const char16_t* const kTitles[] = {u"Call", u"Team meeting", u"Budget review with the customer",
                                              u"Workshop on the new release and its planning"};
    std::vector<std::u16string> uids;
    uids.reserve(kEvents);
    TwPropertySetUpdateList list;
    for (int i = 0; i < kEvents; ++i) {
        std::u16string& uid = uids.emplace_back(u"b");
        for (const char digit : std::to_string(i)) uid.push_back(static_cast<char16_t>(digit));
        const Date day = kFirstShown + static_cast<int32_t>(random() % kShownDays);
        grab_records::Item item{uids.back().c_str(), kTitles[random() % 4], {}, {}, false, 2};
        item.reminder = random() % 3 == 0;
        item.recurring = random() % 4 == 0;
        if (i % 5 == 0) {
            item.allDay = true;
            item.busyType = 4;
            item.start = DateTime(day, Time(0));
            item.end = DateTime(day + static_cast<int32_t>(1 + random() % 4), Time(0));
        } else {
            const int64_t startSlot = random() % 48;
            const int64_t slots = 1 + random() % 6;
            item.start = DateTime::AfterMidnight(day, startSlot * 1800);
            item.end = DateTime::AfterMidnight(day, (startSlot + slots) * 1800);
            item.busyType = static_cast<uint16_t>(2 + random() % 3);
        }
        const TwPropertySetUpdateList one = grab_records::Records({item});
        list.Append(*one.At(0));
    }
    list.Append()->Type = TwClientDataView::kLoadComplete;
    return list;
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
    Scene() : scratch_("tw_month_view_bench") {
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
        server_->listener_->updateQuery(SeededRecords());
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
    int Pieces() const { return view_->layout.dayPieces.Count() + view_->layout.timedPieces.Count(); }

private:
    test_support::TempFolder scratch_;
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

PlainMonth TakePlainMonth(Scene& scene) {
    TwMonthView& view = scene.View();
    scene.Arrange();
    PlainMonth plain;
    for (const auto& cell : view.sheet.dayCells) {
        const gui::Rect title = view.sheet.GetTitleRect(cell->rect);
        const gui::Rect body = view.sheet.GetBodyRect(cell->rect);
        plain.cells.push_back({QRect(title.left, title.top, title.GetWidth(), title.GetHeight()),
                               QRect(body.left, body.top, body.GetWidth(), body.GetHeight()),
                               QString::fromStdString(cell->dayText)});
    }
    for (TwEventPieceList* list : {&view.layout.dayPieces, &view.layout.timedPieces})
        for (uint16_t i = 0; i < list->Count(); ++i)
            if (!list->At(i)->Rect.IsEmpty()) plain.entries.push_back(EntryOf(*list->At(i)));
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
        table.Add("arrange 1,000 events", bench::Interleave({[&] { scene.Arrange(); }, {}}, nullptr, plan), "-");
        const PlainMonth plain = TakePlainMonth(scene);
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
    }
    table.Print();
    const double ms = bench::SpreadOf(paint.ours).median * 1e3;
    std::printf("month arrange and paint, %d events: median %.2f ms (goal: at most %.0f ms): %s\n", kEvents, ms,
                kGoalMs, ms <= kGoalMs ? "met" : "NOT met");
    benchmark::Shutdown();
    return table.AllMatched() ? 0 : 1;
}
