#include "client/session/TwParticipantDirectory.h"

#include <string>

#include "client/options/TwCalendarServerPath.h"
#include "client/session/TwResourceRecords.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/combo_box.h"

using binding::UString;

namespace {

// The text of property name in values; false when it is missing or no text.
bool GetText(const TwPropertyValueList& values, const char16_t* name, UString& out) {
    const TwValueHolder* held = FindPropertyValueByName(values, UString(name));
    return held != nullptr && ExtractUString(*held, out);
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
    // demand retries.
    if (!QueryResources(*dataView_, u"IsScheduleableResource", scheduleable,
                        {u"Name", u"Login", u"CalendarURL", u"EMail"},
                        found, "TwParticipantDirectory", "the resources cannot be read")) {
        return;
    }
    resources_ = found;
    resourcesLoaded_ = true;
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

void TwParticipantDirectory::MakeParticipant(const UString& name, TwParticipant& out) {
    LoadOnDemand();
    if (FindResource(name, out) || addressBook_.FindParticipant(name, out)) return;
    out.Name = name;
    out.UpdateCalendar = 0;
    if (name.Find(u'@') >= 0) out.ResourceUid.Set(MakeMailtoUrl(name));
}
