// One schedule mail of 1,000 and of 10,000 new events (the most one mail
// may bring) taken by the mail receiver of a local calendar, from its
// delivery into the in-tray until it is filed as read. Goal: the cost grows
// with the events, 10,000 costing at most 12 times what 1,000 cost; the
// ratio is printed after the rows beside the goal. "longest_turn_ms" is the
// longest gap between two turns of a heartbeat timer on the GUI thread
// meanwhile. Each round checks that every event of its mail was stored.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/receiver_bench.h"
#include "client/session/TwClientSession.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/values/TwContainerObject.h"
#include "platform/gui/application.h"
#include "platform/gui/timer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalRatio = 12;

// The seconds each size took, for the ratio.
std::map<int64_t, double>& Seconds() {
    static std::map<int64_t, double> seconds;
    return seconds;
}

std::string Mail(const std::string& prefix, int64_t events) {
    std::string text = "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: <!> Planning\r\n"
                       "Date: Tue, 05 Mar 2024 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n--sep\r\nContent-Type: text/plain\r\n\r\n"
                       "A schedule notice.\r\n\r\n--sep\r\nContent-Type: text/x-vCalendar\r\n\r\n"
                       "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (int64_t i = 0; i < events; ++i) {
        text += "BEGIN:VEVENT\r\nUID:" + prefix + std::to_string(i) + "\r\nX-METHOD:REQUEST\r\nSUMMARY:Item " +
                std::to_string(i) +
                "\r\nDTSTART:20240306T100000Z\r\nDTEND:20240306T110000Z\r\n"
                "ATTENDEE;ROLE=ORGANIZER:ann@example.org\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n\r\n--sep--\r\n";
}

// How many of the events prefix0 .. prefix(events - 1) the local calendar holds.
int64_t CountStored(const std::string& prefix, int64_t events) {
    const tools::Ref<TwScheduleServer> server = TwClientSession::Get().GetLocalServer();
    TwStoredContainer* stored =
        server ? server->GetBaseContainer(binding::UString(TwScheduleServer::kEventsName), binding::UString()) : nullptr;
    if (stored == nullptr) return 0;
    int64_t count = 0;
    for (int64_t i = 0; i < events; ++i) {
        const auto* item = dynamic_cast<const TwContainerObject*>(stored->FindByUid(binding::Wide(prefix + std::to_string(i))));
        if (item != nullptr && item->removed == 0) ++count;
    }
    return count;
}

void BM_ScheduleMail(benchmark::State& state) {
    const int64_t events = state.range(0);
    bench::ReceiverBench client("tw_schedule_mail_bench");
    const std::string& maildir = client.Maildir();
    client.Receive(true);
    double longest = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // New uids each round: every event is a new item.
        const std::string prefix = "r" + std::to_string(round++) + "-";
        const std::string mail = Mail(prefix, events);
        const std::string name = prefix + "mail";
        const std::string tmp = maildir + "/tmp/" + name;
        std::ofstream(tmp, std::ios::binary) << mail;
        Clock::time_point last = Clock::now();
        double turn = 0;
        gui::Timer heartbeat;
        heartbeat.SetTimeout(0);
        heartbeat.SetHandler([&] {
            const Clock::time_point now = Clock::now();
            turn = std::max(turn, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            heartbeat.Start();
        });
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        last = start;
        heartbeat.Start();
        fs::rename(tmp, maildir + "/new/" + name);
        const std::string read = maildir + "/cur/" + name + ":2,S";
        gui::Application::RunUntil([&] { return fs::exists(read); });
        heartbeat.Stop();
        Seconds()[events] = std::chrono::duration<double>(Clock::now() - start).count();
        longest = std::max(longest, turn);
        state.PauseTiming();
        const int64_t stored = CountStored(prefix, events);
        state.ResumeTiming();
        if (stored != events) {
            state.SkipWithError(("only " + std::to_string(stored) + " events of the mail were stored").c_str());
            break;
        }
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["longest_turn_ms"] = longest;
}

BENCHMARK(BM_ScheduleMail)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (!bench::StartReceiverBenchmarks(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& seconds = Seconds();
    if (seconds.count(1000) != 0 && seconds.count(10000) != 0 && seconds.at(1000) > 0) {
        const double ratio = seconds.at(10000) / seconds.at(1000);
        std::printf("1,000 events: %.2f s; 10,000 events: %.2f s; ratio %.1f (goal at most %.0f)\n", seconds.at(1000),
                    seconds.at(10000), ratio, kGoalRatio);
    }
    return 0;
}
