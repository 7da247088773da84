#include "client/session/TwClientSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "client/session/PostMessageBox.h"
#include "client/session/SystemTimeZone.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwClientMail.h"
#include "client/session/TwHelpIdMap.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwMailReceiver.h"
#include "client/session/TwServerConnection.h"
#include "client/session/TwServerPasswords.h"
#include "client/session/TwSyncListener.h"
#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwServerOptions.h"
#include "core/dataview/TwStorageFile.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwTimeZone.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/settings.h"
#include "platform/tools/descriptor_io.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/private_modes.h"
#include "platform/tools/path.h"
#include "platform/tools/path_settings.h"
#include "platform/tools/storage.h"

namespace {

constexpr char kComponent[] = "TwClientSession";
constexpr char16_t kTaskEnvironmentUid[] = u"tasks";
constexpr char16_t kEventEnvironmentUid[] = u"events";
constexpr char16_t kEventType[] = u"event";
constexpr char16_t kDefaultTimeZone[] = u"CET(Europe/Berlin)";
// Names tried for a damaged file: ".bad", then ".bad1" and on.
constexpr char kAsideSuffix[] = ".bad";
constexpr int kMaxAsideNames = 1000;

// GUI thread; g_session is what GetIfExists sees, cleared before the session
// is destroyed.
std::unique_ptr<TwClientSession>& Holder() {
    static std::unique_ptr<TwClientSession> holder;
    return holder;
}
TwClientSession* g_session = nullptr;
bool g_failSaves = false;

void Report(tools::DiagnosticLevel level, const std::string& text) { tools::Diagnose(level, kComponent, text); }

// Moves a damaged file to a name not in use beside it. False when it stays.
bool SetAside(const std::string& path, std::string& aside) {
    for (int n = 0; n < kMaxAsideNames; ++n) {
        aside = path + kAsideSuffix + (n == 0 ? std::string() : std::to_string(n));
        // link refuses a name in use, where rename would replace it.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            // The copy may hold passwords: private whatever the old mode.
            (void)tools::MakePrivate(aside);
            if (::unlink(path.c_str()) == 0) return true;
            (void)::unlink(aside.c_str());
            return false;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Makes folder and its missing parents; the folder itself is made private,
// as it holds the user's calendar and passwords whatever the umask.
bool MakePrivateFolder(const tools::Path& folder, std::error_code* error) {
    const bool existed = tools::Exists(folder);
    if (!tools::CreateDirectories(folder, error)) return false;
    if (!existed) (void)tools::MakePrivate(folder.GetText());
    return true;
}

// Removes a file written for a save that did not complete, with what the
// storage may have left beside it.
void RemoveUnfinished(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) (void)::unlink((path + suffix).c_str());
}

}  // namespace

// Default time zones of the local server: "defcal.txt" in the
// configuration folder.
class TwDefaultCalendarProvider final : public TwDefaultDataProvider {
public:
    void GetDefaultDataPath(binding::UString& path) override {
        const std::string folder = binding::Narrow(GetConfigDirectory());
        path = binding::Wide(folder.empty() ? std::string(kDefaultCalendarName)
                                            : tools::Path(folder).Append(kDefaultCalendarName).GetText());
    }
};

TwClientSession::TwClientSession() = default;

TwClientSession::~TwClientSession() {
    ReleaseServerConnections();
    services_.mail.reset();
    CloseLocalServer();
    services_.listener.reset();
    services_.listenerOptions.reset();
    services_.receiver.reset();
}

TwClientSession& TwClientSession::Get() {
    if (g_session != nullptr) return *g_session;
    // Stored at once: what runs below may ask for the session again.
    Holder().reset(new TwClientSession());
    g_session = Holder().get();
    TwClientSession& session = *g_session;
    LoadClientPathSettings();
    // The layers below the client read the same table (address book).
    if (tools::GetPathSettings() == nullptr) tools::SetPathSettings(&gui::PathSettingsTable::Get());
    if (const TwHookRegistry::MailReceiverMaker& maker = TwHookRegistry::Get().GetMailReceiverMaker()) {
        session.services_.receiver = maker();
    }
    TwOptions& options = session.GetOptions();
    if (session.services_.receiver) {
        const TwReceiveProtocolOptions configured = options.EMailReceiveOptions;
        session.ApplyReceiveOptions(configured);
    }
    TwHookRegistry::Get().InstallProviders();
    return session;
}

TwClientSession* TwClientSession::GetIfExists() { return g_session; }

void TwClientSession::Release() {
    if (g_session == nullptr) return;
    g_session->StopSyncListener();
    TwSyncListener::WaitForSelfDeleting();
    // While the session is still found: each context saves as it goes.
    g_session->ReleaseServerConnections();
    // After the connections: their reminders may still file mail.
    g_session->StopMail();
    TwHookRegistry::Get().RemoveProviders();
    std::unique_ptr<TwClientSession> session = std::move(Holder());
    g_session = nullptr;
    session.reset();
}

void TwClientSession::ForgetSyncListener() {
    // The listener's thread is going by itself: it is not waited for here.
    (void)services_.listener.release();
    services_.listenerOptions.reset();
}

void TwClientSession::StopSyncListener() {
    std::unique_ptr<TwSyncListener> listener;
    {
        // A listener giving up looks for itself in the services under this lock.
        osl::Guard hold(gui::Application::GetGlobalLock());
        listener = std::move(services_.listener);
    }
    if (listener) listener->End();
}

void TwClientSession::StartServices() {
    // A session asked for before the library's start (a server URL given on
    // the command line) was made without a receiver: mail in starts here.
    if (!services_.receiver) {
        if (const TwHookRegistry::MailReceiverMaker& maker = TwHookRegistry::Get().GetMailReceiverMaker()) {
            services_.receiver = maker();
            // A copy: the receiver's result is written over the configured options.
            const TwReceiveProtocolOptions configured = GetOptions().EMailReceiveOptions;
            if (services_.receiver) ApplyReceiveOptions(configured);
        }
    }
    UpdateServerConnections();
    (void)StartMail();  // a failure is reported by the mail set-up
    StartSyncListener();
}

bool TwClientSession::StartMail() {
    if (services_.mail) return true;
    auto mail = std::make_unique<TwClientMail>();
    if (!mail->Start(GetSmtpPassword())) return false;
    services_.mail = std::move(mail);
    return true;
}

void TwClientSession::StopMail() { services_.mail.reset(); }

std::string TwClientSession::GetMailNote() const {
    return services_.mail ? services_.mail->GetDeliveryNote() : std::string();
}

std::string TwClientSession::GetInTrayNote() const {
    return services_.receiver ? services_.receiver->GetNote() : std::string();
}

const binding::UString& TwClientSession::GetSmtpPassword() {
    (void)GetOptions();
    return smtpPassword_;
}

bool TwClientSession::SetSmtpPassword(const binding::UString& password) {
    (void)GetOptions();
    smtpPassword_ = password;
    return SaveOptions();
}

void TwClientSession::StartSyncListener() {
    osl::Guard hold(gui::Application::GetGlobalLock());
    const TwHandheldSyncOptions current = GetOptions().HandheldSyncOptions;
    if (services_.listenerOptions && services_.listenerOptions->Equals(current)) return;
    services_.listenerOptions = std::make_unique<TwHandheldSyncOptions>(current);
    StopSyncListener();
    if (!current.MonitorPort) return;
    // Held before its thread runs, so a listener giving up finds itself.
    services_.listener = std::make_unique<TwSyncListener>(current);
    if (!services_.listener->Start()) {
        services_.listener.reset();
        Report(tools::DiagnosticLevel::kError, "the handheld listener could not be started");
    }
}

void TwClientSession::FailSavesForTest(bool fail) { g_failSaves = fail; }

TwHelpIdMap& TwClientSession::GetHelpIdMap() {
    if (helpIdMap_ == nullptr) helpIdMap_ = std::make_unique<TwHelpIdMap>(false);
    return *helpIdMap_;
}

std::string TwClientSession::GetConfigFilePath() {
    const std::string folder = binding::Narrow(GetConfigDirectory());
    const tools::Path path = folder.empty() ? tools::Path(kConfigFileName) : tools::Path(folder).Append(kConfigFileName);
    return path.GetFullText();
}

TwOptions& TwClientSession::GetOptions() {
    if (!options_) LoadOptions();
    return *options_;
}

void TwClientSession::LoadOptions() {
    // The defaults take their names from the resources, which a program may
    // not have loaded yet.
    CreateResourceManager();
    options_ = std::make_unique<TwOptions>();
    smtpPassword_ = binding::UString();
    const std::string path = GetConfigFilePath();
    struct stat status {};
    if (!path.empty() && ::stat(path.c_str(), &status) == 0) {
        if ((status.st_mode & 077) != 0) {
            Report(tools::DiagnosticLevel::kWarning,
                   path + " may be read by other users; it holds passwords and is made private at the next save");
        }
        switch (ReadConfigFile(path, *options_)) {
            case LoadResult::kLoaded:
                NoteZoneApart(*options_);
                return;
            case LoadResult::kEmpty:
                break;
            case LoadResult::kDamaged: {
                options_ = std::make_unique<TwOptions>();
                smtpPassword_ = binding::UString();
                std::string aside;
                if (SetAside(path, aside)) {
                    Report(tools::DiagnosticLevel::kError, path + " is damaged; it was moved to " + aside +
                                                               " and the configuration starts from its defaults");
                } else {
                    saveRefused_ = true;
                    Report(tools::DiagnosticLevel::kError,
                           path + " is damaged and could not be moved aside (" + std::strerror(errno) +
                               "); the configuration starts from its defaults and the file is not written over");
                }
                break;
            }
            case LoadResult::kUnavailable:
                options_ = std::make_unique<TwOptions>();
                smtpPassword_ = binding::UString();
                saveRefused_ = true;
                break;
        }
    }
    SetDefaults(*options_);
}

TwClientSession::LoadResult TwClientSession::ReadConfigFile(const std::string& path, TwOptions& options) {
    auto unavailable = [&path](const std::string& why) {
        Report(tools::DiagnosticLevel::kError,
               path + " cannot be read (" + why +
                   "); the configuration starts from its defaults and the file is not written over");
        return LoadResult::kUnavailable;
    };
    auto damaged = [&path](const std::string& why) {
        Report(tools::DiagnosticLevel::kError, path + ": " + why);
        return LoadResult::kDamaged;
    };
    auto streamFailure = [&](uint32_t code, const char* name) {
        const std::string why = std::string("stream \"") + name + "\": " + tools::StorageErrorText(code);
        return code == tools::kErrorDamaged ? damaged(why) : unavailable(why);
    };

    tools::Ref<tools::Storage> storage;
    OpenStorageFile(storage, binding::Wide(path));
    const uint32_t error = storage->GetError();
    if (error == tools::kErrorNotStorage || error == tools::kErrorDamaged) return damaged(storage->GetErrorText());
    if (error != tools::kStorageOk) return unavailable(storage->GetErrorText());

    tools::Ref<tools::StorageStream> config;
    if (const uint32_t code = storage->OpenStream(kConfigStream, tools::kStorageRead, config); code != tools::kStorageOk) {
        return code == tools::kErrorNotFound ? LoadResult::kEmpty : streamFailure(code, kConfigStream);
    }
    if (config->GetSize() == 0) return LoadResult::kEmpty;
    if (!TwObjectStream::Read(options, *config)) {
        return damaged(std::string("the configuration record cannot be read: ") +
                       TwObjectStream::StatusText(TwObjectStream::LastReadStatus()));
    }

    tools::Ref<tools::StorageStream> secret;
    if (const uint32_t code = storage->OpenStream(kSmtpSecretStream, tools::kStorageRead, secret);
        code == tools::kStorageOk) {
        binding::UString password;
        uint32_t version = 0;
        if (!TwObjectStream::ReadObjectHeader(*secret, version) || version != kSmtpSecretVersion ||
            !TwObjectStream::ReadValue(GetUStringType(), TwPropertyFlags::kProtected, &password, *secret) ||
            secret->Remaining() != 0) {
            return damaged("the SMTP password cannot be read");
        }
        smtpPassword_ = std::move(password);
    } else if (code != tools::kErrorNotFound) {
        return streamFailure(code, kSmtpSecretStream);
    }

    // A file of the older form: the passwords in clear in streams of their
    // own, the record's Password empty. They are taken over, and the next
    // save writes them scrambled and drops these streams.
    tools::Ref<tools::StorageStream> smtp;
    if (const uint32_t code = storage->OpenStream(kSmtpPasswordStream, tools::kStorageRead, smtp);
        code == tools::kStorageOk) {
        std::vector<binding::UString> one;
        if (!TwServerPasswords::Read(*smtp, one) || one.size() != 1) {
            return damaged("the SMTP password cannot be read");
        }
        smtpPassword_ = std::move(one.front());
    } else if (code != tools::kErrorNotFound) {
        return streamFailure(code, kSmtpPasswordStream);
    }

    tools::Ref<tools::StorageStream> stored;
    if (const uint32_t code = storage->OpenStream(kPasswordStream, tools::kStorageRead, stored);
        code != tools::kStorageOk) {
        return code == tools::kErrorNotFound ? LoadResult::kLoaded : streamFailure(code, kPasswordStream);
    }
    std::vector<binding::UString> passwords;
    if (!TwServerPasswords::Read(*stored, passwords) || passwords.size() != options.CalendarServers.Count()) {
        return damaged("the server passwords do not match the configured servers");
    }
    for (uint16_t i = 0; i < options.CalendarServers.Count(); ++i) {
        options.CalendarServers.At(i)->Password = std::move(passwords[i]);
    }
    return LoadResult::kLoaded;
}

void TwClientSession::SetDefaults(TwOptions& options) {
    options.FirstWeekDay = TwHookRegistry::GetLocaleFirstWeekDay();
    options.WeekCountStart = gui::Settings::GetInternational().weekCountStart;

    TwCalendarServerPath* local = options.CalendarServers.Append();
    local->Name = TwResId(kLocalServerName).LoadUString();
    local->Uid = binding::UString();  // the local server
    TwCalendarOptions* calendar = local->Calendars.Append();
    calendar->ShowAlarms = 1;

    options.AddDefaultTemplates();
    if (TwEnvironmentOptions* tasks = options.NewTaskEnvironment(false, std::nullopt, std::nullopt)) {
        tasks->Uid = kTaskEnvironmentUid;
        tasks->Name = TwResId(kTaskEnvironmentName).LoadUString();
    }
    if (TwEnvironmentOptions* events = options.NewEventEnvironment(false, std::nullopt, std::nullopt)) {
        events->Uid = kEventEnvironmentUid;
        events->Name = TwResId(kEventEnvironmentName).LoadUString();
        options.DefaultEnvironmentUid = events->Uid;
    }
    // Named after SetUpDefaults, which makes every property but the Uid new.
    options.DefaultEnvironment.SetUpDefaults(kEventType);
    options.DefaultEnvironment.Name = TwResId(kEventEnvironmentName).LoadUString();
    options.SelectStandardStyles(options.DefaultEnvironment);
    // The fixed default zone suits only a desk in Central Europe: anywhere
    // else every time a new person sees would be hours off. So a new client
    // takes the system's zone when the server lists it; otherwise the fixed
    // one stands in and the person is told once.
    std::string why;
    if (std::optional<binding::UString> zone = GetSystemTimeZoneUid(why)) {
        options.TimeZoneUid = *zone;
        return;
    }
    options.TimeZoneUid = binding::UString(kDefaultTimeZone);
    timeZoneNote_ = "Times are shown in " + binding::Narrow(options.TimeZoneUid) + ": " + why + ".";
    Report(tools::DiagnosticLevel::kWarning, why + "; the configuration keeps its default zone " +
                                                 binding::Narrow(options.TimeZoneUid));
}

void TwClientSession::NoteZoneApart(const TwOptions& options) {
    // A configuration carried to another zone, or a system set to another,
    // keeps the zone it was made in; times then differ from the system's
    // clock, so the person is told which zone they are in.
    std::string why;
    const std::string name = GetSystemTimeZoneName();
    if (name.empty()) return;
    const std::optional<binding::UString> system = GetSystemTimeZoneUid(why);
    if (system && *system == options.TimeZoneUid) return;
    timeZoneNote_ = "Times are shown in " + binding::Narrow(options.TimeZoneUid) + ", not in the system's zone " +
                    name + ".";
}

tools::Date TwClientSession::GetShownToday() {
    const TwClientSession* session = GetIfExists();
    if (session == nullptr || !session->options_ || !session->localServer_) return tools::Date::Today();
    TwScheduleServer& server = *session->localServer_;
    tools::DateTime now = tools::DateTime::NowUtc();
    osl::Guard guard(server.GetLock());
    TwStoredContainer* zones = server.GetBaseContainer(binding::UString(TwScheduleServer::kTimeZonesName), {});
    const auto* zone =
        zones != nullptr ? dynamic_cast<const TwTimeZone*>(zones->FindByUid(session->options_->TimeZoneUid)) : nullptr;
    if (zone == nullptr || zone->removed != 0) return tools::Date::Today();
    zone->ToLocalTime(now);
    return now.GetDate();
}

void TwClientSession::ApplyReceiveOptions(const TwReceiveProtocolOptions& options) {
    TwMailReceiver& receiver = *services_.receiver;
    receiver.SetReceiveOptions(options);
    TwReceiveProtocolOptions result = receiver.GetReceiveOptions();
    // A disabled receiver drops its in-trays; the configuration keeps them,
    // so enabling it again finds them.
    if (!options.Enable) result.Intrays = options.Intrays;
    GetOptions().EMailReceiveOptions = result;
}

void TwClientSession::SetMailReceiveOptions(const TwReceiveProtocolOptions& options) {
    TwOptions& configuration = GetOptions();
    if (options.Equals(configuration.EMailReceiveOptions)) return;
    if (services_.receiver) {
        ApplyReceiveOptions(options);
    } else {
        configuration.EMailReceiveOptions = options;
    }
}

bool TwClientSession::SaveOptions() {
    if (!options_) return true;
    const std::string path = GetConfigFilePath();
    if (saveRefused_) {
        saveFailure_ = path + " could not be read and is not written over";
        Report(tools::DiagnosticLevel::kError, "the configuration is not saved: " + saveFailure_);
        return false;
    }
    std::string why;
    if (!WriteConfigFile(path, why)) {
        saveFailure_ = path + ": " + why;
        Report(tools::DiagnosticLevel::kError, "the configuration could not be saved to " + saveFailure_);
        return false;
    }
    return true;
}

std::string TwClientSession::SaveFailureText() const {
    std::string text = binding::Narrow(TwResId(kSaveFailedText).LoadUString());
    const std::string field = "$(REASON)";
    if (const size_t at = text.find(field); at != std::string::npos) text.replace(at, field.size(), saveFailure_);
    return text;
}

bool TwClientSession::SaveOptionsOrTell() {
    if (SaveOptions()) return true;
    PostMessageBox(gui::kMessageOk | gui::kMessageError, SaveFailureText(), kSaveFailedText);
    return false;
}

bool TwClientSession::WriteConfigFile(const std::string& path, std::string& why) {
    const tools::Path target(path);
    std::error_code error;
    // A first run may have no configuration folder yet.
    if (!MakePrivateFolder(target.GetParent(), &error)) {
        why = "the folder cannot be made: " + error.message();
        return false;
    }
    // A new private file beside the old one; it replaces it only when whole.
    const std::optional<tools::Path> fresh =
        tools::CreateUniqueFile(target.GetParent(), target.GetFileName() + ".new-", &error);
    if (!fresh) {
        why = "no new file can be made beside it: " + error.message();
        return false;
    }
    const std::string freshPath = fresh->GetText();
    auto fail = [&](std::string text) {
        RemoveUnfinished(freshPath);
        why = std::move(text);
        return false;
    };
    {
        tools::Ref<tools::Storage> storage;
        OpenStorageFile(storage, binding::Wide(freshPath));
        if (storage->GetError() != tools::kStorageOk) return fail(storage->GetErrorText());

        // Each server's Password goes out inside the record, scrambled as a
        // protected value; the file is private (0600).
        tools::Ref<tools::StorageStream> config;
        uint32_t code = storage->OpenStream(kConfigStream, tools::kStorageWrite, config);
        if (code != tools::kStorageOk) return fail(tools::StorageErrorText(code));
        if (!TwObjectStream::Write(*options_, *config) || !config->Close()) {
            return fail("the record was not written: " + config->GetFailureText());
        }
        if (!smtpPassword_.IsEmpty()) {
            tools::Ref<tools::StorageStream> smtp;
            code = storage->OpenStream(kSmtpSecretStream, tools::kStorageWrite, smtp);
            if (code != tools::kStorageOk) return fail(tools::StorageErrorText(code));
            // The header fixes the stream's form version, which the text's form follows.
            TwObjectStream::WriteObjectHeader(*smtp, kSmtpSecretVersion);
            if (!TwObjectStream::WriteValue(GetUStringType(), TwPropertyFlags::kProtected, &smtpPassword_, *smtp) ||
                !smtp->Close()) {
                return fail("the SMTP password was not written: " + smtp->GetFailureText());
            }
        }
    }  // the storage closes here, its log folded into the file
    if (g_failSaves) return fail("saves are made to fail");
    if (const int code = tools::SyncPath(freshPath); code != 0) {
        return fail("the new file was not synced: " + std::error_code(code, std::generic_category()).message());
    }
    if (::rename(freshPath.c_str(), path.c_str()) != 0) {
        return fail("the new file did not replace it: " + std::error_code(errno, std::generic_category()).message());
    }
    (void)tools::SyncPath(target.GetParent().GetText());
    return true;
}

void TwClientSession::ReleaseServerConnections() {
    while (!connections_.empty()) {
        std::shared_ptr<TwServerConnection> last = std::move(connections_.back());
        connections_.pop_back();
        // Also when held elsewhere: nothing reopens a server after the
        // session.
        last->Close();
        last.reset();
    }
}

std::shared_ptr<TwServerConnection> TwClientSession::GetServerConnection(const TwCalendarServerPath& path) {
    if (std::shared_ptr<TwServerConnection> found = FindServerConnection(path)) return found;
    std::shared_ptr<TwServerConnection> made = TwServerConnection::Create(path);
    connections_.push_back(made);
    return made;
}

std::shared_ptr<TwServerConnection> TwClientSession::FindServerConnection(const TwCalendarServerPath& path) const {
    TwCalendarServerPath held;
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
        (*it)->GetServerPath(held);
        if (held.Uid == path.Uid) return *it;
    }
    // The same server but for its calendars and Uid.
    TwCalendarServerPath key = path;
    key.Calendars = TwCalendarOptionsList();
    key.Uid = binding::UString();
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
        (*it)->GetServerPath(held);
        held.Calendars = TwCalendarOptionsList();
        held.Uid = binding::UString();
        if (held.Equals(key)) return *it;
    }
    return nullptr;
}

