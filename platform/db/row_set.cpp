/*
 * Works on one compiled select in one of two modes. In kRead, MoveNext steps the statement and
 * GetText reads the row it stands on. In kInsert the select is never stepped: its column metadata
 * names the target table and columns, MoveToInsertRow and SetText collect values in pending_, and
 * InsertRow turns them into an insert of its own. The row set finalizes the statement but only
 * borrows the database, which must outlive it.
 */
#include "platform/db/row_set.h"

#include <sqlite3.h>

#include "platform/db/identifiers.h"
#include "platform/tools/diagnostics.h"

namespace db {

RowSet::RowSet(sqlite3* database, sqlite3_stmt* statement, int mode)
    : database_(database), statement_(statement), mode_(mode) {}

RowSet::~RowSet() {
    // A batch never ended stores nothing.
    if (inBatch_) (void)sqlite3_exec(database_, "rollback", nullptr, nullptr, nullptr);
    sqlite3_finalize(statement_);
}

DbStatus RowSet::BeginInserts() {
    if (mode_ != kInsert) return DbStatus::kWrongMode;
    // When a transaction begun elsewhere is open on this connection, inserts join it and inBatch_
    // stays false, so neither EndInserts nor the destructor ends it.
    if (inBatch_ || sqlite3_get_autocommit(database_) == 0) return DbStatus::kOk;
    if (sqlite3_exec(database_, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return DbStatus::kStepFailed;
    }
    inBatch_ = true;
    return DbStatus::kOk;
}

DbStatus RowSet::EndInserts() {
    if (!inBatch_) return DbStatus::kOk;
    // Cleared before the commit, as a failed one is rolled back here and the destructor must not
    // do it again.
    inBatch_ = false;
    if (sqlite3_exec(database_, "commit", nullptr, nullptr, nullptr) == SQLITE_OK) return DbStatus::kOk;
    (void)sqlite3_exec(database_, "rollback", nullptr, nullptr, nullptr);
    return DbStatus::kStepFailed;
}

int RowSet::GetColumnCount() const { return sqlite3_column_count(statement_); }

std::string RowSet::GetColumnName(int column) const {
    if (column < 0 || column >= sqlite3_column_count(statement_)) return {};
    const char* name = sqlite3_column_name(statement_, column);
    return name != nullptr ? name : "";
}

std::optional<int> RowSet::FindColumn(std::string_view name) const {
    const int count = sqlite3_column_count(statement_);
    for (int i = 0; i < count; ++i) {
        const char* column = sqlite3_column_name(statement_, i);
        if (column != nullptr && name == column) return i;
    }
    return std::nullopt;
}

std::optional<std::string> RowSet::GetText(int column) const {
    if (!onRow_ || column < 0 || column >= sqlite3_column_count(statement_)) return std::nullopt;
    // The type is asked first because sqlite3_column_text may convert the value; the size is read
    // after it, so an integer 42 yields "42" with size 2.
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return std::string(text != nullptr ? text : "", static_cast<size_t>(size));
}

bool RowSet::MoveFirst() {
    if (mode_ != kRead) return false;
    sqlite3_reset(statement_);
    return MoveNext();
}

bool RowSet::MoveNext() {
    if (mode_ != kRead) return false;
    const int rc = sqlite3_step(statement_);
    onRow_ = rc == SQLITE_ROW;
    // The end of the rows and an engine error both return false; moveFailed_ keeps them apart.
    moveFailed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
    if (moveFailed_) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "db", sqlite3_errmsg(database_));
    }
    return onRow_;
}

bool RowSet::MoveToRow(uint64_t index) {
    if (!MoveFirst()) return false;
    for (uint64_t i = 0; i < index; ++i) {
        if (!MoveNext()) return false;
    }
    return true;
}

DbStatus RowSet::MoveToInsertRow() {
    if (mode_ != kInsert) return DbStatus::kWrongMode;
    pending_.assign(static_cast<size_t>(sqlite3_column_count(statement_)), std::nullopt);
    return DbStatus::kOk;
}

DbStatus RowSet::SetText(int column, std::string_view text) {
    if (mode_ != kInsert) return DbStatus::kWrongMode;
    if (column < 0 || static_cast<size_t>(column) >= pending_.size()) return DbStatus::kNoColumn;
    pending_[static_cast<size_t>(column)] = std::string(text);
    return DbStatus::kOk;
}

// Builds the insert from the set columns alone. With a select of name and mail from person and
// only mail set, it runs insert into "person" ("mail") values (?), leaving name to the table's
// default.
DbStatus RowSet::InsertRow() {
    if (mode_ != kInsert) return DbStatus::kWrongMode;
    std::string table;
    std::string columns;
    std::string marks;
    std::vector<std::string> values;
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (!pending_[i]) continue;
        // The origin is the real column behind an alias; an expression such as a+b has none and is
        // refused when given a value.
        const char* origin = sqlite3_column_origin_name(statement_, static_cast<int>(i));
        const char* owner = sqlite3_column_table_name(statement_, static_cast<int>(i));
        // Names come from the compiled select, and still pass the same check.
        if (origin == nullptr || owner == nullptr || !IsIdentifier(origin) || !IsIdentifier(owner)) {
            return DbStatus::kBadName;
        }
        if (table.empty()) table = owner;
        if (table != owner) return DbStatus::kBadName;
        if (!columns.empty()) {
            columns += ",";
            marks += ",";
        }
        columns += QuoteIdentifier(origin);
        marks += "?";
        values.push_back(std::move(*pending_[i]));
    }
    // Emptied before the insert runs, so after a failure the values must be set again; the slots
    // stay, and SetText can fill the next row.
    pending_.assign(pending_.size(), std::nullopt);
    if (values.empty()) return DbStatus::kEmptyRow;  // success would claim a row that is not there

    const std::string sql = "insert into " + QuoteIdentifier(table) + " (" + columns + ") values (" + marks + ")";
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(database_, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) {
        sqlite3_finalize(insert);
        return DbStatus::kBadStatement;
    }
    // Parameters count from 1, and values follow the order of the listed columns since both grew
    // in the same loop.
    for (size_t i = 0; i < values.size(); ++i) {
        sqlite3_bind_text64(insert, static_cast<int>(i + 1), values[i].data(), values[i].size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    const int rc = sqlite3_step(insert);
    sqlite3_finalize(insert);
    return rc == SQLITE_DONE ? DbStatus::kOk : DbStatus::kStepFailed;
}

}  // namespace db
