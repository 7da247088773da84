// One schedule mail of 1,000 and of 10,000 new events (the most one mail
// may bring) taken by the mail receiver of a local calendar, from its
// delivery into the in-tray until it is filed as read. Goal: the cost grows
// with the events, 10,000 costing at most 12 times what 1,000 cost; the
// ratio of the medians is printed after the table beside the goal. The
// "longest turn" rows give the longest gap between two turns of a
// heartbeat timer on the GUI thread meanwhile. There is no peer by nature:
// no other program takes these mails into this calendar. The runs repeat in
// blocks, the two sizes in turn, each mail with new uids on a day of its
// own; after each run the calendar must hold every event of that mail, by
// uid, and the mail must be filed as read.
// TW_BENCH_BREAK=1 expects one more event.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/receiver_bench.h"
#include "platform/gui/application.h"
#include "platform/gui/timer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalRatio = 12;
// The longest wait for one mail to be filed as read, far past what the
// largest mail takes on a loaded machine.
constexpr auto kLongestWait = std::chrono::minutes(5);

// The day of the n-th mail's events: one day each, so that checking a mail
// queries its events alone (a query gives at most 65,535 entries, and the
// calendar holds every mail's).
tools::Date DayOfMail(int n) {
    using namespace std::chrono;
    const year_month_day day{sys_days{year{2024} / March / 6} + days{n}};
    return tools::Date(static_cast<uint16_t>(static_cast<int>(day.year())), static_cast<uint16_t>(unsigned{day.month()}),
                       static_cast<uint16_t>(unsigned{day.day()}));
}

std::string Mail(const std::string& prefix, int64_t events, tools::Date day) {
    const std::string date = std::to_string(day.GetDate());
    std::string text = "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: <!> Planning\r\n"
                       "Date: Tue, 05 Mar 2024 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n--sep\r\nContent-Type: text/plain\r\n\r\n"
                       "A schedule notice.\r\n\r\n--sep\r\nContent-Type: text/x-vCalendar\r\n\r\n"
                       "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (int64_t i = 0; i < events; ++i) {
        text += "BEGIN:VEVENT\r\nUID:" + prefix + std::to_string(i) + "\r\nX-METHOD:REQUEST\r\nSUMMARY:Item " +
                std::to_string(i) +
                "\r\nDTSTART:" + date + "T100000Z\r\nDTEND:" + date + "T110000Z\r\n"
                "ATTENDEE;ROLE=ORGANIZER:ann@example.org\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n\r\n--sep--\r\n";
}

// One size of mail: each run takes a mail of new uids; the round's uids are
// checked before the next mail of this size goes in, and the last one's
// after the blocks.
struct MailSize {
    explicit MailSize(int64_t count) : events(count) {}
    int64_t events;
    int round = 0;
    int number = 0;  // of the last mail, among both sizes
    std::string prefix, name, difference;
    bench::Timing turns;

    // The last mail's events must all be in the calendar and it filed as
    // read; the first miss is kept.
    void Check(const bench::ReceiverBench& client) {
        if (name.empty() || !difference.empty()) return;
        std::set<std::string> expected;
        for (int64_t i = 0; i < events; ++i) expected.insert(prefix + std::to_string(i));
        if (bench::Broken()) expected.insert(prefix + "spoilt");
        const std::set<std::string> uids = bench::CalendarUids(client.View(), prefix, DayOfMail(number),
                                                               DayOfMail(number + 1));
        if (!fs::exists(client.Maildir() + "/cur/" + name + ":2,S"))
            difference = "mail " + name + " was not filed as read";
        else if (uids != expected)
            difference = "mail " + name + ": " + std::to_string(uids.size()) + " of its events in the calendar, " +
                         std::to_string(expected.size()) + " sent";
    }
};

// Says on stderr which mail was not taken, where the receiver stands and
// its last warnings.
void TellStall(const bench::ReceiverBench& client, const std::string& name) {
    const TwVCSReceiver* receiver = client.Receiver();
    std::fprintf(stderr, "mail %s was not filed as read in time: in new/ %s, in refused/ %s; receiver: %s\n", name.c_str(),
                 fs::exists(client.Maildir() + "/new/" + name) ? "yes" : "no",
                 fs::exists(client.Maildir() + "/refused/" + name) ? "yes" : "no",
                 receiver == nullptr ? "none"
                 : (std::to_string(receiver->GetQueueLength()) + " queued, " +
                    (receiver->IsImporting() ? "importing" : "not importing"))
                       .c_str());
    for (const std::string& line : client.Warnings()) std::fprintf(stderr, "  receiver warning: %s\n", line.c_str());
}

