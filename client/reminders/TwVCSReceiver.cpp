#include "client/reminders/TwVCSReceiver.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/options/TwUIConfiguration.h"
#include "client/scripting/TwManager.h"
#include "client/session/LocalDataView.h"
#include "client/session/PrepareVCalendarImport.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwImportReport.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwCastrateCursor.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/ItemPropertyNames.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/maildir_box.h"
#include "platform/mail/maildir_message.h"
#include "platform/objmodel/calendar_access.h"
#include "platform/objmodel/name_lookup.h"
#include "platform/objmodel/schedule_manager.h"
#include "platform/objmodel/uid_lookup.h"
#include "platform/osl/mutex.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

namespace {

using binding::Reference;
using binding::UString;
using binding::XPropertyAccessor;

constexpr char kComponent[] = "TwVCSReceiver";
constexpr char kMultipartMixed[] = "multipart/mixed";
constexpr char kVCalendarType[] = "text/x-vCalendar";
// A Date header further ahead than this is taken as the time of arrival.
constexpr int64_t kLongestDateLead = 24 * 3600;

void Warn(const std::string& text) { tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, text); }

const UString& UrlAt(const TwValueList& list, uint16_t index) {
    return *static_cast<const UString*>(list.GetObject(index));
}

bool Contains(const TwValueList& list, const UString& url) {
    for (uint16_t i = 0; i < list.Count(); ++i) {
        if (UrlAt(list, i) == url) return true;
    }
    return false;
}

// Unix seconds as a DateTime, UTC.
tools::DateTime FromUnix(std::time_t seconds) {
    return tools::DateTime::AfterMidnight(tools::Date(1970, 1, 1), static_cast<int64_t>(seconds));
}

// The Uid of the one object a cursor over it was given.
UString UidOf(XPropertyAccessor& row) {
    UString uid;
    (void)row.GetPropertyValue(item_names::kUid).GetString(uid);
    return uid;
}

// True when the environment's calendar is the logged-in user's own: no
// calendar uid (the login's own), or the uid of the login's user record.
bool IsOwnCalendar(const TwEnvironmentOptions& environment) {
    if (environment.CalendarUid.IsEmpty()) return true;
    const TwCalendarServerPath* path =
        TwClientSession::Get().GetOptions().FindCalendarServer(environment.CalendarServerUid);
    UString user;
    return path != nullptr && GetServerUserUid(*path, user) && user == environment.CalendarUid;
}

}  // namespace

TwVCSReceiver::TwVCSReceiver() = default;

TwVCSReceiver::~TwVCSReceiver() {
    DropQueue();
    RemoveInTrays(0, trays_.GetCount());
}

TwInTray* TwVCSReceiver::FindInTray(const UString& url) const {
    for (size_t i = trays_.GetCount(); i-- > 0;) {
        if (trays_.At(i)->URL == url) return trays_.At(i);
    }
    return nullptr;
}

void TwVCSReceiver::RemoveInTrays(size_t start, size_t count) {
    const size_t end = std::min(start + count, trays_.GetCount());
    std::vector<const TwInTray*> going;
    for (size_t i = start; i < end; ++i) going.push_back(trays_.At(i));
    const bool headGoes = !queue_.empty() && std::count(going.begin(), going.end(), queue_.front().tray) > 0;
    std::erase_if(queue_, [&going](const Queued& q) { return std::count(going.begin(), going.end(), q.tray) > 0; });
    trays_.Remove(start, count);
    // The opening of the head died with its box: open the next one.
    if (headGoes && !queue_.empty()) OpenCurrent();
}

void TwVCSReceiver::SetReceiveOptions(const TwReceiveProtocolOptions& options) {
    if (!options.Enable) {
        // Closing reads, moves and makes no file; the session keeps the URLs.
        options_.Enable = 0;
        options_.Intrays.Clear();
        DropQueue();
        RemoveInTrays(0, trays_.GetCount());
        return;
    }
    TwValueList urls(options.Intrays);
    if (!urls.Equals(options_.Intrays)) {
        for (size_t i = trays_.GetCount(); i-- > 0;) {
            if (!Contains(urls, trays_.At(i)->URL)) RemoveInTrays(i, 1);
        }
        for (uint16_t i = urls.Count(); i-- > 0;) {
            const UString url = UrlAt(urls, i);
            if (FindInTray(url) != nullptr) continue;
            auto tray = std::make_unique<TwInTray>(url);
            if (!tray->valid) {
                urls.Remove(i);
                continue;
            }
            TwInTray* made = tray.get();
            trays_.Append(std::move(tray));
            std::string why;
            if (made->folder && !made->folder->Open(
                                    [this, made](const std::string& name) { OnFolderEvent(*made, name); }, why)) {
                Warn("the in-tray receives nothing: " + why);
                made->folder.reset();
            }
        }
    }
    options_.Enable = options.Enable;
    options_.Intrays.Assign(urls);
}

