#include "client/reminders/TwVCSReceiver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/options/TwUIConfiguration.h"
#include "client/scripting/TwManager.h"
#include "client/session/LocalDataView.h"
#include "client/session/PrepareVCalendarImport.h"
#include "client/session/TwCallbackScope.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwClientSession.h"
#include "client/session/CountVCalendarItems.h"
#include "client/session/DescribeImportPlan.h"
#include "client/session/TwImportReport.h"
#include "client/session/TwSlicedImport.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwCastrateCursor.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "core/remote/TwPropertySet.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/ItemPropertyNames.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exception_text.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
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
// The calendar URL a notification mail gives its recipient.
constexpr char16_t kReceiverKey[] = u"<receiver>";
// A Date header further ahead than this is taken as the time of arrival.
constexpr int64_t kLongestDateLead = 24 * 3600;

void Warn(const std::string& text) { tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, text); }

// What the user is told when the in-tray itself went (renamed or removed
// while its mail was read): neither that mail nor any later one of it is
// read. Empty while its new/ is where it was.
std::string GoneInTrayText(const TwInTray& tray) {
    if (!tray.folder) return std::string();
    const std::string path = tray.folder->GetPath();
    struct stat info {};
    if (::stat((path + "/new").c_str(), &info) == 0) return std::string();
    return "the in-tray " + path + " was renamed or removed while its mail was read: the mail still in it is not read";
}

const UString& UrlAt(const TwValueList& list, uint16_t index) {
    return *static_cast<const UString*>(list.GetObject(index));
}

bool Contains(const TwValueList& list, const UString& url) {
    for (uint16_t i = 0; i < list.Count(); ++i) {
        if (UrlAt(list, i) == url) return true;
    }
    return false;
}

// Mail addresses compare without regard to case.
bool SameAddress(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// True when a vCalendar part ends as a whole one does, with END:VCALENDAR
// (any case, blanks after it); one cut short in transit does not.
bool EndsWhole(const std::vector<uint8_t>& part) {
    constexpr std::string_view kEnd = "END:VCALENDAR";
    size_t end = part.size();
    while (end > 0 && std::isspace(part[end - 1]) != 0) --end;
    return end >= kEnd.size() &&
           std::equal(kEnd.begin(), kEnd.end(), part.begin() + static_cast<std::ptrdiff_t>(end - kEnd.size()),
                      [](char want, uint8_t got) { return want == std::toupper(got); });
}

// When the message file came into new/ (its last change), or now.
std::time_t ArrivalTime(const std::string& file) {
    struct stat info {};
    return !file.empty() && ::lstat(file.c_str(), &info) == 0 ? info.st_mtime : std::time(nullptr);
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

// About the bytes a read message holds: its texts and its parts' data.
size_t PartBytes(const mail::MessagePart& part) {
    size_t bytes = sizeof part + part.contentType.size() + part.data.size();
    for (const mail::MessagePart& inner : part.parts) bytes += PartBytes(inner);
    return bytes;
}

size_t MessageBytes(const mail::MaildirMessage& message) {
    size_t bytes = message.title.size() + (message.from ? message.from->size() : 0) + PartBytes(message.body);
    for (const std::string& path : message.senderPaths) bytes += sizeof path + path.size();
    return bytes;
}

// How often a wait for the calendar looks whether it can be reached; a
// look asks the server nothing.
constexpr uint32_t kWaitLookMs = 1000;
// From how many messages on a run of the queue (taken and still queued) the
// status line counts them.
constexpr size_t kCountedRun = 10;

// The box that asks before a mail changes the calendar.
constexpr char kAskText[] = "A mail in your in-tray would change your calendar:";
constexpr char kAskToldText[] = "Your server would then tell these people of it in your name:";
constexpr char kAskSenderText[] = "The mail says it is from ";
constexpr char kAskSenderEndText[] = ", but a mail's sender is not proven. Take these changes into your calendar?";
// The box that asks before many mails change the calendar: the first
// kMaxAskedMails named with their changes, the rest counted.
constexpr char kAskManyText[] = " mails in your in-tray would change your calendar:";
constexpr char kAskManyFromText[] = "From ";
constexpr char kAskManyMoreText[] = "And ";
constexpr char kAskManyEndText[] =
    "Each mail says who it is from, but a mail's sender is not proven. Take these changes into your calendar?";
constexpr size_t kMaxAskedMails = 10;

// Lines of missed mail kept; later ones go to the log only.
constexpr size_t kMaxMissedMail = 100;
// The box of missed mail: its first line, the most mails it names, and
// the line for the rest.
constexpr char kMissedMailText[] = "About the mail of your in-trays:";
constexpr size_t kMaxBoxLines = 10;
constexpr char kMoreMissedText[] = " more, named in the log.";

// The missed mail not yet shown, in the configuration folder: the count
// past the box's lines, then one line each. Written before the next mail
// is read, so a start that ends before its box leaves it for the next.
constexpr char kUntoldFile[] = "untold-mail.txt";
// Read of that file at most: the box's lines and a count.
constexpr std::streamsize kMaxUntoldBytes = 64 * 1024;

// The vCalendar part of a schedule mail (multipart/mixed, the part last),
// or null.
mail::MessagePart* VCalendarPart(mail::MaildirMessage& message) {
    mail::MessagePart& body = message.body;
    if (!mail::ContentTypeStartsWith(body.contentType, kMultipartMixed) || body.parts.empty()) return nullptr;
    mail::MessagePart& last = body.parts.back();
    return mail::ContentTypeStartsWith(last.contentType, kVCalendarType) ? &last : nullptr;
}

std::string UntoldPath() {
    const std::string folder = binding::Narrow(GetConfigDirectory());
    return folder.empty() ? std::string() : folder + "/" + kUntoldFile;
}

}  // namespace

// One schedule mail of a batch: parsed with the batch, then checked,
// planned and stored with it, on its own reader.
struct TwVCSReceiver::MailImport {
    Queued head;
    mail::MaildirMessage message;  // its headers; the body is not kept
    std::vector<uint8_t> data;
    TwVCalendar reader{0};
    // Set by the parse thread before it posts its end.
    bool parsed = false;
    uint32_t events = 0;
    uint32_t tasks = 0;
    // Set aside, filed or left in new/: nothing more of it is done.
    bool ended = false;
    // Its changes wait for the user's yes, then are stored.
    bool asked = false;
    uint32_t refused = 0;
    uint32_t stored = 0;
    TwImportReport report{"items"};
    // The report as the parse left it: a store tried again starts from it.
    std::optional<TwImportReport> parseReport;
    // The first pass only plans: what the mail would change is shown and
    // stored only once the user says yes.
    TwImportPlan plan;
    // Set when the calendar refused the mail's items: its reason.
    std::string refusal;
};

// The schedule mails taken together: one parse thread, one cursor of each
// kind for the plan and one for the storing, one question, and slices that
// run on from one mail into the next, so that their writes share commits.
struct TwVCSReceiver::ImportJob {
    std::vector<std::unique_ptr<MailImport>> mails;  // in queue order
    // The settings each mail's reader starts with.
    TwVCalendar prototype{0};
    Reference<XPropertyAccessor> calendar;
    // The logged-in user's own mail address, when known.
    std::string userAddress;
    Reference<objmodel::XCursor> cursor;
    bool planning = true;
    bool storingTasks = false;
    size_t at = 0;      // the mail the next slice starts in
    uint32_t next = 0;  // its first item of the kind the slice takes

    // Whether one is part of the pass under way.
    bool IsPart(const MailImport& one) const { return !one.ended && (planning || one.asked); }
    // Whether a mail of the pass holds events (or tasks).
    bool Holds(bool events) const {
        return std::any_of(mails.begin(), mails.end(), [&](const std::unique_ptr<MailImport>& one) {
            return IsPart(*one) && (events ? one->events : one->tasks) > 0;
        });
    }
};

TwVCSReceiver::TwVCSReceiver() {
    retry_.SetHandler([this] { TryAgain(); });
}

TwVCSReceiver::~TwVCSReceiver() {
    // Nobody is told: the windows and the session go with it.
    CancelImport();
    queue_.clear();
    RemoveInTrays(0, trays_.GetCount());
    // Its end, posted for alive_, is dropped with it.
    if (parser_.joinable()) parser_.join();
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
    const auto goes = [&going](const TwInTray* tray) { return std::count(going.begin(), going.end(), tray) > 0; };
    const bool headGoes = (!queue_.empty() && goes(queue_.front().tray)) ||
                          (job_ && std::any_of(job_->mails.begin(), job_->mails.end(),
                                               [&](const std::unique_ptr<MailImport>& one) { return goes(one->head.tray); }));
    if (headGoes) CancelImport();
    std::erase_if(queue_, [&going](const Queued& q) { return std::count(going.begin(), going.end(), q.tray) > 0; });
    trays_.Remove(start, count);
    // The reads of the messages that went died with their boxes: read the
    // next ones.
    ReadAhead();
    if (headGoes) TakeCurrentLater();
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
    if (!untoldLoaded_) {
        untoldLoaded_ = true;
        LoadUntold();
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
                NoteMissed("the in-tray " + binding::Narrow(url) + " is not read: " + tray->refusal);
                urls.Remove(i);
                continue;
            }
            // Two boxes on one Maildir would take each mail twice.
            const TwInTray* same = nullptr;
            for (size_t t = 0; t < trays_.GetCount() && same == nullptr; ++t) {
                const TwInTray* other = trays_.At(t);
                if (other->folder && other->folder->GetPath() == tray->folder->GetPath()) same = other;
            }
            if (same != nullptr) {
                NoteMissed("the in-tray " + binding::Narrow(url) + " is not read: it is the folder " +
                           tray->folder->GetPath() + " of the in-tray " + binding::Narrow(same->URL));
                urls.Remove(i);
                continue;
            }
            TwInTray* made = tray.get();
            trays_.Append(std::move(tray));
            std::string why;
            if (made->folder && !made->folder->Open(
                                    [this, made](const std::string& name) { OnFolderEvent(*made, name); }, why)) {
                NoteMissed("the in-tray " + binding::Narrow(url) + " receives nothing: " + why);
                made->folder.reset();
            }
            if (made->folder) {
                for (const std::string& text : made->folder->TakeUnfinished()) NoteMissed(text);
            }
        }
    }
    options_.Enable = options.Enable;
    options_.Intrays.Assign(urls);
}

