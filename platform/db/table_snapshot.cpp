/*
 * Copies the start of a table into plain strings through a read-only connection and a forward row
 * set. Column names and fields pass through the same cutting step, and one flag gathers whatever a
 * cap left out. The copy grows in a local and reaches the caller only once reading has succeeded.
 */
#include "platform/db/table_snapshot.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/db/connection.h"
#include "platform/db/identifiers.h"
#include "platform/db/row_set.h"

namespace db {

namespace {

// text cut to at most kMaxSnapshotText bytes, never inside a UTF-8 sequence.
std::string Capped(std::string text, bool& cut) {
    if (text.size() <= kMaxSnapshotText) return text;
    // text[end] is the first byte dropped; while it is a continuation byte, the cut moves back.
    // With a two-byte character at 255 and 256, 255 bytes stay.
    size_t end = kMaxSnapshotText;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    cut = true;
    return text;
}

}  // namespace

DbStatus ReadTableSnapshot(const std::string& path, std::string_view table, TableSnapshot& out) {
    if (!IsIdentifier(table)) return DbStatus::kBadName;
    std::unique_ptr<Connection> connection;
    if (const DbStatus opened = Connection::Open(path, connection, DbAccess::kReadOnly); opened != DbStatus::kOk) {
        return opened;
    }
    std::unique_ptr<RowSet> rows;
    if (const DbStatus run = connection->Execute("select * from " + QuoteIdentifier(table), RowSet::kRead, rows);
        run != DbStatus::kOk) {
        return run;
    }
    TableSnapshot snapshot;
    const int count = rows->GetColumnCount();
    const int shown = std::min(count, static_cast<int>(kMaxSnapshotColumns));
    snapshot.cut = count > shown;
    for (int i = 0; i < shown; ++i) snapshot.columns.push_back(Capped(rows->GetColumnName(i), snapshot.cut));
    size_t bytes = 0;
    for (bool on = rows->MoveFirst(); on; on = rows->MoveNext()) {
        // Tested with a further row already found, so a table of exactly 5000 rows is not marked
        // cut. Bytes are checked between rows: the last row may pass the cap by up to 32 * 256 =
        // 8192.
        if (snapshot.rows.size() == kMaxSnapshotRows || bytes > kMaxSnapshotBytes) {
            snapshot.cut = true;
            break;
        }
        std::vector<std::string>& row = snapshot.rows.emplace_back();
        row.reserve(static_cast<size_t>(shown));
        for (int i = 0; i < shown; ++i) {
            row.push_back(Capped(rows->GetText(i).value_or(std::string()), snapshot.cut));
            bytes += row.back().size();
        }
    }
    // A failed move ends the loop just as the last row does, so the two are told apart here.
    if (rows->LastMoveFailed()) return DbStatus::kStepFailed;
    out = std::move(snapshot);
    return DbStatus::kOk;
}

}  // namespace db
