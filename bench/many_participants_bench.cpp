// One event with N participants written by its organiser into twserver, the
// write's time and the server's peak memory, to show that both grow in
// step with N. The participants are calendars of logins nobody has on that
// server, each asking for calendar updates: the server tells each one to
// the organiser as given up ("the server has no user of that name"), as it
// does for any recipient it cannot route. N is 500 (the default of
// MaxParticipants, on a server with the default settings) and 1,000, 2,000,
// 4,000 and 10,000 (on one whose MaxParticipants is 10,000, its most).
//
// The peer is the same write with no participant asking for updates: the
// item stored alone, nothing sent. Each run is one write into a fresh
// server (after one small write that opens the calendar); the sides and
// sizes take turns block by block. Rows per N: the write's time, and the
// server's peak resident memory over what it held before the write (MB),
// each beside the peer's.
//
// Goals: growth in step with N: ours at 10,000 takes at most 1.5 times the
// time per participant it takes at 1,000, and its peak growth at 10,000 is
// at most 15 times that at 1,000; and at every N ours' peak growth is at
// most 5 times the peer's plus 2 MB (what a write holds for each recipient
// it tells is a few hundred bytes: its address and a record, never the item). The full results are checked after each
// run: the item is read back with all its participants; the organiser's
// list of failed deliveries holds, for that item, one record per
// participant up to what the list keeps (TwDeliveryProblems::kMaxRecords),
// each given up with that reason, and none for the peer's; and at the
// default cap a write of one participant more is refused with a message
// that names both numbers. TW_BENCH_BREAK=1 expects one participant more.
//
// Files go to bench-participants-PID in TW_BENCH_DIR (default: the build
// folder that holds bin/) and are removed at the end. TW_BENCH_QUICK=1 (or
// --quick) runs fewer blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/proc_status.h"
#include "bench/twserver_child.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/dataview/TwServerSettings.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "rox/binding/remote_connection.h"

namespace fs = std::filesystem;
using binding::UString;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char* kNoUser = "the server has no user of that name";
constexpr uint32_t kDefaultCap = TwServerSettings::kDefaultMaxParticipants;
constexpr uint32_t kSizes[] = {kDefaultCap, 1000, 2000, 4000, 10000};
constexpr double kTimeGoal = 1.5;     // per participant, 10,000 over 1,000
constexpr double kGrowthGoal = 15;    // peak growth, 10,000 over 1,000
constexpr double kPeerGoal = 5;       // peak growth, ours over the peer's,
constexpr double kPeerSlackMb = 2;    // plus this

TwPropertySetUpdateList Insert(const UString& uid, const std::vector<UString>& urls, bool updates) {
    TwParticipantList list;
    for (const UString& url : urls) {
        TwParticipant p;
        p.ResourceUid.Set(url);
        p.Role = TwParticipantRole::kAttendee;
        p.UpdateCalendar = updates ? 1 : 0;
        list.Append(p);
    }
    TwValueHolder participants;
    InsertParticipantList(participants, list);
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = uid;
    change->Type = TwContainerLayer::UpdateAdded;
    AppendPropertyValue(change->Values, UString(u"Uid"), bench::TextValue(uid));
    AppendPropertyValue(change->Values, UString(u"Title"), bench::TextValue(u"All hands"));
    AppendPropertyValue(change->Values, UString(u"Participants"), participants);
    return changes;
}

// The calendars of n logins nobody has on the server at port.
std::vector<UString> Nobodies(const std::string& port, uint32_t n) {
    std::vector<UString> urls;
    for (uint32_t i = 0; i < n; ++i) {
        UString url;
        MakeScheduleUrl(url, UString(u"127.0.0.1"), binding::Wide(port), binding::Wide("nobody" + std::to_string(i)),
                        UString());
        urls.push_back(url);
    }
    return urls;
}

