// vCalendar text beside libical: a generated calendar of 10,000 events (a
// summary, a two-line description, start and end, two attendees with keys, a
// weekly rule of ten weeks, an alarm and two categories), read into an
// exchange document and written back; and libical's parser and serialiser on
// the very same events as iCalendar text. The ratio is of the time per run,
// the same events on both sides (the two formats spell them in different
// lengths; MB/s of each side's own text is printed too).
//
// The sides run in turn in blocks. After them, every event each side parsed
// is compared field by field with the event the text was made from (uid,
// summary, description, start, end, each attendee's address, role, state,
// reply wish and key, the rule, the alarm, the categories), and every line
// each side wrote with the line of its input (after unfolding).
// TW_BENCH_BREAK=1 spoils one field and one line of libical's results.
// TW_BENCH_QUICK=1 (or --quick) uses 1,000 events.
//
// Then our own attendee lists: an event of 1,000 and of 10,000 attendees as
// our export writes it (each ATTENDEE with its name, calendar URL and notes
// on lines of their own, tied by a key), parsed and read into an event,
// beside the same list written plainly (an ATTENDEE line each, the name
// then being the address). Every participant each side read is compared
// with the one it was written from, in order. The goal: reading is linear
// in the list's size, so the export's ratio to the plain list at 10,000 is
// at most 1.5 times its ratio at 1,000. TW_BENCH_BREAK=1 spoils one
// participant of the plain side.
#include <libical/ical.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwPropertySet.h"
#include "core/vcal/TwVCObjects.h"
#include "core/vcal/TwVCalendar.h"

