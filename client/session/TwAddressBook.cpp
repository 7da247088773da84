/*
 * Reads the configured address-book table into a list of participants, makes an empty table where
 * there is none, and holds the address and comparison rules that keep the list free of duplicates.
 * Load runs ReadTable, which checks the names in the setting before they reach a path or a
 * statement, then passes each row through MakeFullName, ReadInviteParticipant and
 * AddParticipantToList. AddParticipantToList turns calendar URL, address or name into the
 * ResourceUid, by which IsSameParticipant tells people apart before it looks at names. Until Load
 * has run, FindParticipant finds nobody.
 */
#include "client/session/TwAddressBook.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/session/TwClientFolders.h"
#include "client/session/TwDbRowAccessor.h"
#include "core/remote/TwABMappedRecord.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/db/connection.h"
#include "platform/db/database_engine.h"
#include "platform/db/identifiers.h"
#include "platform/db/row_set.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path_settings.h"
#include "platform/tools/ref.h"
#include "platform/tools/string.h"
#include "platform/tools/text.h"
#include "platform/tools/url.h"

using binding::UString;

namespace {

constexpr std::string_view kComponent = "TwAddressBook";
constexpr std::string_view kMailScheme = "mailto";
// MakeEmptyAddressBook walks this list up to the null, so a further field has to stand in front of
// it.
constexpr const char16_t* kFields[] = {u"FirstName", u"LastName", u"EMail", u"CalendarURL", u"InviteParticipant",
                                       nullptr};

// An unset ResourceUid and a set but empty one both count as none, so either way IsSameParticipant
// falls back to the name.
bool HasResourceUid(const TwParticipant& participant) {
    const UString* uid = participant.ResourceUid.Get();
    return uid != nullptr && !uid->IsEmpty();
}

// The token-th of the ";"-separated tokens of text; empty when there is none.
std::string Token(const std::string& text, size_t token) {
    size_t from = 0;
    for (; token > 0; --token) {
        // Each round steps past one ";": in "contacts;people" token 1 starts at 9 and gives
        // "people", while token 2 finds no second ";" and gives an empty text.
        const size_t at = text.find(';', from);
        if (at == std::string::npos) return {};
        from = at + 1;
    }
    // For the last token find gives npos; npos - from still exceeds what is left, so substr simply
    // runs to the end of the text.
    return text.substr(from, text.find(';', from) - from);
}

}  // namespace

// The table is made before the settings are written, so a table that cannot be made leaves no
// setting that names it.
bool MakeEmptyAddressBook(std::string& why) {
    constexpr char kSource[] = "contacts";
    constexpr char kTable[] = "people";
    gui::PathSettingsTable& settings = gui::PathSettingsTable::Get();
    const std::string configured = settings.GetText(gui::kPathConfiguration);
    if (configured.empty()) {
        why = "there is no configuration folder";
        return false;
    }
    // Each field's column carries the field's own name.
    std::vector<std::string> names;
    std::string mapping;
    for (const char16_t* const* field = kFields; *field != nullptr; ++field) {
        names.push_back(binding::Narrow(UString(*field)));
        // Gives "FirstName:FirstName;LastName:LastName;..."; the first pair gets no separator
        // because mapping is still empty.
        mapping += (mapping.empty() ? "" : ";") + names.back() + ":" + names.back();
    }
    // These views point into the strings of names, which must stay unchanged until CreateTable has
    // returned.
    const std::vector<std::string_view> columns(names.begin(), names.end());
    const db::DatabaseEngine engine(configured);
    if (engine.DefaultWorkspace().CreateTable(kSource, kTable, columns) != db::DbStatus::kOk) {
        why = "the address book " + engine.DefaultWorkspace().GetDataSourcePath(kSource).string() + " cannot be made";
        return false;
    }
    const std::string source = std::string(kSource) + ";" + kTable;
    if (!WriteClientSetting("AddressBookSource", source, why) || !WriteClientSetting("AddressBookMapping", mapping, why)) {
        return false;
    }
    // Reached only when both client settings were written; a failed write returns before the path
    // settings change.
    settings.SetPath(gui::kPathAddressBookSource, source);
    settings.SetPath(gui::kPathAddressBookColumns, mapping);
    return true;
}

