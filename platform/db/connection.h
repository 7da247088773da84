// One open database of a data source. Execute compiles exactly one
// statement; text behind it is refused, so a statement built from settings
// can never carry a second one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/db/row_cursor.h"
#include "platform/db/row_set.h"

struct sqlite3;

namespace db {

enum class DbAccess { kReadWrite, kReadOnly };

class Connection {
public:
    // Opens an existing database file; nothing is created. A read-only
    // connection cannot change the file whatever it runs.
    [[nodiscard]] static DbStatus Open(const std::string& path, std::unique_ptr<Connection>& out,
                                       DbAccess access = DbAccess::kReadWrite);
    // Opens the file, made when missing, and runs definition, one statement
    // that defines the file's tables; the file is closed again. The file is
    // left readable by its owner alone.
    [[nodiscard]] static DbStatus Create(const std::string& path, std::string_view definition);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs a select and opens its result as a row set in mode
    // (RowSet::kRead or RowSet::kInsert).
    [[nodiscard]] DbStatus Execute(std::string_view sql, int mode, std::unique_ptr<RowSet>& out);
    // The engine's last message.
    std::string GetLastMessage() const;

private:
    explicit Connection(sqlite3* database) : database_(database) {}
    sqlite3* database_;
};

}  // namespace db
