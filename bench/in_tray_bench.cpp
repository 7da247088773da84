// An in-tray of 2,000 messages taken by the mail receiver of a local
// calendar: 1,795 ordinary mails of 3 KB, 200 schedule requests imported
// into the calendar and 5 hostile messages of 932k empty parts (8 MiB each)
// that are set aside unparsed. Each iteration runs from switching the
// receiver on until every message has been read. Goal: the GUI thread is
// never busy for more than 100 ms at a time; "longest_turn_ms" is the
// longest gap between two turns of a heartbeat timer on the GUI thread
// (every event handled between them counted in), beside "goal_ms";
// "longest_turn_cpu_ms" is the GUI thread's CPU time in its longest turn,
// which a loaded machine does not stretch. The row's time is the total.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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

size_t Count(const std::string& folder) {
    std::error_code error;
    if (!fs::exists(folder, error)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder, error), fs::directory_iterator()));
}

void BM_InTray(benchmark::State& state) {
    bench::ReceiverBench client("tw_in_tray_bench");
    const std::string& maildir = client.Maildir();
    TwVCSReceiver* receiver = client.Receiver();
    const std::string hostile = Hostile();
    double longest = 0;
    double longestCpu = 0;
    size_t taken = 0;
    size_t refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* sub : {"new", "cur", "refused"}) {
            fs::remove_all(maildir + "/" + sub);
        }
        fs::create_directories(maildir + "/new");
        fs::create_directories(maildir + "/cur");
        for (int i = 0; i < kMessages; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%05d.bench", i);
            if (i % (kMessages / kHostile) == kMessages / kHostile - 1) {
                Deliver(maildir, name, hostile);
            } else if (i % (kMessages / kRequests) == 0) {
                Deliver(maildir, name, Request(i));
            } else {
                Deliver(maildir, name, Ordinary(i));
            }
        }
        const size_t parsed = mail::GetMimeParseCount();
        Clock::time_point last = Clock::now();
        double lastCpu = ThreadCpuMs();
        double turn = 0;
        double turnCpu = 0;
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
        state.ResumeTiming();

        last = Clock::now();
        lastCpu = ThreadCpuMs();
        heartbeat.Start();
        client.Receive(true);
        gui::Application::RunUntil([&] {
            return mail::GetMimeParseCount() - parsed == static_cast<size_t>(kMessages - kHostile) &&
                   receiver != nullptr && receiver->GetQueueLength() == 0;
        });
        heartbeat.Stop();

        state.PauseTiming();
        longest = std::max(longest, turn);
        longestCpu = std::max(longestCpu, turnCpu);
        client.Receive(false);
        taken = Count(maildir + "/cur");
        refused = Count(maildir + "/refused");
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
    state.counters["goal_ms"] = kGoalMs;
    state.counters["taken"] = static_cast<double>(taken);
    state.counters["set_aside"] = static_cast<double>(refused);
}

BENCHMARK(BM_InTray)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (!bench::StartReceiverBenchmarks(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