std::shared_ptr<TwServerConnection> TwClientSession::GetDefaultServerConnection() {
    const TwCalendarServerPath* local = GetOptions().FindCalendarServer(binding::UString());
    if (local == nullptr) return nullptr;
    const TwCalendarServerPath path = *local;
    return GetServerConnection(path);
}

void TwClientSession::UpdateServerConnections() {
    TwOptions& options = GetOptions();
    for (uint16_t i = options.CalendarServers.Count(); i-- > 0;) {
        const TwCalendarServerPath path = *options.CalendarServers.At(i);
        bool alarms = false;
        for (uint16_t c = 0; c < path.Calendars.Count(); ++c) alarms = alarms || path.Calendars.At(c)->ShowAlarms != 0;
        if (alarms) (void)GetServerConnection(path);
    }
    // A copy: applying a path may connect, and a connection may ask for
    // contexts again.
    const std::vector<std::shared_ptr<TwServerConnection>> contexts = connections_;
    TwCalendarServerPath held;
    for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
        TwServerConnection& context = **it;
        context.GetServerPath(held);
        const TwCalendarServerPath* found = options.FindCalendarServer(held.Uid);
        if (found != nullptr) {
            const TwCalendarServerPath entry = *found;
            const TwCalendarServerPath applied = context.GetAppliedEntry();
            if (entry.ServerURL != applied.ServerURL || entry.Password != applied.Password ||
                entry.Login != applied.Login || entry.ShareCalendar != applied.ShareCalendar ||
                entry.SharePort != applied.SharePort) {
                context.SetServerPath(entry);
                context.ApplyServerPath();
                continue;
            }
            if (!entry.Equals(held)) {
                context.SetServerPath(entry);
                context.StartReminders();
            }
        }
        // Only a view the context holds: a new zone is no reason to connect.
        const LocalDataViewRef view = context.GetConnectedDataView();
        if (view.object != nullptr && view.object->GetTimeZoneUid() != options.TimeZoneUid) {
            view.object->setTimeZone(options.TimeZoneUid);
        }
    }
}

