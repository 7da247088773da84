/*
 * Converts between vCard objects and the rows of an address-book table, in both directions. The
 * constructor reads from the path settings which table to use and which column holds which field;
 * OpenAddressBook builds a select from that, and BindColumns ties the fields to the opened cursor.
 * Export builds a card from each row, while import fills an insert row from each parsed card. The
 * copy helpers work on the cursor bound last, so BindColumns has to run before them. Import also
 * relies on per-card state (text version, count of stored values, dropped values) that ReadCard
 * resets at its start.
 */
#include "core/vcal/TwVCard.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/db/database_engine.h"
#include "platform/db/identifiers.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path_settings.h"

namespace {

constexpr std::string_view kComponent = "vcard";
constexpr std::string_view kVCard = "VCARD";
constexpr std::string_view kTel = "TEL";
constexpr std::string_view kPref = "PREF";
constexpr std::string_view kFax = "FAX";
constexpr std::string_view kVoice = "VOICE";
// Marks the office number among the work numbers; other readers see WORK.
constexpr std::string_view kOffice = "X-OFFICE";
// Begins with a space because it is appended to the card number, giving "card 3 not imported:
// ...".
constexpr char kNothingToStore[] = " not imported: none of its values has a field in the address book";
// Values of a card the address book has no field for, told when dropped.
constexpr std::string_view kPictureOrSound[] = {"PHOTO", "LOGO", "SOUND"};
constexpr char kNoPictures[] = " was left out: the address book keeps no pictures or sounds";
constexpr char kNotText[] = " was left out: it is binary (BASE64), and the address book keeps text";

// Keeps empty pieces, so the result has at least one element even for empty text; the constructor
// relies on this when it takes tokens[0]. "a;b" gives "a" and "b", and "a;" gives "a" and an empty
// piece.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t at = std::min(text.find(separator, from), text.size());
        out.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return out;
}

binding::UString Utf8(std::string_view text) { return binding::UString::FromBytes(text, TwVCObjects::kSystemCharset); }

// A card says its version in VERSION; 3.0 and 4.0 cards escape with
// backslashes and write UTF-8.
bool IsLaterVersion(const TwVNode& card) {
    const TwVNode* version = card.FindProperty("VERSION");
    std::string text;
    // A card with no readable VERSION is treated like a 2.1 card, so its backslashes stay as they
    // are. Unescaping such a card would turn the "\n" in "C:\new" into a line break.
    if (version == nullptr || !TwVCObjects::GetNarrowText(*version, text) || text.empty()) return false;
    return text[0] == '3' || text[0] == '4';
}

// The text a later card's value stands for: "\n" and "\N" a line break,
// "\," "\;" and "\\" the character after the backslash.
binding::UString Unescaped(const binding::UString& text) {
    const std::u16string_view in = text.View();
    std::u16string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t next = i + 1 < in.size() ? in[i + 1] : u'\0';
        // A backslash before some other character, or at the very end of the text, is ordinary
        // text and is kept. At the end, next is a null character, which matches none of the
        // escapes.
        if (in[i] != u'\\' || (next != u'n' && next != u'N' && next != u',' && next != u';' && next != u'\\')) {
            out.push_back(in[i]);
            continue;
        }
        out.push_back(next == u'n' || next == u'N' ? u'\n' : next);
        // Steps over the character just consumed. Without this, the second backslash of "\\n"
        // would be read again as the start of "\n" and yield a line break; with it the result is a
        // backslash followed by n.
        ++i;
    }
    return binding::UString(out);
}

// Simple properties: card property name, field, parameter (or empty).
struct SimpleField {
    std::string_view property;
    const char16_t* field;
    // Used only when writing a card. ReadCard matches simple properties by name alone.
    std::string_view parameter;
};

// WriteCards emits these in table order ahead of N, and kAfterName behind it. The TEL and EMAIL
// rows serve export only, since ReadCard has its own rules for those two.
constexpr SimpleField kBeforeName[] = {
    {"X-ADDRFORMMAIL", u"AddrFormMail", ""}, {"X-CODE", u"Code", ""},    {"TEL", u"PhonePriv", "HOME"},
    {"TEL", u"PhoneComp", "WORK"},           {"TEL", u"PhoneOffice", "WORK"}, {"TEL", u"Fax", "FAX"},
    {"TEL", u"Pager", "PAGER"},              {"TEL", u"PhoneCell", "CELL"}, {"TEL", u"PhoneOther", ""},
    {"EMAIL", u"EMail", "INTERNET"},         {"URL", u"URL", ""},
};
constexpr SimpleField kAfterName[] = {
    {"TITLE", u"Position", ""},       {"X-TITLE", u"Title", ""},        {"NOTE", u"Note", ""},
    {"X-ALTFIELD1", u"Altfield1", ""}, {"X-ALTFIELD2", u"Altfield2", ""}, {"X-ALTFIELD3", u"Altfield3", ""},
    {"X-ALTFIELD4", u"Altfield4", ""}, {"UID", u"Id", ""},
};

