/*
 * Opens SQLite files and compiles single statements, checking what follows each one before it
 * runs. Create runs its statement at once on a connection it closes on return, while Execute hands
 * the compiled statement to a RowSet, which steps and finalizes it later. Row sets must therefore
 * be destroyed before their Connection, since sqlite3_close refuses to close while statements
 * remain. Open and Execute set out only on success.
 */
#include "platform/db/connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace db {

namespace {
// Null counts as blank, and so do extra semicolons: a tail of " ; " passes, but "-- note" does
// not, as SQL comments are not recognised.
bool OnlyBlanks(const char* text) {
    for (; text != nullptr && *text != '\0'; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != ';') return false;
    }
    return true;
}
}  // namespace

DbStatus Connection::Open(const std::string& path, std::unique_ptr<Connection>& out, DbAccess access) {
    sqlite3* database = nullptr;
    const int flags = access == DbAccess::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const int rc = sqlite3_open_v2(path.c_str(), &database, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed to
        // free it.
        sqlite3_close(database);
        return DbStatus::kOpenFailed;
    }
    sqlite3_extended_result_codes(database, 1);
    out.reset(new Connection(database));
    return DbStatus::kOk;
}

DbStatus Connection::Create(const std::string& path, std::string_view definition) {
    // The user's own data, private as the rest of the configuration: made
    // 0600 before the engine opens it (its journals take its mode), and an
    // older file open to others made so too.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return DbStatus::kOpenFailed;
    struct stat info {};
    // A mode of 0644 gives 044 under the mask, so fchmod runs; 0600 gives 0 and is left alone.
    const bool made = ::fstat(fd, &info) == 0 && ((info.st_mode & 077) == 0 || ::fchmod(fd, 0600) == 0);
    ::close(fd);
    if (!made) return DbStatus::kOpenFailed;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return DbStatus::kOpenFailed;
    }
    // Closes database on every return below, so each path finalizes the statement first.
    const Connection connection(database);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(database, definition.data(), static_cast<int>(definition.size()), &statement, &tail) !=
            SQLITE_OK ||
        statement == nullptr) {
        sqlite3_finalize(statement);
        return DbStatus::kBadStatement;
    }
    // definition need not end in a NUL, so the tail is copied up to its end before the scan.
    if (!OnlyBlanks(tail != nullptr ? std::string(tail, definition.data() + definition.size()).c_str() : nullptr)) {
        sqlite3_finalize(statement);
        return DbStatus::kManyStatements;
    }
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? DbStatus::kOk : DbStatus::kStepFailed;
}

Connection::~Connection() { sqlite3_close(database_); }

DbStatus Connection::Execute(std::string_view sql, int mode, std::unique_ptr<RowSet>& out) {
    if (mode != RowSet::kRead && mode != RowSet::kInsert) return DbStatus::kWrongMode;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(database_, sql.data(), static_cast<int>(sql.size()), &statement, &tail) != SQLITE_OK ||
        statement == nullptr) {
        sqlite3_finalize(statement);
        return DbStatus::kBadStatement;
    }
    const std::string rest = tail != nullptr ? std::string(tail, sql.data() + sql.size()) : std::string();
    // A single statement that would write is refused with this same status.
    if (!OnlyBlanks(rest.c_str()) || sqlite3_stmt_readonly(statement) == 0) {
        sqlite3_finalize(statement);
        return DbStatus::kManyStatements;
    }
    out = std::make_unique<RowSet>(database_, statement, mode);
    return DbStatus::kOk;
}

std::string Connection::GetLastMessage() const { return sqlite3_errmsg(database_); }

}  // namespace db
