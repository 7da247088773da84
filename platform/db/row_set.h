// The result of one select opened as a row set: access mode 1 reads rows
// forward, mode 2 inserts rows into the table the columns come from. Values
// of inserted rows reach the engine only as bound parameters; only columns
// given a value enter the insert.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/row_cursor.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class RowSet final : public RowCursor {
public:
    static constexpr int kRead = 1;
    static constexpr int kInsert = 2;

    // Takes over a compiled select; the connection outlives the row set.
    RowSet(sqlite3* database, sqlite3_stmt* statement, int mode);
    RowSet(const RowSet&) = delete;
    RowSet& operator=(const RowSet&) = delete;
    ~RowSet() override;

    int GetMode() const noexcept { return mode_; }
    // The result's columns, by index from 0; an empty name past the last.
    int GetColumnCount() const;
    std::string GetColumnName(int column) const;

    std::optional<int> FindColumn(std::string_view name) const override;
    std::optional<std::string> GetText(int column) const override;
    [[nodiscard]] bool MoveFirst() override;
    [[nodiscard]] bool MoveNext() override;
    // Stands on the row with that index (from 0) of the result, read from
    // its start; false, off every row, when the result is shorter.
    [[nodiscard]] bool MoveToRow(uint64_t index);
    // True when the last move ended on an engine failure rather than at the
    // end of the result.
    bool LastMoveFailed() const noexcept { return moveFailed_; }
    [[nodiscard]] DbStatus MoveToInsertRow() override;
    [[nodiscard]] DbStatus SetText(int column, std::string_view text) override;
    [[nodiscard]] DbStatus InsertRow() override;
    // One transaction of the connection; within one opened by someone else
    // the rows join that one.
    [[nodiscard]] DbStatus BeginInserts() override;
    [[nodiscard]] DbStatus EndInserts() override;

private:
    sqlite3* database_;
    sqlite3_stmt* statement_;
    const int mode_;
    bool onRow_ = false;
    bool moveFailed_ = false;
    bool inBatch_ = false;  // this row set began the open transaction
    std::vector<std::optional<std::string>> pending_;  // the insert row, by column
};

}  // namespace db