struct Component {
    std::string_view name;
    const char16_t* field;
};
// OUN2 is where export puts the department. Import does not use this table, because the department
// may arrive in one of several unit levels.
constexpr Component kOrg[] = {{"ORGNAME", u"Company"}, {"OUN2", u"Department"}};
constexpr Component kAdr[] = {{"STREET", u"Street"}, {"L", u"City"}, {"PC", u"Zip"}, {"R", u"State"}, {"C", u"Country"}};
constexpr Component kName[] = {{"F", u"LastName"}, {"G", u"FirstName"}, {"NPRE", u"AddrForm"}};

// Phone columns with a preference flag, in the order their type parameters
// are handled.
struct PhoneType {
    std::string_view parameter;
    const char16_t* field;
};
// The position in this table is also the index into phoneTaken in ReadCard. PhoneOffice and
// PhoneOther are absent because they are chosen by other rules and have flags of their own.
constexpr PhoneType kPhoneTypes[] = {
    {"HOME", u"PhonePriv"}, {"WORK", u"PhoneComp"}, {"FAX", u"Fax"}, {"CELL", u"PhoneCell"}, {"PAGER", u"Pager"}};

}  // namespace

TwVCard::TwVCard(uint8_t convertLf) : TwVCObjects(convertLf) {
    mappings_.Init(4, 4);
    // Each known field gets an entry with no column yet. Fields the settings do not mention stay
    // that way and are skipped in both directions.
    for (uint16_t i = 0; i < kFieldCount; ++i) (void)mappings_.Insert(TwNameMapping{kFieldNames[i], {}, {}}, i);

    const tools::PathSettings* settings = tools::GetPathSettings();
    if (settings == nullptr) return;
    const std::optional<std::string> source = settings->GetPath(tools::kPathAddressBookSource);
    const std::optional<std::string> columns = settings->GetPath(tools::kPathAddressBookColumns);

    // The setting is a list of field:column pairs, such as "LastName:NAME1;Zip:PLZ". It is walked
    // from the back, so when a field is listed twice the first usable pair is applied last and
    // wins.
    const std::vector<std::string> pairs = Split(columns.value_or(std::string()), ';');
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
        const size_t colon = pair->find(':');
        if (colon == std::string::npos) continue;
        const std::string column = pair->substr(colon + 1);
        const binding::UString field = Utf8(std::string_view(*pair).substr(0, colon));
        if (!db::IsIdentifier(column)) {
            // Only plain identifiers ever reach a statement.
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            "address-book column refused for field " + field.ToBytes(kSystemCharset));
            continue;
        }
        // The test comes before the decrement, so the unsigned index visits 0 and then stops. The
        // backward loops below work the same way.
        for (uint16_t i = mappings_.Count(); i-- > 0;) {
            if (mappings_[i].FieldName == field) mappings_[i].ColumnName = Utf8(column);
        }
    }
    // The source setting holds the data source name, then the table name after a semicolon.
    // Without a second part table_ keeps its initial value.
    const std::vector<std::string> tokens = Split(source.value_or(std::string()), ';');
    dataSource_ = Utf8(tokens[0]);
    if (tokens.size() > 1) table_ = Utf8(tokens[1]);
}

