// The names an item form offers for its participants: the calendar server's
// schedulable resources (rooms, equipment), queried through the user's local
// data view, and the people of the address book. A typed or chosen name
// becomes a participant: a calendar address names that calendar, a resource
// wins over a person of the same name, and an unknown name holding "@" is
// taken as a mail address.
#pragma once

#include <string>

#include "client/session/LocalDataView.h"
#include "client/session/TwAddressBook.h"
#include "core/items/TwParticipant.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

namespace gui {
class ComboBox;
}

class TwParticipantDirectory {
public:
    using UString = binding::UString;

    // The view resources are queried through; may be empty.
    void SetDataView(binding::Reference<LocalDataView> view) { dataView_ = std::move(view); }
    // When set, a fill or lookup first loads whatever is not loaded yet.
    void SetLoadOnDemand(bool on) noexcept { loadOnDemand_ = on; }
    TwAddressBook& GetAddressBook() noexcept { return addressBook_; }

    // Queries the schedulable resources (Name, Login, CalendarURL, EMail). Without
    // a view, with its connection gone or when the query fails they stay
    // unloaded, so the next demand tries again.
    void LoadResources();
    // Loads the address book, then the resources.
    void Reload();
    bool IsLoaded() const noexcept { return resourcesLoaded_ && addressBook_.IsLoaded(); }
    // Whether a server's resources are there to be read (a view of a
    // configured server is set), read or not.
    bool HasServer() const;

    // Appends each resource Name, the first resource first, that list lacks.
    void FillListBoxWithResources(gui::ComboBox& list) const;
    // The resource names, then the address book's.
    void FillListBox(gui::ComboBox& list);
    // The CalendarURL and EMail of the last loaded resource named name, else
    // of the last whose login is name; an output whose value is no text
    // stays as it was.
    bool GetResourceAddresses(const UString& name, UString& calendarUrl, UString& address) const;
    // Name = name and UpdateCalendar false; for a resource named name (or
    // with that login) also
    // its calendar URL as ResourceUid, its mail address, and invited.
    bool FindResource(const UString& name, TwParticipant& out) const;
    // A calendar address (".schedule://login@host[:port]/", the way to name
    // a user of another server) as that calendar, invited; else a resource,
    // else an address-book entry, else for a name with "@" its mailto URL as
    // ResourceUid (Address untouched), else the name alone. False, with the
    // reason for the user, for a calendar address that names no calendar.
    [[nodiscard]] bool MakeParticipant(const UString& name, TwParticipant& out, std::string& reason);

private:
    void LoadOnDemand();
    // The calendar's URL rebuilt from its parts, so it compares like the
    // server's own; a loaded resource's name and mail address go with it.
    bool MakeCalendarParticipant(const UString& text, TwParticipant& out, std::string& reason) const;

    bool resourcesLoaded_ = false;
    TwPropertySetUpdateList resources_;
    TwAddressBook addressBook_;
    binding::Reference<LocalDataView> dataView_;
    bool loadOnDemand_ = false;
};