namespace {

bool quickMode = false;

int EventCount() { return quickMode ? 1000 : 10000; }

std::string Day(int i) {
    char day[16];
    std::snprintf(day, sizeof day, "2024%02d%02d", 1 + (i / 28) % 12, 1 + i % 28);
    return day;
}

// The same events in both formats, property for property (the alarm is an
// AALARM line in one and a VALARM component in the other; the rule, the
// roles and the states are each format's spelling of the same thing).
struct Texts {
    std::string vcal;
    std::string ical;
};

const Texts& GetTexts() {
    static const Texts texts = [] {
        Texts t;
        t.vcal = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nPRODID:-//Tidewell//Bench//EN\r\n";
        t.ical = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tidewell//Bench//EN\r\n";
        for (int i = 0; i < EventCount(); ++i) {
            const std::string n = std::to_string(i);
            const std::string day = Day(i);
            const std::string week = std::to_string(i % 52 + 1);
            t.vcal += "BEGIN:VEVENT\r\nUID:tidewell-bench-" + n + "\r\nSUMMARY:Planning meeting " + n +
                      "\r\nDESCRIPTION;ENCODING=QUOTED-PRINTABLE:Agenda for meeting " + n +
                      "=0D=0A=\r\nBring the figures of week " + week + "\r\nDTSTART:" + day +
                      "T090000Z\r\nDTEND:" + day +
                      "T100000Z\r\nATTENDEE;ROLE=ORGANIZER;STATUS=CONFIRMED;X-KEY=K" + n + "A:ann" + n +
                      "@example.com\r\nATTENDEE;ROLE=ATTENDEE;STATUS=NEEDS ACTION;RSVP=YES;X-KEY=K" + n + "B:bob" +
                      n + "@example.com\r\nRRULE:W1 MO #10\r\nAALARM:" + day +
                      "T084500Z;;0;\r\nCATEGORIES:MEETING;BUSINESS\r\nEND:VEVENT\r\n";
            t.ical += "BEGIN:VEVENT\r\nUID:tidewell-bench-" + n + "\r\nSUMMARY:Planning meeting " +
                      n + "\r\nDESCRIPTION:Agenda for meeting " + n + "\\nBring the figures of week " + week +
                      "\r\nDTSTART:" + day + "T090000Z\r\nDTEND:" + day +
                      "T100000Z\r\nATTENDEE;ROLE=CHAIR;PARTSTAT=ACCEPTED;X-KEY=K" + n + "A:mailto:ann" + n +
                      "@example.com\r\nATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE;X-KEY=K" + n +
                      "B:mailto:bob" + n +
                      "@example.com\r\nRRULE:FREQ=WEEKLY;COUNT=10;BYDAY=MO\r\nCATEGORIES:MEETING,BUSINESS\r\n"
                      "BEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER;VALUE=DATE-TIME:" +
                      day + "T084500Z\r\nEND:VALARM\r\nEND:VEVENT\r\n";
        }
        t.vcal += "END:VCALENDAR\r\n";
        t.ical += "END:VCALENDAR\r\n";
        return t;
    }();
    return texts;
}

bool ParseOurs(TwVCObjects& document, const std::string& text) {
    return document.ParseMemory(text.data(), static_cast<uint32_t>(text.size()));
}

// ---- the events both sides read, in one spelling ----

struct Event {
    std::string uid, summary, description, start, end, rule, alarm, categories;
    std::vector<std::string> attendees;  // address role state reply key
    bool operator==(const Event&) const = default;
};

std::string Describe(const Event& e) {
    std::string out = e.uid + " | " + e.summary + " | " + e.description + " | " + e.start + " | " + e.end + " | " +
                      e.rule + " | " + e.alarm + " | " + e.categories;
    for (const std::string& a : e.attendees) out += " | " + a;
    return out;
}

// The event text i was made from.
Event Expected(int i) {
    const std::string n = std::to_string(i);
    const std::string day = Day(i);
    Event e;
    e.uid = "tidewell-bench-" + n;
    e.summary = "Planning meeting " + n;
    e.description = "Agenda for meeting " + n + "\nBring the figures of week " + std::to_string(i % 52 + 1);
    e.start = day + "T090000Z";
    e.end = day + "T100000Z";
    e.rule = "weekly 1 MO 10";
    e.alarm = day + "T084500Z";
    e.categories = "MEETING,BUSINESS";
    e.attendees = {"ann" + n + "@example.com chair accepted - K" + n + "A",
                   "bob" + n + "@example.com participant needs-action yes K" + n + "B"};
    return e;
}

std::string Neutral(std::string_view word) {
    static const std::map<std::string, std::string, std::less<>> words = {
        {"ORGANIZER", "chair"},       {"CHAIR", "chair"},         {"ATTENDEE", "participant"},
        {"REQ-PARTICIPANT", "participant"}, {"CONFIRMED", "accepted"}, {"ACCEPTED", "accepted"},
        {"NEEDS ACTION", "needs-action"},   {"NEEDS-ACTION", "needs-action"}, {"YES", "yes"},
        {"TRUE", "yes"},              {"", "-"}};
    const auto it = words.find(word);
    return it != words.end() ? it->second : std::string(word);
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// Our node's text: its value, or its components joined by ';'.
std::string NodeText(const TwVNode& node) {
    std::string text;
    if (TwVCObjects::GetNarrowText(node, text) && node.GetValueKind() != TwVValueKind::NoValue) return text;
    text.clear();
    bool first = true;
    for (const auto& part : node.GetProperties()) {
        if (!first) text += ';';
        first = false;
        std::string piece;
        (void)TwVCObjects::GetNarrowText(*part, piece);
        text += piece;
    }
    return text;
}

std::string Parameter(const TwVNode& property, std::string_view name) {
    const TwVNode* p = property.FindProperty(name);
    return p != nullptr ? NodeText(*p) : std::string();
}

// "W1 MO #10" in the neutral spelling.
std::string OurRule(const std::string& text) {
    std::istringstream in(text);
    std::string interval, day, count;
    in >> interval >> day >> count;
    if (interval.size() < 2 || interval[0] != 'W' || count.size() < 2 || count[0] != '#') return "odd rule " + text;
    return "weekly " + interval.substr(1) + " " + day + " " + count.substr(1);
}

Event OurEvent(const TwVNode& node) {
    Event e;
    for (const auto& property : node.GetProperties()) {
        const std::string_view name = property->GetNameView();
        const std::string text = NodeText(*property);
        if (name == "UID") {
            e.uid = text;
        } else if (name == "SUMMARY") {
            e.summary = text;
        } else if (name == "DESCRIPTION") {
            binding::UString decoded;
            TwVCObjects::GetDecodedText(decoded, *property);
            e.description = WithoutCr(binding::Narrow(decoded));
        } else if (name == "DTSTART") {
            e.start = text;
        } else if (name == "DTEND") {
            e.end = text;
        } else if (name == "RRULE") {
            e.rule = OurRule(text);
        } else if (name == "AALARM") {
            e.alarm = text.substr(0, text.find(';'));
        } else if (name == "CATEGORIES") {
            e.categories = text;
            std::replace(e.categories.begin(), e.categories.end(), ';', ',');
        } else if (name == "ATTENDEE") {
            e.attendees.push_back(text + " " + Neutral(Parameter(*property, "ROLE")) + " " +
                                  Neutral(Parameter(*property, "STATUS")) + " " +
                                  Neutral(Parameter(*property, "RSVP")) + " " + Parameter(*property, "X-KEY"));
        }
    }
    return e;
}

void OurEvents(const TwVNode& node, std::vector<Event>& out) {
    if (node.GetNameView() == "VEVENT") {
        out.push_back(OurEvent(node));
        return;
    }
    for (const auto& child : node.GetProperties()) OurEvents(*child, out);
}

std::vector<Event> OurEvents(const TwVCObjects& document) {
    std::vector<Event> out;
    for (const auto& object : document.GetObjects()) OurEvents(*object, out);
    return out;
}

std::string IcalText(const char* text) { return text != nullptr ? text : ""; }

std::string IcalParameter(icalproperty* p, const char* name) {
    return IcalText(icalproperty_get_parameter_as_string(p, name));
}

// "FREQ=WEEKLY;COUNT=10;BYDAY=MO" in the neutral spelling.
std::string IcalRule(const std::string& text) {
    std::map<std::string, std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ';');) {
        const size_t eq = part.find('=');
        if (eq != std::string::npos) parts[part.substr(0, eq)] = part.substr(eq + 1);
    }
    if (parts["FREQ"] != "WEEKLY") return "odd rule " + text;
    return "weekly " + (parts.count("INTERVAL") != 0 ? parts["INTERVAL"] : "1") + " " + parts["BYDAY"] + " " +
           parts["COUNT"];
}

