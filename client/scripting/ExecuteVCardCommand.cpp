/*
 * Runs the three vCard commands: import from a chosen file, export to a chosen file, and insertion
 * of dropped bytes through a given cursor. ExecuteVCardCommand picks the branch; import and export
 * first ask for a path, while a drop takes its input from the arguments. Each branch works on a
 * TwVCard of its own, so no cards carry over from one command to the next. Import and export show
 * their boxes at once and wait for them, whereas a drop only posts its boxes, because it must not
 * run a modal loop.
 */
#include "client/scripting/ExecuteVCardCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "client/session/FillField.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwImportReport.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/values/TwResId.h"
#include "core/vcal/TwVCard.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/gui/application.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/objmodel/database_cursor.h"
#include "platform/osl/mutex.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/file_stream.h"
#include "platform/tools/system_error_text.h"

namespace {

using binding::UString;

constexpr uint16_t kFileTypeName = 606;
constexpr uint16_t kNothingRead = 607;
constexpr uint16_t kImportTitle = 608;
constexpr uint16_t kExportTitle = 609;
constexpr uint32_t kImportDialogStyle = 0x40;
constexpr uint32_t kExportDialogStyle = 0x400040;
// The failures, each told in a box with the file and the reason.
constexpr uint16_t kCannotOpen = 3940;
constexpr uint16_t kTooLarge = 3941;
constexpr uint16_t kCannotRead = 3942;
constexpr uint16_t kNotStored = 3943;
constexpr uint16_t kBookUnreadable = 3944;
constexpr uint16_t kNotWritten = 3945;
constexpr uint16_t kDropTooLarge = 3946;
constexpr char kPattern[] = "*.vcf";
constexpr char kComponent[] = "vCard";

// One placeholder and its replacement. The name is only a view, so it must outlive the call that
// uses it; the callers here pass literals.
struct Field {
    std::string_view name;
    std::string value;
};

// Fields are filled one after another into the same text, in list order, so a later field also
// sees what an earlier one put in.
std::string MessageText(uint16_t id, std::initializer_list<Field> fields) {
    std::string text = binding::Narrow(TwResId(id).LoadUString());
    for (const Field& field : fields) (void)FillField(text, field.name, field.value);
    return text;
}

// The log keeps the same words as the box.
void Tell(uint16_t id, std::initializer_list<Field> fields) {
    const std::string text = MessageText(id, fields);
    // Logged before the box opens, since Execute returns only once the user has closed it.
    tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, text);
    gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageError, text, id);
    (void)box.Execute();
}

// Gives the words for a message's REASON field. Statuses without a case of their own, kOk
// included, fall to the general text, so callers ask only after a failure.
std::string StatusText(db::DbStatus status) {
    switch (status) {
        case db::DbStatus::kBadName:
            return "the address-book setting names no usable source or table";
        case db::DbStatus::kOpenFailed:
            return "the address-book file cannot be opened";
        case db::DbStatus::kBadStatement:
        case db::DbStatus::kNoColumn:
            return "the address-book table does not have the columns the setting names";
        case db::DbStatus::kWrongMode:
            return "the address book cannot be changed";
        default:
            return "the address-book database failed";
    }
}

// Runs the dialog; the chosen path, or empty on cancel.
std::string AskForFile(bool exporting) {
    gui::FileDialog dialog(gui::Window(), exporting ? kExportDialogStyle : kImportDialogStyle);
    const std::string typeName = binding::Narrow(TwResId(kFileTypeName).LoadUString());
    // The pattern is shown to the user as part of the filter's name: a type name "X" gives "X
    // (*.vcf)".
    dialog.SetFilter(typeName + " (" + kPattern + ")");
    dialog.SetTitle(binding::Narrow(TwResId(exporting ? kExportTitle : kImportTitle).LoadUString()));
    if (!dialog.Execute()) return std::string();
    return dialog.GetPath();
}

// Each step ends the import with its own message: opening, size, reading, parsing, storing. The
// address book is not touched before the whole file has been read and parsed.
void Import(const std::string& path) {
    tools::FileStream file;
    errno = 0;
    if (!file.Open(path, tools::FileStream::kModeRead) || !file.Good()) {
        int why = errno;
        // The stream takes plain files only and refuses a folder itself.
        struct stat status {};
        // errno was cleared before the open, so zero here means the stream refused the path
        // without a system error. A folder is then reported as EISDIR instead of as no error at
        // all.
        if (why == 0 && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) why = EISDIR;
        Tell(kCannotOpen, {{"FILE", path}, {"REASON", tools::SystemErrorText(why)}});
        return;
    }
    // Seeking to the end yields the size, and the stream must be put back to the start before the
    // cards are read. A file of exactly 16777216 bytes (16 << 20) still passes the check below;
    // one byte more is refused.
    const uint32_t size = file.Seek(tools::Stream::kSeekToEnd);
    file.Seek(0);
    if (size > kMaxVCardBytes) {
        Tell(kTooLarge, {{"FILE", path}});
        return;
    }
    TwVCard cards;
    errno = 0;
    const bool parsed = cards.ReadFromStream(file);
    // Tested before the parse result, so that a disk error halfway is told as a read failure and
    // not as a file without cards.
    if (!file.Good()) {
        Tell(kCannotRead, {{"FILE", path}, {"REASON", tools::SystemErrorText(errno)}});
        return;
    }
    TwImportReport report("addresses");
    // Added before the parse result is looked at, because both the "nothing read" box and the
    // final report show these problems.
    report.AddParseProblems(cards);
    if (!parsed) {
        // What the file held instead of cards follows the message.
        std::string text = binding::Narrow(TwResId(kNothingRead).LoadUString());
        if (report.HasSkipped()) text += "\n\n" + report.GetSkippedText();
        gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageInfo, text, kNothingRead);
        (void)box.Execute();
        return;
    }
    if (const db::DbStatus status = cards.ImportIntoAddressBook(); status != db::DbStatus::kOk) {
        // The count of inserted cards goes into the message even though the import failed, so the
        // user learns what is in the book already.
        Tell(kNotStored, {{"REASON", StatusText(status)}, {"COUNT", std::to_string(cards.GetInsertedCount())}});
        return;
    }
    for (const std::string& note : cards.GetLeftOut()) report.AddNote(note);
    report.SetStored(cards.GetInsertedCount());
    report.Show(gui::Window());
}

