// A vCalendar file of 10,000 and 100,000 events imported through the
// client's own import path into a real twserver, beside the server's own
// fill of the same events.
//
// Ours: a child process of this program does what the client's import of a
// file does: it logs in to the server, opens the calendar's service and an
// event cursor for creation on it (the client's scripting service and
// cursor, in UTC), reads the .vcs file with the exchange's stream reader and
// imports its events through that cursor. Peer: a child process written as
// a library user would write a fill: the same events as rows of inserts,
// sent with updateContainer in lists of 10,000 over the same wire.
//
// Each run starts a fresh twserver on a free port of 127.0.0.1 on an empty
// calendar of one user. A side's time is its child's, from start to exit
// (the import's reading of the file included); its peak memory is the
// child's VmHWM, and the server's peak is the server's VmHWM once the side
// has ended. Afterwards the server's events are read back month by month
// over the wire and checked whole: every uid once, with the file's title,
// start and end; both sides must store the same events. The sides take
// turns (the import first in even blocks), three blocks a size.
//
// Goals: the import at most 3x the fill's time and at most 2x its peak
// memory (the importing process's against the filling one's). The program
// fails (exit 1) when a goal is missed or the results differ, unless
// TW_BENCH_REPORT_ONLY=1; TW_BENCH_BREAK=1 spoils one title of the fill's
// results. TW_BENCH_QUICK=1 (or --quick) runs 10,000 events only. Files go
// to bench-vcal-import-PID in TW_BENCH_DIR (default: the build folder that
// holds bin/) and are removed at the end.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/month_query.h"
#include "bench/proc_status.h"
#include "bench/twserver_child.h"
#include "client/scripting/TwService.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/file_stream.h"
#include "rox/binding/remote_connection.h"

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;

