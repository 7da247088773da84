// The combined view opened on a local calendar of 1,000 and 10,000 seeded
// events in a scratch folder: 1280 x 1024 offscreen, search form, event
// view, calendar and task list shown, the week mode, busy days on. Each
// iteration runs from the creator's call until the week view has its week
// loaded and has painted it. Goal: at most 300 ms at 10,000 events (the
// "goal_ms" counter stands beside each row).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "bench/bench_main.h"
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

// Events over a year around today, a seventh of them in this week.
void AddEvents(LocalDataView& view, int count) {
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
        changes.Append(*record);
    }
    view.updateContainer(UString(u"Client.Rights.Events"), UString(), changes);
}

void BM_OpenCombinedView(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    test_support::TempFolder folder("tw_combined_view_bench");
    gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder.Text());
    gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder.In("data"));
    (void)CreateFormatManager(binding::Wide(folder.In("format.cal")));
    auto queue = std::make_unique<TwGuiJobQueue>();
    SetEventPoster(queue.get());
    {
        TwEnvironmentOptions environment;
        environment.Name = u"Events";
        auto root =
            std::make_unique<frame_test::FakeRoot>(environment, TwClientSession::Get().GetDefaultServerConnection());
        AddEvents(*root->GetLocalDataView().object, count);
        // Local writes are stored behind the caller's back; a read queued
        // after them returns once they are, so no iteration pays for them.
        (void)root->GetLocalDataView().object->getAccessMode(UString(u"Client.Rights.Events"), UString());
        TwRunningOptions& running = root->GetRunningOptionsState()->GetRunningOptions();
        gui::Window window = root->GetWindow();
        window.SetPosSize(0, 0, 1280, 1024);
        window.Show();
        for (auto _ : state) {
            running.CombinedViewOptions = TwComboViewOptions();
            running.CombinedViewOptions.Visibility = 0x17;
            running.CombinedViewOptions.WhichEventView = TwEventViewComponent::kWeek;
            running.SmallCalendarOptions.ShowEvents = 1;
            std::unique_ptr<TwFrameComponent> made = CreateCombinedViewComponent(*root, UString(u".component:tw/cmbview"));
            auto& view = static_cast<TwCombinedView&>(*made);
            gui::Window(view.GetWindow()).SetPosSize(0, 0, 1280, 1024);
            TwCalendarView* week = view.GetEventComponent().GetDayView();
            gui::Application::RunUntil([&] { return week == nullptr || week->IsDataLoaded(); });
            gui::Window(view.GetWindow()).Update();
            state.PauseTiming();
            made.reset();
            queue->RunJobs();
            state.ResumeTiming();
        }
    }
    state.counters["goal_ms"] = kGoalMs;
    TwClientSession::Release();
    SetEventPoster(nullptr);
    queue.reset();
    DeleteFormatManager();
    gui::PathSettingsTable::Get().Reset();
}

BENCHMARK(BM_OpenCombinedView)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    gui::test::Enable();
    CreateResourceManager();
    RegisterFormControlCreators();
    RegisterDayView();
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    UnregisterDayView();
    return 0;
}
