// Files as phones, organisers and desktop programs write them (data/sets),
// read at seven calendar zones: each item comes back equal from the export
// read into a fresh calendar, and every series without a zone shows its
// first year of occurrences, as the server expands them for a view, at its
// own wall-clock hour on the calendar's clock. The occurrences expected are
// worked out apart from this code (data/sets/expected_occurrences.py).
// The card files come back row for row through the address book.
#include "core/vcal/TwVCalendar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwReminder.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/vcal/TwVCard.h"
#include "address_book_fixture.h"
#include "exchange_test_support.h"
#include "vcal_fixture.h"

namespace {

using binding::Narrow;
using binding::UString;
using exchangetest::ExchangeTest;
using tools::Date;
using tools::DateTime;
using tools::Time;

constexpr const char* kCalendarFiles[] = {"phone_a.vcs", "phone_b.vcs", "pda_daylight.vcs", "desktop_utc.vcs",
                                          "phone_tasks.vcs"};
constexpr uint32_t kEvents = 25;
constexpr uint32_t kTasks = 8;

std::string Text(const UString& text) { return Narrow(text); }

// "YYYYMMDDTHHMM", as the expected data writes a time.
std::string Minute(const DateTime& t) {
    char text[16];
    std::snprintf(text, sizeof text, "%08uT%02d%02d", t.GetDate().GetDate(), t.GetTime().GetHour(),
                  t.GetTime().GetMinute());
    return text;
}

std::string Stamp(const DateTime& t) {
    return std::to_string(t.GetDate().GetDate()) + "/" + std::to_string(t.GetTime().GetTime());
}

std::string DateOf(const TwOptionalDate& date) {
    return date.IsSet() ? std::to_string(date.Get()->GetDate()) : std::string("none");
}

std::string Person(const TwParticipant& p) {
    return Text(p.Address) + "|" + Text(p.Name) + "|" + std::to_string(p.Role) + "|" + std::to_string(p.State) + "|" +
           (p.ResourceUid.IsSet() ? Text(*p.ResourceUid.Get()) : std::string("-")) + "|" + Text(p.Notes);
}

// What an item holds that an exchange carries, one value a line: two items
// are the same where these texts are.
std::string Common(const TwScheduleItem& item) {
    std::string text = "uid " + Text(item.Uid) + "\ntitle " + Text(item.Title) + "\nzone " + Text(item.TimeZoneUid) +
                       "\ndescription " + Text(item.Extra().Description) + "\ncategories " +
                       Text(item.Extra().Categories) + "\npriority " + std::to_string(item.Priority) + "\naccess " +
                       std::to_string(item.AccessLevel) + "\nowner " + Person(item.Owner) + "\n";
    for (uint16_t i = 0; i < item.Participants.Count(); ++i) {
        text += "participant " + Person(*item.Participants.At(i)) + "\n";
    }
    return text;
}

std::string Values(const TwEvent& event) {
    std::string text = Common(event) + "start " + Stamp(event.StartDate) + "\nend " + Stamp(event.EndDate) +
                       "\nall day " + std::to_string(event.DayEvent) + "\nlocation " + Text(event.Location) + "\n";
    for (uint16_t i = 0; i < event.Recurrencies.Count(); ++i) {
        const TwRecurrency& r = *event.Recurrencies.At(i);
        text += "rule " + std::to_string(r.Type) + "/" + std::to_string(r.Frequency) + " by day " +
                std::to_string(r.ByWeekDay) + " day " + std::to_string(r.DayOfMonth) + " month " +
                std::to_string(r.Month) + " week " + std::to_string(r.WeekNumber) + " weekday " +
                std::to_string(r.WeekDay) + " only week days " + std::to_string(r.OnlyWeekDays) + " days";
        std::set<uint16_t> days;
        for (uint16_t d = 0; d < r.WeekDays.Count(); ++d) {
            days.insert(*static_cast<const uint16_t*>(r.WeekDays.GetObject(d)));
        }
        for (const uint16_t d : days) text += " " + std::to_string(d);
        text += " end " + DateOf(r.EndDate) + " except";
        std::set<uint32_t> exceptions;
        for (uint16_t d = 0; d < r.Exceptions.Count(); ++d) {
            exceptions.insert(static_cast<const Date*>(r.Exceptions.GetObject(d))->GetDate());
        }
        for (const uint32_t d : exceptions) text += " " + std::to_string(d);
        text += "\n";
    }
    std::multiset<std::string> alarms;
    for (uint16_t i = 0; i < event.Reminders.Count(); ++i) {
        const TwReminder& r = *event.Reminders.At(i);
        alarms.insert("alarm " + std::to_string(r.Type) + "|" + std::to_string(r.Offset.GetSeconds()) + "|" +
                      Text(r.Action) + "\n");
    }
    for (const std::string& alarm : alarms) text += alarm;
    return text;
}

// A task with a completion date reads as done, whatever percentage it
// stores (the server's task handler): its export says 100.
std::string Values(const TwTask& task) {
    const int percent = task.CompletionDate.IsSet() ? 100 : task.CompletionPercentage;
    return Common(task) + "state " + std::to_string(task.TaskState) + "\npercent " + std::to_string(percent) +
           "\nstart " + DateOf(task.StartDate) + "\ndue " + DateOf(task.DueDate) + "\ncompleted " +
           DateOf(task.CompletionDate) + "\nclosed " + DateOf(task.CloseDate) + "\n";
}

// One row of the expected data: a series' year at one zone.
struct Year {
    std::string file;
    std::string title;
    std::string from, to;  // local minutes, to exclusive
    std::vector<std::string> occurrences;
};

// The expected years, by zone label.
std::map<std::string, std::vector<Year>> ExpectedYears() {
    std::map<std::string, std::vector<Year>> out;
    std::istringstream in(vcaltest::Fixture("sets/expected_occurrences.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
        if (fields.size() != 6) continue;
        Year year{fields[1], fields[2], fields[3], fields[4], {}};
        std::istringstream times(fields[5]);
        for (std::string time; times >> time;) year.occurrences.push_back(time);
        out[fields[0]].push_back(std::move(year));
    }
    return out;
}

class DeviceFilesTest : public ExchangeTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The calendar zone of label; the seven zones are stored in the server
    // and listed in server.
    TwTimeZone ZoneOf(const std::string& label, std::vector<TwTimeZone>& server) {
        const std::pair<std::string, TwTimeZone> zones[] = {
            {"tokyo", StoreZoneAt(9 * 3600)},       {"plus0530", StoreZoneAt(5 * 3600 + 1800)},
            {"berlin", StoreBerlin()},              {"utc", StoreZoneAt(0)},
            {"minus0300", StoreZoneAt(-3 * 3600)}, {"new_york", StoreNewYork()},
            {"los_angeles", StoreLosAngeles()}};
        TwTimeZone zone;
        for (const auto& [name, stored] : zones) {
            server.push_back(stored);
            if (name == label) zone = stored;
        }
        return zone;
    }
    // Reads text into user's calendar by login; what the report leaves out.
    std::vector<std::string> Read(const std::string& text, const TwTimeZone& zone,
                                  const std::vector<TwTimeZone>& server, const char16_t* login, const char16_t* user,
                                  bool events) {
        TwVCalendar calendar;
        calendar.CalendarTimeZone = zone;
        calendar.ServerTimeZones = server;
        EXPECT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        if (events) {
            calendar.ImportEvents(ForImport(login, user, events));
        } else {
            calendar.ImportTasks(ForImport(login, user, events));
        }
        EXPECT_EQ(calendar.GetRefusedCount(), 0u);
        std::vector<std::string> notes = calendar.GetLeftOut();
        // The other kind of the file is read by the other import.
        std::erase_if(notes, [](const std::string& note) {
            return note.find(" not imported: this import takes ") != std::string::npos;
        });
        return notes;
    }
    // The text of a's events or tasks.
    std::string Exported(bool events, const std::vector<TwTimeZone>& server) {
        TwVCalendar calendar;
        calendar.OwnerAsAttendee = 0;
        calendar.ServerTimeZones = server;
        if (events) {
            calendar.ExportEvents(Loaded(*serviceA_, u"a"));
        } else {
            calendar.ExportTasks(Loaded(*serviceA_, u"a", false));
        }
        return calendar.WriteToMemory().value_or(std::string());
    }
    // A user's items by title.
    std::map<std::string, const TwScheduleItem*> ByTitle(const char16_t* user, bool tasks) {
        std::map<std::string, const TwScheduleItem*> out;
        TwStoredContainer* c = server_->GetBaseContainer(UString(tasks ? u"Tasks" : u"Events"), UString(user));
        if (c == nullptr) return out;
        auto cursor = c->Query(TwPropertySetQuery());
        for (TwObject* o = cursor->Next(); o != nullptr; o = cursor->Next()) {
            const auto* stored = dynamic_cast<const TwContainerObject*>(o);
            const auto* item = dynamic_cast<const TwScheduleItem*>(o);
            if (stored != nullptr && stored->removed == 0 && item != nullptr) out[Text(item->Title)] = item;
        }
        return out;
    }
    struct Tally {
        size_t series = 0;
        size_t compared = 0;
        size_t matched = 0;
    };
    // Compares the year of each series of the expected data at label, the
    // all-day ones or the timed ones, with what the server expands for a's
    // view in zone. A time the clock skips is compared as the instant it
    // stands for: the view lists the series' 02:30 on the night the clock
    // goes from 02:00 to 03:00, which is 03:30 on the clock.
    Tally CompareYears(const std::string& label, const TwTimeZone& zone, bool allDay) {
        Tally tally;
        const auto items = ByTitle(u"a", false);
        const auto occurrences = Occurrences(zone);
        const std::vector<Year> years = ExpectedYears()[label];
        for (const Year& year : years) {
            SCOPED_TRACE(year.file + " " + year.title);
            const auto item = items.find(year.title);
            if (item == items.end()) {
                ADD_FAILURE() << "not imported";
                continue;
            }
            if ((dynamic_cast<const TwEvent*>(item->second)->DayEvent != 0) != allDay) continue;
            ++tally.series;
            std::set<std::string> shown;
            const auto found = occurrences.find(year.title);
            if (found != occurrences.end()) {
                for (DateTime start : found->second) {
                    zone.ToUtc(start);
                    zone.ToLocalTime(start);
                    const std::string minute = Minute(start);
                    if (minute >= year.from && minute < year.to) shown.insert(minute);
                }
            }
            const std::set<std::string> expected(year.occurrences.begin(), year.occurrences.end());
            std::string missing;
            std::string extra;
            for (const std::string& time : expected) {
                if (shown.count(time) == 0) missing += " " + time;
            }
            for (const std::string& time : shown) {
                if (expected.count(time) == 0) extra += " " + time;
            }
            EXPECT_EQ(missing, "");
            EXPECT_EQ(extra, "");
            tally.compared += expected.size();
            tally.matched += expected.size() - static_cast<size_t>(std::count(missing.begin(), missing.end(), ' '));
        }
        return tally;
    }
    // The starts of a's occurrences from 2024-12-01 to 2027-01-01 as the
    // server expands them for alice's view in zone, by title.
    std::map<std::string, std::vector<DateTime>> Occurrences(const TwTimeZone& zone) {
        viewA_->setTimeZone(zone.Uid);
        exchangetest::WaitForServer(*viewA_);
        TwPropertySetQuery query;
        query.Type = 2;
        for (const auto& [name, op, day] : {std::tuple{u"EndDate", uint16_t{1}, 20241201u},
                                            std::tuple{u"StartDate", uint16_t{0x4010}, 20270101u}}) {
            TwPropertyQuery* term = query.Query.Append();
            term->PropertyName = UString(name);
            term->Operator = op;
            InsertDateTime(term->Value, DateTime(Date(day), Time(0)));
        }
        TwPropertyNameList names;
        for (const char16_t* name : {u"Title", u"StartDate"}) names.Append()->PropertyName = UString(name);
        TwPropertySetUpdateList found;
        viewA_->query(found, UString(u"Recurring.Client.Rights.Events"), UString(u"a"), query, names);
        std::map<std::string, std::vector<DateTime>> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            if (found.At(i)->Type != TwContainerLayer::UpdateAdded) continue;
            TwEvent occurrence;
            TwPropertyValueList values = found.At(i)->Values;
            ResolvePropertyValueHandles(TwEvent::Class(), values);
            occurrence.SetPropertyValues(values);
            out[Text(occurrence.Title)].push_back(occurrence.StartDate);
        }
        return out;
    }
};

