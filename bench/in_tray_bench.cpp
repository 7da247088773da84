// An in-tray of 2,000 messages taken by the mail receiver of a local
// calendar: 1,795 ordinary mails of 3 KB, 200 schedule requests imported
// into the calendar and 5 hostile messages of 932k empty parts (8 MiB each)
// that are set aside unparsed. Each run goes from switching the receiver on
// until every message has been read; the in-tray is filled outside the
// time. Goal: the GUI thread is never busy for more than 100 ms at a time:
// the "longest turn" rows give the longest gap between two turns of a
// heartbeat timer on the GUI thread (every event handled between them
// counted in) and the GUI thread's CPU time in its longest turn, which a
// loaded machine does not stretch. There is no peer by nature: no other
// program takes this in-tray into this calendar. The runs repeat in
// blocks; after them every message must be where it belongs (each request
// taken into cur/, each ordinary mail read and left in new/, each hostile
// one set aside) and the calendar must hold exactly the requests' events. TW_BENCH_BREAK=1 expects
// one more request.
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

#include <time.h>

#include "bench/receiver_bench.h"
#include "platform/gui/application.h"
#include "platform/gui/timer.h"
#include "platform/mail/maildir_message.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalMs = 100;
constexpr int kMessages = 2000;
constexpr int kRequests = 200;
constexpr int kHostile = 5;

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
    const std::string uid = "bench-" + std::to_string(i);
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

// Written in tmp/ and renamed into new/, as a delivery does.
void Deliver(const std::string& maildir, const std::string& name, const std::string& bytes) {
    const std::string tmp = maildir + "/tmp/" + name;
    std::ofstream(tmp, std::ios::binary) << bytes;
    fs::rename(tmp, maildir + "/new/" + name);
}

// The message names in a folder, without the flags a read adds.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        names.insert(name.substr(0, name.find(':')));
    }
    return names;
}

std::string MessageName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d.bench", i);
    return name;
}

bool IsHostile(int i) { return i % (kMessages / kHostile) == kMessages / kHostile - 1; }
bool IsRequest(int i) { return !IsHostile(i) && i % (kMessages / kRequests) == 0; }

// Where the messages and the requests' events should be against where they
// are: the first difference, or empty.
std::string PlacesDifference(const std::string& maildir, const LocalDataViewRef& view) {
    std::set<std::string> taken, setAside, left, requests;
    for (int i = 0; i < kMessages; ++i) {
        (IsHostile(i) ? setAside : IsRequest(i) ? taken : left).insert(MessageName(i));
        if (IsRequest(i)) requests.insert("bench-" + std::to_string(i));
    }
    if (bench::Broken()) requests.insert("bench-spoilt");
    if (Names(maildir + "/cur") != taken) return std::to_string(Names(maildir + "/cur").size()) + " messages taken, " +
                                                 std::to_string(taken.size()) + " requests sent";
    if (Names(maildir + "/refused") != setAside) return "other messages set aside than the hostile ones";
    if (Names(maildir + "/new") != left) return "other messages left unread than the ordinary ones";
    const std::set<std::string> uids = bench::CalendarUids(view, "bench-");
    if (uids != requests) return std::to_string(uids.size()) + " events in the calendar, " +
                                 std::to_string(requests.size()) + " requests sent";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::StartReceiverBenchmarks(argc, argv, quick)) return 1;
    bench::RatioTable table("bench_in_tray", "-");
    table.SetNote("no peer: no other program takes this in-tray into this calendar; the goal is a longest turn of at "
                  "most 100 ms");
    bench::Timing turns, turnsCpu;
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
        // The turns of every run, the warm-up's included: it is what a user
        // meets first.
        bool started = false;
        const bench::Side take{[&] {
                                   last = Clock::now();
                                   lastCpu = ThreadCpuMs();
                                   heartbeat.Start();
                                   client.Receive(true);
                                   gui::Application::RunUntil([&] {
                                       return mail::GetMimeParseCount() - parsed ==
                                                  static_cast<size_t>(kMessages - kHostile) &&
                                              receiver != nullptr && receiver->GetQueueLength() == 0;
                                   });
                                   heartbeat.Stop();
                               },
                               [&] {
                                   if (started) {
                                       turns.ours.push_back(turn / 1e3);
                                       turnsCpu.ours.push_back(turnCpu / 1e3);
                                   }
                                   started = true;
                                   turn = turnCpu = 0;
                                   client.Receive(false);
                                   for (const char* sub : {"new", "cur", "refused"}) fs::remove_all(maildir + "/" + sub);
                                   fs::create_directories(maildir + "/new");
                                   fs::create_directories(maildir + "/cur");
                                   for (int i = 0; i < kMessages; ++i)
                                       Deliver(maildir, MessageName(i),
                                               IsHostile(i) ? hostile : IsRequest(i) ? Request(i) : Ordinary(i));
                                   parsed = mail::GetMimeParseCount();
                               }};
        // Each run lasts seconds: a few blocks of one run.
        const bench::Timing t = bench::Interleave(take, nullptr, {quick, quick ? 3 : 5, 1});
        turns.ours.push_back(turn / 1e3);
        turnsCpu.ours.push_back(turnCpu / 1e3);
        client.Receive(false);
        const std::string difference = PlacesDifference(maildir, client.View());
        table.Add("take 2,000 messages", t, difference);
        table.Add("longest turn of the GUI thread", turns, difference);
        table.Add("longest turn, GUI thread CPU", turnsCpu, difference);
    }
    table.Print();
    const double longest = turns.ours.empty() ? 0 : *std::max_element(turns.ours.begin(), turns.ours.end()) * 1e3;
    std::printf("in-tray of %d messages: longest turn of the GUI thread %.0f ms (goal: at most %.0f ms): %s\n",
                kMessages, longest, kGoalMs, bench::Met(longest <= kGoalMs));
    benchmark::Shutdown();
    return bench::ExitStatus(table.AllMatched());
}