void Export(const std::string& path) {
    TwVCard cards;
    // A book that cannot be read must not empty the file.
    if (const db::DbStatus status = cards.ExportAddressBook(); status != db::DbStatus::kOk) {
        Tell(kBookUnreadable, {{"REASON", StatusText(status)}});
        return;
    }
    UString unique;
    MakeUniqueId(unique);
    std::string suffix = binding::Narrow(unique);
    for (char& c : suffix) {
        // A slash in the id would be taken as a folder separator. With the path "/a/b.vcf" and the
        // id "x/y" the temporary file is "/a/b.vcf.tmp-x-y", which stays in the target's folder,
        // so the rename never crosses file systems.
        if (c == '/') c = '-';
    }
    const std::string temporary = path + ".tmp-" + suffix;
    tools::FileStream file;
    errno = 0;
    bool written = file.Open(temporary, tools::FileStream::kModeWriteNew) && file.Good();
    if (written) {
        (void)cards.WriteToStream(file);
        written = file.Good();
        // Close stands first so that it runs even after a failed write; it can also report an
        // error that the writes did not show.
        written = file.Close() && written;
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) != 0) written = false;
    if (!written) {
        // Saved before unlink, which may overwrite errno.
        const int why = errno;
        ::unlink(temporary.c_str());
        Tell(kNotWritten, {{"FILE", path}, {"REASON", tools::SystemErrorText(why)}});
    }
}

// The two arguments are taken by position, the stream first and the cursor second, and their names
// must match as well. Any mismatch in count, type, name or value ends the drop before a card is
// parsed.
void Drop(const binding::Sequence& arguments) {
    if (arguments.ElementType() != binding::NamedValueType() || arguments.Length() != 2) return;
    const auto& stream = arguments.Element<binding::NamedValue>(0);
    const auto& target = arguments.Element<binding::NamedValue>(1);
    if (stream.name != UString(u"vCardStream") || stream.value.IsVoid()) return;
    if (target.name != UString(u"dbCursor") || target.value.IsVoid()) return;
    binding::Sequence bytes;
    if (!stream.value.GetSequence(bytes) || bytes.ElementType() != binding::ByteType()) return;
    if (bytes.Length() > kMaxVCardBytes) {
        // A drop handler runs no modal loop: the box comes on a later turn.
        const std::string text = MessageText(kDropTooLarge, {});
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, text);
        PostMessageBox(gui::kMessageOk | gui::kMessageError, text, kDropTooLarge);
        return;
    }
    binding::Reference<binding::XInterface> object;
    if (!target.value.GetInterface(object)) return;
    const auto cursor =
        binding::QueryInterfaceAs<objmodel::XDatabaseCursor>(object.get(), objmodel::DatabaseCursorKey());
    // An object may offer the cursor interface and still have no row cursor behind it; InsertCards
    // needs the latter.
    if (!cursor || cursor->GetRowCursor() == nullptr) return;
    TwVCard cards;
    TwImportReport report("addresses");
    if (cards.ParseMemory(bytes.Data(), static_cast<uint32_t>(bytes.Length()))) {
        // A failed insertion does not end the drop: the report still gets the failure, the cards
        // left out and the number inserted up to then.
        if (cards.InsertCards(cursor->GetRowCursor()) != db::DbStatus::kOk) {
            tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "the dropped vCards could not be inserted");
            report.AddNote("the cards could not be stored in the address book");
        }
        for (const std::string& note : cards.GetLeftOut()) report.AddNote(note);
        report.SetStored(cards.GetInsertedCount());
    }
    report.AddParseProblems(cards);
    // A drop that left something out says so, on a later turn (a drop
    // handler runs no modal loop); one that took everything stays quiet.
    if (report.HasSkipped()) report.Post();
}

}  // namespace

void ExecuteVCardCommand(const UString& command, const binding::Sequence& arguments) {
    osl::Guard guard(gui::Application::GetGlobalLock());
    const bool importing = command == UString(kImportVCardCommand);
    const bool exporting = command == UString(kExportVCardCommand);
    if (importing || exporting) {
        const std::string path = AskForFile(exporting);
        // An empty path means the dialog was cancelled, which ends the command without a message.
        if (path.empty()) return;
        if (exporting) {
            Export(path);
        } else {
            Import(path);
        }
    } else if (command == UString(kDropVCardCommand)) {
        Drop(arguments);
    }
}