TEST_P(DeviceFilesTest, ItemsComeBackFromTheExportAndSeriesKeepTheCalendarsClock) {
    const std::string label = GetParam();
    std::vector<TwTimeZone> server;
    const TwTimeZone zone = ZoneOf(label, server);

    // Each file read into a's calendar; nothing of them is left out.
    for (const char* file : kCalendarFiles) {
        SCOPED_TRACE(file);
        const std::string text = vcaltest::Fixture(std::string("sets/") + file);
        ASSERT_FALSE(text.empty());
        for (const bool events : {true, false}) {
            EXPECT_EQ(Read(text, zone, server, u"alice", u"a", events), std::vector<std::string>{});
        }
    }
    ASSERT_EQ(CountStored(u"a"), kEvents);
    ASSERT_EQ(CountStored(u"a", true), kTasks);

    // The export read into b's empty calendar gives every item back.
    for (const bool events : {true, false}) {
        const std::string exported = Exported(events, server);
        SCOPED_TRACE(exported);
        EXPECT_EQ(Read(exported, zone, server, u"bob", u"b", events), std::vector<std::string>{});
        const auto original = ByTitle(u"a", !events);
        const auto copy = ByTitle(u"b", !events);
        EXPECT_EQ(copy.size(), original.size());
        for (const auto& [title, item] : original) {
            SCOPED_TRACE(title);
            const auto found = copy.find(title);
            ASSERT_NE(found, copy.end());
            if (events) {
                EXPECT_EQ(Values(*dynamic_cast<const TwEvent*>(found->second)),
                          Values(*dynamic_cast<const TwEvent*>(item)));
            } else {
                EXPECT_EQ(Values(*dynamic_cast<const TwTask*>(found->second)),
                          Values(*dynamic_cast<const TwTask*>(item)));
            }
        }
    }

    // Every timed series without a zone, its first year on the calendar's
    // clock; its all-day ones are the case below.
    const Tally tally = CompareYears(label, zone, false);
    EXPECT_EQ(tally.series, 15u);
    RecordProperty("occurrences_compared", static_cast<int>(tally.compared));
    RecordProperty("occurrences_matched", static_cast<int>(tally.matched));
}

