#include "client/session/TwParticipantDirectory.h"

#include <string>
#include <string_view>

#include "client/options/TwCalendarServerPath.h"
#include "client/session/TwResourceRecords.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/combo_box.h"
#include "platform/tools/string.h"

using binding::UString;

namespace {

// The text of property name in values; false when it is missing or no text.
bool GetText(const TwPropertyValueList& values, const char16_t* name, UString& out) {
    const TwValueHolder* held = FindPropertyValueByName(values, UString(name));
    return held != nullptr && ExtractUString(*held, out);
}

constexpr std::u16string_view kCalendarScheme = u".schedule:";

// A text in the calendar scheme is meant as a calendar, never as a name or
// a mail address, however it is spelled.
bool InCalendarScheme(const UString& text) {
    const std::u16string_view view = text.View();
    return view.size() >= kCalendarScheme.size() &&
           tools::EqualsIgnoreAsciiCase(view.substr(0, kCalendarScheme.size()), kCalendarScheme);
}

// Without the blanks a typed or dropped text often brings along.
UString Trimmed(const UString& text) {
    std::u16string_view view = text.View();
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!view.empty() && blank(view.front())) view.remove_prefix(1);
    while (!view.empty() && blank(view.back())) view.remove_suffix(1);
    return UString(view);
}

}  // namespace

void TwParticipantDirectory::LoadResources() {
    resourcesLoaded_ = false;
    TwCalendarServerPath path;
    if (!dataView_ || !dataView_->GetServerPath(path)) return;

    TwValueHolder scheduleable;
    InsertBool(scheduleable, true);
    TwPropertySetUpdateList found;
    // On failure the form goes on with the address book alone; a later
    // demand retries. A server lists its own user at least: an empty list
    // is the answer of a view whose server cannot be reached, not a server
    // that knows nobody.
    if (!QueryResources(*dataView_, u"IsScheduleableResource", scheduleable,
                        {u"Name", u"Login", u"CalendarURL", u"EMail"},
                        found, "TwParticipantDirectory", "the resources cannot be read") ||
        found.Count() == 0) {
        return;
    }
    resources_ = found;
    resourcesLoaded_ = true;
}

bool TwParticipantDirectory::HasServer() const {
    TwCalendarServerPath path;
    return dataView_ && dataView_->GetServerPath(path);
}

void TwParticipantDirectory::Reload() {
    addressBook_.Load();
    LoadResources();
}

void TwParticipantDirectory::LoadOnDemand() {
    if (loadOnDemand_ && !IsLoaded()) Reload();
}

void TwParticipantDirectory::FillListBoxWithResources(gui::ComboBox& list) const {
    for (uint16_t i = 0; i < resources_.Count(); ++i) {
        UString name;
        if (!GetText(resources_.At(i)->Values, u"Name", name)) continue;
        const std::string text = binding::Narrow(name);
        if (list.GetEntryPos(text) == gui::kListNone) list.InsertEntry(text);
    }
}

void TwParticipantDirectory::FillListBox(gui::ComboBox& list) {
    LoadOnDemand();
    FillListBoxWithResources(list);
    addressBook_.FillListBox(list);
}

bool TwParticipantDirectory::GetResourceAddresses(const UString& name, UString& calendarUrl,
                                                  UString& address) const {
    if (!resourcesLoaded_) return false;
    // People type a colleague's login as often as her name; a name wins.
    for (const char16_t* key : {u"Name", u"Login"}) {
        for (uint16_t i = resources_.Count(); i-- > 0;) {
            const TwPropertyValueList& values = resources_.At(i)->Values;
            UString found;
            if (!GetText(values, key, found) || found != name) continue;
            (void)GetText(values, u"CalendarURL", calendarUrl);
            (void)GetText(values, u"EMail", address);
            return true;
        }
    }
    return false;
}

bool TwParticipantDirectory::FindResource(const UString& name, TwParticipant& out) const {
    out.Name = name;
    out.UpdateCalendar = 0;
    UString calendarUrl, address;
    if (!GetResourceAddresses(name, calendarUrl, address)) return false;
    out.ResourceUid.Set(calendarUrl);
    out.Address = address;
    out.UpdateCalendar = 1;
    return true;
}

bool TwParticipantDirectory::MakeCalendarParticipant(const UString& text, TwParticipant& out,
                                                     std::string& reason) const {
    UString host, port, user, path;
    if (!ParseScheduleUrl(text, host, port, user, path)) {
        reason = "it is not of the form .schedule://login@host:port/";
        return false;
    }
    if (user.IsEmpty()) {
        reason = "it names no login before the \"@\"";
        return false;
    }
    if (host.IsEmpty()) {
        reason = "it names no server after the \"@\"";
        return false;
    }
    if (!path.IsEmpty()) {
        reason = "nothing may follow the \"/\" after the server";
        return false;
    }
    UString url;
    MakeScheduleUrl(url, host, port, user, UString());
    if (url.IsEmpty()) {
        reason = "it holds a character no calendar address may hold";
        return false;
    }
    out.ResourceUid.Set(url);
    out.Address = UString();
    out.UpdateCalendar = 1;
    // A calendar of a loaded resource keeps its name and mail address;
    // another server's user is named by login and server.
    for (uint16_t i = resources_.Count(); i-- > 0;) {
        const TwPropertyValueList& values = resources_.At(i)->Values;
        UString known;
        if (!GetText(values, u"CalendarURL", known) || !IsSameScheduleUrl(known, url)) continue;
        if (!GetText(values, u"Name", out.Name) || out.Name.IsEmpty()) out.Name = user;
        (void)GetText(values, u"EMail", out.Address);
        return true;
    }
    out.Name = user + UString(u"@") + host + (port.IsEmpty() ? UString() : UString(u":") + port);
    return true;
}

bool TwParticipantDirectory::MakeParticipant(const UString& name, TwParticipant& out, std::string& reason) {
    LoadOnDemand();
    if (const UString address = Trimmed(name); InCalendarScheme(address)) {
        return MakeCalendarParticipant(address, out, reason);
    }
    if (FindResource(name, out) || addressBook_.FindParticipant(name, out)) return true;
    out.Name = name;
    out.UpdateCalendar = 0;
    if (name.Find(u'@') >= 0) out.ResourceUid.Set(MakeMailtoUrl(name));
    return true;
}
