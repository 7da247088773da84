/*
 * Fills an HTML template with an item's values and returns it as bytes. BuildNotificationHtml
 * picks and reads the template, FillItemPlaceholders reads the properties whose names the text
 * mentions, and FillValue turns each into map entries according to its type. Values are escaped as
 * they enter the map, since ExpandPlaceholders inserts them as they are; the link from
 * FillWebCalendarLink enters as ready markup. The map is complete before the single expansion
 * starts. The web calendar's address is state shared between calls, and a mutex guards it.
 */
#include "core/protocols/BuildNotificationHtml.h"

#include <cstdio>
#include <fstream>
#include <mutex>

#include "core/dataview/TwServerOptions.h"
#include "core/dataview/TwServerSettings.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwScheduleItem.h"
#include "core/remote/TwCurrentServerOptions.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwResId.h"
#include "core/values/TwSequenceType.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/tools/diagnostics.h"

namespace {

using binding::UString;

// The administrators' stored templates name the web-calendar link so: kept.
constexpr char kWebCalendarPlaceholder[] = "Yahoo!";
constexpr char16_t kDataViewService[] = u"kelvarn.schedule.DataView";
constexpr char16_t kParticipantStateTable[] = u"ParticipantState";
constexpr uint16_t kLinkTextResource = 1202;
constexpr size_t kTitleLimit = 79;
constexpr size_t kDescriptionLimit = 100;

std::mutex g_addressLock;
std::string g_webCalendarAddress;  // guarded by g_addressLock

// Dates and times in one fixed, unambiguous form: the mail goes to readers
// whose language the server does not know.
std::string DateText(tools::Date d) {
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(d.GetYear() % 10000),
                  static_cast<unsigned>(d.GetMonth()), static_cast<unsigned>(d.GetDay()));
    return text;
}

// Hours, minutes and seconds; no hundredths.
std::string TimeText(tools::Time t) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.GetHour() % 100, t.GetMinute(), t.GetSecond());
    return text;
}

std::string Text(const UString& s) { return binding::Narrow(s); }

UString ItemTimeZone(const TwObject& item) {
    TwValueHolder zone;
    item.GetPropertyValueByPath(u"TimeZoneUid", zone);
    if (zone.GetType() == GetUStringType() && zone.GetValue() != nullptr) {
        return *static_cast<const UString*>(zone.GetValue());
    }
    return {};
}

tools::DateTime InItemZone(XRemoteScheduleDataView* view, const TwObject& item, const tools::DateTime& value) {
    if (view == nullptr) return value;
    try {
        return view->convertToTimeZone(ItemTimeZone(item), value);
    } catch (const binding::Exception&) {
        return value;  // no conversion is no reason to lose the mail
    }
}

// The first limit characters of UTF-8 text.
std::string CutCharacters(const std::string& text, size_t limit) {
    // Counts only bytes that start a character, since continuation bytes have the form 10xxxxxx,
    // and cuts before the first one past the limit. With limit 2, the text aéb has its characters
    // at bytes 0, 1 and 3; the start byte at 3 finds count at 2, so the first three bytes are
    // returned and é stays whole.
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) return text.substr(0, i);
    }
    return text;
}

// Percent-encoding for a URL query; letters, digits, "-._~" and "+" stay.
std::string QueryText(std::string_view text) {
    // Works on unsigned bytes, so that the shift yields an index from 0 to 15 for bytes above 127
    // too: é, the bytes C3 A9, becomes %C3%A9. The plus sign passes because the title's spaces
    // have already been turned into it.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '+') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Digits(uint16_t n) {
    std::string out;
    TwoDigits(out, n);
    return out;
}

std::string DayCode(uint16_t d) {
    std::string out;
    WeekDayCode(out, d);
    return out;
}

// The RPAT of a rule (the web calendar's repeat pattern).
std::string RepeatPattern(const TwRecurrency& rule) {
    // Type 1 with Frequency 2 gives 02Dy, and type 2 with Frequency 1 on days 1 and 3 gives
    // 01MoWe. A type 3 rule by weekday puts WeekNumber less one and the day in front: WeekNumber
    // 3, WeekDay 2, Frequency 1 gives 2Tu01Mh. Types other than 1 to 4 give an empty pattern.
    switch (rule.Type) {
        case 1:
            return rule.OnlyWeekDays != 0 ? "01MoTuWeThFr" : Digits(rule.Frequency) + "Dy";
        case 2: {
            std::string out = Digits(rule.Frequency);
            for (uint16_t i = 0; i < rule.WeekDays.Count(); ++i) {
                out += DayCode(*static_cast<const uint16_t*>(rule.WeekDays.GetObject(i)));
            }
            return out;
        }
        case 3:
            return (rule.ByWeekDay != 0 ? std::to_string(rule.WeekNumber - 1) + DayCode(rule.WeekDay) : std::string()) +
                   Digits(rule.Frequency) + "Mh";
        case 4:
            return rule.ByWeekDay != 0
                       ? std::to_string(rule.WeekNumber - 1) + DayCode(rule.WeekDay) + Digits(rule.Frequency) + "Yr"
                       : "01Yr";
        default:
            return {};
    }
}

