// In-trays of 100, 500 and 2,000 messages taken by the mail receiver of a
// local calendar: a tenth of them schedule requests imported into the
// calendar, one in 400 (at least one) a hostile message of 932k empty parts
// (8 MiB) that is set aside unparsed, the rest ordinary mails of 3 KB (of
// 2,000: 1,795 ordinary, 200 requests, 5 hostile). Each run goes from
// switching the receiver on until every message has been read; the in-tray
// is filled outside the time. Two goals. The price of isolation, at every
// size: the messages are read as the client reads them, in a reader process
// (one for many messages), beside the same in-tray with every message
// parsed in-process on the in-tray's worker (no process, no limits): at
// most 1.5x its time. These runs leave the GUI thread's event loop as the
// product runs it: nothing on it but the receiver's own work. The GUI
// thread is never busy for more than 100 ms at a time: runs of ours of
// their own, 2,000 messages, the first of them before any other run (what a
// user meets first), keep a heartbeat timer on the GUI thread; the "longest
// turn" rows give the longest gap between two of its turns (every event
// handled between them counted in) and the GUI thread's CPU time in its
// longest turn, which a loaded machine does not stretch. The compared runs
// repeat in blocks that interleave the two sides; after each run every
// message must be where it belongs (each request taken into cur/, each
// ordinary mail read and left in new/, each hostile one set aside), every
// message but the hostile ones must have been read, none left unread, and
// the calendar must hold exactly the requests' events. TW_BENCH_BREAK=1
// expects one more request.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

#include "bench/receiver_bench.h"
#include "platform/gui/application.h"
#include "platform/gui/timer.h"
#include "platform/mail/mail_reader.h"
#include "platform/mail/maildir_message.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalMs = 100;
constexpr double kGoalRatio = 1.5;
// The longest a run may take before its messages count as not read.
constexpr int kRunLimitSeconds = 600;
constexpr int kSizes[] = {100, 500, 2000};
// Runs of ours with the heartbeat (the quick mode one).
constexpr int kTurnRuns = 3;

// The in-tray of the run under way: its messages, one in ten a request, one
// in 400 (at least one) hostile.
int g_messages = 2000;
// The requests' uids begin with it: each in-tray's own, so the events an
// earlier in-tray left in the calendar are not counted as this one's.
std::string g_uidPrefix = "bench-";
int Requests() { return g_messages / 10; }
int HostileCount() { return std::max(1, g_messages / 400); }