void TwVCSReceiver::OnFolderEvent(TwInTray& tray, const std::string& name) {
    if (!tray.folder) return;
    queue_.push_back({&tray, name, false, false, nullptr});
    UpdateNote();
    ReadAhead();
}

size_t TwVCSReceiver::ReadWindow() const {
    // The messages of the running batch are past their reads: the window
    // starts behind them, so the next batch is read while this one is
    // planned, asked and stored.
    size_t taken = 0;
    while (taken < queue_.size() && queue_[taken].taken) ++taken;
    return std::min(queue_.size(), taken + kReadAhead);
}

void TwVCSReceiver::ReadAhead() {
    size_t asked = 0;  // reads asked that have not ended
    size_t held = 0;   // bytes of the reads kept for their turn
    const size_t window = ReadWindow();
    for (size_t i = 0; i < window; ++i) {
        Queued& queued = queue_[i];
        if (!queued.tray->folder) continue;
        if (queued.read) {
            held += queued.read->bytes;
            continue;
        }
        if (queued.reading) {
            if (!queued.taken) ++asked;
            continue;
        }
        if (asked >= kReadsAsked || held >= kReadAheadBytes) return;
        ++asked;
        queued.reading = true;
        queued.tray->folder->ReadMessageLater(
            queued.name, [this, tray = queued.tray, name = queued.name](
                             mail::ReadOutcome outcome, mail::MaildirMessage& message, const std::string& why) {
                auto read = std::make_shared<ReadResult>();
                read->outcome = outcome;
                read->message = std::move(message);
                read->why = why;
                read->bytes = sizeof(ReadResult) + why.size() + MessageBytes(read->message);
                OnRead(tray, name, std::move(read));
            });
    }
}

