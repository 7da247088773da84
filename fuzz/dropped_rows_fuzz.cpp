// Dropped data over an item's drop manager, above all address-book rows:
// up to kMaxDropEntries entries of any format and bytes, against a real
// address book whose configured table is "people" and which also holds a
// table "secret". Whatever a drop names, no participant comes from another
// table, the book is never written and no query of the drop's runs.
//
// Input: entries separated by NUL bytes; an entry's first byte picks its
// format (modulo 4: address-book rows, plain text, a file name, a
// bookmark), the rest is its text. Row entries are the drop's fields
// separated by vertical tabs: source, table, (unused), statement, row
// numbers.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "client/session/TwScheduleItemDropManager.h"
#include "fuzz/address_book_folder.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/path_settings.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path_settings.h"

namespace {

// What only the other table holds.
constexpr char kSecret[] = "Zq7hidden";

// The address book of this run, with the other table beside "people".
struct AddressBook : AddressBookFolder {
    struct ::stat before {};

    AddressBook() : AddressBookFolder("tw-rows-fuzz", "FirstName:first;LastName:last;EMail:mail;CalendarURL:url") {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db,
                         "create table people(first, last, mail, url);"
                         "insert into people values('Ann', 'Lee', 'ann@example.org', 'mailto:ann@example.org');"
                         "insert into people values('Bo', 'Ek', 'bo@example.org', NULL);"
                         "insert into people values(NULL, NULL, NULL, NULL);"
                         "create table secret(first, last, mail, url);"
                         "insert into secret values('Zq7hidden', 'Zq7hidden', 'Zq7hidden@example.org', "
                         "'mailto:Zq7hidden@example.org');",
                         nullptr, nullptr, nullptr) != SQLITE_OK) {
            std::abort();
        }
        sqlite3_close(db);
        if (::stat(file.c_str(), &before) != 0) std::abort();
    }
    bool Unchanged() const {
        struct ::stat now {};
        return ::stat(file.c_str(), &now) == 0 && now.st_size == before.st_size &&
               now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
    }
};

const AddressBook& Book() {
    static const AddressBook book;
    return book;
}

bool HasSecret(const binding::UString& text) { return binding::Narrow(text).find(kSecret) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AddressBook& book = Book();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const uint32_t rowsFormat = gui::RegisterFormat(gui::kDatabaseRowsFormat);
    auto dropped = std::make_shared<gui::DropData>();
    for (size_t from = 0; from < bytes.size() && dropped->entries.size() < gui::kMaxDropEntries;) {
        size_t end = bytes.find('\0', from);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view entry = bytes.substr(from, end - from);
        from = end + 1;
        if (entry.empty()) continue;
        std::string text(entry.substr(1));
        switch (static_cast<uint8_t>(entry[0]) % 4) {
            case 0:
                dropped->entries.push_back({rowsFormat, std::move(text), std::nullopt});
                break;
            case 1:
                dropped->entries.push_back({gui::kFormatText, std::move(text), std::nullopt});
                break;
            case 2:
                dropped->entries.push_back({gui::kFormatFileName, std::move(text), std::nullopt});
                break;
            default:
                dropped->entries.push_back(
                    {gui::GetBookmarkFormats().front(), text, gui::Bookmark{text, std::string("link")}});
                break;
        }
    }
    TwScheduleItemDropManager manager;
    gui::DropEvent query(dropped, gui::kDropMove, true, 7);
    (void)manager.QueryDrop(query);
    gui::DropEvent drop(dropped, gui::kDropLink, true, 7);
    (void)manager.ExecuteDrop(drop);
    for (uint16_t i = 0; i < manager.Participants.Count(); ++i) {
        const TwParticipant& participant = *manager.Participants.At(i);
        const binding::UString* url = participant.ResourceUid.Get();
        if (HasSecret(participant.Name) || HasSecret(participant.Address) || (url != nullptr && HasSecret(*url))) {
            // Only a URL the drop itself carried may say so.
            if (bytes.find(kSecret) == std::string_view::npos) std::abort();
        }
    }
    if (!book.Unchanged()) std::abort();
    return 0;
}