// Opens the configured source and selects the mapped columns, for reading on export or for
// inserting on import. On success the connection stays in connection_, and the caller has to
// release the row set before resetting it.
db::DbStatus TwVCard::OpenAddressBook(std::unique_ptr<db::RowSet>& out, bool exporting) {
    const std::string table = table_.ToBytes(kSystemCharset);
    // The name goes into the statement text, so it is checked before anything is opened, as the
    // constructor does for columns.
    if (!db::IsIdentifier(table)) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "the address-book table name is not usable");
        return db::DbStatus::kBadName;
    }
    std::string columns;
    // The order of the select list does not matter, because BindColumns later finds each column by
    // name.
    for (uint16_t i = mappings_.Count(); i-- > 0;) {
        const std::string column = mappings_[i].ColumnName.ToBytes(kSystemCharset);
        if (column.empty()) continue;
        if (!columns.empty()) columns += ",";
        columns += db::QuoteIdentifier(column);
    }
    if (columns.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "no address field is assigned a column");
        return db::DbStatus::kNoColumn;
    }

    std::filesystem::path folder = db::DatabaseEngine::DefaultConfigFolder();
    if (const tools::PathSettings* settings = tools::GetPathSettings()) {
        // A configured folder takes precedence over the engine's default one.
        if (const std::optional<std::string> configured = settings->GetPath(tools::kPathConfiguration)) {
            folder = *configured;
        }
    }
    const db::DatabaseEngine engine(folder);
    // The caller's old row set goes first, as it may still depend on the connection that is
    // dropped next.
    out.reset();
    connection_.reset();
    db::DbStatus status = engine.DefaultWorkspace().OpenDatabase(dataSource_.ToBytes(kSystemCharset), connection_);
    if (status != db::DbStatus::kOk) return status;
    status = connection_->Execute("select " + columns + " from " + db::QuoteIdentifier(table),
                                  exporting ? db::RowSet::kRead : db::RowSet::kInsert, out);
    if (status != db::DbStatus::kOk) {
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, connection_->GetLastMessage());
    }
    return status;
}

db::DbStatus TwVCard::ExportAddressBook() {
    db::DbStatus status;
    {
        // The inner block ends the life of the row set before connection_ is reset below. Import
        // follows the same order.
        std::unique_ptr<db::RowSet> rows;
        status = OpenAddressBook(rows, true);
        if (status == db::DbStatus::kOk) WriteCards(rows.get());
    }
    connection_.reset();
    return status;
}

db::DbStatus TwVCard::ImportIntoAddressBook() {
    db::DbStatus status;
    {
        std::unique_ptr<db::RowSet> rows;
        status = OpenAddressBook(rows, false);
        // Replaces the status of opening with that of inserting, so the caller sees a failure from
        // either stage.
        if (status == db::DbStatus::kOk) status = InsertCards(rows.get());
    }
    connection_.reset();
    return status;
}

// Must run once per opened cursor, before values are read or written. The cursor is borrowed, not
// owned, and column positions from an earlier cursor are cleared first.
void TwVCard::BindColumns(db::RowCursor& rows) {
    current_ = &rows;
    for (uint16_t i = mappings_.Count(); i-- > 0;) {
        TwNameMapping& mapping = mappings_[i];
        mapping.Column.reset();
        if (!mapping.ColumnName.IsEmpty()) mapping.Column = rows.FindColumn(mapping.ColumnName.ToBytes(kSystemCharset));
    }
}

TwNameMapping* TwVCard::FindMapping(const binding::UString& field) {
    for (uint16_t i = mappings_.Count(); i-- > 0;) {
        if (mappings_[i].FieldName == field) return &mappings_[i];
    }
    return nullptr;
}

// Returns false and leaves out untouched for an unknown field, an unmapped column, a null value or
// an empty one, so callers treat all of these as "no value".
bool TwVCard::GetColumnText(const binding::UString& field, binding::UString& out) {
    const TwNameMapping* mapping = FindMapping(field);
    if (mapping == nullptr || !mapping->Column || current_ == nullptr) return false;
    const std::optional<std::string> text = current_->GetText(*mapping->Column);
    if (!text || text->empty()) return false;
    out = Utf8(*text);
    return true;
}

bool TwVCard::SetColumnText(const binding::UString& field, const binding::UString& text) {
    const TwNameMapping* mapping = FindMapping(field);
    if (mapping == nullptr || !mapping->Column || current_ == nullptr) return false;
    if (current_->SetText(*mapping->Column, text.ToBytes(kSystemCharset)) != db::DbStatus::kOk) return false;
    // Counts only successful writes. InsertCards uses the count to tell a card with content from
    // one that would make an empty row.
    ++filled_;
    return true;
}

TwVNode* TwVCard::AddMappedProperty(TwVNode& object, std::string_view property, const binding::UString& field) {
    binding::UString text;
    // An empty column adds no property, so the null result also tells the caller that there is
    // nothing to attach parameters to.
    if (!GetColumnText(field, text)) return nullptr;
    return AddStringProperty(object, property, text);
}