size_t TwVCSReceiver::GetReadsUnderWay() const {
    return static_cast<size_t>(std::count_if(queue_.begin(), queue_.end(), [](const Queued& queued) {
        return queued.reading && !queued.read && !queued.taken;
    }));
}

size_t TwVCSReceiver::GetReadAhead(size_t& bytes) const {
    size_t count = 0;
    bytes = 0;
    for (const Queued& queued : queue_) {
        if (!queued.read) continue;
        ++count;
        bytes += queued.read->bytes;
    }
    return count;
}

void TwVCSReceiver::OnRead(const TwInTray* tray, const std::string& name, std::shared_ptr<ReadResult> read) {
    // A read begun before the queue was dropped reports for no message.
    // The window may have drawn back behind it since it was asked (a batch
    // forgotten for a retry): its message is found further on then.
    for (size_t i = 0; i < queue_.size(); ++i) {
        Queued& queued = queue_[i];
        if (queued.tray != tray || queued.name != name) continue;
        if (!queued.reading || queued.read) return;
        queued.read = std::move(read);
        // A read ended: the worker may take the next, also while the
        // message taken is imported. Asked first, so that a batch that
        // waits for its reads knows what is under way.
        ReadAhead();
        // The first message, or one a batch waits for.
        if (!job_) {
            const TwCallbackScope scope;
            TakeCurrent();
        }
        return;
    }
}

void TwVCSReceiver::TakeCurrent() {
    if (queue_.empty() || job_ || IsWaiting() || !queue_.front().read) return;
    // Schedule mail waits in new/ while the calendar cannot take it; other
    // mail needs no calendar.
    if (ReadResult& read = *queue_.front().read;
        read.outcome == mail::ReadOutcome::kRead && read.message.title.rfind(kTitlePrefix, 0) == 0) {
        if (std::string why; !CanReachCalendar(why)) {
            Wait(why, false);
            return;
        }
        if (const mail::MessagePart* part = VCalendarPart(read.message)) {
            const Queued head = queue_.front();
            if (part->data.size() > kMaxScheduleBytes) {
                queue_.front().taken = true;
                Refuse(head, read.message.from.value_or("an unnamed sender"),
                       "its vCalendar part is larger than " + std::to_string(kMaxScheduleBytes) + " bytes");
                NextMessage(head);
                return;
            }
            // A batch not yet full waits for the read under way of its
            // next mail: a long in-tray goes in full batches, one box each.
            if (BatchWaitsForRead()) return;
            try {
                if (StartBatch()) {
                    ReadAhead();
                    return;
                }
            } catch (const std::exception& e) {
                // Left in new/ and tried again.
                Warn(head.name + " waits in new/ and is tried again: " + e.what());
                Wait(e.what(), true);
                return;
            }
            // No calendar to import into: filed as read, as other mail.
        }
    }
    const Queued head = queue_.front();
    queue_.front().read.reset();
    queue_.front().taken = true;
    if (Take(head, head.read->outcome, head.read->message, head.read->why)) NextMessage(head);
}

void TwVCSReceiver::NextMessage(const Queued& head) {
    // The import may have let the in-trays change under it.
    if (queue_.empty() || queue_.front().tray != head.tray || queue_.front().name != head.name) return;
    queue_.pop_front();
    // The run of the queue ends with its last message.
    done_ = queue_.empty() ? 0 : done_ + 1;
    // A mail went its way: the calendar took what it was given.
    backoff_.Reset();
    UpdateNote();
    ReadAhead();
    TakeCurrentLater();
}

void TwVCSReceiver::TakeCurrentLater() {
    if (queue_.empty() || !queue_.front().read) return;
    (void)gui::Application::PostUserEvent([this, alive = std::weak_ptr<const bool>(alive_)](uint32_t) {
        if (alive.expired()) return;
        const TwCallbackScope scope;
        TakeCurrent();
    });
}

bool TwVCSReceiver::Take(const Queued& head, mail::ReadOutcome outcome, mail::MaildirMessage& message,
                         const std::string& why) {
    if (outcome != mail::ReadOutcome::kRead) {
        if (outcome == mail::ReadOutcome::kDeferred) {
            // Not the message's fault: it waits in new/ for the next start.
            NoteMissed(why);
            return true;
        }
        if (outcome != mail::ReadOutcome::kRefused) {
            Warn("a message is left unread: " + why);
            TellGoneInTray(*head.tray);
            return true;
        }
        const std::string file = head.tray->folder ? head.tray->folder->GetPath() + "/new/" + head.name : head.name;
        std::string where;
        const bool setAside = SetAside(head, where);
        // The reason names the file where it was read; the text, where it is.
        if (!setAside) {
            const std::string reason = why.rfind(file + ": ", 0) == 0 ? why.substr(file.size() + 2) : why;
            NoteMissed("a message is refused: " + reason + "; it is in " + where);
        } else if (why.rfind(file + ": ", 0) == 0) {
            NoteMissed("a message is refused and set aside as " + where + ": " + why.substr(file.size() + 2));
        } else {
            const std::string named = why.rfind(file, 0) == 0 ? where + why.substr(file.size()) : why;
            NoteMissed("a message is refused and set aside: " + named);
        }
        return true;
    }
    // Other mail is read and left; schedule mail of another shape is filed as read.
    if (message.title.rfind(kTitlePrefix, 0) == 0) File(head, "read");
    return true;
}

void TwVCSReceiver::TellGoneInTray(const TwInTray& tray) {
    const std::string text = GoneInTrayText(tray);
    // Once, however many of its messages find it gone.
    if (!text.empty() && std::find(missed_.begin(), missed_.end(), text) == missed_.end()) NoteMissed(text);
}

void TwVCSReceiver::NoteMissed(const std::string& text) {
    if (missed_.size() < kMaxMissedMail) missed_.push_back(text);
    if (unshown_.size() < kMaxBoxLines) {
        unshown_.push_back(text);
    } else {
        ++unshownMore_;
    }
    SaveUntold();
    Warn(text);
    PostMissedMailBox();
}