void FillValue(TwPlaceholderValues& values, const TwResourceCodeTableSet* codeTables, XRemoteScheduleDataView* view,
               const std::string& name, const TwNamedObject* type, const void* value, const TwObject& item) {
    const std::string p = name;
    // A null type adds no entry, so the placeholder stays in the text as written.
    if (type == nullptr) return;
    if (type->GetKind() == TwNamedObject::kKindOptional) {
        const auto* optional = static_cast<const TwOptionalType*>(type);
        const void* inner = value != nullptr ? optional->GetPointee(value) : nullptr;
        if (inner == nullptr) {
            // An entry with empty text makes the bare placeholder vanish; with no entry it would
            // stay visible in the mail.
            values[p] = "";
        } else {
            FillValue(values, codeTables, view, name, optional->GetTarget(), inner, item);
        }
        return;
    }
    if (value == nullptr) return;
    if (type == GetUStringType() || type == GetSplitUStringType()) {
        values[p] = HtmlText(Text(*static_cast<const UString*>(value)));
    } else if (type == GetDateTimeType()) {
        const auto& stored = *static_cast<const tools::DateTime*>(value);
        // The stored and the converted time are both filed, so the template chooses by the suffix
        // after the comma. The bare name gets no entry here.
        const tools::DateTime local = InItemZone(view, item, stored);
        values[p + ",Time"] = HtmlText(TimeText(stored.GetTime()));
        values[p + ",Date"] = HtmlText(DateText(stored.GetDate()));
        values[p + ",LocalTime"] = HtmlText(TimeText(local.GetTime()));
        values[p + ",LocalDate"] = HtmlText(DateText(local.GetDate()));
    } else if (type == GetDateType()) {
        values[p] = HtmlText(DateText(*static_cast<const tools::Date*>(value)));
    } else if (type == GetUInt16Type()) {
        const uint16_t code = *static_cast<const uint16_t*>(value);
        // The property's own name selects the table, so a code is written in words only where a
        // table matches that name.
        const TwResourceCodeTable* table =
            codeTables != nullptr ? codeTables->FindByPattern(UString(), binding::Wide(name)) : nullptr;
        if (table != nullptr) {
            UString text;
            table->GetName(text, code);
            values[p] = HtmlText(Text(text));
        } else {
            // Read as signed, so that a stored 65535 appears as -1.
            values[p] = std::to_string(static_cast<int16_t>(code));
        }
    } else if (type == GetBoolType()) {
        values[p] = std::to_string(*static_cast<const uint8_t*>(value));
    } else if (const auto* sequence = dynamic_cast<const TwSequenceType*>(type);
               sequence != nullptr && sequence->GetElementType() == GetTwParticipantClass()) {
        // One table serves the whole list; without it the state stays a decimal number. An empty
        // list yields empty text.
        const TwResourceCodeTable* states =
            codeTables != nullptr ? codeTables->FindByPattern(UString(), kParticipantStateTable) : nullptr;
        const auto& list = *static_cast<const TwValueList*>(value);
        std::string lines;
        for (uint16_t i = 0; i < list.Count(); ++i) {
            const auto& participant = *static_cast<const TwParticipant*>(list.GetObject(i));
            std::string state = std::to_string(participant.State);
            if (states != nullptr) {
                UString text;
                states->GetName(text, participant.State);
                state = Text(text);
            }
            // The line is put together unescaped and escaped once as a whole, so name, state and
            // notes are all covered while the break between two participants remains markup.
            std::string line = Text(participant.Name) + " - " + state;
            if (!participant.Notes.IsEmpty()) line += " (" + Text(participant.Notes) + ")";
            if (i != 0) lines += "<br>";
            lines += HtmlText(line);
        }
        values[p] = lines;
    }
}

}  // namespace

void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement) {
    // An empty search is found at each position, so the loop below would never end.
    if (search.empty()) return;
    // Replacing a with aa in ba gives baa, and the search resumes at index 3, the end, instead of
    // finding the new letters again.
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at + replacement.size())) {
        text.replace(at, search.size(), replacement);
    }
}

void ReplaceAllHtml(std::string& text, std::string_view search, std::string_view value) {
    ReplaceAll(text, search, HtmlText(value));
}