// CPU time of the calling thread: on a busy machine a turn's wall time also
// holds the time others ran.
double ThreadCpuMs() {
    timespec now{};
    (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string Ordinary(int i) {
    std::string text = "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: Note " + std::to_string(i) +
                       "\r\nDate: Tue, 05 Mar 2024 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    while (text.size() < 3000) text += "A line of an ordinary message that the receiver reads and leaves.\r\n";
    return text;
}

std::string Request(int i) {
    const std::string uid = g_uidPrefix + std::to_string(i);
    return "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: <!> Planning\r\n"
           "Date: Tue, 05 Mar 2024 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n--sep\r\nContent-Type: text/plain\r\n\r\n"
           "A schedule notice.\r\n\r\n--sep\r\nContent-Type: text/x-vCalendar\r\n\r\n"
           "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:" +
           uid +
           "\r\nX-METHOD:REQUEST\r\nSUMMARY:Planning\r\nDTSTART:20240306T100000Z\r\nDTEND:20240306T110000Z\r\n"
           "ATTENDEE;ROLE=ORGANIZER:ann@example.org\r\nATTENDEE;ROLE=ATTENDEE:bob@example.org\r\n"
           "END:VEVENT\r\nEND:VCALENDAR\r\n\r\n--sep--\r\n";
}

// The shape that once built a tree of its whole size: empty parts up to
// the largest message read.
std::string Hostile() {
    std::string text = "Subject: <!> parts\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    while (text.size() + 7 <= mail::kMaxMessageFileSize) text += "--b\r\n\r\n";
    return text;
}

bool IsHostile(int i) { return i % (g_messages / HostileCount()) == g_messages / HostileCount() - 1; }
bool IsRequest(int i) { return !IsHostile(i) && i % (g_messages / Requests()) == 0; }

// Where the messages and the requests' events should be against where they
// are: the first difference, or empty.
std::string PlacesDifference(const std::string& maildir, const LocalDataViewRef& view) {
    std::set<std::string> taken, setAside, left, requests;
    for (int i = 0; i < g_messages; ++i) {
        (IsHostile(i) ? setAside : IsRequest(i) ? taken : left).insert(bench::MessageName(i, ".bench"));
        if (IsRequest(i)) requests.insert(g_uidPrefix + std::to_string(i));
    }
    if (bench::Broken()) requests.insert(g_uidPrefix + "spoilt");
    if (bench::MessageNames(maildir + "/cur") != taken) return std::to_string(bench::MessageNames(maildir + "/cur").size()) + " messages taken, " +
                                                 std::to_string(taken.size()) + " requests sent";
    if (bench::MessageNames(maildir + "/refused") != setAside) return "other messages set aside than the hostile ones";
    if (bench::MessageNames(maildir + "/new") != left) return "other messages left unread than the ordinary ones";
    const std::set<std::string> uids = bench::CalendarUids(view, g_uidPrefix);
    if (uids != requests) return std::to_string(uids.size()) + " events in the calendar, " +
                                 std::to_string(requests.size()) + " requests sent";
    return {};
}

// What went wrong with a run: a message not read (left unread, or the run
// ended before all were), else where the messages are against where they
// should be; empty when all is well.
std::string RunDifference(bench::ReceiverBench& client, size_t parsed) {
    for (const std::string& warning : client.Warnings()) {
        if (warning.find("left unread") != std::string::npos || warning.find("is left in new/") != std::string::npos) {
            return "a message was not read: " + warning;
        }
    }
    if (parsed != static_cast<size_t>(g_messages - HostileCount())) {
        return std::to_string(parsed) + " messages read of " + std::to_string(g_messages - HostileCount());
    }
    return PlacesDifference(client.Maildir(), client.View());
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::StartReceiverBenchmarks(argc, argv, quick)) return 1;
    bench::RatioTable compared("bench_in_tray", "in-process");
    compared.SetNote("ours: each message read in a reader process, one for many messages; in-process: parsed on the "
                     "in-tray's worker, no process and no limits; goal at most 1.5x at every size");
    bench::RatioTable table("bench_in_tray", "-");
    table.SetNote("no peer: no other program takes this in-tray into this calendar; the goal is a longest turn of at "
                  "most 100 ms while 2,000 messages are read in a reader process, runs of their own with a heartbeat "
                  "timer on the GUI thread");
    bench::Timing turns, turnsCpu;
    std::string turnsDifference;
    std::vector<std::pair<int, bench::Timing>> sizes;
    {
        bench::ReceiverBench client("tw_in_tray_bench");
        const std::string& maildir = client.Maildir();
        TwVCSReceiver* receiver = client.Receiver();
        const std::string hostile = Hostile();
        Clock::time_point last;
        double lastCpu = 0, turn = 0, turnCpu = 0;
        size_t parsed = 0;
        gui::Timer heartbeat;
        heartbeat.SetTimeout(0);
        heartbeat.SetHandler([&] {
            const Clock::time_point now = Clock::now();
            const double cpu = ThreadCpuMs();
            turn = std::max(turn, std::chrono::duration<double, std::milli>(now - last).count());
            turnCpu = std::max(turnCpu, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
            heartbeat.Start();
        });
        // Until the receiver has queued the in-tray and worked off its
        // queue, read or not, or the run took too long.
        const auto receiveAll = [&] {
            bool late = false;
            gui::Timer guard;
            guard.SetTimeout(kRunLimitSeconds * 1000);
            guard.SetHandler([&late] { late = true; });
            guard.Start();
            client.Receive(true);
            bool queued = false;
            gui::Application::RunUntil([&] {
                const size_t waiting = receiver != nullptr ? receiver->GetQueueLength() : 0;
                queued = queued || waiting > 0;
                return late || (queued && waiting == 0);
            });
        };
        // A fresh in-tray of g_messages, the receiver off.
        const auto fill = [&] {
            client.Receive(false);
            for (const char* sub : {"new", "cur", "refused"}) fs::remove_all(maildir + "/" + sub);
            fs::create_directories(maildir + "/new");
            fs::create_directories(maildir + "/cur");
            for (int i = 0; i < g_messages; ++i)
                bench::Deliver(maildir, bench::MessageName(i, ".bench"), IsHostile(i) ? hostile : IsRequest(i) ? Request(i) : Ordinary(i));
            parsed = mail::GetMimeParseCount();
        };
        // The turns, first: ours with the heartbeat, 2,000 messages.
        g_messages = kSizes[std::size(kSizes) - 1];
        g_uidPrefix = "bench-turns-";
        mail::SetReadingInProcessForBenchmarks(false);
        for (int run = 0; run < (quick ? 1 : kTurnRuns); ++run) {
            fill();
            turn = turnCpu = 0;
            last = Clock::now();
            lastCpu = ThreadCpuMs();
            heartbeat.Start();
            receiveAll();
            heartbeat.Stop();
            turns.ours.push_back(turn / 1e3);
            turnsCpu.ours.push_back(turnCpu / 1e3);
            if (turnsDifference.empty())
                turnsDifference = RunDifference(client, mail::GetMimeParseCount() - parsed);
        }
        // The price of isolation, no heartbeat: the event loop as the
        // product runs it.
        for (const int size : kSizes) {
            g_messages = size;
            g_uidPrefix = "bench-" + std::to_string(size) + "-";
            std::string oursDifference, peerDifference;
            // The side whose run was last, its result not yet looked at.
            std::string* lastDifference = nullptr;
            const auto lookAtLastRun = [&] {
                if (lastDifference == nullptr) return;
                if (lastDifference->empty())
                    *lastDifference = RunDifference(client, mail::GetMimeParseCount() - parsed);
                lastDifference = nullptr;
            };
            const bench::Side take{[&] {
                                       lastDifference = &oursDifference;
                                       receiveAll();
                                   },
                                   [&] {
                                       lookAtLastRun();
                                       mail::SetReadingInProcessForBenchmarks(false);
                                       fill();
                                   }};
            const bench::Side inProcess{[&] {
                                            lastDifference = &peerDifference;
                                            receiveAll();
                                        },
                                        [&] {
                                            lookAtLastRun();
                                            mail::SetReadingInProcessForBenchmarks(true);
                                            fill();
                                        }};
            // Each run lasts up to a second or two: blocks of one run a side.
            const bench::Timing t = bench::Interleave(take, inProcess, {quick, quick ? 5 : 11, 1});
            lookAtLastRun();
            mail::SetReadingInProcessForBenchmarks(false);
            client.Receive(false);
            char label[64];
            std::snprintf(label, sizeof label, "take %d messages", size);
            compared.Add(label, t, !oursDifference.empty() ? oursDifference : peerDifference);
            sizes.emplace_back(size, t);
        }
    }
    table.Add("longest turn of the GUI thread", turns, turnsDifference);
    table.Add("longest turn, GUI thread CPU", turnsCpu, turnsDifference);
    compared.Print();
    table.Print();
    for (const auto& [size, t] : sizes) {
        const double ratio = bench::SpreadOf(t.ratios).median;
        std::printf("in-tray of %d messages in a reader process: %.2fx reading them in-process (goal: at most "
                    "%.1fx): %s\n",
                    size, ratio, kGoalRatio, bench::Met(!t.ratios.empty() && ratio <= kGoalRatio));
    }
    const double longest = turns.ours.empty() ? 0 : *std::max_element(turns.ours.begin(), turns.ours.end()) * 1e3;
    std::printf("in-tray of %d messages: longest turn of the GUI thread %.0f ms (goal: at most %.0f ms): %s\n",
                kSizes[std::size(kSizes) - 1], longest, kGoalMs, bench::Met(!turns.ours.empty() && longest <= kGoalMs));
    benchmark::Shutdown();
    return bench::ExitStatus(compared.AllMatched() && table.AllMatched());
}