void TwVCSReceiver::LoadUntold() {
    const std::string path = UntoldPath();
    if (path.empty()) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string bytes(static_cast<size_t>(kMaxUntoldBytes), '\0');
    in.read(bytes.data(), kMaxUntoldBytes);
    bytes.resize(static_cast<size_t>(in.gcount()));
    size_t at = 0;
    bool first = true;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (first) {
            first = false;
            if (!line.empty() && line.size() <= 9 && line.find_first_not_of("0123456789") == std::string::npos) {
                unshownMore_ += std::stoul(line);
            }
            continue;
        }
        if (line.empty()) continue;
        if (missed_.size() < kMaxMissedMail) missed_.push_back(line);
        if (unshown_.size() < kMaxBoxLines) {
            unshown_.push_back(line);
        } else {
            ++unshownMore_;
        }
    }
    PostMissedMailBox();
}

void TwVCSReceiver::SaveUntold() {
    const std::string path = UntoldPath();
    if (path.empty()) return;
    // Until its box is closed, a line counts as not shown.
    if (showing_.empty() && unshown_.empty() && showingMore_ + unshownMore_ == 0) {
        (void)std::remove(path.c_str());
        return;
    }
    std::string text = std::to_string(showingMore_ + unshownMore_) + "\n";
    for (const std::vector<std::string>* lines : {&showing_, &unshown_}) {
        for (std::string line : *lines) {
            std::replace(line.begin(), line.end(), '\n', ' ');
            text += line + "\n";
        }
    }
    // Private as the configuration is; a crash of the client, not of the
    // machine, is what it outlives, so it is not synced.
    const std::string fresh = path + ".new";
    bool written = false;
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
        }
        written = ::close(fd) == 0 && done == text.size();
    }
    if (!written || std::rename(fresh.c_str(), path.c_str()) != 0) {
        Warn("the missed mail not yet shown cannot be kept in " + path);
    }
}

void TwVCSReceiver::PostMissedMailBox() {
    if (boxPosted_ || unshown_.empty()) return;
    boxPosted_ = true;
    const uint32_t posted = gui::Application::PostUserEvent([this, alive = std::weak_ptr<const bool>(alive_)](uint32_t) {
        if (alive.expired()) return;
        showing_ = std::exchange(unshown_, {});
        showingMore_ = std::exchange(unshownMore_, 0);
        std::string text = kMissedMailText;
        for (const std::string& line : showing_) text += "\n\n" + line;
        if (showingMore_ > 0) text += "\n\n" + std::to_string(showingMore_) + kMoreMissedText;
        gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageWarning, text);
        (void)box.Execute();
        // What was missed while the box was open comes in the next one.
        if (alive.expired()) return;
        showing_.clear();
        showingMore_ = 0;
        SaveUntold();
        boxPosted_ = false;
        PostMissedMailBox();
    });
    // Nobody to show it to: the log holds it, the file keeps it for a
    // start that can show it.
    if (posted == 0) {
        boxPosted_ = false;
        unshown_.clear();
        unshownMore_ = 0;
    }
}

bool TwVCSReceiver::SetAside(const Queued& head, std::string& where) {
    if (!head.tray->folder) {
        where = head.name;
        return false;
    }
    std::string why;
    if (head.tray->folder->SetAside(head.name, why, &where)) return true;
    // It stays in new/: remembered there, so no later start reads it again,
    // where the list can be written.
    where = head.tray->folder->GetPath() + "/new/" + head.name + ", where it stays: it cannot be set aside (" + why +
            ")";
    std::string unlisted;
    if (head.tray->folder->LeaveInNew(head.name, unlisted)) {
        where += "; it is not read again";
    } else {
        where += "; it is read again at the next start (" + unlisted + ")";
    }
    return false;
}

void TwVCSReceiver::Refuse(const Queued& head, const std::string& sender, const std::string& why) {
    std::string where;
    if (SetAside(head, where)) {
        NoteMissed("a mail from " + sender + " (" + where + ") is refused and set aside: " + why);
    } else {
        NoteMissed("a mail from " + sender + " is refused: " + why + "; it is in " + where);
    }
}

void TwVCSReceiver::File(const Queued& head, const char* done) {
    if (!head.tray->folder) return;
    std::string why;
    if (head.tray->folder->MarkRead(head.name, why)) return;
    const std::string file = head.tray->folder->GetPath() + "/new/" + head.name;
    // Gone meanwhile (another mail program took it): nothing to keep.
    if (struct stat info {}; ::lstat(file.c_str(), &info) != 0 && errno == ENOENT) {
        Warn(why);
        TellGoneInTray(*head.tray);
        return;
    }
    std::string unlisted;
    if (head.tray->folder->LeaveInNew(head.name, unlisted)) {
        NoteMissed("a mail (" + file + ") is " + done + " but cannot be filed in cur/ (" + why +
                   "); it stays in new/ and is not read again");
    } else {
        NoteMissed("a mail (" + file + ") is " + done + " but cannot be filed in cur/ (" + why +
                   "); it stays in new/ and is read again at the next start (" + unlisted + ")");
    }
}

void TwVCSReceiver::DropQueue() {
    CancelImport();
    queue_.clear();
    done_ = 0;
    UpdateNote();
}

void TwVCSReceiver::CancelImport() {
    slices_.Cancel();
    ForgetJob();
    // The mail waited for goes with it.
    waitWhy_.clear();
    retry_.Stop();
}

bool TwVCSReceiver::CanReachCalendar(std::string& why) {
    TwClientSession& session = TwClientSession::Get();
    TwOptions& options = session.GetOptions();
    // Without a calendar to import into the import says why.
    const TwEnvironmentOptions* environment = options.FindEnvironment(options.DefaultEnvironmentUid);
    const TwCalendarServerPath* path =
        environment != nullptr ? options.FindCalendarServer(environment->CalendarServerUid) : nullptr;
    if (path == nullptr) return true;
    const std::string server = binding::Narrow(path->ServerURL.IsEmpty() ? path->Name : path->ServerURL);
    if (path->ServerURL.IsEmpty()) {
        // The local calendar asks for no login.
        const std::shared_ptr<TwServerConnection> local = session.GetServerConnection(*path);
        if (!local || local->GetDataView(false).object != nullptr) return true;
        why = "the calendar " + server + " cannot be opened";
        return false;
    }
    // The login is the client's to ask, once: a mail only waits for it, and
    // makes no context of its own (while the first one's Log in box is up,
    // the session does not list it yet).
    const std::shared_ptr<TwServerConnection> connection = session.FindServerConnection(*path);
    if (!connection) {
        why = "you are not logged in to the server " + server;
        return false;
    }
    if (connection->IsServerLost() || connection->IsAwaitingServer()) {
        why = "the server " + server + " cannot be reached";
        return false;
    }
    if (!connection->HasDataView()) {
        why = "you are not logged in to the server " + server;
        return false;
    }
    return true;
}

