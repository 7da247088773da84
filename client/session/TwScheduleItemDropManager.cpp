/*
 * Turns dragged data into participants, links or a title, in two passes over the same entries.
 * QueryDrop only looks: it gathers what kinds are present, settles the event's action and leaves
 * the lists alone. ExecuteDrop walks the entries from the back, hands address-book rows to
 * TakeRows and URLs to AddParticipantFromUrl or AddLink, and then fills an empty title. Both
 * passes rely on CheckAddressBookSource to recognise rows, and AcceptedKinds gates each kind in
 * both. Changes gather in Participants, Links and Title, with Modified raised beside them; nothing
 * here lowers it again.
 */
#include "client/session/TwScheduleItemDropManager.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/session/PostMessageBox.h"
#include "client/session/TwAddressBook.h"
#include "client/session/TwDbRowAccessor.h"
#include "client/session/TwKeyValueList.h"
#include "core/remote/TwABMappedRecord.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwResId.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/db/connection.h"
#include "platform/db/database_engine.h"
#include "platform/db/identifiers.h"
#include "platform/db/row_set.h"
#include "platform/gui/application.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path_settings.h"
#include "platform/tools/ref.h"
#include "platform/tools/text.h"
#include "platform/tools/url.h"

using binding::UString;

namespace {

constexpr std::string_view kComponent = "TwScheduleItemDropManager";
constexpr char16_t kUserComponent[] = u".component:tw/cmbview";
constexpr char16_t kAbsent[] = u"&";  // the default that tells an absent key
// Parts a rows entry. As TakeRows reads it, field 0 is the data source, 1 the table, 3 a
// statement, and from 4 on come row numbers.
constexpr char kFieldSeparator = '\v';
constexpr std::string_view kSelectAll = "select * from ";
// The names under which TwABMappedRecord offers a row's columns; the null pointer ends the list.
// TakeRows asks for EMail and CalendarURL by these names, so a rename has to be made in both
// places.
constexpr const char16_t* kFields[] = {u"FirstName", u"LastName", u"EMail", u"CalendarURL", u"InviteParticipant",
                                       nullptr};

// Gives at least one field, even for empty text, so callers may read fields[0] unchecked. Empty
// fields are kept, because the position tells the meaning: "a\v\vb" gives "a", "" and "b".
std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(kFieldSeparator, from);
        // For the last field at is npos; the count is then larger than what is left, and substr
        // stops at the end of the text.
        fields.push_back(text.substr(from, at - from));
        if (at == std::string::npos) return fields;
        from = at + 1;
    }
}

// A user component URL that names a login.
bool IsUserComponent(const TwKeyValueList& list) {
    // A login key with an empty value still counts as present, since "" differs from the default
    // "&".
    return list.GetBaseUrl() == UString(kUserComponent) && list.GetValue(u"login", kAbsent) != UString(kAbsent);
}

// Makes the same test as AddParticipantFromUrl but drops the address, so that QueryDrop can ask
// without adding anyone.
bool IsMailUrl(const UString& address) {
    UString mail;
    return GetMailtoAddress(address, mail);
}

// The first ";"-separated entry of a setting.
std::string FirstEntry(const std::string& text) { return text.substr(0, text.find(';')); }
// The second one (the address book's table), or "".
std::string SecondEntry(const std::string& text) {
    // For "book;people;old" at is 4, the rest is "people;old", and its first entry "people" is the
    // result. TakeRows reads "" as no table being set.
    const size_t at = text.find(';');
    if (at == std::string::npos) return {};
    return FirstEntry(text.substr(at + 1));
}

constexpr char kStatementRefused[] =
    "The dropped rows are refused: they carry a query. Only rows of the address book can be dropped here.";
constexpr char kTableRefused[] =
    "The dropped rows are refused: they are not rows of the address book this client is set up with.";

// A prefix: TakeRows appends the reason, either its own words or the connection's last message.
constexpr char kRowsUnreadable[] = "The dropped rows cannot be read from the address book: ";

// Told in a box on a later turn: a drop's handler runs no modal loop.
void RefuseDrop(const std::string& text) {
    tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, text);
    PostMessageBox(gui::kMessageOk | gui::kMessageWarning, text);
}

// CheckAddressBookSource and TakeRows both build their engine over this folder, so a source name
// that passed the check resolves in the same configuration when it is opened.
std::filesystem::path ConfigFolder(const tools::PathSettings& settings) {
    if (const std::optional<std::string> configured = settings.GetPath(tools::kPathConfiguration)) return *configured;
    return db::DatabaseEngine::DefaultConfigFolder();
}

// A row number counted from 1, as a row index; none for anything else.
std::optional<uint64_t> RowIndexOf(std::string_view text) {
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be digits: "12x" stops before its end, "-1" and "" do not parse, and a
    // number beyond 64 bits reports an error. Zero is turned away before the subtraction, which
    // would wrap; "1" gives index 0.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || number == 0) return std::nullopt;
    return number - 1;
}

}  // namespace

