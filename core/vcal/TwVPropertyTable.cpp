// The rows are one constexpr array; Find goes through an index built once
// from the upper-cased names (first row wins), since the parser and the
// writer look up every property they meet.
#include "core/vcal/TwVPropertyTable.h"

#include <string>
#include <unordered_map>

#include "core/vcal/TwVNameTable.h"

namespace {

// Short local names keep the rows below readable. The first marks VCALENDAR, VCARD, VEVENT and
// VTODO, the second DATASIZE alone.
constexpr uint32_t kPropBegin = TwVPropertyTable::kPropBegin;
constexpr uint32_t kPropInternal = TwVPropertyTable::kPropInternal;

// These lists name the components of a structured value in order, so moving an entry changes which
// component gets which name. A row holds only a pointer to its list, without a length, hence the
// null that ends each one. Every component name also has a row of its own in kRows, so Find knows
// it too.
constexpr const char* kAlarmAudio[] = {"RUNTIME", "SNOOZETIME", "REPEATCOUNT", "AUDIOCONTENT", nullptr};
constexpr const char* kAdr[] = {"BOX", "EXT ADD", "STREET", "L", "R", "PC", "C", nullptr};
constexpr const char* kAlarmDisplay[] = {"RUNTIME", "SNOOZETIME", "REPEATCOUNT", "DISPLAYSTRING", nullptr};
constexpr const char* kAlarmMail[] = {"RUNTIME", "SNOOZETIME", "REPEATCOUNT", "EMAIL", "NOTE", nullptr};
constexpr const char* kName[] = {"F", "G", "ADDN", "NPRE", "NSUF", nullptr};
constexpr const char* kOrg[] = {"ORGNAME", "OUN", "OUN2", "OUN3", "OUN4", nullptr};
constexpr const char* kAlarmProcedure[] = {"RUNTIME", "SNOOZETIME", "REPEATCOUNT", "PROCEDURENAME", nullptr};

// The columns are the name, the name to use in its place or null, the component list or null, and
// the flags. GEO, NOTE and ROLE stand here twice with equal contents; lookups see the first of
// each, so a change to the second alone has no effect on them. The row with the null name ends the
// table for loops that walk it.
constexpr TwVPropertyInfo kRows[] = {
    {"7BIT", nullptr, nullptr, 0},
    {"8BIT", nullptr, nullptr, 0},
    {"AALARM", nullptr, kAlarmAudio, 0},
    {"ADDN", nullptr, nullptr, 0},
    {"ADR", nullptr, kAdr, 0},
    {"AGENT", nullptr, nullptr, 0},
    {"AIFF", nullptr, nullptr, 0},
    {"AOL", nullptr, nullptr, 0},
    {"APPLELINK", nullptr, nullptr, 0},
    {"ATTACH", nullptr, nullptr, 0},
    {"ATTENDEE", nullptr, nullptr, 0},
    {"ATTMAIL", nullptr, nullptr, 0},
    {"AUDIOCONTENT", nullptr, nullptr, 0},
    {"AVI", nullptr, nullptr, 0},
    {"BASE64", nullptr, nullptr, 0},
    {"BBS", nullptr, nullptr, 0},
    {"BDAY", nullptr, nullptr, 0},
    {"BMP", nullptr, nullptr, 0},
    {"BODY", nullptr, nullptr, 0},
    {"ROLE", nullptr, nullptr, 0},
    {"VCALENDAR", nullptr, nullptr, kPropBegin},
    {"CAP", nullptr, nullptr, 0},
    {"VCARD", nullptr, nullptr, kPropBegin},
    {"CAR", nullptr, nullptr, 0},
    {"CATEGORIES", nullptr, nullptr, 0},
    {"CELL", nullptr, nullptr, 0},
    {"CGM", nullptr, nullptr, 0},
    {"CHARSET", nullptr, nullptr, 0},
    {"CID", "CONTENT-ID", nullptr, 0},
    {"CIS", nullptr, nullptr, 0},
    {"L", nullptr, nullptr, 0},
    {"CLASS", nullptr, nullptr, 0},
    {"NOTE", nullptr, nullptr, 0},
    {"COMPLETED", nullptr, nullptr, 0},
    {"CONTENT-ID", nullptr, nullptr, 0},
    {"C", nullptr, nullptr, 0},
    {"DALARM", nullptr, kAlarmDisplay, 0},
    {"DATASIZE", nullptr, nullptr, kPropInternal},
    {"DAYLIGHT", nullptr, nullptr, 0},
    {"DCREATED", nullptr, nullptr, 0},
    {"LABEL", nullptr, nullptr, 0},
    {"DESCRIPTION", nullptr, nullptr, 0},
    {"DIB", nullptr, nullptr, 0},
    {"DISPLAYSTRING", nullptr, nullptr, 0},
    {"DOM", nullptr, nullptr, 0},
    {"DTEND", nullptr, nullptr, 0},
    {"DTSTART", nullptr, nullptr, 0},
    {"DUE", nullptr, nullptr, 0},
    {"EMAIL", nullptr, nullptr, 0},
    {"ENCODING", nullptr, nullptr, 0},
    {"END", nullptr, nullptr, 0},
    {"VEVENT", nullptr, nullptr, kPropBegin},
    {"EWORLD", nullptr, nullptr, 0},
    {"EXNUM", nullptr, nullptr, 0},
    {"EXDATE", nullptr, nullptr, 0},
    {"EXPECT", nullptr, nullptr, 0},
    {"EXT ADD", nullptr, nullptr, 0},
    {"F", nullptr, nullptr, 0},
    {"FAX", nullptr, nullptr, 0},
    {"FN", nullptr, nullptr, 0},
    {"GEO", nullptr, nullptr, 0},
    {"GEO", nullptr, nullptr, 0},
    {"GIF", nullptr, nullptr, 0},
    {"G", nullptr, nullptr, 0},
    {"Grouping", nullptr, nullptr, 0},
    {"HOME", nullptr, nullptr, 0},
    {"IBMMail", nullptr, nullptr, 0},
    {"INLINE", nullptr, nullptr, 0},
    {"INTL", nullptr, nullptr, 0},
    {"INTERNET", nullptr, nullptr, 0},
    {"ISDN", nullptr, nullptr, 0},
    {"JPEG", nullptr, nullptr, 0},
    {"LANG", nullptr, nullptr, 0},
    {"LAST-MODIFIED", nullptr, nullptr, 0},
    {"REV", nullptr, nullptr, 0},
    {"LOCATION", nullptr, nullptr, 0},
    {"LOGO", nullptr, nullptr, 0},
    {"MAILER", nullptr, nullptr, 0},
    {"MALARM", nullptr, kAlarmMail, 0},
    {"MCIMAIL", nullptr, nullptr, 0},
    {"MSG", nullptr, nullptr, 0},
    {"MET", nullptr, nullptr, 0},
    {"MODEM", nullptr, nullptr, 0},
    {"MPEG2", nullptr, nullptr, 0},
    {"MPEG", nullptr, nullptr, 0},
    {"MSN", nullptr, nullptr, 0},
    {"NPRE", nullptr, nullptr, 0},
    {"N", nullptr, kName, 0},
    {"NSUF", nullptr, nullptr, 0},
    {"NOTE", nullptr, nullptr, 0},
    {"ORGNAME", nullptr, nullptr, 0},
    {"ORG", nullptr, kOrg, 0},
    {"OUN2", nullptr, nullptr, 0},
    {"OUN3", nullptr, nullptr, 0},
    {"OUN4", nullptr, nullptr, 0},
    {"OUN", nullptr, nullptr, 0},
    {"PAGER", nullptr, nullptr, 0},
    {"PALARM", nullptr, kAlarmProcedure, 0},
    {"PARCEL", nullptr, nullptr, 0},
    {"PART", nullptr, nullptr, 0},
    {"PCM", nullptr, nullptr, 0},
    {"PDF", nullptr, nullptr, 0},
    {"PGP", nullptr, nullptr, 0},
    {"PHOTO", nullptr, nullptr, 0},
    {"PICT", nullptr, nullptr, 0},
    {"PMB", nullptr, nullptr, 0},
    {"BOX", nullptr, nullptr, 0},
    {"PC", nullptr, nullptr, 0},
    {"POSTAL", nullptr, nullptr, 0},
    {"POWERSHARE", nullptr, nullptr, 0},
    {"PREF", nullptr, nullptr, 0},
    {"PRIORITY", nullptr, nullptr, 0},
    {"PROCEDURENAME", nullptr, nullptr, 0},
    {"PRODID", nullptr, nullptr, 0},
    {"PRODIGY", nullptr, nullptr, 0},
    {"SOUND", nullptr, nullptr, 0},
    {"PS", nullptr, nullptr, 0},
    {"KEY", nullptr, nullptr, 0},
    {"QP", "QUOTED-PRINTABLE", nullptr, 0},
    {"QTIME", nullptr, nullptr, 0},
    {"QUOTED-PRINTABLE", nullptr, nullptr, 0},
    {"RDATE", nullptr, nullptr, 0},
    {"R", nullptr, nullptr, 0},
    {"RELATED-TO", nullptr, nullptr, 0},
    {"REPEATCOUNT", nullptr, nullptr, 0},
    {"RESOURCES", nullptr, nullptr, 0},
    {"RNUM", nullptr, nullptr, 0},
    {"ROLE", nullptr, nullptr, 0},
    {"RRULE", nullptr, nullptr, 0},
    {"RSVP", nullptr, nullptr, 0},
    {"RUNTIME", nullptr, nullptr, 0},
    {"SEQUENCE", nullptr, nullptr, 0},
    {"SNOOZETIME", nullptr, nullptr, 0},
    {"START", nullptr, nullptr, 0},
    {"STATUS", nullptr, nullptr, 0},
    {"STREET", nullptr, nullptr, 0},
    {"SUBTYPE", nullptr, nullptr, 0},
    {"SUMMARY", nullptr, nullptr, 0},
    {"TEL", nullptr, nullptr, 0},
    {"TIFF", nullptr, nullptr, 0},
    {"TZ", nullptr, nullptr, 0},
    {"TITLE", nullptr, nullptr, 0},
    {"TLX", nullptr, nullptr, 0},
    {"VTODO", nullptr, nullptr, kPropBegin},
    {"TRANSP", nullptr, nullptr, 0},
    {"UID", nullptr, nullptr, 0},
    {"URL", nullptr, nullptr, 0},
    {"URLVAL", nullptr, nullptr, 0},
    {"VALUE", nullptr, nullptr, 0},
    {"VERSION", nullptr, nullptr, 0},
    {"VIDEO", nullptr, nullptr, 0},
    {"VOICE", nullptr, nullptr, 0},
    {"WAVE", nullptr, nullptr, 0},
    {"WMF", nullptr, nullptr, 0},
    {"WORK", nullptr, nullptr, 0},
    {"X400", nullptr, nullptr, 0},
    {"X509", nullptr, nullptr, 0},
    {"XRULE", nullptr, nullptr, 0},
    {nullptr, nullptr, nullptr, 0},
};
// The extra one is the closing null row. Adding or removing a row without changing kRowCount stops
// the build here.
static_assert(sizeof kRows / sizeof kRows[0] == TwVPropertyTable::kRowCount + 1);

// Names longer than this are in no row; the index needs no longer key.
constexpr size_t kLongestName = 16;

// Folds ASCII letters only and leaves other bytes alone, whatever the locale. Find folds its
// argument by the same rule; if the two differed, names in the index would no longer be found.
std::string UpperKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

// The static is filled on the first call, and the language makes that safe when several threads
// arrive at once. The map holds pointers into kRows, which lives as long as the program, so a row
// handed out stays valid.
const std::unordered_map<std::string, const TwVPropertyInfo*>& Index() {
    static const std::unordered_map<std::string, const TwVPropertyInfo*> index = [] {
        std::unordered_map<std::string, const TwVPropertyInfo*> map;
        // emplace leaves an existing key alone, which is what makes the first of two equal names
        // win. Keys are folded but the row keeps its spelling: "IBMMail" is filed under "IBMMAIL".
        for (const TwVPropertyInfo* row = kRows; row->name != nullptr; ++row) map.emplace(UpperKey(row->name), row);
        return map;
    }();
    return index;
}

}  // namespace