void TwVCSReceiver::Wait(const std::string& why, bool failed) {
    if (waitWhy_ != why) {
        Warn(std::to_string(queue_.size()) + (queue_.size() == 1 ? " message of the in-trays waits" : " messages of the in-trays wait") + " in new/: " + why);
    }
    waitWhy_ = why;
    retry_.Stop();
    retry_.SetTimeout(failed ? backoff_.Next() : kWaitLookMs);
    retry_.Start();
    UpdateNote();
}

void TwVCSReceiver::TryAgain() {
    if (!IsWaiting()) return;
    if (std::string why; !CanReachCalendar(why)) {
        Wait(why, false);
        return;
    }
    const TwCallbackScope scope;
    waitWhy_.clear();
    UpdateNote();
    // The user said yes already: stored without asking again.
    if (job_) {
        Store(job_);
        return;
    }
    ReadAhead();
    TakeCurrent();
}

void TwVCSReceiver::UpdateNote() {
    std::string note;
    if (IsWaiting()) {
        const size_t count = queue_.size();
        note = std::to_string(count) + (count == 1 ? " message" : " messages") + " of your in-trays " +
               (count == 1 ? "waits" : "wait") +
               ": " + waitWhy_ + ". " + (count == 1 ? "It is" : "They are") +
               " taken as soon as the calendar can take " + (count == 1 ? "it." : "them.");
    } else if (done_ + queue_.size() >= kCountedRun) {
        note = std::string(kTakingText) + std::to_string(done_) + " of " + std::to_string(done_ + queue_.size()) +
               " messages.";
    }
    if (note == note_) return;
    note_ = std::move(note);
    TwClientSession* session = TwClientSession::GetIfExists();
    if (session == nullptr) return;
    // A copy: a listener told may change the connections.
    const std::vector<std::shared_ptr<TwServerConnection>> connections = session->GetServerConnections();
    for (const std::shared_ptr<TwServerConnection>& connection : connections) {
        if (connection) connection->TellDeliveryNoteChanged();
    }
}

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

bool TwVCSReceiver::OpenCalendar(ImportJob& job) {
    TwOptions& options = TwClientSession::Get().GetOptions();
    const TwEnvironmentOptions* environment = options.FindEnvironment(options.DefaultEnvironmentUid);
    if (environment == nullptr) {
        Warn("no default environment to import into");
        return false;
    }
    if (!IsOwnCalendar(*environment)) {
        Warn("mail is imported only into the user's own calendar");
        return false;
    }
    const Reference<TwManager> manager = tools::Make<TwManager>();
    const Reference<objmodel::XNameLookup> environments = manager->getEnvironments();
    const auto lookup = objmodel::Query<objmodel::XUidLookup>(environments.get(), objmodel::UidLookupKey());
    if (!lookup) return false;
    Reference<binding::XInterface> found;
    if (!lookup->lookupByUid(options.DefaultEnvironmentUid).GetInterface(found)) return false;
    job.calendar = binding::QueryInterfaceAs<XPropertyAccessor>(found.get(), binding::keys::kXPropertyAccessor);
    if (!job.calendar) return false;
    TwVCalendar& reader = job.prototype;
    if (TwPropertySet* wrapper = TwPropertySet::CastTo(job.calendar.get())) {
        osl::Guard guard(wrapper->GetLock());
        if (const auto* configuration = dynamic_cast<const TwUIConfiguration*>(wrapper->GetWrappedObject())) {
            configuration->GetCalendarURL(reader.UserCalendarUrl);
        }
    }
    // Times without a zone are meant as the calendar shows them.
    if (const TwCalendarServerPath* path = options.FindCalendarServer(environment->CalendarServerUid)) {
        if (const std::shared_ptr<TwServerConnection> connection = TwClientSession::Get().GetServerConnection(*path)) {
            LocalDataView* view = connection->GetDataView(false).object;
            PrepareVCalendarImport(reader, view, UString());
            // The login's own calendar is named by no calendar of its
            // environment: its URL gets the login, as the server names the
            // calendar's owner.
            const std::shared_ptr<const TwResource> login = view != nullptr ? view->GetUser() : nullptr;
            if (login) job.userAddress = binding::Narrow(login->EMail);
            UString host, port, user, unused;
            if (login && ParseScheduleUrl(reader.UserCalendarUrl, host, port, user, unused) && user.IsEmpty()) {
                MakeScheduleUrl(reader.UserCalendarUrl, host, port, login->Login, UString());
            }
        }
    }
    // An invitation names the calendar it was sent to "<receiver>": that is
    // this user's own, whose entry the user answers in.
    if (!reader.UserCalendarUrl.IsEmpty()) {
        reader.UidTranslations.emplace_back(UString(kReceiverKey), reader.UserCalendarUrl);
    }
    return true;
}

bool TwVCSReceiver::BatchWaitsForRead() {
    // As StartBatch takes them.
    size_t mails = 0;
    size_t bytes = 0;
    for (Queued& queued : queue_) {
        if (mails >= kBatchMails || bytes >= kBatchBytes) return false;
        if (!queued.read) return queued.reading && !queued.taken;
        if (queued.read->outcome != mail::ReadOutcome::kRead) return false;
        mail::MaildirMessage& message = queued.read->message;
        if (message.title.rfind(kTitlePrefix, 0) != 0) return false;
        const mail::MessagePart* part = VCalendarPart(message);
        if (part == nullptr || part->data.size() > kMaxScheduleBytes) return false;
        ++mails;
        bytes += part->data.size();
    }
    // The in-tray is drained: a lone mail is asked about at once.
    return false;
}