void TwAddressBook::Load() {
    ReadTable();
    loaded_ = true;
}

// Goes from setting to names, file and rows, and returns at the first step that fails with
// entries_ as it was. A setting that is absent or empty is no error and is not diagnosed.
void TwAddressBook::ReadTable() {
    const tools::PathSettings* settings = tools::GetPathSettings();
    if (settings == nullptr) return;
    const std::string source = settings->GetPath(tools::kPathAddressBookSource).value_or(std::string());
    if (source.empty()) return;  // no address book configured
    const std::string dataSource = Token(source, 0);
    const std::string table = Token(source, 1);
    // The names reach a file path and a statement: refused, never shown. A
    // third token is no part of any name: the whole setting is refused.
    if (std::count(source.begin(), source.end(), ';') > 1) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "the address-book source setting has extra parts");
        return;
    }
    if (!db::IsDataSourceName(dataSource)) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "the address-book data source is not a plain name");
        return;
    }
    if (!db::IsIdentifier(table)) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "the address-book table name is not an identifier");
        return;
    }

    // The engine's default folder serves only while the settings hold no configuration path.
    std::filesystem::path folder = db::DatabaseEngine::DefaultConfigFolder();
    if (const std::optional<std::string> configured = settings->GetPath(tools::kPathConfiguration)) {
        folder = *configured;
    }
    const db::DatabaseEngine engine(folder);
    std::unique_ptr<db::Connection> connection;
    if (engine.DefaultWorkspace().OpenDatabase(dataSource, connection, db::DbAccess::kReadOnly) != db::DbStatus::kOk) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "the address book " + engine.DefaultWorkspace().GetDataSourcePath(dataSource).string() +
                            " cannot be opened");
        return;
    }
    // Declared after the connection and before the accessor and the record: locals are destroyed
    // in reverse order, so each goes before the object it was built on.
    std::unique_ptr<db::RowSet> rows;
    if (connection->Execute("select * from " + db::QuoteIdentifier(table), db::RowSet::kRead, rows) !=
        db::DbStatus::kOk) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "the address-book table cannot be read: " + connection->GetLastMessage());
        return;
    }

    const UString mapping = binding::Wide(settings->GetPath(tools::kPathAddressBookColumns).value_or(std::string()));
    const tools::Ref<TwDbRowAccessor> row = tools::Make<TwDbRowAccessor>(*rows);
    const TwABMappedRecord record(mapping, kFields, binding::Reference<binding::XPropertyAccessor>(row.get()));
    // An empty table adds nobody: no row is read before one was reached.
    if (!rows->MoveFirst()) return;
    // One record serves the whole table: its accessor was made over the row set, so MoveNext is
    // what changes the values read. A row whose participant is already listed is passed over, as
    // the dropped result shows.
    do {
        (void)AddParticipantToList(MakeFullName(record), record.GetString(u"EMail"), record.GetString(u"CalendarURL"),
                                   entries_, ReadInviteParticipant(record));
    } while (rows->MoveNext());
}

// Two entries of one name but different ResourceUids give a single line, because the box is asked
// for the name before each insertion. The i-- > 0 form counts down to index 0 and skips an empty
// list.
void TwAddressBook::FillListBox(gui::ComboBox& list) const {
    for (uint16_t i = entries_.Count(); i-- > 0;) {
        const std::string name = binding::Narrow(entries_.At(i)->Name);
        if (list.GetEntryPos(name) == gui::kListNone) list.InsertEntry(name);
    }
}

// Names need not be unique among the entries, so the search from the end lets the later one win.
// When it fails, out still has the new Name and UpdateCalendar 0, its other fields being what the
// caller left in them.
bool TwAddressBook::FindParticipant(const UString& name, TwParticipant& out) const {
    out.Name = name;
    out.UpdateCalendar = 0;
    if (!loaded_) return false;
    for (uint16_t i = entries_.Count(); i-- > 0;) {
        const TwParticipant& entry = *entries_.At(i);
        if (entry.Name != name) continue;
        out = entry;
        return true;
    }
    return false;
}

UString MakeFullName(const TwABMappedRecord& record) {
    const UString first = record.GetString(u"FirstName");
    const UString last = record.GetString(u"LastName");
    if (first.IsEmpty()) return last;
    if (last.IsEmpty()) return first;
    return first + UString(u" ") + last;
}

