// The vCard commands the schedule manager's execute runs: import a ".vcf"
// file into the address book, export the address book into one, and insert
// dropped vCard text through an address-book view's database cursor.
// Command URLs compare exactly; any other URL does nothing. The whole call
// holds the GUI library's global lock (the file dialog lets it go while it
// is shown).
#pragma once

#include <cstdint>

#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"

inline constexpr char16_t kImportVCardCommand[] = u".rox:tw/ImportVCard";
inline constexpr char16_t kExportVCardCommand[] = u".rox:tw/ExportVCard";
inline constexpr char16_t kDropVCardCommand[] = u".rox:tw/DropVCard";

// Files and dropped texts larger than this are refused before they are read.
inline constexpr uint32_t kMaxVCardBytes = 16u << 20;

// arguments: a sequence of binding::NamedValue, read by the drop only:
// exactly {"vCardStream": bytes, "dbCursor": an object with a database
// cursor}. An export writes a temporary file beside the chosen one and
// renames it over that file only when all of it was written; a failure
// keeps the old file. Every failure is shown in a box with the file and the
// reason (a drop's on a later turn).
void ExecuteVCardCommand(const binding::UString& command, const binding::Sequence& arguments);
