// Dropped vCard text from arbitrary bytes, run as the drop command runs it
// over an address-book view's cursor on a real address book: cards are
// inserted, what cannot be read is reported, never a crash or an exception
// out of the command; no more rows are inserted than the text holds cards.
// The table is emptied after each input.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "client/scripting/ExecuteVCardCommand.h"
#include "fuzz/address_book_folder.h"
#include "core/values/TwLibraryServices.h"
#include "core/vcal/TwVCard.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/path_settings.h"
#include "platform/objmodel/database_cursor.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path_settings.h"
#include "platform/tools/ref.h"

namespace {

// A drop target's database cursor over rows it does not own.
class DropTarget final : public binding::RemoteObject, public objmodel::XDatabaseCursor {
public:
    explicit DropTarget(db::RowCursor* rows) : rows_(rows) {}
    db::RowCursor* GetRowCursor() override { return rows_; }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == objmodel::DatabaseCursorKey()) {
            out.Set(static_cast<objmodel::XDatabaseCursor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

private:
    db::RowCursor* rows_;
};

// The address book of this run.
struct AddressBook : AddressBookFolder {
    sqlite3* db = nullptr;

    AddressBook()
        : AddressBookFolder("tw-vcard-fuzz", "LastName:last;FirstName:first;EMail:mail;Note:note;Street:street;City:city") {
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "create table people(last, first, mail, note, street, city);", nullptr, nullptr,
                         nullptr) != SQLITE_OK) {
            std::abort();
        }
    }
    ~AddressBook() { sqlite3_close(db); }
    int64_t Rows() const {
        sqlite3_stmt* statement = nullptr;
        int64_t count = -1;
        if (sqlite3_prepare_v2(db, "select count(*) from people", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return count;
    }
    void Empty() const {
        if (sqlite3_exec(db, "delete from people", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
};

AddressBook& Book() {
    static AddressBook book;
    return book;
}

// The cards the reader finds in the text.
size_t Cards(const uint8_t* data, size_t size) {
    TwVCard cards;
    if (!cards.ParseMemory(data, static_cast<uint32_t>(size))) return 0;
    size_t count = 0;
    for (const auto& object : cards.GetObjects()) {
        if (object && object->GetNameView() == "VCARD") ++count;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxVCardBytes) return 0;
    AddressBook& book = Book();
    {
        TwVCard opener;
        std::unique_ptr<db::RowSet> rows;
        if (opener.OpenAddressBook(rows, false) != db::DbStatus::kOk) std::abort();
        const tools::Ref<DropTarget> target = tools::Make<DropTarget>(rows.get());
        binding::NamedValue arguments[2];
        arguments[0].name = binding::UString(u"vCardStream");
        arguments[0].value.SetSequence(binding::Sequence(binding::ByteType(), data, size));
        arguments[1].name = binding::UString(u"dbCursor");
        arguments[1].value.SetInterface(
            binding::Reference<binding::XInterface>(static_cast<objmodel::XDatabaseCursor*>(target.get())));
        ExecuteVCardCommand(binding::UString(kDropVCardCommand),
                            binding::Sequence(binding::NamedValueType(), arguments, 2));
    }
    const int64_t rows = book.Rows();
    if (rows < 0 || static_cast<size_t>(rows) > Cards(data, size)) std::abort();
    book.Empty();
    return 0;
}