// The first difference between what the server holds after the write of
// item and what it should: its participants, and the organiser's records
// of deliveries given up. Empty when there is none.
std::string Check(XRemoteScheduleDataView& view, const UString& owner, const UString& item, uint32_t n, bool ours) {
    TwPropertySetQuery byUid;
    TwPropertyQuery* term = byUid.Query.Append();
    term->PropertyName = UString(u"Uid");
    term->Operator = 2;
    InsertUString(term->Value, item);
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Participants");
    TwPropertySetUpdateList found;
    view.query(found, UString(kEvents), owner, byUid, names);
    const TwValueHolder* held = found.Count() == 1 ? FindPropertyValueByName(found.At(0)->Values, UString(u"Participants")) : nullptr;
    const auto* list = held != nullptr ? static_cast<const TwValueList*>(held->GetValue()) : nullptr;
    const uint32_t stored = list != nullptr ? list->Count() : 0;
    const uint32_t expected = n + (bench::Broken() ? 1 : 0);
    if (stored != expected) {
        return "the item was stored with " + std::to_string(stored) + " participants of " + std::to_string(expected);
    }
    TwPropertySetUpdateList records;
    view.query(records, UString(TwDeliveryProblems::kPath), UString(), TwPropertySetQuery(), TwPropertyNameList());
    uint32_t told = 0;
    for (uint16_t i = 0; i < records.Count(); ++i) {
        const TwPropertySetUpdate& record = *records.At(i);
        if (record.Uid != item) continue;
        ++told;
        bool givenUp = false;
        UString reason;
        const TwValueHolder* g = FindPropertyValueByName(record.Values, UString(TwDeliveryProblems::kGivenUp));
        const TwValueHolder* r = FindPropertyValueByName(record.Values, UString(TwDeliveryProblems::kReason));
        if (g == nullptr || !ExtractBool(*g, givenUp) || !givenUp || r == nullptr || !ExtractUString(*r, reason) ||
            binding::Narrow(reason) != kNoUser) {
            return "a record of a failed delivery says another thing: " + binding::Narrow(reason);
        }
    }
    const uint32_t due = ours ? std::min<uint32_t>(n, TwDeliveryProblems::kMaxRecords) : 0;
    if (told != due) return std::to_string(told) + " failed deliveries told, " + std::to_string(due) + " due";
    return {};
}

// A write past the default cap: refused, naming both numbers.
std::string CheckCap(XRemoteScheduleDataView& view, const UString& owner, const std::string& port) {
    const std::string message = "the item has " + std::to_string(kDefaultCap + 1) + " participants, more than the " +
                                std::to_string(kDefaultCap) + " this server takes (MaxParticipants)";
    try {
        view.updateContainer(UString(kEvents), owner, Insert(u"past-the-cap", Nobodies(port, kDefaultCap + 1), true));
    } catch (const binding::InvalidValueException& e) {
        return binding::Narrow(e.Message()).find(message) != std::string::npos
                   ? std::string()
                   : "the write past the cap was refused with: " + binding::Narrow(e.Message());
    }
    return "a write of " + std::to_string(kDefaultCap + 1) + " participants was taken";
}

struct Figures {
    double seconds = 0;
    double growthMb = 0;
};

