// A month of a calendar through the occurrences layer beside the same month
// selected from an indexed SQLite table of the same events, in one run.
//
// Ours: a server on a scratch storage, one user's events in memory behind
// the class, rights and client filters, and the query "EndDate after the
// month's start, StartDate before its end" through "Recurring.Client.Rights"
// (layer made and run per iteration; Title, StartDate and EndDate asked for).
// Peer: one table row per occurrence (the series expanded when the table is
// filled), an index on the start, and the select of the rows that overlap
// the month with the same three columns read.
//
// Calendars of 1k, 10k and 100k events, one in ten a weekly series of
// twelve weeks, all as dense (a thousand events per two years, so the
// larger ones reach further back and ahead): the month holds the same
// entries at every size, and a row's time shows what the calendar's size
// costs. The peer's table is on disk with a page cache that holds all of it
// (warmed before the rows run), as our events are all in memory; our file
// is only filled (one transaction per event), on /dev/shm where there is
// one. TW_BENCH_QUICK=1 (or --quick) stops at 10k. The files go to folders
// bench-query-PID in TW_BENCH_DIR (default: the build folder that holds
// bin/) and in /dev/shm, and are removed at the end.
//
// The sides run in turn in blocks. Before and after them the two sides must
// give the same entries at every size: each series' occurrence or single
// event by its uid (the peer's rows are named after the event and the
// occurrence's start, ours by the stored uid and the occurrence id) with its
// title, start and end. TW_BENCH_BREAK=1 spoils one of the peer's entries
// after the runs. The summary gives the ratios and goals.

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "bench/month_query.h"
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/dataview/CreateQueryLayer.h"
#include "core/dataview/OccurrenceId.h"
#include "core/dataview/TwClassFilterContainer.h"
#include "core/dataview/TwClientEventHandler.h"
#include "core/dataview/TwContainerLevels.h"
#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwEventClassHandler.h"
#include "core/dataview/TwItemRightsHandler.h"
#include "core/dataview/TwRightsFilterContainer.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwDuration.h"
#include "core/values/TwPropertyLists.h"
#include "platform/tools/storage.h"

namespace fs = std::filesystem;
using binding::UString;