// An all-day event shows on its own date from 00:00 in every calendar zone:
// a yearly birthday and a fortnight's holiday of a file without a zone, and
// a date-only fair of a file with one (the files read whole, as the series'
// years are those of every file).
TEST_P(DeviceFilesTest, AllDayEventsShowOnTheirDates) {
    const std::string label = GetParam();
    std::vector<TwTimeZone> server;
    const TwTimeZone zone = ZoneOf(label, server);
    for (const char* file : kCalendarFiles) {
        EXPECT_EQ(Read(vcaltest::Fixture(std::string("sets/") + file), zone, server, u"alice", u"a", true),
                  std::vector<std::string>{});
    }
    EXPECT_EQ(CompareYears(label, zone, true).series, 1u);
    const auto occurrences = Occurrences(zone);
    for (const auto& [title, day] :
         {std::pair{"Summer holiday", "20250804T0000"}, std::pair{"Trade fair", "20250512T0000"}}) {
        SCOPED_TRACE(title);
        const auto found = occurrences.find(title);
        ASSERT_NE(found, occurrences.end());
        ASSERT_EQ(found->second.size(), 1u);
        EXPECT_EQ(Minute(found->second.front()), day);
    }
}

INSTANTIATE_TEST_SUITE_P(SevenZones, DeviceFilesTest,
                         ::testing::Values("tokyo", "plus0530", "berlin", "utc", "minus0300", "new_york",
                                           "los_angeles"));