namespace {

constexpr char16_t kEvents[] = u"Client.Rights.Events";
constexpr char16_t kUser[] = u"a";
constexpr char16_t kLogin[] = u"alice";
constexpr char16_t kPassword[] = u"alice-secret";
constexpr uint32_t kFillList = 10000;
constexpr double kTimeGoal = 3.0;
constexpr double kMemoryGoal = 2.0;

// Event i: its uid, title, and an hour on a day of 2027 (never across a
// month's end).
struct Event {
    std::string uid, title;
    tools::DateTime start, end;
};

Event MakeEvent(uint32_t i) {
    Event e;
    e.uid = "bench-import-" + std::to_string(i);
    e.title = "Event " + std::to_string(i) + " of the import";
    const tools::Date day = tools::Date(20270101) + static_cast<int32_t>(i % 365);
    const int hour = 8 + static_cast<int>(i % 9);
    e.start = tools::DateTime(day, tools::Time(hour, 0));
    e.end = tools::DateTime(day, tools::Time(hour + 1, 0));
    return e;
}

std::string Stamp(const tools::DateTime& at) { return TwVCalendar::DateTimeText(at); }

bool WriteFile(const fs::path& file, uint32_t count) {
    std::ofstream out(file, std::ios::binary);
    out << "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nPRODID:-//bench//EN\r\n";
    for (uint32_t i = 0; i < count; ++i) {
        const Event e = MakeEvent(i);
        out << "BEGIN:VEVENT\r\nUID:" << e.uid << "\r\nSUMMARY:" << e.title << "\r\nDTSTART:" << Stamp(e.start)
            << "\r\nDTEND:" << Stamp(e.end) << "\r\nEND:VEVENT\r\n";
    }
    out << "END:VCALENDAR\r\n";
    return static_cast<bool>(out);
}

// What a child writes on descriptor 3: "ok <stored> <refused> <VmHWM kB>"
// or "error <why>".
void Answer(const std::string& text) {
    const std::string line = text + "\n";
    (void)!write(3, line.data(), line.size());
}

int ImportChild(const std::string& file, const std::string& url) {
    (void)binding::RemoteConnection::RegisterService();
    bench::RemoteView remote;
    std::string why;
    if (!bench::Connect(remote, url, kLogin, kPassword, why)) {
        Answer("error " + why);
        return 1;
    }
    try {
        const Reference<TwService> service = tools::Make<TwService>(remote.view);
        service->setTimeZone(u"UTC");
        const Reference<binding::XPropertyAccessor> descriptor = service->createCursorDescriptor();
        binding::Any any;
        any.SetString(UString(kEvents));
        descriptor->SetPropertyValue(u"ContainerType", any);
        any.SetString(UString(kUser));
        descriptor->SetPropertyValue(u"ContainerUid", any);
        binding::Sequence names;
        TwVCalendar::GetPropertyNames(names, true);
        any.SetSequence(names);
        descriptor->SetPropertyValue(u"PropertyNames", any);
        const Reference<objmodel::XCursor> cursor = service->openCalendar(descriptor, objmodel::open_mode::kLoadNothing);
        TwVCalendar exchange(0);
        tools::FileStream in(file, tools::FileStream::kModeRead);
        if (!in.IsOpen() || !exchange.ReadFromStream(in)) {
            Answer("error the file could not be read");
            return 1;
        }
        exchange.ImportEvents(cursor);
        Answer("ok " + std::to_string(exchange.GetStoredCount()) + " " + std::to_string(exchange.GetRefusedCount()) +
               " " + std::to_string(bench::StatusKb(0, "VmHWM")));
    } catch (const binding::Exception& e) {
        Answer("error " + binding::Narrow(e.Message()));
        return 1;
    }
    return 0;
}

int FillChild(uint32_t count, const std::string& url) {
    (void)binding::RemoteConnection::RegisterService();
    bench::RemoteView remote;
    std::string why;
    if (!bench::Connect(remote, url, kLogin, kPassword, why)) {
        Answer("error " + why);
        return 1;
    }
    try {
        remote.view->setTimeZone(u"UTC");
        for (uint32_t first = 0; first < count; first += kFillList) {
            TwPropertySetUpdateList inserts;
            for (uint32_t i = first; i < count && i < first + kFillList; ++i) {
                const Event e = MakeEvent(i);
                TwPropertySetUpdate* insert = inserts.Append();
                insert->Type = TwPropertySetUpdate::kInsert;
                AppendPropertyValue(insert->Values, UString(u"Uid"), bench::TextValue(binding::Wide(e.uid)));
                AppendPropertyValue(insert->Values, UString(u"Title"), bench::TextValue(binding::Wide(e.title)));
                TwValueHolder at;
                InsertDateTime(at, e.start);
                AppendPropertyValue(insert->Values, UString(u"StartDate"), at);
                InsertDateTime(at, e.end);
                AppendPropertyValue(insert->Values, UString(u"EndDate"), at);
                AppendPropertyValue(insert->Values, UString(u"TimeZoneUid"), bench::TextValue(UString(u"UTC")));
            }
            remote.view->updateContainer(UString(kEvents), UString(kUser), inserts);
        }
    } catch (const binding::Exception& e) {
        Answer("error " + binding::Narrow(e.Message()));
        return 1;
    }
    Answer("ok " + std::to_string(count) + " 0 " + std::to_string(bench::StatusKb(0, "VmHWM")));
    return 0;
}

// One side's run: its time and peaks, and what the server then held.
struct Run {
    double seconds = 0;
    double childMb = 0, serverMb = 0;
    std::map<std::string, std::vector<std::tuple<std::string, tools::DateTime, tools::DateTime>>> stored;
    std::string failure;  // why the run could not be measured
};

// The server's events, month by month over the wire.
bool ReadBack(const std::string& url, Run& run) {
    bench::RemoteView remote;
    std::string why;
    if (!bench::Connect(remote, url, kLogin, kPassword, why)) {
        run.failure = why;
        return false;
    }
    remote.view->setTimeZone(u"UTC");
    TwPropertyNameList names;
    for (const char16_t* name : {u"Uid", u"Title", u"StartDate", u"EndDate"})
        names.Append()->PropertyName = UString(name);
    for (int month = 0; month < 12; ++month) {
        const tools::Date from(static_cast<uint32_t>(20270101 + month * 100));
        const tools::Date to(month == 11 ? 20280101 : static_cast<uint32_t>(20270101 + (month + 1) * 100));
        TwPropertySetUpdateList found;
        remote.view->query(found, UString(kEvents), UString(kUser),
                           bench::RangeQuery(tools::DateTime(from, tools::Time(0)), tools::DateTime(to, tools::Time(0))),
                           names);
        for (uint16_t i = 0; i < found.Count(); ++i) {
            const TwPropertyValueList& values = found.At(i)->Values;
            UString uid, title;
            tools::DateTime start, end;
            if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"Uid"))) (void)ExtractUString(*v, uid);
            if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"Title"))) (void)ExtractUString(*v, title);
            if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"StartDate"))) (void)ExtractDateTime(*v, start);
            if (const TwValueHolder* v = FindPropertyValueByName(values, UString(u"EndDate"))) (void)ExtractDateTime(*v, end);
            run.stored[binding::Narrow(uid)].emplace_back(binding::Narrow(title), start, end);
        }
    }
    return true;
}

