// A long in-tray at a start: 10,000 one-event schedule mails (requests from
// their organiser) waiting in new/, taken by bob's mail receiver into his
// calendar on a real twserver, from switching the receiver on until every
// mail is filed as read; beside the server's own fill of the same 10,000
// events from the same input (the mails' vCalendar parts as one calendar,
// stored through the client's calendar cursor as an import does), on the
// same server, in turn. Goal: the in-tray within kGoalSeconds (a few
// minutes). The runs interleave the two sides; each run takes its events
// on a day of its own with uids of its own, and after it the calendar must
// hold exactly its events by uid (and each mail be filed in cur/, none
// left in new/). TW_BENCH_BREAK=1 expects one more event. TW_BENCH_MAILS
// sets another count of mails (to look at a smaller in-tray; the goal is
// for 10,000).
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/receiver_bench.h"
#include "bench/twserver_child.h"
#include "client/scripting/TwService.h"
#include "core/values/ItemPropertyNames.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/gui/application.h"
#include "platform/gui/timer.h"
#include "platform/objmodel/calendar_access.h"

namespace {

namespace fs = std::filesystem;
using binding::Reference;
using binding::UString;

constexpr double kGoalSeconds = 180;
constexpr int kMails = 10000;
// The longest a run may take before its mails count as not taken.
constexpr int kRunLimitSeconds = 3600;
constexpr char16_t kEvents[] = u"Client.Rights.Events";

int g_mails = kMails;
int g_run = 0;  // each run's events: a day and uids of their own

tools::Date RunDay(int run) {
    tools::Date day(20240301);
    day += run;
    return day;
}

std::string DayText(const tools::Date& day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u%02u%02u", day.GetYear(), day.GetMonth(), day.GetDay());
    return text;
}

std::string Uid(int run, int i) { return "tray-" + std::to_string(run) + "-" + std::to_string(i); }

std::string Event(int run, int i) {
    const std::string day = DayText(RunDay(run));
    return "BEGIN:VEVENT\r\nUID:" + Uid(run, i) + "\r\nX-METHOD:REQUEST\r\nSUMMARY:Planning " + std::to_string(i) +
           "\r\nDTSTART:" + day + "T100000Z\r\nDTEND:" + day +
           "T110000Z\r\nATTENDEE;ROLE=ORGANIZER:ann@example.org\r\nEND:VEVENT\r\n";
}

std::string Mail(int run, int i) {
    return "From: ann@example.org\r\nTo: bob@example.org\r\nSubject: <!> Planning\r\n"
           "Date: Tue, 05 Mar 2024 09:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"sep\"\r\n\r\n--sep\r\nContent-Type: text/plain\r\n\r\n"
           "A schedule notice.\r\n\r\n--sep\r\nContent-Type: text/x-vCalendar\r\n\r\n"
           "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" +
           Event(run, i) + "END:VCALENDAR\r\n\r\n--sep--\r\n";
}

// The uids of bob's events on the run's day (the query's cap, 65,535, is
// far past a run's).
std::set<std::string> DayUids(XRemoteScheduleDataView& view, const UString& calendar, int run) {
    TwPropertySetQuery query;
    query.Type = 2;
    const tools::Date day = RunDay(run);
    tools::Date after = day;
    after += 1;
    const std::pair<const char16_t*, std::pair<uint16_t, tools::DateTime>> terms[] = {
        {u"EndDate", {1, tools::DateTime(day, tools::Time(0))}},
        {u"StartDate", {0x4010, tools::DateTime(after, tools::Time(0))}}};
    for (const auto& [name, term] : terms) {
        TwPropertyQuery* entry = query.Query.Append();
        entry->PropertyName = UString(name);
        entry->Operator = term.first;
        InsertDateTime(entry->Value, term.second);
    }
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Title");
    TwPropertySetUpdateList found;
    view.query(found, UString(kEvents), calendar, query, names);
    std::set<std::string> uids;
    for (uint16_t i = 0; i < found.Count(); ++i) uids.insert(binding::Narrow(found.At(i)->Uid));
    return uids;
}

// What a run's calendar and in-tray hold against what they should: the
// first difference, or empty.
std::string RunDifference(XRemoteScheduleDataView& view, const UString& calendar, int run,
                          const std::string& maildir, bool mails) {
    std::set<std::string> expected;
    for (int i = 0; i < g_mails; ++i) expected.insert(Uid(run, i));
    if (bench::Broken()) expected.insert(Uid(run, g_mails));
    if (mails) {
        const size_t waiting = bench::MessageNames(maildir + "/new").size();
        if (waiting != 0) return std::to_string(waiting) + " mails left in new/";
        const size_t filed = bench::MessageNames(maildir + "/cur").size();
        if (filed != static_cast<size_t>(g_mails)) return std::to_string(filed) + " mails filed of " + std::to_string(g_mails);
    }
    const std::set<std::string> uids = DayUids(view, calendar, run);
    if (uids != expected)
        return std::to_string(uids.size()) + " events stored, " + std::to_string(expected.size()) + " expected";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    fs::path exe, folder;
    if (!bench::StartReceiverBenchmarks(argc, argv, quick)) return 1;
    (void)binding::RemoteConnection::RegisterService();
    if (std::string why; !bench::OwnPath(exe, why)) {
        std::printf("bench_in_tray_server: %s\n", why.c_str());
        return 1;
    }
    folder = bench::WorkFolder(exe, "in_tray_server");
    if (const char* count = std::getenv("TW_BENCH_MAILS"); count != nullptr && std::atoi(count) > 0)
        g_mails = std::atoi(count);

    // The server, with bob.
    bench::TwServerChild server(exe.parent_path() / "twserver");
    std::string why;
    fs::remove_all(folder);
    const fs::path config = folder / "config", data = folder / "data";
    fs::create_directories(config);
    if (!server.Start(config, data, why) || server.Stop() != 0 ||
        !bench::AddUsers(data / "schedule.cal", {{u"bob", u"bob", u"bob-pw"}}, why) || !server.Start(config, data, why)) {
        std::printf("bench_in_tray_server: %s\n", why.c_str());
        return 1;
    }
    bench::RemoteView peerView;
    if (!bench::Connect(peerView, server.Url(), u"bob", u"bob-pw", why)) {
        std::printf("bench_in_tray_server: %s\n", why.c_str());
        return 1;
    }

    bench::RatioTable table("bench_in_tray_server", "server fill");
    table.SetNote("ours: " + std::to_string(g_mails) +
                  " one-event schedule mails waiting in new/, taken by the mail receiver into a twserver calendar "
                  "until every one is filed as read; server fill: the same events from the same input as one "
                  "calendar stored through the client's calendar cursor; goal: the in-tray of 10,000 within " +
                  std::to_string(static_cast<int>(kGoalSeconds)) + " s");
    bench::Timing t;
    std::string oursDifference, peerDifference;
    {
        // bob's client over the server, his in-tray off until a run.
        bench::ReceiverBench client("tw_in_tray_server_bench");
        {
            TwOptions& options = TwClientSession::Get().GetOptions();
            TwCalendarServerPath* path = options.FindCalendarServer(UString());
            path->ServerURL = binding::Wide(server.Url());
            path->Login = u"bob";
            path->Password = u"bob-pw";
            TwClientSession::Get().UpdateServerConnections();
        }
        const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetDefaultServerConnection();
        if (!connection || connection->GetDataView(true).object == nullptr) {
            std::printf("bench_in_tray_server: the client cannot log in to %s\n", server.Url().c_str());
            return 1;
        }
        const std::string& maildir = client.Maildir();
        TwVCSReceiver* receiver = client.Receiver();
        UString calendar;
        {
            TwPropertySetQuery byLogin;
            TwPropertyQuery* term = byLogin.Query.Append();
            term->PropertyName = u"Login";
            term->Operator = 2;  // equal
            InsertUString(term->Value, UString(u"bob"));
            TwPropertyNameList names;
            names.Append()->PropertyName = UString(u"Uid");
            TwPropertySetUpdateList found;
            peerView.view->query(found, UString(item_names::kResourcesContainer), UString(), byLogin, names);
            calendar = found.Count() > 0 ? found.At(0)->Uid : UString(u"bob");
        }

        // The side whose run was last, its result not yet looked at, and
        // the run it was.
        std::string* lastDifference = nullptr;
        bool lastMails = false;
        const auto lookAtLastRun = [&] {
            if (lastDifference == nullptr) return;
            if (lastDifference->empty())
                *lastDifference = RunDifference(*peerView.view, calendar, g_run, maildir, lastMails);
            lastDifference = nullptr;
        };
        const bench::Side ours{[&] {
                                   lastDifference = &oursDifference;
                                   lastMails = true;
                                   bool late = false;
                                   gui::Timer guard;
                                   guard.SetTimeout(kRunLimitSeconds * 1000u);
                                   guard.SetHandler([&late] { late = true; });
                                   guard.Start();
                                   client.Receive(true);
                                   bool queued = false;
                                   gui::Application::RunUntil([&] {
                                       const size_t waiting = receiver != nullptr ? receiver->GetQueueLength() : 0;
                                       queued = queued || waiting > 0;
                                       return late || (queued && waiting == 0);
                                   });
                               },
                               [&] {
                                   lookAtLastRun();
                                   client.Receive(false);
                                   ++g_run;
                                   for (const char* sub : {"new", "cur"}) {
                                       fs::remove_all(maildir + "/" + sub);
                                       fs::create_directories(maildir + "/" + sub);
                                   }
                                   for (int i = 0; i < g_mails; ++i) {
                                       bench::Deliver(maildir, bench::MessageName(i, ".tray"), Mail(g_run, i));
                                   }
                               }};
        std::string input;
        const bench::Side fill{[&] {
                                   lastDifference = &peerDifference;
                                   lastMails = false;
                                   TwVCalendar exchange(0);
                                   if (!exchange.ParseMemory(input.data(), static_cast<uint32_t>(input.size()))) return;
                                   const Reference<TwService> service = tools::Make<TwService>(peerView.view);
                                   service->setTimeZone(u"UTC");
                                   const Reference<binding::XPropertyAccessor> descriptor =
                                       service->createCursorDescriptor();
                                   binding::Any any;
                                   any.SetString(UString(kEvents));
                                   descriptor->SetPropertyValue(u"ContainerType", any);
                                   any.SetString(calendar);
                                   descriptor->SetPropertyValue(u"ContainerUid", any);
                                   binding::Sequence names;
                                   TwVCalendar::GetPropertyNames(names, true);
                                   any.SetSequence(names);
                                   descriptor->SetPropertyValue(u"PropertyNames", any);
                                   const Reference<objmodel::XCursor> cursor =
                                       service->openCalendar(descriptor, objmodel::open_mode::kLoadNothing);
                                   if (cursor) exchange.ImportEvents(cursor);
                               },
                               [&] {
                                   lookAtLastRun();
                                   client.Receive(false);
                                   ++g_run;
                                   input = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
                                   for (int i = 0; i < g_mails; ++i) input += Event(g_run, i);
                                   input += "END:VCALENDAR\r\n";
                               }};
        // Each run lasts minutes: a block of one run a side.
        t = bench::Interleave(ours, fill, {quick, quick ? 1 : 3, 1});
        lookAtLastRun();
        client.Receive(false);
    }
    table.Add("take " + std::to_string(g_mails) + " one-event mails", t,
              !oursDifference.empty() ? oursDifference : peerDifference);
    table.Print();
    const double seconds = bench::SpreadOf(t.ours).median;
    std::printf("in-tray of %d one-event mails into a twserver calendar: %.1f s, %.1f mails a second (goal: 10,000 "
                "within %.0f s): %s\n",
                g_mails, seconds, seconds > 0 ? g_mails / seconds : 0, kGoalSeconds,
                bench::Met(!t.ours.empty() && g_mails == kMails && seconds <= kGoalSeconds));
    peerView.view.Clear();
    (void)server.Stop();
    benchmark::Shutdown();
    return bench::ExitStatus(table.AllMatched());
}