// Decodes first and unescapes second, so that backslashes are interpreted in the final text. For a
// component, owner is the property it belongs to. Returns true only if a value reached the row,
// which the callers use to decide whether a slot is taken.
bool TwVCard::CopyToColumn(const binding::UString& field, const TwVNode& node, const TwVNode* owner) {
    if (!IsTextNode(node)) return false;
    binding::UString text;
    GetDecodedText(text, node, owner);
    if (laterVersion_) text = Unescaped(text);
    // Phones write empty slots (TEL;WORK:) beside the real ones.
    if (text.IsEmpty()) return false;
    return SetColumnText(field, text);
}

bool TwVCard::CopySubPropertyToColumn(const binding::UString& field, const TwVNode& node, std::string_view component) {
    const TwVNode* sub = node.FindProperty(component);
    return sub != nullptr && CopyToColumn(field, *sub, &node);
}

void TwVCard::WriteCards(db::RowCursor* rows) {
    if (rows == nullptr || !rows->MoveFirst()) return;
    BindColumns(*rows);
    do {
        auto card = TwVNode::Create(kVCard);
        AddStringProperty(*card, "PRODID", Utf8(kProductId));
        AddStringProperty(*card, "VERSION", u"2.1");
        const auto structured = [&](std::string_view name, const auto& components) {
            auto node = TwVNode::Create(name);
            for (const Component& c : components) AddMappedProperty(*node, c.name, c.field);
            // Runs after the components are added, since it works on the node as a whole.
            ShareCharset(*node);
            AddSubObject(card.get(), std::move(node));
        };
        const auto simple = [&](const SimpleField& f) {
            TwVNode* added = AddMappedProperty(*card, f.property, f.field);
            if (added == nullptr) return;
            if (!f.parameter.empty()) added->AddProperty(f.parameter);
            // PhoneComp and PhoneOffice are both written as TEL with WORK. The extra mark lets
            // ReadCard send the number back to the right column.
            if (std::u16string_view(f.field) == u"PhoneOffice") added->AddProperty(kOffice);
        };
        structured("ORG", kOrg);
        structured("ADR", kAdr);
        for (const SimpleField& f : kBeforeName) simple(f);
        structured("N", kName);
        for (const SimpleField& f : kAfterName) simple(f);
        AppendObject(std::move(card));
    } while (rows->MoveNext());
}

db::DbStatus TwVCard::InsertCards(db::RowCursor* cursor) {
    inserted_ = 0;
    if (cursor == nullptr) return db::DbStatus::kOk;
    BindColumns(*cursor);
    uint32_t total = 0;
    for (const auto& object : GetObjects()) {
        if (object->GetNameView() == kVCard) total += static_cast<uint32_t>(object->CountProperties());
    }
    uint32_t done = 0;
    // One write for the whole text: a row each would cost a write to disk
    // each, minutes for a text of a few MB.
    if (const db::DbStatus begun = cursor->BeginInserts(); begun != db::DbStatus::kOk) return begun;
    uint32_t inserted = 0;
    uint32_t cardNumber = 0;
    leftOut_.clear();
    db::DbStatus status = db::DbStatus::kOk;
    for (const auto& object : GetObjects()) {
        if (object->GetNameView() != kVCard) continue;
        // Counts skipped cards too, so the numbers in the notes match the position of the card
        // among the cards in the text.
        ++cardNumber;
        status = cursor->MoveToInsertRow();
        if (status != db::DbStatus::kOk) break;
        ReadCard(*object);
        if (filled_ == 0) {
            // An empty row would count as stored and hold nothing.
            leftOut_.push_back("card " + std::to_string(cardNumber) + kNothingToStore);
            ReportProgress(++done, total);
            continue;
        }
        for (const std::string& note : dropped_) leftOut_.push_back("card " + std::to_string(cardNumber) + ": " + note);
        status = cursor->InsertRow();
        // Stops at the first row that fails, but still passes through EndInserts below so that the
        // batch is closed.
        if (status != db::DbStatus::kOk) break;
        ++inserted;
        ReportProgress(++done, total);
    }
    // The rows before a failure are kept, as each was stored on its own.
    if (const db::DbStatus ended = cursor->EndInserts(); ended != db::DbStatus::kOk) return ended;
    // Set only once the batch has ended successfully; until then it stays 0. After a failed row it
    // holds the number stored before it, while the status reports the failure.
    inserted_ = inserted;
    return status;
}