Run RunSide(const fs::path& exe, const fs::path& folder, bool import, const fs::path& file, uint32_t count) {
    Run run;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    const fs::path config = folder / "config", data = folder / "data";
    fs::create_directories(config);
    bench::TwServerChild server(exe.parent_path() / "twserver");
    std::string why;
    // A first start makes the storage; the user goes in while it is stopped.
    if (!server.Start(config, data, why) || server.Stop() != 0 ||
        !bench::AddUsers(data / "schedule.cal", {{kUser, kLogin, kPassword}}, why) || !server.Start(config, data, why)) {
        run.failure = why.empty() ? "the server could not be set up" : why;
        return run;
    }
    std::vector<std::string> args = {exe.string()};
    if (import) {
        args.insert(args.end(), {"--import-child", file.string(), server.Url()});
    } else {
        args.insert(args.end(), {"--fill-child", std::to_string(count), server.Url()});
    }
    std::string answer;
    const auto started = std::chrono::steady_clock::now();
    if (!bench::RunForResult(args, 3, answer, why)) {
        run.failure = why;
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.serverMb = static_cast<double>(bench::StatusKb(server.Pid(), "VmHWM")) / 1024.0;
    std::istringstream words(answer);
    std::string status;
    long stored = 0, refused = 0, peakKb = 0;
    words >> status >> stored >> refused >> peakKb;
    if (status != "ok" || stored != static_cast<long>(count) || refused != 0) {
        run.failure = (import ? "the import: " : "the fill: ") + answer;
        return run;
    }
    run.childMb = static_cast<double>(peakKb) / 1024.0;
    (void)ReadBack(server.Url(), run);
    return run;
}

// The first fault of what a side stored against the file: empty when every
// event is stored once as written.
std::string Check(const Run& run, uint32_t count) {
    if (!run.failure.empty()) return run.failure;
    if (run.stored.size() != count) {
        return std::to_string(run.stored.size()) + " uids stored of " + std::to_string(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Event e = MakeEvent(i);
        const auto found = run.stored.find(e.uid);
        if (found == run.stored.end()) return e.uid + " is missing";
        if (found->second.size() != 1) return e.uid + " is stored " + std::to_string(found->second.size()) + " times";
        const auto& [title, start, end] = found->second.front();
        if (title != e.title || !(start == e.start) || !(end == e.end)) return e.uid + " is stored otherwise";
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--import-child") == 0) return ImportChild(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--fill-child") == 0) {
        return FillChild(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)), argv[3]);
    }
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    fs::path exe;
    std::string why;
    if (!bench::OwnPath(exe, why)) {
        std::printf("vcal import bench: %s\n", why.c_str());
        return 1;
    }
    (void)binding::RemoteConnection::RegisterService();
    const fs::path folder = bench::WorkFolder(exe, "bench-vcal-import");
    fs::create_directories(folder);
    bench::RatioTable table("bench_vcal_import", "server fill");
    table.SetNote("memory rows: peak resident MB (VmHWM) of the importing and the filling process, and of the "
                  "server in each");
    std::vector<uint32_t> sizes = {10000};
    if (!quick) sizes.push_back(100000);
    constexpr int kBlocks = 3;
    for (const uint32_t count : sizes) {
        const fs::path file = folder / ("events-" + std::to_string(count) + ".vcs");
        const std::string name = "import " + std::to_string(count) + " events";
        if (!WriteFile(file, count)) {
            table.Fail(name, "the file could not be written");
            continue;
        }
        bench::Timing time, client, server;
        client.megabytes = server.megabytes = true;
        std::string difference;
        for (int block = 0; block < kBlocks && difference.empty(); ++block) {
            Run ours, peer;
            for (const bool import : block % 2 == 0 ? std::vector<bool>{true, false} : std::vector<bool>{false, true}) {
                (import ? ours : peer) = RunSide(exe, folder / "server", import, file, count);
            }
            if (bench::Broken() && !peer.stored.empty()) std::get<0>(peer.stored.begin()->second.front()) += "!";
            difference = Check(ours, count);
            if (difference.empty()) difference = Check(peer, count);
            if (!difference.empty()) break;
            std::printf("%s, block %d: import %.2f s, %.1f MB (server %.1f MB); fill %.2f s, %.1f MB (server %.1f MB)\n",
                        name.c_str(), block, ours.seconds, ours.childMb, ours.serverMb, peer.seconds, peer.childMb,
                        peer.serverMb);
            std::fflush(stdout);
            time.AddBlock(ours.seconds, peer.seconds);
            client.AddBlock(ours.childMb, peer.childMb);
            server.AddBlock(ours.serverMb, peer.serverMb);
        }
        if (!difference.empty()) {
            table.Fail(name, difference);
            continue;
        }
        table.Add(name + ": time", time, difference);
        table.Add(name + ": client peak memory", client, difference);
        table.Add(name + ": server peak memory", server, difference);
        const double timeRatio = bench::SpreadOf(time.ratios).median;
        const double memoryRatio = bench::SpreadOf(client.ratios).median;
        std::printf("%s: time %.2fx the fill's (goal at most %.0fx): %s; peak memory %.2fx the fill's (goal at most "
                    "%.0fx): %s\n",
                    name.c_str(), timeRatio, kTimeGoal, bench::Met(timeRatio <= kTimeGoal), memoryRatio, kMemoryGoal,
                    bench::Met(memoryRatio <= kMemoryGoal));
    }
    table.Print();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return bench::ExitStatus(table.AllMatched());
}
