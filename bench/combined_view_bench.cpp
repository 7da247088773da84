// The combined view opened on a local calendar of 1,000 and 10,000 seeded
// events in a scratch folder: 1280 x 1024 offscreen, search form, event
// view, calendar and task list shown, the week mode, busy days on. Each run
// goes from the creator's call until the week view has its week loaded and
// has painted it; the view is closed outside the time. Goal: at most 300 ms
// at 10,000 events. There is no peer by nature: no other program opens this
// view. Each row runs in blocks, repeated; after them the week the last
// opening shows must hold exactly the seeded events of its dates (start and
// end of each). TW_BENCH_BREAK=1 leaves one event out of the expected ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "client/browsers/TwCalendarControl.h"
#include "client/forms/TwControlFactory.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwOptions.h"
#include "client/options/TwRunningOptions.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/views/combined/CreateCombinedViewComponent.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/day/RegisterDayView.h"
#include "client/views/day/TwDayView.h"
#include "core/dataview/TwEventPoster.h"
#include "core/dataview/TwFormatManager.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "tests/client/frame/frame_tree_support.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;
using tools::Date;
using tools::DateTime;
using tools::Time;

constexpr double kGoalMs = 300;

using Span = std::pair<DateTime, DateTime>;

// Events over a year around today, a seventh of them in this week; their
// starts and ends go to spans.
void AddEvents(LocalDataView& view, int count, std::vector<Span>& spans) {
    std::mt19937 random(120);
    const Date today = Date::Today();
    const Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
    TwPropertySetUpdateList changes;
    for (int i = 0; i < count; ++i) {
        std::string number = "e";
        number += std::to_string(i);
        const std::u16string uid(number.begin(), number.end());
        TwPropertySetUpdateList one = test_support::TitledInsert(uid.c_str(), u"Meeting");
        TwPropertySetUpdate* record = one.At(0);
        const int32_t offset = i % 7 == 0 ? static_cast<int32_t>(random() % 7) : static_cast<int32_t>(random() % 365) - 182;
        const uint32_t hour = 7 + static_cast<uint32_t>(random() % 10);
        TwValueHolder value;
        InsertDateTime(value, DateTime(monday + offset, Time(hour, 0)));
        AppendPropertyValue(record->Values, UString(u"StartDate"), value);
        InsertDateTime(value, DateTime(monday + offset, Time(hour + 1, 30)));
        AppendPropertyValue(record->Values, UString(u"EndDate"), value);
        spans.emplace_back(DateTime(monday + offset, Time(hour, 0)), DateTime(monday + offset, Time(hour + 1, 30)));
        changes.Append(*record);
    }
    view.updateContainer(UString(u"Client.Rights.Events"), UString(), changes);
}

// The first difference between the events the week shows and the seeded
// ones of its dates, or empty.
std::string WeekDifference(TwCalendarView* week, std::vector<Span> spans) {
    auto* day = dynamic_cast<TwDayView*>(week);
    if (day == nullptr || !day->IsDataLoaded()) return "the week view did not load";
    const std::vector<Date>& dates = day->Grid().GetShownDates();
    if (dates.empty()) return "the week view shows no dates";
    std::erase_if(spans, [&](const Span& s) { return !std::binary_search(dates.begin(), dates.end(), s.first.GetDate()); });
    if (bench::Broken() && !spans.empty()) spans.pop_back();
    std::vector<Span> shown;
    for (const TwEventPieceList* list : {&day->Layout().timedEventPieces, &day->Layout().dayEventPieces})
        for (uint16_t i = 0; i < list->Count(); ++i)
            if (list->At(i)->Previous == nullptr) shown.emplace_back(list->At(i)->GetStart(), list->At(i)->GetEnd());
    std::sort(spans.begin(), spans.end());
    std::sort(shown.begin(), shown.end());
    std::printf("bench_combined_view: the week shows %zu events, each compared\n", shown.size());
    if (shown == spans) return {};
    return std::to_string(shown.size()) + " events shown, " + std::to_string(spans.size()) + " seeded in the week";
}

// One row: the view opened on count events, run after run.
bench::Timing OpenRow(int count, const bench::Plan& plan, std::string& difference) {
    test_support::TempFolder folder("tw_combined_view_bench");
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
    gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.In("data"));
    (void)CreateFormatManager(binding::Wide(folder.In("format.cal")));
    auto queue = std::make_unique<TwGuiJobQueue>();
    SetEventPoster(queue.get());
    bench::Timing timing;
    {
        TwEnvironmentOptions environment;
        environment.Name = u"Events";
        auto root =
            std::make_unique<frame_test::FakeRoot>(environment, TwClientSession::Get().GetDefaultServerConnection());
        std::vector<Span> spans;
        AddEvents(*root->GetLocalDataView().object, count, spans);
        // Local writes are stored behind the caller's back; a read queued
        // after them returns once they are, so no run pays for them.
        (void)root->GetLocalDataView().object->getAccessMode(UString(u"Client.Rights.Events"), UString());
        TwRunningOptions& running = root->GetRunningOptionsState()->GetRunningOptions();
        gui::Window window = root->GetWindow();
        window.SetPosSize(0, 0, 1280, 1024);
        window.Show();
        std::unique_ptr<TwFrameComponent> made;
        TwCalendarView* week = nullptr;
        const bench::Side open{[&] {
                                   made = CreateCombinedViewComponent(*root, UString(u".component:tw/cmbview"));
                                   auto& view = static_cast<TwCombinedView&>(*made);
                                   gui::Window(view.GetWindow()).SetPosSize(0, 0, 1280, 1024);
                                   week = view.GetEventComponent().GetDayView();
                                   gui::Application::RunUntil([&] { return week == nullptr || week->IsDataLoaded(); });
                                   gui::Window(view.GetWindow()).Update();
                               },
                               [&] {
                                   made.reset();
                                   queue->RunJobs();
                                   running.CombinedViewOptions = TwComboViewOptions();
                                   running.CombinedViewOptions.Visibility = 0x17;
                                   running.CombinedViewOptions.WhichEventView = TwEventViewComponent::kWeek;
                                   running.SmallCalendarOptions.ShowEvents = 1;
                               }};
        timing = bench::Interleave(open, nullptr, plan);
        difference = WeekDifference(week, std::move(spans));
        made.reset();
        queue->RunJobs();
    }
    TwClientSession::Release();
    SetEventPoster(nullptr);
    queue.reset();
    DeleteFormatManager();
    gui::PathSettingsTable::Get().Reset();
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    gui::test::Enable();
    CreateResourceManager();
    RegisterFormControlCreators();
    RegisterDayView();
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    bench::RatioTable table("bench_combined_view", "-");
    table.SetNote("no peer: no other program opens this view; the goal is at most 300 ms at 10,000 events");
    // Each run lasts long enough to be timed alone.
    const bench::Plan plan{quick, 0, 1};
    double ms = 0;
    for (const int count : {1000, 10000}) {
        std::string difference;
        const bench::Timing t = OpenRow(count, plan, difference);
        char row[64];
        std::snprintf(row, sizeof row, "open on %d events, to first paint", count);
        table.Add(row, t, difference);
        ms = bench::SpreadOf(t.ours).median * 1e3;
    }
    table.Print();
    std::printf("combined view opened on 10,000 events: median %.0f ms (goal: at most %.0f ms): %s\n", ms, kGoalMs,
                bench::Met(ms <= kGoalMs));
    benchmark::Shutdown();
    UnregisterDayView();
    return bench::ExitStatus(table.AllMatched());
}