bool AddParticipantToList(const UString& name, const UString& address, const UString& calendarUrl,
                          TwValueList& list, bool invite) {
    // Insert below takes an untyped pointer, so the element type has to be settled before a
    // TwParticipant is handed over.
    if (list.GetElementType() != GetTwParticipantClass()) return false;
    TwParticipant participant;
    participant.Name = name;
    participant.Address = address;
    // A copy, since normalising rewrites its argument. An empty calendar URL stays empty, and so
    // does one no URL can hold, which leaves the uid to the address and then to the name.
    UString url = calendarUrl;
    (void)NormalizeParticipantAddress(url);
    if (url.IsEmpty() && !address.IsEmpty()) url = MakeMailtoUrl(address);
    if (url.IsEmpty() && name.Find(u'@') >= 0) url = MakeMailtoUrl(name);
    if (!url.IsEmpty()) participant.ResourceUid.Set(url);
    // && binds tighter than ?:, so this is 1 when invite is set and a non-empty uid was stored
    // just above.
    participant.UpdateCalendar = invite && HasResourceUid(participant) ? 1 : 0;
    if (ContainsParticipant(participant, list)) return false;
    return list.Insert(list.Count(), static_cast<const void*>(&participant)) != nullptr;
}

// A list of another element type answers false, the same as not found; a caller about to insert
// checks the type itself, as AddParticipantToList does.
bool ContainsParticipant(const TwParticipant& participant, const TwValueList& list) {
    if (list.GetElementType() != GetTwParticipantClass()) return false;
    for (uint16_t i = list.Count(); i-- > 0;) {
        const TwParticipant* other = TwStructAt<TwParticipant>(list, i);
        if (other != nullptr && IsSameParticipant(participant, *other)) return true;
    }
    return false;
}

// With uids on both sides the names do not count, so one uid under two spellings is one person. A
// participant with a uid never equals one without, even under the same name.
bool IsSameParticipant(const TwParticipant& a, const TwParticipant& b) {
    const bool withA = HasResourceUid(a);
    const bool withB = HasResourceUid(b);
    if (withA && withB) return *a.ResourceUid.Get() == *b.ResourceUid.Get();
    return !withA && !withB && a.Name == b.Name;
}

bool NormalizeParticipantAddress(UString& address) {
    UString host, port, user, path, mail;
    // A text that holds ".schedule" but does not parse as a schedule URL goes on to the mailto
    // test like any other.
    if (address.Find(UString(u".schedule")) >= 0 && ParseScheduleUrl(address, host, port, user, path)) return false;
    if (GetMailtoAddress(address, mail)) return false;
    if (!address.IsEmpty()) address = MakeMailtoUrl(address);
    return true;
}

bool GetMailtoAddress(const UString& text, UString& out) {
    const std::string raw = binding::Narrow(text);
    const tools::Url url(raw);
    if (!url.IsValid() || !tools::EqualsIgnoreAsciiCase(url.GetScheme(), kMailScheme)) return false;
    std::string_view rest = std::string_view(raw).substr(kMailScheme.size() + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    // For a rest of nothing but slashes the search gives npos; min caps it at the length, since
    // remove_prefix past the end is undefined.
    rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
    out = binding::Wide(rest);
    return true;
}

UString MakeMailtoUrl(const UString& address) {
    tools::Url url(std::string(kMailScheme) + ":");
    if (!url.SetPath(binding::Narrow(address))) return UString();
    return binding::Wide(url.GetText());
}

bool ReadInviteParticipant(const TwABMappedRecord& record) {
    const binding::Any value = record.GetValue(u"InviteParticipant");
    if (const bool* flag = value.ValueAs<bool>(binding::BooleanType())) return *flag;
    UString text;
    if (!value.GetString(text)) return false;
    const std::string narrow = binding::Narrow(text);
    if (const std::optional<bool> flag = tools::ParseBool(narrow)) return *flag;
    char* end = nullptr;
    // Reached for text that ParseBool does not know. The number must use up the text: "12" gives
    // true, "12x" stops at the x and gives false, as does "0".
    const long number = std::strtol(narrow.c_str(), &end, 10);
    return !narrow.empty() && end != nullptr && *end == '\0' && number != 0;
}
