/*
 * Prepares, loads and digests the same events in two stores, one reached through TwStoredContainer
 * and one through plain SQLite calls. BuildFiles fills both from the same indices, and CopyFiles
 * duplicates the result. OursLoaded and RawLoaded then open a file and bring its events into
 * memory, and the digest functions reduce either side to one number for comparison. Both sides
 * name an event by its decimal object number, starting at kFirstNumber, and the digests rely on
 * that. Failures come back as false with a text in why.
 */
#include "bench/storage_bench_sides.h"

#include "bench/storage_bench_event.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwStorageFile.h"
#include "core/items/TwEvent.h"
#include "core/values/TwPropertyLists.h"

namespace fs = std::filesystem;

namespace storage_bench {

namespace {

// Storages and streams share one table as a tree: parent holds the id of the enclosing row, and 0
// stands for the root. The UNIQUE constraint also gives SQLite an index for lookups by parent and
// name.
constexpr char kRawCreate[] =
    "CREATE TABLE node(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL, "
    "is_storage INTEGER NOT NULL, data BLOB, UNIQUE(parent, name))";
constexpr char kRawFindStorage[] = "SELECT id FROM node WHERE parent=?1 AND name=?2 AND is_storage=1";
// Ids grow as BuildFiles inserts, so this order is the order of the event numbers. Ordering by
// name differs, since as text "10" comes before "9".
constexpr char kRawSelectAll[] = "SELECT name, data FROM node WHERE parent=?1 ORDER BY id";
// In the order our storage reads its streams: the names' bytes.
constexpr char kRawSelectByName[] = "SELECT name, data FROM node WHERE parent=?1 ORDER BY name";
constexpr char kRawListNames[] = "SELECT name FROM node WHERE parent=?1 ORDER BY id";
constexpr char kRawSelectOne[] = "SELECT data FROM node WHERE parent=?1 AND name=?2";

// The text is fetched before its length, so that the length is that of the UTF-8 form. A NULL
// column gives an empty string.
std::string ColumnText(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p != nullptr ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

bool LoadError(int rc, std::string& why) {
    why = std::string("raw load: ") + sqlite3_errstr(rc);
    return false;
}

}  // namespace

binding::UString Wide(const std::string& text) {
    return binding::UString::FromBytes(text, binding::UString::kCharsetUtf8);
}

std::string EventsStorageName() { return std::string(kResourceUid) + "Events"; }

// The first pass may create the store and be told to rewrite; the manager is then deleted and the
// second pass opens the same file again. On success the manager stays alive for the containers
// made later.
bool StartFormatManager(const fs::path& file, std::string& why) {
    for (int pass = 0; pass < 2; ++pass) {
        TwFormatManager* manager = CreateFormatManager(Wide(file.string()));
        if (!manager->IsUsable()) {
            why = "format manager: " + manager->GetErrorText();
            return false;
        }
        if (!manager->ShouldRewriteObjects()) return true;
        DeleteFormatManager();
    }
    why = "the format manager still asks for a rewrite";
    return false;
}

std::vector<uint8_t> OurBlob(uint32_t index) {
    TwEvent event;
    FillTypicalEvent(event, index);
    TwEvent base;
    return EncodeOurs(event, base);
}

// ---- ours ----

bool OursOpen::Open(const fs::path& file, std::string& why) {
    OpenStorageFile(root, Wide(file.string()));
    if (!root || root->GetError() != tools::kStorageOk) {
        why = "open " + file.string() + ": " + (root ? root->GetErrorText() : std::string("no storage"));
        return false;
    }
    data = root->OpenSubStorage(kDataStorage, std::string_view(), tools::kStorageReadWrite);
    // If data did not open, events stays null, so the one check below covers both steps.
    if (data) events = data->OpenSubStorage(EventsStorageName(), std::string_view(), tools::kStorageReadWrite);
    if (!events) {
        why = "the events sub-storage of " + file.string() + " did not open";
        return false;
    }
    return true;
}

// The container works on open.events. In OursLoaded it is declared after open and is therefore
// destroyed first, while its storage is still there; keep that order.
bool OursLoaded::Load(const fs::path& file, uint32_t expected, std::string& why) {
    if (!open.Open(file, why)) return false;
    container = std::make_unique<TwStoredContainer>(binding::UString(u"Events"), open.events, GetTwEventClass(),
                                                    GetStoredContainerLoadMode());
    if (container->GetLoadError() != 0) {
        why = "load: " + container->GetLoadErrorText();
        return false;
    }
    if (!container->GetUnreadStreams().empty()) {
        const TwStorageProblem& first = container->GetUnreadStreams().front();
        why = "load: unread stream " + first.element + ": " + first.text;
        return false;
    }
    // The count is derived from the next free number, which works while the numbers run without
    // gaps: after 1000 events it must be kFirstNumber + 1000. An expected of 0 turns the check
    // off.
    if (expected != 0 && container->GetNextNumber() != kFirstNumber + int64_t{expected}) {
        why = "load: " + std::to_string(container->GetNextNumber() - kFirstNumber) + " events, not " +
              std::to_string(expected);
        return false;
    }
    return true;
}

bool WriteStream(tools::Storage& storage, const std::string& name, const std::vector<uint8_t>& blob, std::string& why) {
    tools::Ref<tools::StorageStream> s;
    const uint32_t code = storage.OpenStream(name, tools::kStorageWrite, s);
    if (code != tools::kStorageOk) {
        why = std::string("open stream: ") + tools::StorageErrorText(code);
        return false;
    }
    // Without the cut, a blob shorter than the old content would leave the old tail behind it.
    s->SetSize(0);
    s->WriteBytes(blob.data(), static_cast<uint32_t>(blob.size()));
    if (!s->Close()) {
        why = "write: " + s->GetFailureText();
        return false;
    }
    return true;
}

std::vector<TwObject*> Objects(TwStoredContainer& container) {
    std::vector<TwObject*> out;
    auto cursor = container.Query(TwPropertySetQuery());
    while (cursor->HasNext()) out.push_back(cursor->Next());
    return out;
}

// ---- raw ----

bool RawDb::Open(const fs::path& file, bool create, std::string& why) {
    // NOMUTEX leaves out SQLite's locking per connection, so a RawDb must not be used by two
    // threads at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) return Fail("open", why);
    // Exclusive locking is set before the first access in WAL mode, so SQLite keeps the WAL index
    // in its own memory and makes no shared-memory file. CopyFiles accordingly looks just for the
    // "-wal" file.
    for (const char* sql : {"PRAGMA locking_mode=EXCLUSIVE", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"}) {
        if (!Exec(sql, why)) return false;
    }
    // The CREATE has no IF NOT EXISTS, so create fails on a file that already holds the table.
    return !create || Exec(kRawCreate, why);
}

// Clearing the pointer lets the destructor call this again after an explicit Close. With
// statements still open, sqlite3_close_v2 puts off the real close until they are finalized.
void RawDb::Close() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Returns a null Stmt on failure, with why filled in, so callers test the result before binding.
// SQLite compiles just the first statement of sql, so pass one at a time.
Stmt RawDb::Prepare(const char* sql, std::string& why) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) Fail(sql, why);
    return Stmt(s);
}

bool RawDb::Exec(const char* sql, std::string& why) {
    Stmt s = Prepare(sql, why);
    if (!s) return false;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE || Fail(sql, why);
}

bool RawDb::FindEvents(int64_t& id, std::string& why) {
    Stmt s = Prepare(kRawFindStorage, why);
    if (!s) return false;
    id = 0;
    // The id found in one round is the parent of the next: 0 leads to the row of "data", and its
    // id leads to the row of "bench-userEvents".
    for (const std::string& name : {std::string(kDataStorage), EventsStorageName()}) {
        sqlite3_bind_int64(s.get(), 1, id);
        sqlite3_bind_text(s.get(), 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        if (sqlite3_step(s.get()) != SQLITE_ROW) {
            why = "raw: no storage " + name;
            return false;
        }
        id = sqlite3_column_int64(s.get(), 0);
        // The id is read before the reset, which ends the row. Without the reset, the binds of the
        // next round would be refused.
        sqlite3_reset(s.get());
    }
    return true;
}

bool RawDb::Insert(Stmt& insert, int64_t parent, const std::string& name, bool storage,
                   const std::vector<uint8_t>* blob, int64_t& id, std::string& why) {
    sqlite3_stmt* s = insert.get();
    sqlite3_bind_int64(s, 1, parent);
    sqlite3_bind_text(s, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_int(s, 3, storage ? 1 : 0);
    if (blob != nullptr) {
        sqlite3_bind_blob(s, 4, blob->data(), static_cast<int>(blob->size()), SQLITE_STATIC);
    } else {
        // Bindings survive a reset, so without this a storage row would take over the blob of the
        // insert before it.
        sqlite3_bind_null(s, 4);
    }
    const int rc = sqlite3_step(s);
    // Reset on failure as well, so that the statement can be bound again. Name and blob are bound
    // without a copy and need to live only until the step above is done.
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return Fail("insert", why);
    id = sqlite3_last_insert_rowid(db_);
    return true;
}

bool RawDb::Fail(const std::string& what, std::string& why) {
    why = "raw: " + what + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "no database");
    return false;
}

// Rows are appended and the total is compared with expected, so call this once on a fresh
// RawLoaded. An expected of 0 skips the comparison.
bool RawLoaded::Load(const fs::path& file, RawLoad how, uint32_t expected, std::string& why) {
    int64_t events = 0;
    if (!db.Open(file, false, why) || !db.FindEvents(events, why)) return false;
    int rc;
    if (how == RawLoad::kOneSelect) {
        Stmt all = db.Prepare(kRawSelectAll, why);
        if (!all) return false;
        sqlite3_bind_int64(all.get(), 1, events);
        while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(all.get(), 1));
            const auto size = static_cast<size_t>(sqlite3_column_bytes(all.get(), 1));
            // SQLite's blob pointer is valid only until the next step, so the bytes are copied
            // into the row.
            rows.push_back(RawRow{ColumnText(all.get(), 0), std::vector<uint8_t>(blob, blob + size)});
        }
        if (rc != SQLITE_DONE) return LoadError(rc, why);
    } else {
        Stmt list = db.Prepare(kRawListNames, why);
        Stmt one = db.Prepare(kRawSelectOne, why);
        if (!list || !one) return false;
        sqlite3_bind_int64(list.get(), 1, events);
        while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) rows.push_back(RawRow{ColumnText(list.get(), 0), {}});
        if (rc != SQLITE_DONE) return LoadError(rc, why);
        // The parent is bound once and outlasts the resets in the loop; just the name changes from
        // row to row.
        sqlite3_bind_int64(one.get(), 1, events);
        for (RawRow& row : rows) {
            sqlite3_bind_text(one.get(), 2, row.name.data(), static_cast<int>(row.name.size()), SQLITE_STATIC);
            // A name that was listed a moment ago must still give a row, so SQLITE_DONE counts as
            // an error here too.
            if ((rc = sqlite3_step(one.get())) != SQLITE_ROW) return LoadError(rc, why);
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(one.get(), 0));
            row.data.assign(blob, blob + sqlite3_column_bytes(one.get(), 0));
            sqlite3_reset(one.get());
        }
    }
    if (expected != 0 && rows.size() != expected) {
        why = "raw load: " + std::to_string(rows.size()) + " rows, not " + std::to_string(expected);
        return false;
    }
    return true;
}