// Both sizes into one calendar, in turn within each block so that both see
// a calendar of about the same size. Returns the large mail's time over the
// small one's, per block.
std::vector<double> MailRows(MailSize& small, MailSize& large, bool quick, bench::Timing& smallTimes,
                             bench::Timing& largeTimes) {
    bench::ReceiverBench client("tw_schedule_mail_bench");
    const std::string& maildir = client.Maildir();
    client.Receive(true);
    int sizeTag = 0;
    int mails = 0;
    Clock::time_point last;
    double turn = 0;
    bool stalled = false;  // a mail was not taken: later ones are not waited for
    gui::Timer heartbeat;
    heartbeat.SetTimeout(0);
    heartbeat.SetHandler([&] {
        const Clock::time_point now = Clock::now();
        turn = std::max(turn, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        heartbeat.Start();
    });
    const auto side = [&](MailSize& m) {
        const int tag = sizeTag++;
        MailSize* const mail = &m;
        return bench::Side{[&, mail] {
                               last = Clock::now();
                               heartbeat.Start();
                               fs::rename(maildir + "/tmp/" + mail->name, maildir + "/new/" + mail->name);
                               const std::string read = maildir + "/cur/" + mail->name + ":2,S";
                               // A mail the receiver loses ends the waiting, named with where the
                               // receiver stands, rather than holding the run for ever.
                               const Clock::time_point giveUp = Clock::now() + kLongestWait;
                               gui::Application::RunUntil(
                                   [&] { return stalled || fs::exists(read) || Clock::now() > giveUp; });
                               heartbeat.Stop();
                               if (!stalled && !fs::exists(read)) {
                                   stalled = true;
                                   TellStall(client, mail->name);
                               }
                               mail->turns.ours.push_back(turn / 1e3);
                           },
                           [&, tag, mail] {
                               mail->Check(client);
                               // New uids each round: every event is a new item.
                               mail->prefix = "r" + std::to_string(tag) + "-" + std::to_string(mail->round++) + "-";
                               mail->name = mail->prefix + "mail";
                               mail->number = mails++;
                               std::ofstream(maildir + "/tmp/" + mail->name, std::ios::binary)
                                   << Mail(mail->prefix, mail->events, DayOfMail(mail->number));
                               turn = 0;
                           }};
    };
    const bench::Side takeSmall = side(small);
    const bench::Side takeLarge = side(large);
    // Each run lasts long enough to be timed alone. As peer, the large
    // mail's ratios are small / large per block.
    const bench::Timing t = bench::Interleave(takeSmall, takeLarge, {quick, quick ? 3 : 5, 1});
    small.Check(client);
    large.Check(client);
    // The warm-up run of each size is not one of the blocks.
    for (MailSize* m : {&small, &large}) {
        if (!m->turns.ours.empty()) m->turns.ours.erase(m->turns.ours.begin());
    }
    smallTimes.ours = t.ours;
    largeTimes.ours = t.peer;
    smallTimes.runs = largeTimes.runs = t.runs;
    std::vector<double> growth;
    for (const double r : t.ratios) growth.push_back(r > 0 ? 1 / r : 0);
    return growth;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::StartReceiverBenchmarks(argc, argv, quick)) return 1;
    bench::RatioTable table("bench_schedule_mail", "-");
    table.SetNote("no peer: no other program takes these mails into this calendar");
    MailSize small(1000), large(10000);
    bench::Timing smallTimes, largeTimes;
    const std::vector<double> growth = MailRows(small, large, quick, smallTimes, largeTimes);
    for (MailSize* m : {&small, &large}) {
        const std::string n = m->events == 1000 ? "1,000" : "10,000";
        table.Add("a mail of " + n + " events", m == &small ? smallTimes : largeTimes, m->difference);
        table.Add("a mail of " + n + " events, longest turn", m->turns, m->difference);
    }
    table.Print();
    if (!growth.empty()) {
        const bench::Spread g = bench::SpreadOf(growth);
        std::printf("1,000 events: median %.2f s; 10,000 events: median %.2f s; ratio per block min %.1f, median %.1f, "
                    "max %.1f (goal: median at most %.0f): %s\n",
                    bench::SpreadOf(smallTimes.ours).median, bench::SpreadOf(largeTimes.ours).median, g.min, g.median,
                    g.max, kGoalRatio, bench::Met(g.median <= kGoalRatio));
    }
    benchmark::Shutdown();
    return bench::ExitStatus(table.AllMatched());
}