Event IcalEvent(icalcomponent* c) {
    Event e;
    e.uid = IcalText(icalcomponent_get_uid(c));
    e.summary = IcalText(icalcomponent_get_summary(c));
    e.description = WithoutCr(IcalText(icalcomponent_get_description(c)));
    e.start = IcalText(icaltime_as_ical_string(icalcomponent_get_dtstart(c)));
    e.end = IcalText(icaltime_as_ical_string(icalcomponent_get_dtend(c)));
    if (icalproperty* rule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY))
        e.rule = IcalRule(IcalText(icalproperty_get_value_as_string(rule)));
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY)) {
        if (!e.categories.empty()) e.categories += ',';
        e.categories += IcalText(icalproperty_get_categories(p));
    }
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ATTENDEE_PROPERTY); p != nullptr;
         p = icalcomponent_get_next_property(c, ICAL_ATTENDEE_PROPERTY)) {
        std::string address = IcalText(icalproperty_get_attendee(p));
        if (address.rfind("mailto:", 0) == 0) address.erase(0, 7);
        e.attendees.push_back(address + " " + Neutral(IcalParameter(p, "ROLE")) + " " +
                              Neutral(IcalParameter(p, "PARTSTAT")) + " " + Neutral(IcalParameter(p, "RSVP")) + " " +
                              IcalParameter(p, "X-KEY"));
    }
    if (icalcomponent* alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT)) {
        if (icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY))
            e.alarm = IcalText(icalproperty_get_value_as_string(trigger));
    }
    return e;
}

std::vector<Event> IcalEvents(icalcomponent* calendar) {
    std::vector<Event> out;
    if (calendar == nullptr) return out;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c != nullptr;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT))
        out.push_back(IcalEvent(c));
    return out;
}

// The first event that differs from the one it was made from.
std::string CompareEvents(const std::vector<Event>& events) {
    const size_t n = static_cast<size_t>(EventCount());
    for (size_t i = 0; i < std::min(n, events.size()); ++i) {
        const Event wanted = Expected(static_cast<int>(i));
        if (!(events[i] == wanted))
            return "event " + std::to_string(i) + ": " + Describe(events[i]) + "; made from " + Describe(wanted);
    }
    if (events.size() != n) return std::to_string(events.size()) + " events, not " + std::to_string(n);
    return {};
}