// ---- what each side holds ----

uint64_t DigestLoaded(TwStoredContainer& container) {
    ContentDigest digest;
    const TwEvent base;
    // The cast relies on the container having been made with GetTwEventClass, as OursLoaded does.
    // Encoding against a default event gives the form that OurBlob produces, so the result can be
    // compared with DigestRows.
    for (TwObject* object : Objects(container)) {
        const auto& event = static_cast<const TwEvent&>(*object);
        digest.Add(std::to_string(event.objectNumber), EncodeOurs(event, base));
    }
    return digest.Value();
}

uint64_t DigestRows(const std::vector<RawRow>& rows) {
    ContentDigest digest;
    for (const RawRow& row : rows) digest.Add(row.name, row.data);
    return digest.Value();
}

bool DigestStreams(const tools::Storage& storage, uint64_t& out, std::string& why) {
    ContentDigest digest;
    const uint32_t code = storage.ReadStreams(
        [&](std::string_view name, uint32_t, std::span<const uint8_t> bytes) { digest.Add(name, bytes); });
    if (code != tools::kStorageOk) {
        why = std::string("read back: ") + tools::StorageErrorText(code);
        return false;
    }
    out = digest.Value();
    return true;
}

// Reads by name, unlike RawLoaded, so that the result can be compared with DigestStreams. The
// blobs are digested in SQLite's own memory without a copy, and out is set only after the last row
// was read.
bool DigestRawEvents(RawDb& db, uint64_t& out, std::string& why) {
    int64_t events = 0;
    if (!db.FindEvents(events, why)) return false;
    Stmt all = db.Prepare(kRawSelectByName, why);
    if (!all) return false;
    sqlite3_bind_int64(all.get(), 1, events);
    ContentDigest digest;
    int rc;
    while ((rc = sqlite3_step(all.get())) == SQLITE_ROW) {
        const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(all.get(), 1));
        digest.Add(ColumnText(all.get(), 0),
                   std::span<const uint8_t>(blob, static_cast<size_t>(sqlite3_column_bytes(all.get(), 1))));
    }
    if (rc != SQLITE_DONE) return LoadError(rc, why);
    out = digest.Value();
    return true;
}

