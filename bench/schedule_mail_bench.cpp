// One schedule mail of 1,000 and of 10,000 new events (the most one mail
// may bring) taken by the mail receiver of a local calendar, from its
// delivery into the in-tray until it is filed as read. Goal: the cost grows
// with the events, 10,000 costing at most 12 times what 1,000 cost; the
// ratio of the medians is printed after the table beside the goal. The
// "longest turn" rows give the longest gap between two turns of a
// heartbeat timer on the GUI thread meanwhile. There is no peer by nature:
// no other program takes these mails into this calendar. The runs repeat in
// blocks, each mail with new uids; after them the calendar must hold every
// event of the last mail, by uid, and the mail must be filed as read.
// TW_BENCH_BREAK=1 expects one more event.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "bench/receiver_bench.h"
#include "platform/gui/application.h"
#include "platform/gui/timer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalRatio = 12;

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

// One row: mails of events new events, run after run.
bench::Timing MailRow(int64_t events, bool quick, bench::Timing& turns, std::string& difference) {
    bench::ReceiverBench client("tw_schedule_mail_bench");
    const std::string& maildir = client.Maildir();
    client.Receive(true);
    int round = 0;
    std::string prefix, name;
    Clock::time_point last;
    double turn = 0;
    gui::Timer heartbeat;
    heartbeat.SetTimeout(0);
    heartbeat.SetHandler([&] {
        const Clock::time_point now = Clock::now();
        turn = std::max(turn, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        heartbeat.Start();
    });
    const bench::Side take{[&] {
                               last = Clock::now();
                               heartbeat.Start();
                               fs::rename(maildir + "/tmp/" + name, maildir + "/new/" + name);
                               const std::string read = maildir + "/cur/" + name + ":2,S";
                               gui::Application::RunUntil([&] { return fs::exists(read); });
                               heartbeat.Stop();
                               turns.ours.push_back(turn / 1e3);
                           },
                           [&] {
                               // New uids each round: every event is a new item.
                               prefix = "r" + std::to_string(round++) + "-";
                               name = prefix + "mail";
                               std::ofstream(maildir + "/tmp/" + name, std::ios::binary) << Mail(prefix, events);
                               turn = 0;
                           }};
    // Each run lasts long enough to be timed alone.
    const bench::Timing t = bench::Interleave(take, nullptr, {quick, quick ? 3 : 5, 1});
    std::set<std::string> expected;
    for (int64_t i = 0; i < events; ++i) expected.insert(prefix + std::to_string(i));
    if (bench::Broken()) expected.insert(prefix + "spoilt");
    const std::set<std::string> uids = bench::CalendarUids(client.View(), prefix);
    if (!fs::exists(maildir + "/cur/" + name + ":2,S"))
        difference = "the last mail was not filed as read";
    else if (uids != expected)
        difference = std::to_string(uids.size()) + " of the last mail's events in the calendar, " +
                     std::to_string(expected.size()) + " sent";
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::StartReceiverBenchmarks(argc, argv, quick)) return 1;
    bench::RatioTable table("bench_schedule_mail", "-");
    table.SetNote("no peer: no other program takes these mails into this calendar");
    std::map<int64_t, double> medians;
    for (const int64_t events : {int64_t{1000}, int64_t{10000}}) {
        bench::Timing turns;
        std::string difference;
        const bench::Timing t = MailRow(events, quick, turns, difference);
        const std::string n = events == 1000 ? "1,000" : "10,000";
        table.Add("a mail of " + n + " events", t, difference);
        table.Add("a mail of " + n + " events, longest turn", turns, difference);
        medians[events] = bench::SpreadOf(t.ours).median;
    }
    table.Print();
    if (medians[1000] > 0) {
        const double ratio = medians[10000] / medians[1000];
        std::printf("1,000 events: %.2f s; 10,000 events: %.2f s; ratio %.1f (goal at most %.0f): %s\n",
                    medians[1000], medians[10000], ratio, kGoalRatio, ratio <= kGoalRatio ? "met" : "NOT met");
    }
    benchmark::Shutdown();
    return table.AllMatched() ? 0 : 1;
}