void TwVCSReceiver::OnFolderEvent(TwInTray& tray, const std::string& name) {
    if (!tray.folder) return;
    queue_.push_back({&tray, name});
    if (queue_.size() == 1) OpenCurrent();
}

void TwVCSReceiver::OpenCurrent() {
    Queued& head = queue_.front();
    head.tray->folder->ReadMessageLater(head.name, [this, tray = head.tray, name = head.name](
                                                       mail::ReadOutcome outcome, mail::MaildirMessage& message,
                                                       const std::string& why) {
        // A read begun before the queue was dropped reports for no head.
        if (queue_.empty() || queue_.front().tray != tray || queue_.front().name != name) return;
        ProcessCurrentMessage(outcome, message, why);
    });
}

void TwVCSReceiver::ProcessCurrentMessage(mail::ReadOutcome outcome, mail::MaildirMessage& message,
                                          const std::string& why) {
    if (queue_.empty()) return;
    const Queued head = queue_.front();
    Take(head, outcome, message, why);
    // The import may have let the in-trays change under it.
    if (queue_.empty() || queue_.front().tray != head.tray || queue_.front().name != head.name) return;
    queue_.pop_front();
    if (!queue_.empty()) OpenCurrent();
}

void TwVCSReceiver::Take(const Queued& head, mail::ReadOutcome outcome, mail::MaildirMessage& message,
                         const std::string& why) {
    if (outcome != mail::ReadOutcome::kRead) {
        Warn("a message is left unread: " + why);
        std::string moved;
        if (outcome == mail::ReadOutcome::kRefused && head.tray->folder &&
            !head.tray->folder->SetAside(head.name, moved))
            Warn(moved);
        return;
    }
    if (message.title.rfind(kTitlePrefix, 0) != 0) return;
    bool taken = true;
    const Reference<mail::XDataContainer> body = mail::MakeBodyContainers(message.body);
    if (body && mail::ContentTypeStartsWith(binding::Narrow(body->getContentType()), kMultipartMixed) &&
        body->getPartCount() > 0) {
        const Reference<mail::XDataContainer> last = body->getPart(body->getPartCount() - 1);
        if (last && mail::ContentTypeStartsWith(binding::Narrow(last->getContentType()), kVCalendarType)) {
            try {
                Import(last->getData(), message);
            } catch (const std::exception& e) {
                // Left in new/: a later start takes it again.
                Warn(head.name + " is not imported: " + e.what());
                taken = false;
            }
        }
    }
    std::string moved;
    if (taken && head.tray->folder && !head.tray->folder->MarkRead(head.name, moved)) Warn(moved);
}

void TwVCSReceiver::DropQueue() { queue_.clear(); }

bool TwVCSReceiver::AcceptIfNewer(const UString& itemUid, const UString& sender, const tools::DateTime& created) {
    for (auto it = stamps_.rbegin(); it != stamps_.rend(); ++it) {
        if (it->itemUid != itemUid || it->sender != sender) continue;
        if (it->created > created) return false;
        it->created = created;
        return true;
    }
    stamps_.push_back({created, itemUid, sender});
    return true;
}