std::string HtmlText(std::string_view text) {
    // Both quote characters are included, so the result also fits inside a quoted attribute. Apply
    // it once per value: a second pass would escape the ampersands of the first.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

void TwoDigits(std::string& out, uint16_t number) {
    // Replaces what out held. 7 becomes 07, while 123 keeps its three digits.
    out = std::to_string(number);
    if (out.size() < 2) out.insert(0, "0");
}

void WeekDayCode(std::string& out, uint16_t day) {
    static constexpr const char* kCodes[] = {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    out = day >= 1 && day <= 7 ? kCodes[day - 1] : "";
}

// One pass over the template: a value's own text is never searched again, so
// an item text full of "${Title}" cannot multiply the mail's size.
std::string ExpandPlaceholders(std::string_view text, const TwPlaceholderValues& values) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find("${", at);
        if (open == std::string_view::npos) break;
        out.append(text.substr(at, open - at));
        const size_t close = text.find('}', open + 2);
        if (close != std::string_view::npos) {
            if (const auto it = values.find(text.substr(open + 2, close - open - 2)); it != values.end()) {
                out += it->second;
                at = close + 1;
                continue;
            }
        }
        // For an unknown or unclosed name only the two opening characters are copied, and the
        // search goes on right behind them, so a real placeholder further inside is still found.
        // In ${a ${Title} the first name read is a ${Title, which is unknown; the next search then
        // finds Title.
        out += "${";
        at = open + 2;
    }
    if (at < text.size()) out.append(text.substr(at));
    return out;
}

bool SetWebCalendarAddress(std::string_view address) {
    if (!TwServerSettings::IsWebCalendarAddress(address)) return false;
    std::lock_guard<std::mutex> hold(g_addressLock);
    g_webCalendarAddress = std::string(address);
    return true;
}

std::string GetWebCalendarAddress() {
    std::lock_guard<std::mutex> hold(g_addressLock);
    // Returns a copy made under the lock; a reference could be read while another thread sets a
    // new address.
    return g_webCalendarAddress;
}

void FillPropertyPlaceholders(TwPlaceholderValues& values, const TwResourceCodeTableSet* codeTables,
                              XRemoteScheduleDataView* view, const std::string& name, const TwValueHolder& holder,
                              const TwObject& item) {
    FillValue(values, codeTables, view, name, holder.GetType(), holder.GetValue(), item);
}

void FillWebCalendarLink(TwPlaceholderValues& values, const TwObject* item, XRemoteScheduleDataView* view) {
    // Set first, so that each early return below leaves an empty entry and the placeholder
    // disappears from the mail.
    values[kWebCalendarPlaceholder] = "";
    const auto* event = dynamic_cast<const TwEvent*>(item);
    const std::string address = GetWebCalendarAddress();
    if (event == nullptr || address.empty()) return;
    // The link carries title and description to an outside page: never for
    // an event its owner keeps private or confidential.
    if (event->AccessLevel == TwAccessLevel::kPrivate || event->AccessLevel == TwAccessLevel::kConfidential) return;

    std::string link = "<A HREF=\"" + address + "?v=60";
    std::string title = Text(event->Title);
    // Each space becomes one plus sign, so the limit still counts the title's characters. The cut
    // comes before the encoding, or it could fall inside a percent sequence.
    ReplaceAll(title, " ", "+");
    link += "&TITLE=" + QueryText(CutCharacters(title, kTitleLimit));
    link += "&DESC=" + QueryText(CutCharacters(Text(event->Extra().Description), kDescriptionLimit));
    const tools::DateTime start = InItemZone(view, *event, event->StartDate);
    // A start of 09:30:00 on 5 March 2024 gives ST=20240305T093000; for a day event ST stops after
    // the date and DUR is left out.
    link += "&ST=" + std::to_string(start.GetDate().GetYear()) + Digits(start.GetDate().GetMonth()) +
            Digits(start.GetDate().GetDay());
    if (event->DayEvent == 0) {
        link += "T" + Digits(static_cast<uint16_t>(start.GetTime().GetHour())) +
                Digits(static_cast<uint16_t>(start.GetTime().GetMinute())) +
                Digits(static_cast<uint16_t>(start.GetTime().GetSecond()));
        // The event's real length, days included: the time of day alone
        // would give an event of a day and an hour as lasting an hour.
        int64_t seconds = event->EndDate.SecondsSince(event->StartDate.GetDate()) -
                          event->StartDate.SecondsSince(event->StartDate.GetDate());
        if (seconds < 0) seconds = 0;
        // Capped to what the 16-bit cast can hold. 91800 seconds are 25 hours, and 1530 minutes
        // modulo 60 leave 30, so DUR is 2530.
        const int64_t hours = std::min<int64_t>(seconds / 3600, 65535);
        link += "&DUR=" + Digits(static_cast<uint16_t>(hours)) + Digits(static_cast<uint16_t>(seconds / 60 % 60));
    }
    if (event->Recurrencies.Count() != 0) {
        const TwRecurrency& rule = *event->Recurrencies.At(0);
        std::string end = "Always";
        // Without an end date the text stays Always. A last day of 2 January 1970 starts at 86400
        // seconds, so its last second is 172799; 31 December 1969 gives -1.
        if (const tools::Date* last = rule.EndDate.Get()) {
            // The end of that day, counted from 1970, negative before it: an
            // absolute value would name a day after 1970 instead.
            end = std::to_string(tools::DateTime(*last, tools::Time()).SecondsSince(tools::Date(1970, 1, 1)) + 86399);
        }
        link += "&REND=" + end + "&RPAT=" + RepeatPattern(rule);
    }
    link += "&VIEW=d\" target=_calendar>" + HtmlText(TwResId(kLinkTextResource).LoadString().view()) + "</A>";
    values[kWebCalendarPlaceholder] = std::move(link);
}