// Lists the item's data for the struct framework. Modified, Disabled and AcceptedKinds are left
// out: they steer the manager and are not part of the item.
TwStructTable<TwScheduleItemDropManager> TwScheduleItemDropManager::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwScheduleItemDropManager::Participants>(u"Participants",
                                                                 &TwStructSequenceType<TwParticipant>),
        TwStructMember<&TwScheduleItemDropManager::Attachments>(u"Attachments", &TwStructSequenceType<TwAttachment>),
        TwStructMember<&TwScheduleItemDropManager::Links>(u"Links", &TwStructSequenceType<TwLink>),
        TwStructMember<&TwScheduleItemDropManager::Title>(u"Title", &GetUStringType),
    };
    return kProperties;
}

bool TwScheduleItemDropManager::QueryDrop(gui::DropEvent& event) {
    if (Disabled != 0) return false;
    const uint32_t rowsFormat = gui::RegisterFormat(gui::kDatabaseRowsFormat);
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    if (!data) return false;
    bool link = false;
    bool file = false;
    bool participant = false;
    bool text = false;
    // The direction does not matter in this loop, as flags are only ever raised; in ExecuteDrop it
    // decides which entry wins.
    for (auto it = data->entries.rbegin(); it != data->entries.rend(); ++it) {
        const gui::DropEntry& entry = *it;
        // The source check comes last in the condition because it sets up a database engine;
        // entries of other formats never get that far.
        if ((AcceptedKinds & kAcceptParticipants) != 0 && entry.format == rowsFormat && CheckAddressBookSource(entry)) {
            participant = true;
        }
        if ((AcceptedKinds & kAcceptLinks) != 0) {
            if (entry.format == gui::kFormatFileName) file = true;
            if (entry.bookmark) link = true;
        }
        if ((AcceptedKinds & kAcceptParticipants) != 0 && entry.bookmark) {
            const UString address = binding::Wide(entry.bookmark->address);
            const TwKeyValueList list(address);
            if (IsUserComponent(list) || IsMailUrl(address)) participant = true;
        }
        if (entry.format == gui::kFormatText) text = true;
    }
    // A link that could not be read is taken only to say why.
    if ((AcceptedKinds & (kAcceptLinks | kAcceptParticipants)) != 0 && !data->refused.empty()) link = true;
    // The action may be changed only if the receiver has the choice and the source permits a link.
    // Otherwise links, files and participants are taken only when the action already is link.
    const bool mayLink = event.ReceiverMayChoose() && event.SourceAllows(gui::kDropLink);
    if ((link || file || participant) && (event.GetAction() == gui::kDropLink || mayLink)) {
        if (mayLink) event.SetAction(gui::kDropLink);
        return true;
    }
    if (text && (AcceptedKinds & kAcceptTitle) != 0) {
        // Text is accepted under whatever action is set; copy is merely preferred where it can be
        // chosen.
        if (event.ReceiverMayChoose() && event.SourceAllows(gui::kDropCopy)) event.SetAction(gui::kDropCopy);
        return true;
    }
    return false;
}