// Lines after unfolding (a line break followed by a space or tab joins);
// a line ends at LF, with or without CR.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!out.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t'))
            out.back().append(line.substr(1));
        else
            out.emplace_back(line);
        at = end + 1;
    }
    return out;
}

// A line with its trailing empty components dropped: "A;;0;" and "A;;0"
// hold the same. Lines are compared in this form, and with consecutive
// CATEGORIES lines joined.
std::string Trimmed(std::string line) {
    while (!line.empty() && line.back() == ';') line.pop_back();
    return line;
}

// The first written line that is not its input's.
std::string CompareLines(std::vector<std::string> written, const std::string& input) {
    std::vector<std::string> wanted = Lines(input);
    for (std::vector<std::string>* lines : {&written, &wanted}) {
        std::vector<std::string> joined;
        for (std::string& line : *lines) {
            line = Trimmed(std::move(line));
            // Categories one per line (libical's form) join into one.
            constexpr std::string_view kCategories = "CATEGORIES:";
            if (!joined.empty() && line.starts_with(kCategories) && joined.back().starts_with(kCategories)) {
                joined.back() += "," + line.substr(kCategories.size());
                continue;
            }
            joined.push_back(std::move(line));
        }
        *lines = std::move(joined);
    }
    for (size_t i = 0; i < std::min(written.size(), wanted.size()); ++i) {
        if (written[i] != wanted[i])
            return "line " + std::to_string(i + 1) + ": \"" + written[i] + "\", input \"" + wanted[i] + "\"";
    }
    if (written.size() != wanted.size())
        return std::to_string(written.size()) + " lines written, input " + std::to_string(wanted.size());
    return {};
}

void SpoilEvent(std::vector<Event>& events) {
    if (bench::Broken() && !events.empty()) events[events.size() / 2].summary += "!";
}

void SpoilLine(std::vector<std::string>& lines) {
    if (bench::Broken() && lines.size() > 2) lines[lines.size() / 2] += " ";
}

struct IcalFree {
    void operator()(icalcomponent* c) const {
        if (c != nullptr) icalcomponent_free(c);
    }
};
using IcalCalendar = std::unique_ptr<icalcomponent, IcalFree>;

IcalCalendar ParseIcal() { return IcalCalendar(icalparser_parse_string(GetTexts().ical.c_str())); }

// A side's difference: its parsed events, then its written lines (the
// peer's spoilt when asked).
std::string Differs(const std::vector<Event>& events, const std::string& written, const std::string& input,
                    bool peer) {
    std::string why = CompareEvents(events);
    if (!why.empty()) return why;
    std::vector<std::string> lines = Lines(written);
    if (peer) SpoilLine(lines);
    return CompareLines(lines, input);
}

// ---- our own attendee lists ----

std::string AttendeeAddress(int i) { return "person" + std::to_string(i) + "@example.com"; }

// A participant as "address|name|calendar URL|role|state|notes".
std::string Participant(const std::string& address, const std::string& name, int i) {
    return address + "|" + name + "|mailto:" + address + "|2|" + std::to_string(2 + i % 3) + "|" +
           (i % 10 == 0 ? "note " + std::to_string(i) : "");
}

// The participants each side was written from, in order: the plain list
// names nobody and carries no notes.
std::vector<std::string> WrittenAttendees(int n, bool plain) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const std::string address = AttendeeAddress(i);
        out.push_back(plain ? address + "|" + address + "|mailto:" + address + "|2|" + std::to_string(2 + i % 3) + "|"
                            : Participant(address, "Person " + std::to_string(i), i));
    }
    return out;
}