bool TwVCSReceiver::StartBatch() {
    auto job = std::make_shared<ImportJob>();
    if (!OpenCalendar(*job)) return false;
    // The first queued mails that are schedule mail read already, together
    // within the batch's bounds; a part past its cap ends the batch (it is
    // refused when it comes first).
    size_t bytes = 0;
    for (size_t i = 0; i < queue_.size() && job->mails.size() < kBatchMails && bytes < kBatchBytes; ++i) {
        Queued& queued = queue_[i];
        if (!queued.read || queued.read->outcome != mail::ReadOutcome::kRead) break;
        mail::MaildirMessage& message = queued.read->message;
        if (message.title.rfind(kTitlePrefix, 0) != 0) break;
        mail::MessagePart* part = VCalendarPart(message);
        if (part == nullptr || part->data.size() > kMaxScheduleBytes) break;
        auto one = std::make_unique<MailImport>();
        one->head = queued;
        one->head.read.reset();
        one->message.title = message.title;
        one->message.from = message.from;
        one->message.dateCreated = message.dateCreated;
        one->message.senderPaths = message.senderPaths;
        one->message.senderPathsCut = message.senderPathsCut;
        // The part's bytes are moved, never copied, on this thread.
        one->data = std::move(part->data);
        bytes += one->data.size();
        TwVCalendar& reader = one->reader;
        reader.UserCalendarUrl = job->prototype.UserCalendarUrl;
        reader.UidTranslations = job->prototype.UidTranslations;
        reader.CalendarTimeZone = job->prototype.CalendarTimeZone;
        reader.ServerTimeZones = job->prototype.ServerTimeZones;
        queued.read.reset();
        queued.taken = true;
        job->mails.push_back(std::move(one));
    }
    if (job->mails.empty()) return false;
    job_ = job;
    if (parser_.joinable()) parser_.join();
    // The parse thread owns the readers until it posts its end. The job it
    // parses is kept here until that thread is joined, so the job is never
    // destroyed on it: its end takes the GUI lock, which the join holds.
    // One thread parses the batch, each part within its own caps.
    parsing_ = job;
    parser_ = std::thread([this, job = job.get(), alive = std::weak_ptr<const bool>(alive_),
                           weak = std::weak_ptr<ImportJob>(job)] {
        for (const std::unique_ptr<MailImport>& one : job->mails) {
            const std::vector<uint8_t>& data = one->data;
            one->parsed = one->reader.ParseMemory(data.data(), static_cast<uint32_t>(data.size()));
            if (one->parsed) {
                one->events = CountVCalendarItems(one->reader, "VEVENT");
                one->tasks = CountVCalendarItems(one->reader, "VTODO");
            }
        }
        (void)gui::Application::PostUserEvent([this, alive, weak](uint32_t) {
            const std::shared_ptr<ImportJob> parsed = weak.lock();
            if (!alive.expired() && parsed && parsed == job_) Parsed(parsed);
        });
    });
    return true;
}

void TwVCSReceiver::Parsed(const std::shared_ptr<ImportJob>& job) {
    const TwCallbackScope scope;
    try {
        for (const std::unique_ptr<MailImport>& one : job->mails) {
            if (one->ended) continue;
            if (const std::string why = Check(*job, *one); !why.empty()) RefuseMail(*one, why);
        }
    } catch (const std::exception& e) {
        FailImport(e.what());
        return;
    }
    if (std::none_of(job->mails.begin(), job->mails.end(), [](const auto& one) { return !one->ended; })) {
        EndBatch();
        return;
    }
    try {
        // A cursor may make its container, and that waits for the disk:
        // none is opened for a kind the batch does not hold.
        if (job->Holds(true)) TwVCalendar::CreateItemCursor(job->cursor, *job->calendar, true, true, false);
    } catch (const std::exception& e) {
        FailImport(e.what());
        return;
    }
    StartSlices(job);
}

std::string TwVCSReceiver::Check(ImportJob& job, MailImport& one) {
    const mail::MaildirMessage& message = one.message;
    if (!one.parsed) return "its vCalendar part cannot be read";
    // The parse keeps what a calendar cut short holds; a mail takes none of it.
    if (!EndsWhole(one.data)) return "its vCalendar part is cut short: it does not end with END:VCALENDAR";
    // No later start reads another version otherwise.
    if (std::string why; !one.reader.CheckVersion(why)) return why;
    if (one.events + one.tasks > kMaxScheduleItems) {
        return "it holds more than " + std::to_string(kMaxScheduleItems) + " events and tasks";
    }
    TwVCalendar& reader = one.reader;
    // The item's uid: the last one read into single objects sharing one lock.
    osl::Mutex lock;
    Reference<XPropertyAccessor> taskSet;
    Reference<XPropertyAccessor> eventSet;
    TwPropertySet::GetWrapper(taskSet, lock, TwTask::Class()->GetDefaultObject()->Clone().release(), 1);
    TwPropertySet::GetWrapper(eventSet, lock, TwEvent::Class()->GetDefaultObject()->Clone().release(), 1);
    reader.SliceCount = 1;
    reader.SliceStart = one.tasks > 0 ? one.tasks - 1 : 0;
    reader.ImportTasks(Reference<objmodel::XCursor>(tools::Make<TwCastrateCursor>(taskSet).get()));
    reader.SliceStart = one.events > 0 ? one.events - 1 : 0;
    reader.ImportEvents(Reference<objmodel::XCursor>(tools::Make<TwCastrateCursor>(eventSet).get()));
    UString uid = UidOf(*taskSet);
    if (uid.IsEmpty()) uid = UidOf(*eventSet);

    if (!message.from) return "it names no sender";
    // A From that the message's own Sender or Return-Path contradicts is
    // nobody's: not even a new item is taken from it.
    const std::optional<std::string> vouched = mail::GetVouchedSender(message);
    if (!vouched) return "its Sender or Return-Path names another address than its From";
    if (!job.userAddress.empty() && SameAddress(*vouched, job.userAddress)) {
        return "it says it is from you, and mail never acts for you";
    }
    // A mail without a Date it can be ordered by (none, or one not in the
    // form mail dates have) is as new as its arrival. A date far ahead
    // would hold back every later version until a restart.
    const TwInTray& tray = *one.head.tray;
    tools::DateTime created =
        FromUnix(message.dateCreated ? *message.dateCreated
                                     : ArrivalTime(tray.folder ? tray.folder->GetPath() + "/new/" + one.head.name
                                                               : std::string()));
    tools::DateTime latest = tools::DateTime::NowUtc();
    latest.AddSeconds(kLongestDateLead);
    if (created > latest) created = tools::DateTime::NowUtc();
    if (!AcceptIfNewer(uid, binding::Wide(*vouched), created)) {
        FileMail(one, "taken into your calendar");
        return {};
    }
    // The reader of the real import starts afresh from the same text.
    reader.SenderAddress = binding::Wide(*vouched);
    reader.OtherKindTaken = true;  // the mail's events and then its tasks
    one.report.AddParseProblems(reader);
    return {};
}

