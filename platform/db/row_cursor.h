// A position over the rows of a statement's result: the current row's
// column values, moves, and the insertion of new rows. The address book's
// exchange reads and fills rows only through it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace db {

enum class DbStatus {
    kOk = 0,
    kBadName,          // a data-source name or identifier was refused
    kOpenFailed,       // the database file could not be opened
    kBadStatement,     // the statement did not compile
    kManyStatements,   // more than one statement in one execute
    kStepFailed,       // the engine failed while running the statement
    kWrongMode,        // the row set's access mode does not allow this
    kNoColumn,         // no such column
    kEmptyRow,         // an insert row without any value: nothing stored
};

class RowCursor {
public:
    virtual ~RowCursor() = default;

    // The column's index by name; nothing when the result has none.
    virtual std::optional<int> FindColumn(std::string_view name) const = 0;
    // The current row's text of column; nothing for NULL or off a row.
    virtual std::optional<std::string> GetText(int column) const = 0;
    // False when no row is reached.
    [[nodiscard]] virtual bool MoveFirst() = 0;
    [[nodiscard]] virtual bool MoveNext() = 0;
    // A new, empty insert row; SetText fills it, InsertRow stores it (a
    // row given no value is refused with kEmptyRow).
    [[nodiscard]] virtual DbStatus MoveToInsertRow() = 0;
    [[nodiscard]] virtual DbStatus SetText(int column, std::string_view text) = 0;
    [[nodiscard]] virtual DbStatus InsertRow() = 0;
    // The rows inserted from BeginInserts to EndInserts are written to the
    // file together, once, rather than each on its own: a batch of many
    // small rows costs one write. EndInserts stores them; a cursor ended
    // without it stores none of them.
    [[nodiscard]] virtual DbStatus BeginInserts() { return DbStatus::kOk; }
    [[nodiscard]] virtual DbStatus EndInserts() { return DbStatus::kOk; }
};

}  // namespace db