// An event of n attendees as our writer writes it, or written plainly.
std::string AttendeesText(int n, bool plain) {
    static constexpr const char* kStates[] = {"ACCEPTED", "DECLINED", "TENTATIVE"};
    if (plain) {
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:crowd\r\nSUMMARY:Crowd\r\n"
                           "DTSTART:20250115T100000Z\r\nDTEND:20250115T110000Z\r\n";
        for (int i = 0; i < n; ++i) {
            text += std::string("ATTENDEE;ROLE=ATTENDEE;STATUS=") + kStates[i % 3] + ":" + AttendeeAddress(i) + "\r\n";
        }
        return text + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    TwEvent event;
    event.Uid = binding::UString(u"crowd");
    event.Title = binding::UString(u"Crowd");
    event.StartDate = tools::DateTime(tools::Date(2025, 1, 15), tools::Time(10, 0));
    event.EndDate = tools::DateTime(tools::Date(2025, 1, 15), tools::Time(11, 0));
    for (int i = 0; i < n; ++i) {
        const std::string address = AttendeeAddress(i);
        TwParticipant p;
        p.Address = binding::Wide(address);
        p.Name = binding::Wide("Person " + std::to_string(i));
        p.Role = 2;
        p.State = static_cast<uint16_t>(2 + i % 3);
        p.ResourceUid.Set(binding::Wide("mailto:" + address));
        if (i % 10 == 0) p.Notes = binding::Wide("note " + std::to_string(i));
        event.Participants.Append(p);
    }
    binding::Reference<binding::XPropertyAccessor> row;
    TwPropertySet::GetWrapper(row, static_cast<binding::XInterface*>(nullptr), &event);
    TwVCalendar writer;
    std::unique_ptr<TwVNode> envelope = TwVNode::Create("VCALENDAR");
    envelope->AddProperty("VERSION").SetText("1.0");
    writer.WriteEvent(*row, envelope->AddProperty("VEVENT"));
    row.Clear();
    writer.GetObjects().push_back(std::move(envelope));
    return writer.WriteToMemory().value_or(std::string());
}

// The participants the import reads from the text, in order.
std::vector<std::string> ReadAttendees(const std::string& text) {
    TwVCalendar reader;
    if (!reader.ParseMemory(text.data(), static_cast<uint32_t>(text.size())) || reader.GetObjects().empty()) return {};
    const TwVNode* item = reader.GetObjects().front()->FindProperty("VEVENT");
    if (item == nullptr) return {};
    TwEvent event;
    binding::Reference<binding::XPropertyAccessor> row;
    TwPropertySet::GetWrapper(row, static_cast<binding::XInterface*>(nullptr), &event);
    reader.ReadEvent(*row, *item);
    row.Clear();
    std::vector<std::string> out;
    for (uint16_t i = 0; i < event.Participants.Count(); ++i) {
        const TwParticipant& p = *event.Participants.At(i);
        out.push_back(binding::Narrow(p.Address) + "|" + binding::Narrow(p.Name) + "|" +
                      (p.ResourceUid.IsSet() ? binding::Narrow(*p.ResourceUid.Get()) : std::string()) + "|" +
                      std::to_string(p.Role) + "|" + std::to_string(p.State) + "|" + binding::Narrow(p.Notes));
    }
    return out;
}

// The first participant read that is not the one written.
std::string CompareAttendees(const std::vector<std::string>& read, const std::vector<std::string>& written) {
    for (size_t i = 0; i < std::min(read.size(), written.size()); ++i) {
        if (read[i] != written[i]) return "attendee " + std::to_string(i + 1) + ": " + read[i] + ", written " + written[i];
    }
    if (read.size() != written.size())
        return std::to_string(read.size()) + " attendees read, " + std::to_string(written.size()) + " written";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::InitializeBenchmarks(argc, argv, quickMode, false)) return 1;
    const Texts& texts = GetTexts();
    std::printf("%d events: vCalendar %zu bytes, iCalendar %zu bytes\n", EventCount(), texts.vcal.size(),
                texts.ical.size());
    const bench::Plan plan{quickMode, 0, 0};
    bench::RatioTable table("bench_vcalendar", "libical");
    const auto add = [&](const std::string& row, const bench::Timing& t, const std::string& why, size_t ours,
                         size_t theirs) {
        table.Add(row, t, why);
        const double o = bench::SpreadOf(t.ours).median, p = bench::SpreadOf(t.peer).median;
        if (o > 0 && p > 0) {
            std::printf("%s: ours %.1f MB/s and %.0f events/s, libical %.1f MB/s and %.0f events/s\n", row.c_str(),
                        static_cast<double>(ours) / o / 1e6, EventCount() / o, static_cast<double>(theirs) / p / 1e6,
                        EventCount() / p);
        }
    };

    // Parse.
    {
        std::unique_ptr<TwVCObjects> document;
        IcalCalendar calendar;
        bool parsed = true;
        const bench::Side ours{[&] {
                                   document = std::make_unique<TwVCObjects>();
                                   parsed = ParseOurs(*document, texts.vcal) && parsed;
                               },
                               [&] { document.reset(); }};
        const bench::Side ical{[&] { calendar = ParseIcal(); }, [&] { calendar.reset(); }};
        const bench::Timing t = bench::Interleave(ours, ical, plan);
        std::string why = parsed ? CompareEvents(OurEvents(*document)) : "our parser refused the text";
        std::vector<Event> theirs = IcalEvents(calendar.get());
        SpoilEvent(theirs);
        if (why.empty()) why = CompareEvents(theirs);
        add("parse", t, why, texts.vcal.size(), texts.ical.size());
    }
    // Write.
    {
        TwVCObjects document;
        const bool parsed = ParseOurs(document, texts.vcal);
        IcalCalendar calendar = ParseIcal();
        std::optional<std::string> written;
        std::string theirs;
        const bench::Side ours{[&] { written = document.WriteToMemory(); }, {}};
        const bench::Side ical{[&] { theirs = IcalText(icalcomponent_as_ical_string(calendar.get())); }, {}};
        const bench::Timing t = bench::Interleave(ours, ical, plan);
        std::string why = !parsed || !written ? "our side did not write" : CompareLines(Lines(*written), texts.vcal);
        if (why.empty()) why = Differs(IcalEvents(calendar.get()), theirs, texts.ical, true);
        add("write", t, why, written ? written->size() : 0, theirs.size());
    }
    // Parse and write.
    {
        std::optional<std::string> written;
        std::vector<Event> ourEvents;
        std::string theirs;
        std::vector<Event> theirEvents;
        const bench::Side ours{[&] {
                                   TwVCObjects document;
                                   if (ParseOurs(document, texts.vcal)) written = document.WriteToMemory();
                                   if (ourEvents.empty()) ourEvents = OurEvents(document);
                               },
                               {}};
        const bench::Side ical{[&] {
                                   IcalCalendar calendar = ParseIcal();
                                   theirs = IcalText(icalcomponent_as_ical_string(calendar.get()));
                                   if (theirEvents.empty()) theirEvents = IcalEvents(calendar.get());
                               },
                               {}};
        const bench::Timing t = bench::Interleave(ours, ical, plan);
        std::string why = written ? Differs(ourEvents, *written, texts.vcal, false) : "our side did not write";
        SpoilEvent(theirEvents);
        if (why.empty()) why = Differs(theirEvents, theirs, texts.ical, true);
        add("parse and write", t, why, texts.vcal.size(), texts.ical.size());
    }
    table.Print();

    TwEvent::Class();
    bench::RatioTable attendees("bench_vcalendar attendees", "plain list");
    std::vector<double> ratios;
    for (const int n : {1000, 10000}) {
        const std::string exported = AttendeesText(n, false);
        const std::string plain = AttendeesText(n, true);
        std::vector<std::string> ours;
        std::vector<std::string> theirs;
        const bench::Side exportSide{[&] { ours = ReadAttendees(exported); }, {}};
        const bench::Side plainSide{[&] { theirs = ReadAttendees(plain); }, {}};
        const bench::Timing t = bench::Interleave(exportSide, plainSide, plan);
        if (bench::Broken() && !theirs.empty()) theirs[theirs.size() / 2] += "!";
        std::string why = CompareAttendees(ours, WrittenAttendees(n, false));
        if (why.empty()) why = CompareAttendees(theirs, WrittenAttendees(n, true));
        char row[64];
        std::snprintf(row, sizeof row, "read %d attendees of our export", n);
        attendees.Add(row, t, why);
        ratios.push_back(bench::SpreadOf(t.ratios).median);
    }
    attendees.Print();
    const double growth = ratios[0] > 0 ? ratios[1] / ratios[0] : 0;
    std::printf("attendees: the export's ratio to the plain list at 10,000 is %.2f times its ratio at 1,000 "
                "(goal at most 1.5, reading linear in the list's size): %s\n",
                growth, bench::Met(growth > 0 && growth <= 1.5));
    benchmark::Shutdown();
    return bench::ExitStatus(table.AllMatched() && attendees.AllMatched());
}
