// The address book as vCard 2.1: export turns every row of the configured
// table into a VCARD object of the document, import inserts each VCARD of
// the document as a new row. Which data source, table and column serve which
// address field comes from the path settings (entry 150: "source;table",
// entry 13: "Field:column;..."). Table and column names are identifiers
// checked before use and quoted in the statement; card values reach the
// database only as bound values. Cards of version 3.0 (and later) read as
// 2.1 cards, except that their backslash escapes stand for the characters
// they escape. An empty value never replaces a stored one; a card's FN is
// its last name when its N gives no name; a card with no value for any
// mapped field stores no row and is listed in GetLeftOut, and so are the
// pictures, sounds and binary (BASE64) values of text fields a stored card
// drops.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/vcal/TwNameMappingList.h"
#include "core/vcal/TwVCObjects.h"
#include "core/vcal/TwVNode.h"
#include "platform/binding/ustring.h"
#include "platform/db/connection.h"
#include "platform/db/row_cursor.h"
#include "platform/db/row_set.h"

class TwVCard : public TwVCObjects {
public:
    static constexpr size_t kFieldCount = 29;
    static constexpr std::array<const char16_t*, kFieldCount> kFieldNames = {
        u"Company",     u"Department", u"FirstName", u"LastName",  u"Street",     u"State",     u"Country",
        u"Zip",         u"City",       u"Title",     u"Position",  u"AddrForm",   u"Code",      u"AddrFormMail",
        u"PhonePriv",   u"PhoneComp",  u"PhoneOffice", u"Fax",     u"Pager",      u"PhoneCell", u"PhoneOther",
        u"EMail",       u"URL",        u"Note",      u"Altfield1", u"Altfield2",  u"Altfield3", u"Altfield4",
        u"Id"};
    static constexpr std::string_view kProductId = "-//Tarnwell Labs, Inc.//NONSGML Quorvel 5.1//EN";

    // Reads the configuration from the installed path settings, if any.
    explicit TwVCard(uint8_t convertLf = 0);

    // Every row as a card of the document.
    [[nodiscard]] db::DbStatus ExportAddressBook();
    // Every card of the document as a new row.
    [[nodiscard]] db::DbStatus ImportIntoAddressBook();
    // Opens the table's mapped columns for reading (exporting) or inserting.
    [[nodiscard]] db::DbStatus OpenAddressBook(std::unique_ptr<db::RowSet>& out, bool exporting);

    void WriteCards(db::RowCursor* rows);
    // Inserts the document's VCARD objects as rows of cursor, written to the
    // file together; the rows before a failing one are kept.
    [[nodiscard]] db::DbStatus InsertCards(db::RowCursor* cursor);
    // Rows the last InsertCards (or import) inserted.
    uint32_t GetInsertedCount() const noexcept { return inserted_; }
    // The cards the last InsertCards left out, and the values of stored
    // cards it dropped (a picture, binary text), and why: every one.
    const std::vector<std::string>& GetLeftOut() const noexcept { return leftOut_; }
    void ReadCard(const TwVNode& card);
    void BindColumns(db::RowCursor& rows);

    TwNameMapping* FindMapping(const binding::UString& field);
    bool GetColumnText(const binding::UString& field, binding::UString& out);
    bool SetColumnText(const binding::UString& field, const binding::UString& text);
    TwVNode* AddMappedProperty(TwVNode& object, std::string_view property, const binding::UString& field);
    // The node's decoded text (a later card's as above) into the field; a
    // part of a structured property (owner set) takes the owner's CHARSET
    // when it has none of its own.
    bool CopyToColumn(const binding::UString& field, const TwVNode& node, const TwVNode* owner = nullptr);
    bool CopySubPropertyToColumn(const binding::UString& field, const TwVNode& node, std::string_view component);

    const binding::UString& GetDataSource() const noexcept { return dataSource_; }
    const binding::UString& GetTable() const noexcept { return table_; }
    const TwNameMappingList& GetMappings() const noexcept { return mappings_; }

private:
    TwNameMappingList mappings_;
    binding::UString dataSource_;
    binding::UString table_;
    db::RowCursor* current_ = nullptr;  // the row set or cursor being read or filled
    bool laterVersion_ = false;         // the card being read is of version 3.0 or later
    uint32_t inserted_ = 0;
    uint32_t filled_ = 0;  // fields the card being read stored
    std::vector<std::string> dropped_;  // what the card being read lost, for its note
    std::vector<std::string> leftOut_;
    std::unique_ptr<db::Connection> connection_;  // outlives the row sets opened on it
};
