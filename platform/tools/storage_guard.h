// A switch between SQLite and a storage file: storage files are opened
// through a file system layer of ours that passes every call on to the
// system's, until the file at the path is found to be no longer the one the
// database was written on. From then on the database writes nothing into
// it (a checkpoint or a close cannot put pages back over what another
// program put there), and, when that program wrote over the file in place,
// reads nothing from it either: a page the database no longer holds in
// memory or in its log fails to read instead of coming from the other
// content, so a copy of what the database held is whole or fails.
#pragma once

struct sqlite3;

namespace tools {

// The name to open storage files with (sqlite3_open_v2's last argument);
// null, the system's own, when the layer could not be set up.
const char* GuardedFileSystem();

// Stops writes into the main file of db, and reads from it too when reads
// is set. False when db was not opened through GuardedFileSystem.
bool ShutMainFile(sqlite3* db, bool reads);

}  // namespace tools