void TwClientSession::CloseLocalServer() {
    if (!localServer_) return;
    // The last view's clean-up may still hold the server on a worker; it
    // ends first, so that the server closes here and saves what it must
    // before the session (and the program) goes. Another holder keeps it.
    localServer_->WaitForRequests();
    localServer_ = nullptr;
}

tools::Ref<TwScheduleServer> TwClientSession::GetLocalServer() {
    if (localServer_) return localServer_;
    const std::string path = binding::Narrow(GetLocalCalendarPath());
    std::error_code made;
    const tools::Path dataFolder = tools::Path(path).GetParent();
    (void)MakePrivateFolder(dataFolder.GetParent(), &made);  // a failure shows in the open
    (void)MakePrivateFolder(dataFolder, &made);
    const bool existed = tools::Exists(tools::Path(path));
    tools::Ref<tools::Storage> root;
    OpenStorageFile(root, binding::Wide(path));
    // The storage's log files take the mode of the storage file.
    if (!existed) {
        for (const char* suffix : {"", "-wal", "-shm"}) (void)tools::MakePrivate(path + suffix);
    }
    if (!root || root->GetError() != tools::kStorageOk) {
        Report(tools::DiagnosticLevel::kError,
               "the local calendar " + path + " cannot be opened: " + (root ? root->GetErrorText() : std::string()));
        return nullptr;
    }
    tools::Ref<tools::Storage> data = root->OpenSubStorage("data", std::string_view(), tools::kStorageReadWrite);
    if (!data) {
        Report(tools::DiagnosticLevel::kError, "the local calendar " + path + " has no usable data storage");
        return nullptr;
    }
    localServer_ = tools::Make<TwScheduleServer>(data, std::make_unique<TwDefaultCalendarProvider>(), binding::UString());
    TwServerOptions* serverOptions = localServer_->GetServerOptions();
    serverOptions->ConfigDirectory = GetConfigDirectory();
    const std::string share = gui::PathSettingsTable::Get().GetText(gui::kPathShare);
    if (!share.empty()) {
        const std::string first = share.substr(0, share.find(';'));
        serverOptions->TemplateDirectory = binding::Wide(tools::Path(first).Append("wizard").GetText());
    }
    serverOptions->DataDirectory = GetStorageDirectory();
    return localServer_;
}

bool TwClientSession::GetServerHostAndPort(const binding::UString& url, binding::UString& host,
                                           binding::UString& port) {
    if (!url.IsEmpty()) {
        SplitServerUrl(url, host, port);
        return true;
    }
    if (const tools::Ref<TwScheduleServer> server = GetLocalServer()) {
        host = server->GetHostName();
        port = server->GetPort();
    }
    return true;
}
