// The people of the suite's address book as participants, and the functions
// that build and compare participants for the item forms. The address book
// is one table of a data source named by path setting 150 ("source;table",
// the source standing for <config>/addressbook/<source>.sqlite), its columns
// mapped to fields by path setting 13. The database is opened read-only, the
// table name must be an identifier and is quoted: a setting can only ever
// read rows. A repeated load appends what is new.
#pragma once

#include <string>

#include "core/items/TwParticipant.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

class TwABMappedRecord;
namespace gui {
class ComboBox;
}

class TwAddressBook {
public:
    // Appends the table's rows to the entries, each unless an equal
    // participant is there already; loaded afterwards, also when nothing
    // could be read. A bad source or table name is diagnosed.
    void Load();
    bool IsLoaded() const noexcept { return loaded_; }
    const TwParticipantList& GetEntries() const noexcept { return entries_; }

    // Appends each entry's Name, the last entry first, that list lacks.
    void FillListBox(gui::ComboBox& list) const;
    // Name = name and UpdateCalendar false; then, when loaded, the last entry
    // of that exact Name copied whole into out (true).
    bool FindParticipant(const binding::UString& name, TwParticipant& out) const;

private:
    void ReadTable();

    bool loaded_ = false;
    TwParticipantList entries_;  // never two IsSameParticipant entries
};

// Gives a configuration without an address book an empty one: the table
// "people" of addressbook/contacts.sqlite (kept when it is there already),
// its columns named after the fields, named in the client settings and the
// path settings. False with why when it cannot be made or kept.
bool MakeEmptyAddressBook(std::string& why);

// FirstName, a blank only when FirstName and LastName are both non-empty,
// LastName.
binding::UString MakeFullName(const TwABMappedRecord& record);
// The record's "InviteParticipant": the engine hands every column over as
// text, so a yes/no word (tools::ParseBool) or a number, non-zero for set;
// anything else is false.
bool ReadInviteParticipant(const TwABMappedRecord& record);

// Appends a participant {name, address} to list (of TwParticipant) unless
// ContainsParticipant finds it there. Its ResourceUid is the normalised
// calendar URL, else the mailto URL of the address, else that of a name
// holding "@", else none; UpdateCalendar is invite only with a ResourceUid.
bool AddParticipantToList(const binding::UString& name, const binding::UString& address,
                          const binding::UString& calendarUrl, TwValueList& list, bool invite);
// Whether list (of TwParticipant) holds one IsSameParticipant with it.
bool ContainsParticipant(const TwParticipant& participant, const TwValueList& list);
// Equal non-empty ResourceUids; without one on either side, equal Names.
bool IsSameParticipant(const TwParticipant& a, const TwParticipant& b);
// A calendar URL or a mailto URL stays (false); anything else becomes the
// mailto URL of itself (true; an empty text stays empty).
bool NormalizeParticipantAddress(binding::UString& address);
// For a mailto URL: the address (without leading "/", query or fragment).
bool GetMailtoAddress(const binding::UString& text, binding::UString& out);
// "mailto:" address; empty for an address no URL can hold.
binding::UString MakeMailtoUrl(const binding::UString& address);