// The address book of the card files' tests: a SQLite file of one table.
class DeviceCardsTest : public vcaltest::AddressBookTest {
protected:
    DeviceCardsTest()
        : AddressBookTest("device_cards_",
                          "last, first, mail, company, dept, position, home, work, cell, fax, pager, street, city, zip,"
                          " country, url, note",
                          "LastName:last;FirstName:first;EMail:mail;Company:company;Department:dept;"
                          "Position:position;PhonePriv:home;PhoneComp:work;PhoneCell:cell;Fax:fax;"
                          "Pager:pager;Street:street;City:city;Zip:zip;Country:country;URL:url;Note:note") {}

    // Reads text into the emptied table; the cards it left out.
    std::vector<std::string> Import(const std::string& text) {
        Sql("delete from people;");
        TwVCard card;
        EXPECT_TRUE(card.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        EXPECT_EQ(card.ImportIntoAddressBook(), db::DbStatus::kOk);
        return card.GetLeftOut();
    }
};

TEST_F(DeviceCardsTest, CardsComeBackRowForRowFromTheExport) {
    struct Case {
        const char* file;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // Quoted-printable text in UTF-8 and in Latin-1, a soft line break.
        {"cards_21.vcf",
         {"last=M\xC3\xBCller first=J\xC3\xBCrgen mail=juergen@example.de home=+49301234567 cell=+491701234567 "
          "street=Hauptstra\xC3\x9F" "e 5 city=K\xC3\xB6ln zip=50667 country=Deutschland note=Met at the fair.\r\n"
          "Call after six, please; not before.",
          "last=Fran\xC3\xA7ois first=Ana\xC3\xAFs mail=anais@example.fr company=Caf\xC3\xA9 du Nord dept=Cuisine "
          "work=+33 1 42 00 00 00 fax=+33 1 42 00 00 01",
          "last=Okafor first=Chidi cell=+2348031234567 pager=+2348039999999 url=http://example.net/chidi"}},
        // Typed lines and backslash escapes.
        {"cards_30.vcf",
         {"last=Lindqvist first=Sofia mail=sofia@example.se company=Nord, Syd AB dept=Research position=Lead engineer "
          "home=+46 8 555 111 work=+46 8 555 000 cell=+46 70 123 45 67 street=Storgatan 1 city=Stockholm zip=111 22 "
          "country=Sweden note=Prefers mail.\nReplies on Fridays, mostly.",
          "last=Tanaka first=Yui mail=yui@example.jp cell=+81 90 1234 5678 url=https://example.jp/yui"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = vcaltest::Fixture(std::string("sets/") + c.file);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(Import(text), std::vector<std::string>{});
        const std::vector<std::string> rows = Rows();
        EXPECT_EQ(rows, c.rows);
        const std::string exported = Export();
        EXPECT_EQ(Import(exported), std::vector<std::string>{});
        EXPECT_EQ(Rows(), rows) << exported;
    }
}

}  // namespace