void TwVCSReceiver::StartSlices(const std::shared_ptr<ImportJob>& job) {
    slices_.Start([this, job](uint32_t count) { return StoreSlice(*job, count); },
                  [this, job](const std::string& why) {
                      if (job != job_) return;
                      const TwCallbackScope scope;
                      if (!why.empty()) {
                          FailImport(why);
                      } else if (job->planning) {
                          Planned(job);
                      } else {
                          EndStoring(*job);
                      }
                  });
}

void TwVCSReceiver::RefuseMail(MailImport& one, const std::string& why) {
    Refuse(one.head, one.message.from.value_or("an unnamed sender"), why);
    one.ended = true;
}

void TwVCSReceiver::FileMail(MailImport& one, const char* done) {
    File(one.head, done);
    one.ended = true;
}

void TwVCSReceiver::Planned(const std::shared_ptr<ImportJob>& job) {
    size_t asking = 0;
    for (const std::unique_ptr<MailImport>& one : job->mails) {
        if (one->ended) continue;
        const TwImportPlan& plan = one->plan;
        if (!one->refusal.empty()) {
            RefuseMail(*one, "your calendar refused it: " + one->refusal);
        } else if (const uint32_t refused = plan.Count(TwImportPlan::Action::kRefuse); refused > 0) {
            // Nothing of a mail that claims what it may not is taken.
            const TwImportPlan::Item& first = plan.GetItems(TwImportPlan::Action::kRefuse).front();
            std::string why = DescribePlannedItem(first, one->reader.CalendarTimeZone) + ": " + first.why;
            if (refused > 1) why += "; and " + std::to_string(refused - 1) + " more of its items are refused";
            RefuseMail(*one, why);
        } else if (plan.CountChanges() == 0) {
            // A reply or cancel of an item not held, or an older version.
            FileMail(*one, "taken into your calendar");
        } else {
            one->asked = true;
            ++asking;
        }
    }
    if (asking == 0) {
        EndBatch();
        return;
    }
    const uint32_t posted = gui::Application::PostUserEvent([this, alive = std::weak_ptr<const bool>(alive_),
                                                              weak = std::weak_ptr<ImportJob>(job)](uint32_t) {
        const std::shared_ptr<ImportJob> asked = weak.lock();
        if (alive.expired() || !asked || asked != job_) return;
        gui::MessageBox box(gui::Window(), gui::kMessageYesNo | gui::kMessageQuestion, AskText(*asked));
        const int16_t answer = box.Execute();
        if (alive.expired() || asked != job_) return;
        const TwCallbackScope scope;
        if (answer == gui::kAnswerYes) {
            Store(asked);
            return;
        }
        for (const std::unique_ptr<MailImport>& one : asked->mails) {
            if (one->ended || !one->asked) continue;
            if (answer == gui::kAnswerNo) {
                Warn("a mail from " + *one->message.from + " changes nothing: you said no to it");
                FileMail(*one, "left out of your calendar as you said");
            } else {
                // Closed unanswered (the program ends): asked again next time.
                one->ended = true;
            }
        }
        EndBatch();
    });
    if (posted == 0) {
        for (const std::unique_ptr<MailImport>& one : job->mails) one->ended = true;
        EndBatch();
    }
}

std::string TwVCSReceiver::AskText(const ImportJob& job) const {
    std::vector<const MailImport*> asked;
    for (const std::unique_ptr<MailImport>& one : job.mails) {
        if (!one->ended && one->asked) asked.push_back(one.get());
    }
    if (asked.size() == 1) {
        const MailImport& one = *asked.front();
        const TwImportPlan& plan = one.plan;
        std::string text =
            std::string(kAskText) + "\n\n" + DescribePlannedChanges(plan, one.reader.CalendarTimeZone);
        if (plan.CountNotices() > 0) text += "\n\n" + std::string(kAskToldText) + "\n" + DescribeTold(plan);
        return text + "\n\n" + kAskSenderText + *one.message.from + " (\"" + one.message.title + "\")" +
               kAskSenderEndText;
    }
    // Many mails at once: each of the first ones named with its changes,
    // the rest counted with their senders.
    std::string text = std::to_string(asked.size()) + kAskManyText;
    uint64_t more = 0;
    std::vector<std::string> senders;
    for (size_t i = 0; i < asked.size(); ++i) {
        const MailImport& one = *asked[i];
        if (i < kMaxAskedMails) {
            text += "\n\n" + std::string(kAskManyFromText) + *one.message.from + " (\"" + one.message.title +
                    "\"):\n" + DescribePlannedChanges(one.plan, one.reader.CalendarTimeZone);
            if (one.plan.CountNotices() > 0) {
                text += "\n" + std::string(kAskToldText) + "\n" + DescribeTold(one.plan);
            }
            continue;
        }
        more += one.plan.CountChanges();
        if (std::find(senders.begin(), senders.end(), *one.message.from) == senders.end()) {
            senders.push_back(*one.message.from);
        }
    }
    if (asked.size() > kMaxAskedMails) {
        std::string from;
        for (size_t i = 0; i < senders.size() && i < kMaxAskedMails; ++i) from += (i == 0 ? "" : ", ") + senders[i];
        if (senders.size() > kMaxAskedMails) from += " and " + std::to_string(senders.size() - kMaxAskedMails) + " more";
        text += "\n\n" + std::string(kAskManyMoreText) + std::to_string(asked.size() - kMaxAskedMails) +
                " more mails from " + from + ": " + std::to_string(more) + (more == 1 ? " change." : " changes.");
    }
    return text + "\n\n" + kAskManyEndText;
}