// Gives the raw table, repeated names and replaced names included; a caller stops at the row whose
// name is null.
const TwVPropertyInfo* TwVPropertyTable::Rows() noexcept { return kRows; }

// Case does not matter: "dtstart" and "DTSTART" give the same row. Returns null for a name in no
// row. A row with a replacement name is returned as it is, so following the alias is left to the
// callers below.
const TwVPropertyInfo* TwVPropertyTable::Find(std::string_view name) noexcept {
    // The length test also keeps the copy below inside buffer. "QUOTED-PRINTABLE" has exactly 16
    // characters and must pass, so a longer name added to the table needs a larger kLongestName,
    // or it would be refused here although the index holds it.
    if (name.empty() || name.size() > kLongestName) return nullptr;
    char buffer[kLongestName];
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        buffer[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const auto& index = Index();
    // buffer has no closing null, so the length has to go along with it.
    const auto found = index.find(std::string(buffer, name.size()));
    return found != index.end() ? found->second : nullptr;
}

// "qp" gives "QUOTED-PRINTABLE" through the alias, and "ibmmail" gives "IBMMail", the row's own
// spelling. An unknown name comes back unchanged, case included, as a view of the caller's
// characters, so it must not outlive them; the other results point to literals.
std::string_view TwVPropertyTable::CanonicalText(std::string_view name) noexcept {
    const TwVPropertyInfo* row = Find(name);
    if (row == nullptr) return name;
    return row->alias != nullptr ? row->alias : row->name;
}

const char* TwVPropertyTable::Canonical(std::string_view name) { return TwVNameTable::Intern(CanonicalText(name)); }

// Gives the same name as Canonical, but takes the component list from the same lookup, so a caller
// that needs both searches once. For "n" it returns the interned "N" and sets fields to the list
// that starts with F and G.
const char* TwVPropertyTable::CanonicalWithFields(std::string_view name, const char* const** fields) {
    const TwVPropertyInfo* row = Find(name);
    // Written even when there is no row or no list, so a pointer left from an earlier property
    // cannot stay in use. The list is that of the row found, not of the row its alias names. A
    // caller may pass null when it does not want the list.
    if (fields != nullptr) *fields = row != nullptr ? row->fields : nullptr;
    if (row == nullptr) return TwVNameTable::Intern(name);
    return TwVNameTable::Intern(row->alias != nullptr ? row->alias : row->name);
}

// True when at least one bit of flag is set in the row, so a mask of several bits asks for any of
// them. An unknown name has no flags.
bool TwVPropertyTable::HasFlag(std::string_view name, uint32_t flag) noexcept {
    const TwVPropertyInfo* row = Find(name);
    return row != nullptr && (row->flags & flag) != 0;
}

// Tells whether a value is one text rather than a list or a set of components. "SUMMARY" is one
// text; "ADR" is not, because its row has components, and "rdate" is not, because it is among the
// lists below.
bool TwVPropertyTable::HoldsOneText(std::string_view name) noexcept {
    static constexpr std::string_view kLists[] = {"CATEGORIES", "RESOURCES", "EXDATE", "RDATE", "DAYLIGHT", "GEO"};
    const TwVPropertyInfo* row = Find(name);
    // A name outside the table has no known structure, so its value counts as one text.
    if (row == nullptr) return true;
    if (row->fields != nullptr) return false;
    for (const std::string_view list : kLists) {
        // Compares characters, not pointers, and with the case of the row, so an entry in kLists
        // must be spelled just as in kRows. The caller's own case was already dealt with by Find.
        if (list == row->name) return false;
    }
    return true;
}