// One run: a fresh server on a copy of the stored folder, one small write
// to open the calendar, then the timed write of n participants.
bool RunOnce(const fs::path& exe, const fs::path& folder, const fs::path& config, uint32_t n, bool ours, int run,
             Figures& figures, std::string& difference, std::string& why) {
    const fs::path data = folder / "run";
    std::error_code ec;
    fs::remove_all(data, ec);
    fs::copy(folder / "data", data, fs::copy_options::recursive, ec);
    if (ec) {
        why = "cannot copy the data folder: " + ec.message();
        return false;
    }
    bench::TwServerChild server(exe.parent_path() / "twserver");
    if (!server.Start(config, data, why)) return false;
    bench::RemoteView client;
    if (!bench::Connect(client, server.Url(), u"boss", u"boss-pw", why)) return false;
    const UString owner(u"boss-uid");
    const std::string port = server.Url().substr(server.Url().rfind(':') + 1);
    client.view->updateContainer(UString(kEvents), owner, Insert(u"warm-up", {}, true));
    const TwPropertySetUpdateList write =
        Insert(binding::Wide("item-" + std::to_string(run)), Nobodies(port, n), ours);
    // The peak from here on: what the start and the first write held is not the write's.
    std::ofstream("/proc/" + std::to_string(server.Pid()) + "/clear_refs") << "5";
    const long before = bench::StatusKb(server.Pid(), "VmRSS");
    const auto t0 = Clock::now();
    client.view->updateContainer(UString(kEvents), owner, write);
    figures.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const long peak = bench::StatusKb(server.Pid(), "VmHWM");
    figures.growthMb = static_cast<double>(std::max(0L, peak - before)) / 1024.0;
    if (difference.empty()) difference = Check(*client.view, owner, write.At(0)->Uid, n, ours);
    if (difference.empty() && n == kDefaultCap && ours) difference = CheckCap(*client.view, owner, port);
    client = bench::RemoteView();
    if (server.Stop() != 0) {
        why = "the server did not stop cleanly: " + server.Output().substr(0, 2000);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    fs::path exe, folder;
    if (!bench::StartServerBench(argc, argv, "participants bench", "bench-participants", quick, exe, folder)) {
        return 1;
    }
    std::string why;
    const fs::path data = folder / "data", defaults = folder / "config-default", raised = folder / "config-raised";
    std::error_code ec;
    for (const fs::path& f : {data, defaults, raised}) fs::create_directories(f, ec);
    fs::permissions(data, fs::perms::owner_all, ec);
    std::ofstream(raised / "twserver.conf") << TwServerSettings::kMaxParticipantsKey << " = "
                                            << TwServerSettings::kMaxMaxParticipants << "\n";
    bool ok = false;
    {
        // The first start makes the storage; the organiser goes in while it is stopped.
        bench::TwServerChild server(exe.parent_path() / "twserver");
        ok = server.Start(defaults, data, why) && server.Stop() == 0 &&
             bench::AddUsers(data / "schedule.cal", {{u"boss-uid", u"boss", u"boss-pw"}}, why);
    }
    if (!ok) {
        std::printf("participants bench: set-up failed: %s\n", why.c_str());
        fs::remove_all(folder, ec);
        return 1;
    }

    const int blocks = quick ? 3 : 5;
    struct Size {
        bench::Timing time, memory;
        std::string difference;
    };
    std::vector<Size> sizes(std::size(kSizes));
    int run = 0;
    for (int block = 0; block < blocks && ok; ++block) {
        for (size_t s = 0; s < std::size(kSizes) && ok; ++s) {
            const uint32_t n = kSizes[s];
            const fs::path& config = n == kDefaultCap ? defaults : raised;
            Figures figures[2];  // ours, the peer's
            for (int turn = 0; turn < 2 && ok; ++turn) {
                const bool ours = (turn == 0) == (block % 2 == 0);
                try {
                    ok = RunOnce(exe, folder, config, n, ours, run++, figures[ours ? 0 : 1], sizes[s].difference, why);
                } catch (const binding::Exception& e) {
                    ok = false;
                    why = binding::Narrow(e.Message());
                }
            }
            sizes[s].time.AddBlock(figures[0].seconds, figures[1].seconds);
            sizes[s].memory.AddBlock(figures[0].growthMb, figures[1].growthMb);
            sizes[s].time.runs = sizes[s].memory.runs = 1;
            sizes[s].memory.megabytes = true;
        }
    }
    if (!ok) std::printf("participants bench: %s\n", why.c_str());

    bench::RatioTable table("bench_many_participants", "none told");
    table.SetNote("peer: the same write with no participant asking for updates (the item stored, nothing sent); "
                  "memory: the server's peak over what it held before the write");
    for (size_t s = 0; s < std::size(kSizes); ++s) {
        const std::string n = std::to_string(kSizes[s]) + (kSizes[s] == kDefaultCap ? " (the default cap)" : "");
        table.Add(n + " participants: time", sizes[s].time, sizes[s].difference);
        table.Add(n + " participants: peak growth", sizes[s].memory, sizes[s].difference);
    }
    table.Print();
    if (ok) {
        const auto median = [](const std::vector<double>& v) { return bench::SpreadOf(v).median; };
        const Size& thousand = sizes[1];
        const Size& most = sizes[std::size(kSizes) - 1];
        const double perSmall = median(thousand.time.ours) / 1000, perLarge = median(most.time.ours) / 10000;
        const double timeRatio = perSmall > 0 ? perLarge / perSmall : 0;
        std::printf("\ntime per participant: %s at 1,000, %s at 10,000: x%.2f (goal <= x%.1f: %s)\n",
                    bench::FormatSeconds(perSmall).c_str(), bench::FormatSeconds(perLarge).c_str(), timeRatio,
                    kTimeGoal, bench::Met(timeRatio <= kTimeGoal));
        const double small = median(thousand.memory.ours), large = median(most.memory.ours);
        const double growth = small > 0 ? large / small : 0;
        std::printf("peak growth: %.1f MB at 1,000, %.1f MB at 10,000: x%.1f (goal <= x%.0f: %s)\n", small, large,
                    growth, kGrowthGoal, bench::Met(small > 0 && growth <= kGrowthGoal));
        for (size_t s = 0; s < std::size(kSizes); ++s) {
            const double o = median(sizes[s].memory.ours), p = median(sizes[s].memory.peer);
            std::printf("peak growth at %u: %.1f MB beside %.1f MB (goal <= %.0fx + %.0f MB: %s)\n", kSizes[s], o, p,
                        kPeerGoal, kPeerSlackMb, bench::Met(o <= kPeerGoal * p + kPeerSlackMb));
        }
    }
    benchmark::Shutdown();
    fs::remove_all(folder, ec);
    return bench::ExitStatus(ok && table.AllMatched());
}