// Fills the current insert row from one card. The taken flags are set only by a stored value
// marked PREF: of the home numbers 1, 2 (PREF) and 3, number 2 stays, whereas without PREF each
// overwrites the one before and 3 stays.
void TwVCard::ReadCard(const TwVNode& card) {
    laterVersion_ = IsLaterVersion(card);
    filled_ = 0;
    dropped_.clear();
    bool phoneTaken[std::size(kPhoneTypes)] = {};
    bool otherTaken = false;
    bool officeTaken = false;
    bool mailTaken = false;
    bool named = false;
    const TwVNode* formattedName = nullptr;
    for (const auto& owned : card.GetProperties()) {
        const TwVNode& p = *owned;
        const std::string_view name = p.GetNameView();
        const bool pref = p.FindProperty(kPref) != nullptr;
        if (name == "ORG") {
            CopySubPropertyToColumn(u"Company", p, "ORGNAME");
            // Takes the highest unit level present, so a card with OUN and OUN3 stores OUN3. The
            // search ends at the first level that exists, even if its text is empty.
            for (const char* unit : {"OUN4", "OUN3", "OUN2", "OUN"}) {
                if (p.FindProperty(unit) != nullptr) {
                    CopySubPropertyToColumn(u"Department", p, unit);
                    break;
                }
            }
        } else if (name == "ADR") {
            for (const Component& c : kAdr) CopySubPropertyToColumn(c.field, p, c.name);
        } else if (name == "N") {
            for (const Component& c : kName) {
                const bool stored = CopySubPropertyToColumn(c.field, p, c.name);
                // A form of address alone does not count as a name, so the fallback to FN at the
                // end still applies.
                named = named || (stored && std::u16string_view(c.field) != u"AddrForm");
            }
        } else if (name == "FN") {
            // Only remembered here, because N may come later in the card. The first FN is the one
            // kept.
            if (formattedName == nullptr) formattedName = &p;
        } else if (name == kTel) {
            if (p.FindProperty(kOffice) != nullptr) {
                if (!officeTaken && CopyToColumn(u"PhoneOffice", p)) officeTaken = pref;
                // Leaves before the type loop; otherwise the WORK parameter would also put the
                // office number into PhoneComp.
                continue;
            }
            // HOME or WORK beside FAX says whose fax it is: no voice number.
            const bool faxOnly = p.FindProperty(kFax) != nullptr && p.FindProperty(kVoice) == nullptr;
            bool typed = false;
            for (size_t i = 0; i < std::size(kPhoneTypes); ++i) {
                if (p.FindProperty(kPhoneTypes[i].parameter) == nullptr) continue;
                // Set before the fax check, so a number whose type is known never falls through to
                // PhoneOther. TEL;WORK;FAX fills only Fax, while TEL;WORK;FAX;VOICE fills both
                // PhoneComp and Fax.
                typed = true;
                if (faxOnly && kPhoneTypes[i].parameter != kFax) continue;
                if (!phoneTaken[i] && CopyToColumn(kPhoneTypes[i].field, p)) phoneTaken[i] = pref;
            }
            if (!typed && !otherTaken && CopyToColumn(u"PhoneOther", p)) otherTaken = pref;
        } else if (name == "EMAIL") {
            // An empty preferred address locks out no real one.
            if (!mailTaken && CopyToColumn(u"EMail", p)) mailTaken = pref;
        } else if (std::find(std::begin(kPictureOrSound), std::end(kPictureOrSound), name) !=
                   std::end(kPictureOrSound)) {
            dropped_.push_back("its " + std::string(name) + kNoPictures);
        } else {
            for (const std::span<const SimpleField> table :
                 {std::span<const SimpleField>(kBeforeName), std::span<const SimpleField>(kAfterName)}) {
                for (const SimpleField& f : table) {
                    // TEL and EMAIL were handled above. A property found in neither table is
                    // ignored without a note.
                    if (f.property != name || f.property == kTel || f.property == "EMAIL") continue;
                    if (!IsTextNode(p)) {
                        dropped_.push_back("its " + std::string(name) + kNotText);
                        break;
                    }
                    CopyToColumn(f.field, p);
                }
            }
        }
    }
    // A card that gives its name only whole keeps it as the last name, the
    // field a name without parts is written from.
    if (!named && formattedName != nullptr) (void)CopyToColumn(u"LastName", *formattedName);
}