namespace {

// A thousand events per this many days, centred on the month.
constexpr int32_t kDaysPerThousand = 730;
constexpr uint32_t kRecurringEvery = 10;  // one event in ten is a series
constexpr int32_t kSeriesDays = 84;        // twelve weekly occurrences
using bench::kMonthEnd;
using bench::kMonthStart;
using bench::MonthNames;
using bench::MonthQuery;

struct Config {
    bool quick = false;
    std::vector<uint32_t> sizes;
    fs::path folder;  // the peer's, on disk
    fs::path fill;    // ours
};

Config& Cfg() {
    static Config config;
    return config;
}

std::string SizeLabel(uint32_t n) { return n >= 1000 ? std::to_string(n / 1000) + "k" : std::to_string(n); }

// A date-time as one sortable number, YYYYMMDDHHMMSShh.
int64_t Key(const tools::DateTime& t) {
    return int64_t{t.GetDate().GetDate()} * 100'000'000 + t.GetTime().GetTime();
}

// One generated event.
struct Spec {
    tools::DateTime start;
    tools::DateTime end;
    bool weekly = false;
    std::string title;
};

Spec MakeSpec(uint32_t i, uint32_t n) {
    // A fixed sequence, the same on both sides and in every run.
    uint64_t x = (uint64_t{i} + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    Spec s;
    const auto days = static_cast<int32_t>(std::max<uint64_t>(1, uint64_t{n} * kDaysPerThousand / 1000));
    const tools::Date first = kMonthStart.GetDate() + (15 - days / 2);
    // Spread evenly, so every month of every size holds as many events.
    const tools::Date day = first + static_cast<int32_t>(uint64_t{i} * static_cast<uint64_t>(days) / n);
    const uint32_t hour = 8 + static_cast<uint32_t>((x >> 16) % 10);
    const uint32_t minutes = 30 * (1 + static_cast<uint32_t>((x >> 24) % 4));
    s.start = tools::DateTime(day, tools::Time(hour, 0));
    s.end = AddDurationToDateTime(s.start, static_cast<int32_t>(minutes * 60));
    s.weekly = i % kRecurringEvery == 0;
    s.title = "Event " + std::to_string(i);
    return s;
}

TwRecurrency WeeklyRule(const Spec& s) {
    TwRecurrency rule;
    rule.Type = 2;
    rule.WeekDays.Clear();
    const uint16_t day = static_cast<uint16_t>(s.start.GetDate().GetDayOfWeek() + 1);
    rule.WeekDays.Insert(0, &day);
    rule.EndDate.Set(s.start.GetDate() + kSeriesDays - 1);
    return rule;
}

class NoDefaultData final : public TwDefaultDataProvider {
public:
    void GetDefaultDataPath(UString& path) override { path = UString(); }
};

// ---- ours ----

struct Calendar {
    tools::Ref<tools::Storage> storage;
    tools::Ref<TwScheduleServer> server;
    TwTimeZone view;
    std::unique_ptr<TwEventClassHandler> classHandler;
    std::unique_ptr<TwClassFilterContainer> classFilter;
    std::unique_ptr<TwItemRightsHandler> rightsHandler;
    std::unique_ptr<TwRightsFilterContainer> rights;
    std::unique_ptr<TwClientEventHandler> clientHandler;
    std::unique_ptr<TwClassFilterContainer> client;
    TwContainerLevels levels;
    std::map<std::u16string, uint32_t> eventOf;  // stored uid -> the event's number

    ~Calendar() {
        // Levels first, then what they stand on.
        client.reset();
        clientHandler.reset();
        rights.reset();
        rightsHandler.reset();
        classFilter.reset();
        classHandler.reset();
        server.Clear();
        storage.Clear();
    }
};

TwValueHolder TextValue(const UString& text) {
    TwValueHolder h;
    InsertUString(h, text);
    return h;
}

std::unique_ptr<Calendar> MakeCalendar(uint32_t n, std::string& why) {
    auto c = std::make_unique<Calendar>();
    c->storage = tools::Make<tools::Storage>();
    const fs::path file = Cfg().fill / ("calendar-" + std::to_string(n) + ".cal");
    c->storage->Open(file.string(), tools::kStorageReadWrite, 1024);
    if (!c->storage->IsOpen()) {
        why = c->storage->GetErrorText();
        return nullptr;
    }
    c->server = tools::Make<TwScheduleServer>(c->storage, std::make_unique<NoDefaultData>(), UString());
    TwStoredContainer* resources = c->server->GetBaseContainer(UString(u"Resources"), UString());
    TwPropertyValueList user;
    AppendPropertyValue(user, UString(u"Uid"), TextValue(UString(u"alice")));
    AppendPropertyValue(user, UString(u"Login"), TextValue(UString(u"alice")));
    resources->ResolveValueHandles(user);
    resources->InsertObject(user);

    c->view.Uid = UString(u"utc");
    TwTimeZoneInfo* info = c->view.TimeZoneInfos.Append();
    info->StartDate = tools::DateTime(tools::Date(19000101), tools::Time(0));
    info->Offset = 0;

    UString url;
    MakeScheduleUrl(url, c->server->GetHostName(), c->server->GetPort(), UString(u"alice"), UString());
    TwParticipant organiser;
    organiser.ResourceUid.Set(url);
    organiser.Role = TwParticipantRole::kOrganiser;
    TwValueHolder owner;
    InsertParticipant(owner, organiser);

    TwStoredContainer* events = c->server->GetBaseContainer(UString(u"Events"), UString(u"alice"));
    for (uint32_t i = 0; i < n; ++i) {
        const Spec s = MakeSpec(i, n);
        TwPropertyValueList values;
        TwValueHolder start, end, rules;
        InsertDateTime(start, s.start);
        InsertDateTime(end, s.end);
        TwRecurrencyList list;
        if (s.weekly) list.Append(WeeklyRule(s));
        InsertRecurrencyList(rules, list);
        AppendPropertyValue(values, UString(u"Title"), TextValue(UString(std::u16string(s.title.begin(), s.title.end()))));
        AppendPropertyValue(values, UString(u"StartDate"), start);
        AppendPropertyValue(values, UString(u"EndDate"), end);
        AppendPropertyValue(values, UString(u"TimeZoneUid"), TextValue(c->view.Uid));
        AppendPropertyValue(values, UString(u"Owner"), owner);
        AppendPropertyValue(values, UString(u"Recurrencies"), rules);
        events->ResolveValueHandles(values);
        TwObject* stored = events->InsertObject(values);
        TwValueHolder uid;
        UString text;
        if (stored == nullptr || !stored->GetPropertyValue(stored->GetClass()->FindProperty(UString(u"Uid")), uid) ||
            !ExtractUString(uid, text)) {
            why = "an event was not stored";
            return nullptr;
        }
        c->eventOf[std::u16string(text.View())] = i;
    }

    TwStoredContainer* zones = c->server->GetBaseContainer(UString(u"TimeZones"), UString());
    c->classHandler = std::make_unique<TwEventClassHandler>(c->server.get(), resources, UString(u"alice"));
    c->classFilter = std::make_unique<TwClassFilterContainer>(events, c->classHandler.get());
    c->rightsHandler = std::make_unique<TwItemRightsHandler>(c->server.get(), resources, UString(u"Events"),
                                                             UString(u"alice"), UString(u"alice"));
    c->rights = std::make_unique<TwRightsFilterContainer>(c->classFilter.get(), c->rightsHandler.get());
    c->clientHandler =
        std::make_unique<TwClientEventHandler>(c->server.get(), c->rights.get(), zones, UString(u"alice"));
    c->clientHandler->SetViewTimeZone(&c->view);
    c->client = std::make_unique<TwClassFilterContainer>(c->rights.get(), c->clientHandler.get());
    c->levels.storedContainer = events;
    c->levels.classFilter = c->classFilter.get();
    c->levels.rightsFilter = c->rights.get();
    c->levels.clientFilter = c->client.get();
    c->levels.timeZoneContainer = zones;
    c->levels.viewTimeZone = &c->view;
    return c;
}



// ---- the peer ----

struct Table {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    ~Table() {
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
};

constexpr const char* kCreate =
    "CREATE TABLE occurrence(uid TEXT, title TEXT, start INTEGER, finish INTEGER);"
    "CREATE INDEX occurrence_start ON occurrence(start);";
constexpr const char* kInsert = "INSERT INTO occurrence VALUES(?1, ?2, ?3, ?4)";
// 256 MB of page cache: more than the largest table with its index, so no
// select reads the file once the cache is warm.
constexpr const char* kPeerCache = "PRAGMA cache_size=-262144";
// Events last a day at most, so every row that overlaps the month starts
// from the day before it on.
constexpr const char* kSelect =
    "SELECT uid, title, start, finish FROM occurrence WHERE start >= ?1 AND start < ?2 AND finish > ?3";

std::unique_ptr<Table> MakeTable(uint32_t n, std::string& why) {
    auto t = std::make_unique<Table>();
    const fs::path file = Cfg().folder / ("peer-" + std::to_string(n) + ".db");
    if (sqlite3_open(file.string().c_str(), &t->db) != SQLITE_OK ||
        sqlite3_exec(t->db, kPeerCache, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(t->db, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(t->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(t->db);
        return nullptr;
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(t->db, kInsert, -1, &insert, nullptr);
    auto row = [&](uint32_t i, const std::string& title, const tools::DateTime& s, const tools::DateTime& e,
                   const tools::DateTime* occurrence) {
        std::string uid = "event-" + std::to_string(i);
        if (occurrence != nullptr) uid += "\\" + std::to_string(Key(*occurrence));
        sqlite3_bind_text(insert, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, Key(s));
        sqlite3_bind_int64(insert, 4, Key(e));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    };
    for (uint32_t i = 0; i < n; ++i) {
        const Spec s = MakeSpec(i, n);
        if (!s.weekly) {
            row(i, s.title, s.start, s.end, nullptr);
            continue;
        }
        std::vector<tools::DateTime> occurrences;
        ExpandOccurrences(WeeklyRule(s), s.start, s.start, AddDurationToDateTime(s.start, kSeriesDays * 86400),
                          occurrences, 65535);
        const TwDuration length = DurationBetween(s.start, s.end);
        for (const tools::DateTime& o : occurrences) row(i, s.title, o, AddDurationToDateTime(o, length), &o);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(t->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(t->db, kSelect, -1, &t->select, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(t->db);
        return nullptr;
    }
    // Every page once into the cache, as our side holds every event.
    if (sqlite3_exec(t->db, "SELECT count(*), total(length(uid) + length(title) + start + finish) FROM occurrence",
                     nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(t->db, "SELECT count(*) FROM occurrence INDEXED BY occurrence_start WHERE start > 0", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(t->db);
        return nullptr;
    }
    return t;
}

// Rows of the month, every column read.
size_t SelectMonth(Table& t) {
    sqlite3_bind_int64(t.select, 1, Key(tools::DateTime(kMonthStart).AddDays(-1)));
    sqlite3_bind_int64(t.select, 2, Key(kMonthEnd));
    sqlite3_bind_int64(t.select, 3, Key(kMonthStart));
    size_t rows = 0;
    int64_t sum = 0;
    while (sqlite3_step(t.select) == SQLITE_ROW) {
        sum += sqlite3_column_bytes(t.select, 0) + sqlite3_column_bytes(t.select, 1);
        sum += sqlite3_column_int64(t.select, 2) + sqlite3_column_int64(t.select, 3);
        ++rows;
    }
    sqlite3_reset(t.select);
    benchmark::DoNotOptimize(sum);
    return rows;
}

// ---- both sides' entries ----

// One entry of the month: the event's number, the occurrence's start for a
// series (-1 for a single event), then title, start and end.
struct Entry {
    uint32_t event = 0;
    int64_t occurrence = -1;
    std::string title;
    int64_t start = 0;
    int64_t end = 0;

    auto Tie() const { return std::tie(event, occurrence, title, start, end); }
    bool operator<(const Entry& other) const { return Tie() < other.Tie(); }
    bool operator==(const Entry& other) const { return Tie() == other.Tie(); }
    std::string Text() const {
        return "event " + std::to_string(event) + (occurrence < 0 ? "" : " at " + std::to_string(occurrence)) + " \"" +
               title + "\" " + std::to_string(start) + "-" + std::to_string(end);
    }
};

// The entries ours gives, sorted; false with why for one it cannot name.
bool OurEntries(Calendar& c, std::vector<Entry>& out, std::string& why) {
    std::unique_ptr<TwContainerLayer> layer =
        CreateQueryLayer(c.levels, UString(u"Recurring.Client.Rights"), MonthNames(), MonthQuery());
    TwPropertySetUpdateList updates;
    layer->Run(updates);
    for (uint16_t i = 0; i < updates.Count(); ++i) {
        const TwPropertySetUpdate& update = *updates.At(i);
        UString series;
        tools::DateTime occurrence;
        const bool repeated = ParseOccurrenceId(update.Uid, series, &occurrence);
        const auto event = c.eventOf.find(std::u16string(series.View()));
        const TwValueHolder* title = FindPropertyValueByName(update.Values, UString(u"Title"));
        const TwValueHolder* start = FindPropertyValueByName(update.Values, UString(u"StartDate"));
        const TwValueHolder* end = FindPropertyValueByName(update.Values, UString(u"EndDate"));
        Entry entry;
        UString text;
        tools::DateTime from;
        tools::DateTime to;
        if (event == c.eventOf.end() || title == nullptr || start == nullptr || end == nullptr ||
            !ExtractUString(*title, text) || !ExtractDateTime(*start, from) || !ExtractDateTime(*end, to)) {
            why = "ours gave an entry it cannot name: " + binding::Narrow(update.Uid);
            return false;
        }
        entry.event = event->second;
        entry.occurrence = repeated ? Key(occurrence) : -1;
        entry.title = binding::Narrow(text);
        entry.start = Key(from);
        entry.end = Key(to);
        out.push_back(std::move(entry));
    }
    std::sort(out.begin(), out.end());
    return true;
}

// The rows the peer selects, named as its uids say ("event-N" or
// "event-N\\START"), sorted.
bool PeerEntries(Table& t, std::vector<Entry>& out, std::string& why) {
    sqlite3_bind_int64(t.select, 1, Key(tools::DateTime(kMonthStart).AddDays(-1)));
    sqlite3_bind_int64(t.select, 2, Key(kMonthEnd));
    sqlite3_bind_int64(t.select, 3, Key(kMonthStart));
    bool named = true;
    while (sqlite3_step(t.select) == SQLITE_ROW) {
        const std::string uid(reinterpret_cast<const char*>(sqlite3_column_text(t.select, 0)));
        Entry entry;
        const size_t slash = uid.find('\\');
        named = named && uid.rfind("event-", 0) == 0;
        entry.event = static_cast<uint32_t>(std::strtoul(uid.c_str() + 6, nullptr, 10));
        if (slash != std::string::npos) entry.occurrence = std::strtoll(uid.c_str() + slash + 1, nullptr, 10);
        entry.title = reinterpret_cast<const char*>(sqlite3_column_text(t.select, 1));
        entry.start = sqlite3_column_int64(t.select, 2);
        entry.end = sqlite3_column_int64(t.select, 3);
        out.push_back(std::move(entry));
    }
    sqlite3_reset(t.select);
    if (!named) {
        why = "the peer gave a row it cannot name";
        return false;
    }
    std::sort(out.begin(), out.end());
    return true;
}

// The first entry where the sides differ; empty when they agree.
std::string Difference(const std::vector<Entry>& ours, const std::vector<Entry>& peer) {
    const size_t common = std::min(ours.size(), peer.size());
    for (size_t i = 0; i < common; ++i) {
        if (!(ours[i] == peer[i])) return "entry " + std::to_string(i) + ": ours " + ours[i].Text() + ", sqlite " + peer[i].Text();
    }
    if (ours.size() == peer.size()) return {};
    const Entry& extra = ours.size() > peer.size() ? ours[common] : peer[common];
    return std::to_string(ours.size()) + " entries, sqlite " + std::to_string(peer.size()) + "; the first extra " +
           extra.Text();
}

// ---- rows ----

std::map<uint32_t, std::unique_ptr<Calendar>>& Calendars() {
    static std::map<uint32_t, std::unique_ptr<Calendar>> calendars;
    return calendars;
}
std::map<uint32_t, std::unique_ptr<Table>>& Tables() {
    static std::map<uint32_t, std::unique_ptr<Table>> tables;
    return tables;
}

size_t RunOurs(Calendar& c) {
    std::unique_ptr<TwContainerLayer> layer =
        CreateQueryLayer(c.levels, UString(u"Recurring.Client.Rights"), MonthNames(), MonthQuery());
    TwPropertySetUpdateList updates;
    layer->Run(updates);
    return updates.Count();
}

bool Prepare(std::string& why) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    Cfg().folder = bench::WorkFolder(ec ? fs::path() : exe, "bench-query");
    fs::create_directories(Cfg().folder);
    Cfg().fill = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") / ("bench-query-" + std::to_string(getpid()))
                                                  : Cfg().folder / "fill";
    fs::create_directories(Cfg().fill);
    for (uint32_t n : Cfg().sizes) {
        auto calendar = MakeCalendar(n, why);
        if (!calendar) return false;
        auto table = MakeTable(n, why);
        if (!table) return false;
        std::vector<Entry> ours;
        std::vector<Entry> peer;
        if (!OurEntries(*calendar, ours, why) || !PeerEntries(*table, peer, why)) return false;
        std::printf("%s events: the month holds %zu entries (sqlite: %zu rows)\n", SizeLabel(n).c_str(), ours.size(),
                    peer.size());
        if (const std::string difference = Difference(ours, peer); !difference.empty()) {
            why = "the two sides disagree on the month at " + SizeLabel(n) + ": " + difference;
            return false;
        }
        std::printf("%s events: every entry equal by uid, title, start and end\n", SizeLabel(n).c_str());
        Calendars()[n] = std::move(calendar);
        Tables()[n] = std::move(table);
    }
    std::fflush(stdout);
    return true;
}

void CleanUp() {
    Calendars().clear();
    Tables().clear();
    std::error_code ignored;
    fs::remove_all(Cfg().folder, ignored);
    fs::remove_all(Cfg().fill, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    Config& cfg = Cfg();
    if (!bench::InitializeBenchmarks(argc, argv, cfg.quick, true)) return 1;

    cfg.sizes = cfg.quick ? std::vector<uint32_t>{1000, 10000} : std::vector<uint32_t>{1000, 10000, 100000};
    std::string why;
    if (!Prepare(why)) {
        std::printf("query bench: set-up failed: %s\n", why.c_str());
        CleanUp();
        return 1;
    }
    bench::RatioTable table("bench_query", "sqlite");
    std::map<uint32_t, bench::Timing> timings;
    for (uint32_t n : cfg.sizes) {
        Calendar& c = *Calendars().at(n);
        Table& t = *Tables().at(n);
        const bench::Side ours{[&] { benchmark::DoNotOptimize(RunOurs(c)); }, {}};
        const bench::Side sqlite{[&] { benchmark::DoNotOptimize(SelectMonth(t)); }, {}};
        timings[n] = bench::Interleave(ours, sqlite, {cfg.quick, 0, 0});
        std::vector<Entry> oursEntries, peerEntries;
        std::string differ;
        if (OurEntries(c, oursEntries, differ) && PeerEntries(t, peerEntries, differ)) {
            if (bench::Broken() && !peerEntries.empty()) peerEntries[peerEntries.size() / 2].title += "!";
            differ = Difference(oursEntries, peerEntries);
        }
        table.Add("month of " + SizeLabel(n) + " events", timings[n], differ);
    }
    table.Print();
    const auto median = [&](uint32_t n, bool ours) {
        const auto it = timings.find(n);
        return it == timings.end() ? 0.0 : bench::SpreadOf(ours ? it->second.ours : it->second.peer).median;
    };
    // Across sizes no block pairs the runs: the growth is of the median
    // times per run. At one size the goal is on what the table gives, the
    // median of the blocks' ratios.
    if (median(100000, true) > 0 && median(10000, true) > 0) {
        const double growth = median(100000, true) / median(10000, true);
        std::printf("ours 100k / 10k, the median times per run: %.2f (goal: at most 2: %s); sqlite 100k / 10k: %.2f\n",
                    growth, bench::Met(growth <= 2), median(100000, false) / median(10000, false));
    }
    if (const auto it = timings.find(10000); it != timings.end() && !it->second.ratios.empty()) {
        const bench::Spread ratio = bench::SpreadOf(it->second.ratios);
        std::printf("ours / sqlite at 10k, the median of %zu blocks' ratios as in the table: %.2f (%.2f-%.2f; goal: "
                    "the median at most 5: %s); ratio of the median times per run %.2f, for information\n",
                    it->second.ratios.size(), ratio.median, ratio.min, ratio.max, bench::Met(ratio.median <= 5),
                    median(10000, true) / median(10000, false));
    }
    const int code = bench::ExitStatus(table.AllMatched());
    benchmark::Shutdown();
    CleanUp();
    return code;
}