bool TwScheduleItemDropManager::ExecuteDrop(gui::DropEvent& event) {
    if (Disabled != 0) return false;
    const std::shared_ptr<const gui::DropData> data = event.GetData();
    if (!data) return false;
    const uint32_t rowsFormat = gui::RegisterFormat(gui::kDatabaseRowsFormat);
    bool taken = false;
    // One kind of data is taken, chosen from the back; rows are always looked at.
    for (auto it = data->entries.rbegin(); it != data->entries.rend(); ++it) {
        const gui::DropEntry& entry = *it;
        if ((AcceptedKinds & kAcceptParticipants) != 0 && entry.format == rowsFormat) {
            // A failure with nothing taken ends the whole drop here, before the refusal message
            // and the default title below.
            if (TakeRows(entry, taken) == RowResult::kFailedBeforeTaken) return false;
        }
        if (!taken && (AcceptedKinds & (kAcceptLinks | kAcceptParticipants)) != 0) {
            if (entry.bookmark) {
                const UString address = binding::Wide(entry.bookmark->address);
                // Participant comes before link: with both kinds accepted a mail URL becomes a
                // participant, with links alone it becomes a link. A participant who is already
                // listed also counts as taken, so the URL does not end up as a link as well.
                if ((AcceptedKinds & kAcceptParticipants) != 0) taken = AddParticipantFromUrl(address);
                if (!taken && (AcceptedKinds & kAcceptLinks) != 0) {
                    AddLink(binding::Wide(entry.bookmark->description), address);
                    taken = true;
                }
            } else if (entry.format == gui::kFormatFileName && (AcceptedKinds & kAcceptLinks) != 0) {
                // The link is named by the file name as dropped, and its URL is built from that
                // same text. An entry that also carries a bookmark was handled by the branch
                // above.
                AddLink(binding::Wide(entry.text), binding::Wide(tools::FileUrlOf(entry.text)));
                taken = true;
            }
        }
        // Replaces a title that is already there. With the entries bookmark, then text, and all
        // kinds accepted, the text is met first and the bookmark adds no link.
        if (!taken && (AcceptedKinds & kAcceptTitle) != 0 && entry.format == gui::kFormatText) {
            Modified = 1;
            Title = binding::Wide(entry.text);
            taken = true;
        }
    }
    // Only the first reason is told, and only when no other entry could be used.
    if (!taken && (AcceptedKinds & (kAcceptLinks | kAcceptParticipants)) != 0 && !data->refused.empty()) {
        RefuseDrop("The drop is refused: " + data->refused.front() + ".");
    }
    // An existing title stays. An empty one takes the name of the first link, else of the first
    // participant; these may be entries the owner loaded before the drop. That name can itself be
    // empty, hence the second test before the resource text is loaded.
    if ((AcceptedKinds & kAcceptTitle) != 0 && Title.IsEmpty()) {
        if ((AcceptedKinds & kAcceptLinks) != 0 && Links.Count() > 0) {
            Title = Links.At(0)->Name;
        } else if ((AcceptedKinds & kAcceptParticipants) != 0 && Participants.Count() > 0) {
            Title = Participants.At(0)->Name;
        }
        if (Title.IsEmpty()) Title = TwResId(kDefaultTitle).LoadUString();
    }
    return taken;
}

bool TwScheduleItemDropManager::AddParticipantFromUrl(const UString& address) {
    const TwKeyValueList list(address);
    // Both keys are needed here: without a calendar URL the component URL falls through to the
    // mail test.
    if (IsUserComponent(list) && list.GetValue(u"calendarurl", kAbsent) != UString(kAbsent)) {
        AddParticipant(list.GetValue(u"title"), list.GetValue(u"email"), list.GetValue(u"calendarurl"), true);
        return true;
    }
    UString mail;
    if (GetMailtoAddress(address, mail)) {
        // A mail URL has no title field, so the name is derived from the address, and the mail URL
        // itself stands in as the calendar URL.
        const UString name = binding::Wide(gui::GetMailAddressName(binding::Narrow(mail)));
        AddParticipant(name, mail, address, true);
        return true;
    }
    return false;
}

void TwScheduleItemDropManager::AddParticipant(const UString& name, const UString& mail, const UString& calendarUrl,
                                               bool invite) {
    if (AddParticipantToList(name, mail, calendarUrl, Participants, invite)) Modified = 1;
}

void TwScheduleItemDropManager::AddLink(const UString& name, const UString& url) {
    // Counts down with an unsigned index: the test comes before the decrement, so three links are
    // visited as 2, 1, 0 and an empty list not at all.
    for (uint16_t i = Links.Count(); i-- > 0;) {
        TwLink* link = Links.At(i);
        if (link->Name != name) continue;
        // A new URL is a change the owner must store.
        if (link->URL != url) {
            link->URL = url;
            Modified = 1;
        }
        // Returns for an unchanged URL too, so dropping the same link twice adds nothing and
        // leaves Modified as it was.
        return;
    }
    TwLink* added = Links.Append();
    added->Name = name;
    added->URL = url;
    Modified = 1;
}

void TwScheduleItemDropManager::GetLinks(TwLinkList& out) const {
    // out must not be this manager's own Links: clearing it would empty the source before the
    // copy.
    out.Clear();
    for (uint16_t i = 0; i < Links.Count(); ++i) {
        TwLink* copy = out.Append();
        copy->Name = Links.At(i)->Name;
        copy->URL = Links.At(i)->URL;
    }
}

// Loads the list without touching Modified, so that only later additions count as changes. As in
// GetLinks, the argument must be another list than Links.
void TwScheduleItemDropManager::SetLinks(const TwLinkList& links) {
    Links.Clear();
    for (uint16_t i = 0; i < links.Count(); ++i) {
        TwLink* copy = Links.Append();
        copy->Name = links.At(i)->Name;
        copy->URL = links.At(i)->URL;
    }
}