void TwVCSReceiver::Store(const std::shared_ptr<ImportJob>& job) {
    job->planning = false;
    job->storingTasks = false;
    job->at = 0;
    job->next = 0;
    job->cursor.Clear();
    for (const std::unique_ptr<MailImport>& one : job->mails) {
        one->refused = 0;
        one->stored = 0;
        one->refusal.clear();
        if (one->parseReport) {
            one->report = *one->parseReport;
        } else {
            one->parseReport = one->report;
        }
    }
    try {
        if (job->Holds(true)) TwVCalendar::CreateItemCursor(job->cursor, *job->calendar, true, true, false);
    } catch (const std::exception& e) {
        FailImport(e.what());
        return;
    }
    StartSlices(job);
}

uint32_t TwVCSReceiver::StoreSlice(ImportJob& job, uint32_t count) {
    uint32_t taken = 0;
    while (taken < count) {
        if (job.at >= job.mails.size()) {
            if (job.storingTasks) break;
            job.storingTasks = true;
            job.at = 0;
            job.next = 0;
            job.cursor.Clear();
            if (job.Holds(false)) TwVCalendar::CreateItemCursor(job.cursor, *job.calendar, false, true, false);
            continue;
        }
        MailImport& one = *job.mails[job.at];
        const uint32_t total = job.storingTasks ? one.tasks : one.events;
        if (!job.IsPart(one) || !job.cursor || job.next >= total || !one.refusal.empty()) {
            ++job.at;
            job.next = 0;
            continue;
        }
        TwVCalendar& reader = one.reader;
        reader.SliceStart = job.next;
        reader.SliceCount = std::min(count - taken, total - job.next);
        reader.CurrentMethod = 1;
        reader.Plan = job.planning ? &one.plan : nullptr;
        const auto counted = [&] {
            if (job.planning) return;
            one.refused += reader.GetRefusedCount();
            one.stored += reader.GetStoredCount();
            for (const std::string& note : reader.GetLeftOut()) one.report.AddNote(note);
        };
        try {
            if (job.storingTasks) {
                reader.ImportTasks(job.cursor);
            } else {
                reader.ImportEvents(job.cursor);
            }
        } catch (const binding::Exception& e) {
            // The calendar's refusal sets this mail aside once the batch
            // ends, what it stored before counted; the others go on.
            // Anything else (the server gone) leaves the batch for a retry.
            counted();
            if (dynamic_cast<const binding::AccessDeniedException*>(&e) == nullptr &&
                dynamic_cast<const binding::InvalidValueException*>(&e) == nullptr &&
                dynamic_cast<const binding::IllegalArgumentException*>(&e) == nullptr) {
                throw;
            }
            one.refusal = binding::ReasonText(e);
            if (one.refusal.empty()) one.refusal = "it did not say why";
            taken += reader.SliceCount;
            continue;
        } catch (...) {
            counted();
            throw;
        }
        counted();
        job.next += reader.SliceCount;
        taken += reader.SliceCount;
    }
    return taken;
}

void TwVCSReceiver::EndStoring(ImportJob& job) {
    for (const std::unique_ptr<MailImport>& one : job.mails) {
        if (!job.IsPart(*one)) continue;
        if (!one->refusal.empty()) {
            RefuseMail(*one, "your calendar refused it: " + one->refusal +
                                 (one->stored > 0 ? " (" + TwImportReport::Counted(one->stored, "items") +
                                                        " of it stored before)"
                                                  : std::string()));
            continue;
        }
        const std::string& from = *one->message.from;
        if (one->refused > 0) {
            Warn(TwImportReport::Counted(one->refused, "items") + " of a mail from " + from +
                 (one->refused == 1 ? " is" : " are") +
                 " refused: only an item's organiser or its replying participant may change it");
        }
        // Lines and list entries the import left out; the mail comes
        // unasked, so the note goes to the log rather than into a box.
        one->report.SetStored(one->stored);
        if (one->report.HasSkipped()) Warn("a mail from " + from + ": " + one->report.GetText());
        FileMail(*one, "taken into your calendar");
    }
    EndBatch();
}

void TwVCSReceiver::FailImport(const std::string& why) {
    if (!job_) return;
    // Left in new/, and the queue waits at it: it is tried again once the
    // server can take it.
    size_t waiting = 0;
    for (const std::unique_ptr<MailImport>& one : job_->mails) waiting += one->ended ? 0 : 1;
    Warn(std::to_string(waiting) + (waiting == 1 ? " schedule mail waits" : " schedule mails wait") +
         " in new/ and " + (waiting == 1 ? "is" : "are") + " tried again: " + why);
    slices_.Cancel();
    if (!job_->planning) {
        // The user said yes: the same changes are stored then.
        Wait(why, true);
        return;
    }
    // Read again then: their reads went into the import.
    ForgetJob();
    Wait(why, true);
}

void TwVCSReceiver::ForgetJob() {
    const std::shared_ptr<ImportJob> job = std::exchange(job_, nullptr);
    if (!job) return;
    for (const std::unique_ptr<MailImport>& one : job->mails) {
        const auto at = std::find_if(queue_.begin(), queue_.end(), [&](const Queued& queued) {
            return queued.tray == one->head.tray && queued.name == one->head.name;
        });
        if (at == queue_.end()) continue;
        if (one->ended) {
            queue_.erase(at);
            ++done_;
        } else {
            at->reading = at->taken = false;
            at->read.reset();
        }
    }
    if (queue_.empty()) done_ = 0;
}

void TwVCSReceiver::EndBatch() {
    const std::shared_ptr<ImportJob> job = job_;
    if (!job) return;
    for (const std::unique_ptr<MailImport>& one : job->mails) one->ended = true;
    ForgetJob();
    // The mails went their way: the calendar took what it was given.
    backoff_.Reset();
    UpdateNote();
    ReadAhead();
    TakeCurrentLater();
}