void TwVCSReceiver::Import(const std::vector<uint8_t>& data, const mail::MaildirMessage& message) {
    TwVCalendar reader(0);
    TwOptions& options = TwClientSession::Get().GetOptions();
    const TwEnvironmentOptions* environment = options.FindEnvironment(options.DefaultEnvironmentUid);
    if (environment == nullptr) {
        Warn("no default environment to import into");
        return;
    }
    if (!IsOwnCalendar(*environment)) {
        Warn("mail is imported only into the user's own calendar");
        return;
    }
    const Reference<TwManager> manager = tools::Make<TwManager>();
    const Reference<objmodel::XNameLookup> environments = manager->getEnvironments();
    const auto lookup = objmodel::Query<objmodel::XUidLookup>(environments.get(), objmodel::UidLookupKey());
    if (!lookup) return;
    Reference<binding::XInterface> found;
    if (!lookup->lookupByUid(options.DefaultEnvironmentUid).GetInterface(found)) return;
    const auto calendar = binding::QueryInterfaceAs<XPropertyAccessor>(found.get(), binding::keys::kXPropertyAccessor);
    if (!calendar) return;
    if (TwPropertySet* wrapper = TwPropertySet::CastTo(calendar.get())) {
        osl::Guard guard(wrapper->GetLock());
        if (const auto* configuration = dynamic_cast<const TwUIConfiguration*>(wrapper->GetWrappedObject())) {
            configuration->GetCalendarURL(reader.UserCalendarUrl);
        }
    }
    // Times without a zone are meant as the calendar shows them.
    if (const TwCalendarServerPath* path = options.FindCalendarServer(environment->CalendarServerUid)) {
        if (const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(*path)) {
            PrepareVCalendarImport(reader, connection->GetDataView(false).object, UString());
        }
    }
    if (data.size() > UINT32_MAX || !reader.ParseMemory(data.data(), static_cast<uint32_t>(data.size()))) {
        Warn("the vCalendar part cannot be read");
        return;
    }
    // The item's uid, read into single objects sharing one lock.
    osl::Mutex lock;
    Reference<XPropertyAccessor> taskSet;
    Reference<XPropertyAccessor> eventSet;
    TwPropertySet::GetWrapper(taskSet, lock, TwTask::Class()->GetDefaultObject()->Clone().release(), 1);
    TwPropertySet::GetWrapper(eventSet, lock, TwEvent::Class()->GetDefaultObject()->Clone().release(), 1);
    reader.ImportTasks(Reference<objmodel::XCursor>(tools::Make<TwCastrateCursor>(taskSet).get()));
    reader.ImportEvents(Reference<objmodel::XCursor>(tools::Make<TwCastrateCursor>(eventSet).get()));
    UString uid = UidOf(*taskSet);
    if (uid.IsEmpty()) uid = UidOf(*eventSet);

    if (!message.from || !message.dateCreated) return;
    // A From that the message's own Sender or Return-Path contradicts is
    // nobody's: not even a new item is taken from it.
    const std::optional<std::string> vouched = mail::GetVouchedSender(message);
    if (!vouched) {
        Warn("a mail from " + *message.from + " is not imported: its Sender or Return-Path names another address");
        return;
    }
    const UString sender = binding::Wide(*vouched);
    // A date far ahead would hold back every later version until a restart.
    tools::DateTime created = FromUnix(*message.dateCreated);
    tools::DateTime latest = tools::DateTime::NowUtc();
    latest.AddSeconds(kLongestDateLead);
    if (created > latest) created = tools::DateTime::NowUtc();
    if (!AcceptIfNewer(uid, sender, created)) return;
    // The reader of the real import starts afresh from the same text.
    reader.SenderAddress = sender;
    reader.CurrentMethod = 1;
    Reference<objmodel::XCursor> cursor;
    TwVCalendar::CreateItemCursor(cursor, *calendar, true, true, false);
    uint32_t refused = 0;
    if (cursor) {
        reader.ImportEvents(cursor);
        refused += reader.GetRefusedCount();
    }
    reader.CurrentMethod = 1;
    TwVCalendar::CreateItemCursor(cursor, *calendar, false, true, false);
    if (cursor) {
        reader.ImportTasks(cursor);
        refused += reader.GetRefusedCount();
    }
    if (refused > 0) {
        Warn(std::to_string(refused) + " items of a mail from " + *message.from +
             " are refused: only an item's organiser or its replying participant may change it");
    }
    // Lines and list entries the import left out; the mail comes unasked,
    // so the note goes to the log rather than into a box.
    TwImportReport report("items");
    report.AddParseProblems(reader);
    for (const std::string& note : reader.GetLeftOut()) report.AddNote(note);
    if (report.HasSkipped()) Warn("a mail from " + *message.from + ": " + report.GetText());
}