bool TwScheduleItemDropManager::CheckAddressBookSource(const gui::DropEntry& entry) {
    const std::vector<std::string> fields = SplitFields(entry.text);
    const tools::PathSettings* settings = tools::GetPathSettings();
    if (settings == nullptr) return false;
    const std::string configured = FirstEntry(settings->GetPath(tools::kPathAddressBookSource).value_or(std::string()));
    // Both names must have the form of a data source name before either is looked up; an unset
    // setting gives "" as the configured name.
    if (!db::IsDataSourceName(fields[0]) || !db::IsDataSourceName(configured)) return false;
    const db::DatabaseEngine engine(ConfigFolder(*settings));
    // Paths are compared, not names, so two source names that lead to the same file match.
    return engine.DefaultWorkspace().GetDataSourcePath(fields[0]) ==
           engine.DefaultWorkspace().GetDataSourcePath(configured);
}

TwScheduleItemDropManager::RowResult TwScheduleItemDropManager::TakeRows(const gui::DropEntry& entry, bool& taken) {
    if (!CheckAddressBookSource(entry)) return RowResult::kDone;
    const std::vector<std::string> fields = SplitFields(entry.text);
    // Not null here: CheckAddressBookSource has returned false when there are no settings.
    const tools::PathSettings& settings = *tools::GetPathSettings();
    // A failure of the engine sounds the beep; it ends the drop only when
    // nothing was taken before.
    const auto failed = [&taken](const std::string& why) {
        RefuseDrop(kRowsUnreadable + why);
        gui::Application::Beep();
        return taken ? RowResult::kDone : RowResult::kFailedBeforeTaken;
    };

    const db::DatabaseEngine engine(ConfigFolder(settings));
    std::unique_ptr<db::Connection> connection;
    if (engine.DefaultWorkspace().OpenDatabase(fields[0], connection, db::DbAccess::kReadOnly) != db::DbStatus::kOk) {
        // Unlike failed(), this path returns kDone even when nothing was taken, so the drop goes
        // on to its other entries.
        RefuseDrop(kRowsUnreadable + std::string("its file cannot be opened"));
        return RowResult::kDone;
    }
    // Dropped data only names rows; the query is ours, over the table the
    // address book is set up with. Text that would be a statement is
    // refused unrun: whoever made the drop chooses no SQL.
    if (fields.size() > 3 && !fields[3].empty()) {
        RefuseDrop(kStatementRefused);
        return RowResult::kDone;
    }
    const std::string table = fields.size() > 1 ? fields[1] : std::string();
    const std::string configuredTable = SecondEntry(settings.GetPath(tools::kPathAddressBookSource).value_or(""));
    // The table name goes into the statement, so it must be an identifier and, if a table is set
    // up, exactly that one. With no table set up, any identifier passes.
    if (!db::IsIdentifier(table) || (!configuredTable.empty() && table != configuredTable)) {
        RefuseDrop(kTableRefused);
        return RowResult::kDone;
    }
    const std::string statement = std::string(kSelectAll) + db::QuoteIdentifier(table);
    std::unique_ptr<db::RowSet> rows;
    const db::DbStatus run = connection->Execute(statement, db::RowSet::kRead, rows);
    if (run != db::DbStatus::kOk) return failed(connection->GetLastMessage());

    const UString mapping = binding::Wide(settings.GetPath(tools::kPathAddressBookColumns).value_or(std::string()));
    const tools::Ref<TwDbRowAccessor> row = tools::Make<TwDbRowAccessor>(*rows);
    // Made once for all rows: the record reads through the accessor over rows, so the row set has
    // to be moved before each readRow.
    const TwABMappedRecord record(mapping, kFields, binding::Reference<binding::XPropertyAccessor>(row.get()));
    size_t read = 0;
    const auto readRow = [&] {
        // Counts rows read, not participants added, so duplicates use up kMaxRows too.
        ++read;
        AddParticipant(MakeFullName(record), record.GetString(u"EMail"), record.GetString(u"CalendarURL"),
                       ReadInviteParticipant(record));
        if (Modified != 0) taken = true;
    };
    if (fields.size() > 4) {
        // Row numbers start at field 4. With 6 fields last is 6 and fields 4 and 5 are read; with
        // 2000 fields last is 1004, which leaves 1000 numbers.
        const size_t last = std::min(fields.size(), 4 + kMaxRowNumbers);
        for (size_t i = 4; i < last && read < kMaxRows; ++i) {
            const std::optional<uint64_t> index = RowIndexOf(fields[i]);
            if (!index) continue;
            if (!rows->MoveToRow(*index)) {
                // A false move means either an error or a row that does not exist; only the error
                // ends the reading. Participants added by earlier rows stay in the list.
                if (rows->LastMoveFailed()) return failed(connection->GetLastMessage());
                continue;  // past the result
            }
            readRow();
        }
    } else {
        // Without row numbers the whole table is read, up to kMaxRows. The loop ends alike at the
        // last row and on an error, so the test after it tells the two apart.
        for (bool on = rows->MoveFirst(); on && read < kMaxRows; on = rows->MoveNext()) readRow();
        if (rows->LastMoveFailed()) return failed(connection->GetLastMessage());
    }
    return RowResult::kDone;
}