// ---- the files ----

bool BuildFiles(const fs::path& folder, uint32_t n, std::string& why) {
    fs::create_directories(folder);
    {
        OursLoaded ours;
        // The folder must hold no earlier events: the check below expects index i under the number
        // kFirstNumber + i.
        if (!ours.Load(folder / kStorageFile, 0, why)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            TwEvent event;
            FillTypicalEvent(event, i);
            TwPropertyValueList values;
            event.GetPropertyValues(values);
            if (ours.container->InsertObject(values) == nullptr || ours.container->HasStorageFailures()) {
                why = "insert into our file failed";
                return false;
            }
        }
        // Needs an n of at least 1; with none there is no first stream to open. An n of 1 checks
        // the same stream twice.
        for (uint32_t i : {0u, n - 1}) {
            tools::Ref<tools::StorageStream> s;
            if (ours.open.events->OpenStream(std::to_string(kFirstNumber + i), tools::kStorageRead, s) !=
                tools::kStorageOk) {
                why = "a stream of ours is missing";
                return false;
            }
            std::vector<uint8_t> stored(s->GetSize());
            s->ReadBytes(stored.data(), static_cast<uint32_t>(stored.size()));
            if (stored != OurBlob(i)) {
                why = "the container stored other bytes than the encoder gives";
                return false;
            }
        }
    }
    RawDb raw;
    // If a later step returns early, the destructors finalize the statement and close the
    // connection, and SQLite rolls the open transaction back.
    if (!raw.Open(folder / kRawFile, true, why) || !raw.Exec("BEGIN", why)) return false;
    Stmt insert = raw.Prepare(kRawInsert, why);
    if (!insert) return false;
    int64_t data = 0;
    int64_t events = 0;
    // The order matters, since the second insert uses the id that the first one returned. In the
    // new table "data" gets id 1, the events storage 2, and the first event 3.
    if (!raw.Insert(insert, 0, kDataStorage, true, nullptr, data, why) ||
        !raw.Insert(insert, data, EventsStorageName(), true, nullptr, events, why)) {
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const std::vector<uint8_t> blob = OurBlob(i);
        int64_t id = 0;
        if (!raw.Insert(insert, events, std::to_string(kFirstNumber + i), false, &blob, id, why)) return false;
    }
    insert.reset();
    return raw.Exec("COMMIT", why);
}

void CopyFiles(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const char* name : {kStorageFile, kRawFile}) {
        // In WAL mode, committed data may still be in the log and not yet in the main file, so a
        // copy without its "-wal" could lack events. A missing log is simply skipped.
        for (const char* suffix : {"", "-wal"}) {
            const fs::path source = from / (std::string(name) + suffix);
            if (fs::exists(source)) fs::copy_file(source, to / source.filename(), fs::copy_options::overwrite_existing);
        }
    }
}

}  // namespace storage_bench