void FillItemPlaceholders(const TwResourceCodeTableSet* codeTables, std::string& text, const TwObject& item,
                          XRemoteScheduleDataView* given) {
    binding::Reference<XRemoteScheduleDataView> view(given);
    if (!view) {
        view = binding::QueryInterfaceAs<XRemoteScheduleDataView>(
            binding::ServiceManager::Instance().CreateInstance(kDataViewService).get(), GetRikXRemoteScheduleDataView());
    }
    TwPlaceholderValues values;
    const TwObjectClass* cls = item.GetClass();
    // The test compares before it decrements, so the unsigned handle runs from the count minus one
    // down to 0, and a class without properties skips the loop.
    for (uint16_t handle = cls->GetPropertyCount(); handle-- > 0;) {
        // The search for the name leaves the closing brace out, so that forms such as
        // ${StartDate,Date} count as well. A longer name that begins with this one also matches,
        // which costs one extra read but changes no text.
        const std::string name = Text(cls->GetPropertyDescriptor(handle)->GetName());
        // Only what the template asks for is read.
        if (text.find("${" + name) == std::string::npos) continue;
        TwValueHolder holder;
        item.GetPropertyValueByPath(cls->GetPropertyDescriptor(handle)->GetName(), holder);
        FillPropertyPlaceholders(values, codeTables, view.get(), name, holder, item);
    }
    if (text.find(std::string("${") + kWebCalendarPlaceholder + "}") != std::string::npos) {
        FillWebCalendarLink(values, &item, view.get());
    }
    text = ExpandPlaceholders(text, values);
}

std::string NotificationTemplateName(const TwObject& item, uint16_t method) {
    // Whatever is not derived from the event class uses the task templates. An event with method 2
    // gives eventrp.htm, and a method outside 1 to 3 gives event.htm.
    std::string name = item.GetClass()->IsDerivedFrom(GetTwEventClass()) ? "event" : "task";
    static constexpr const char* kMethods[] = {"rq", "rp", "ca"};
    if (method >= 1 && method <= 3) name += kMethods[method - 1];
    return name + ".htm";
}

std::vector<uint8_t> BuildNotificationHtml(const TwResourceCodeTableSet* codeTables, uint16_t method,
                                           const TwObject& item, XRemoteScheduleDataView* view) {
    const TwServerOptions* options = GetCurrentServerOptions();
    if (options == nullptr || options->TemplateDirectory.IsEmpty()) return {};
    std::string path = Text(options->TemplateDirectory);
    // Reading the last character needs a text that has one, which the test for an empty folder
    // above ensures.
    if (path.back() != '/') path += '/';
    path += NotificationTemplateName(item, method);
    // The mail goes out without its text rather than not at all; the
    // administrator hears why.
    const auto unreadable = [&](const char* why) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "mail", "notification template " + path + " " + why);
        return std::vector<uint8_t>();
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return unreadable("cannot be opened");
    std::string text;
    char chunk[16384];
    // The last read usually falls short and fails, yet gcount still tells how many bytes arrived:
    // 20000 bytes come as 16384 and then 3616, and the next read, with none, ends the loop. The
    // size is tested before the append, so text never grows past kMaxTemplateSize.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        if (text.size() + static_cast<size_t>(in.gcount()) > kMaxTemplateSize) return unreadable("is too large");
        text.append(chunk, static_cast<size_t>(in.gcount()));
    }
    // End of file also stops the loop, so bad is what tells a read error from it; a template read
    // only in part is not used.
    if (in.bad()) return unreadable("cannot be read");
    FillItemPlaceholders(codeTables, text, item, view);
    return std::vector<uint8_t>(text.begin(), text.end());
}
