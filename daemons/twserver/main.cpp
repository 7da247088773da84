// twserver: opens the schedule storage of a data folder, creates its schedule
// server, offers its data view ("kelvarn.schedule.DataView", nothing else) to
// remote clients on a broker at the port, and keeps it until SIGTERM or
// SIGINT, then closes it cleanly.
//
//   twserver -p PORT [-c CONFIGDIR] [-d DATADIR]
//
// The storage is DATADIR/schedule.cal (its sub-storage "data", as the local
// calendar of the client keeps it); the stored class definitions live beside
// it in DATADIR/format.cal, so the data never travels without them. The
// settings are read from CONFIGDIR/twserver.conf; a new storage takes its time
// zones from CONFIGDIR/defcal.txt, which is copied there from the install's
// res folder when missing.
//
// The broker listens on the settings' ListenAddress (127.0.0.1 by default).
// The wire carries logins and data in clear, so another address needs
// AllowClearTextRemote=true. Each client gets a data view of its own that
// acts for nobody until it logs in, and goes with the client's connection.
//
// Signals are blocked in every thread from the start and taken with sigwait
// by the main thread, so no work happens in a signal handler. Everything the
// program creates (the data folder, the storages and their side files) is
// for its owner only.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwServerSettings.h"
#include "core/protocols/BuildNotificationHtml.h"
#include "core/protocols/TwCoreProtocolProvider.h"
#include "core/protocols/TwProtocolProvider.h"
#include "core/protocols/exService_getProvider.h"
#include "core/dataview/TwStorageFile.h"
#include "core/dataview/TwStorageRebuild.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/values/TwObjectStream.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "daemons/twserver/ServerControlPipe.h"
#include "platform/binding/exceptions.h"
#include "rox/binding/remote_connection.h"
#include "rox/binding/remote_offer.h"
#include "platform/binding/service_manager.h"
#include "platform/binding/ustring.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path.h"
#include "platform/tools/ref.h"
#include "platform/tools/resource_manager.h"
#include "platform/tools/storage.h"

namespace {

using binding::UString;
using binding::Wide;

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kStorageFileName = "schedule.cal";
constexpr const char* kFormatFileName = "format.cal";
constexpr const char* kDataStorageName = "data";
constexpr const char* kDefaultDataFileName = "defcal.txt";
constexpr const char* kDefaultDataDir = "./data";
constexpr const char* kConfigFolderName = "quorvel";
constexpr const char16_t* kDataViewService = u"kelvarn.schedule.DataView";

constexpr const char* kUsage =
    "usage: twserver -p PORT [-c CONFIGDIR] [-d DATADIR]\n"
    "  -p PORT       the port clients connect to, also named in calendar URLs (1 to 65535)\n"
    "  -c CONFIGDIR  folder of twserver.conf and defcal.txt\n"
    "                (default: $QUORHOME, else $XDG_CONFIG_HOME/quorvel, else ~/.config/quorvel)\n"
    "  -d DATADIR    folder of schedule.cal and format.cal (default: ./data)\n"
    "  -h            show this text\n";

void Say(const std::string& line) {
    std::fprintf(stdout, "twserver: %s\n", line.c_str());
    std::fflush(stdout);
}
// A line may name its level first ("warning: ..."), as the server's problems do.
void Complain(const std::string& line, tools::DiagnosticLevel level = tools::DiagnosticLevel::kError) {
    std::string_view text = line;
    level = tools::TakeDiagnosticLevel(text, level);
    tools::Diagnose(level, "twserver", text);
}

struct Arguments {
    std::string port;
    std::string configDir;
    std::string dataDir;
    bool help = false;
};

std::optional<std::string> ValidPort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return std::to_string(value);
}

// The configuration folder when none is given.
std::string DefaultConfigDir() {
    const char* quorHome = std::getenv("QUORHOME");
    if (quorHome != nullptr && *quorHome != '\0') return quorHome;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg != '\0') return std::string(xdg) + "/" + kConfigFolderName;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + "/.config/" + kConfigFolderName;
    return {};
}

// Nothing on error; why says what is wrong.
std::optional<Arguments> ParseArguments(int argc, char** argv, std::string& why) {
    Arguments out;
    bool havePort = false, haveConfig = false, haveData = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            return out;
        }
        bool* seen = nullptr;
        std::string* target = nullptr;
        if (arg == "-p") {
            seen = &havePort;
            target = &out.port;
        } else if (arg == "-c") {
            seen = &haveConfig;
            target = &out.configDir;
        } else if (arg == "-d") {
            seen = &haveData;
            target = &out.dataDir;
        } else {
            why = "unknown argument \"" + std::string(arg) + "\"";
            return std::nullopt;
        }
        if (*seen) {
            why = std::string(arg) + " is given twice";
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            why = std::string(arg) + " needs a value";
            return std::nullopt;
        }
        *seen = true;
        *target = argv[++i];
        if (target->empty()) {
            why = std::string(arg) + " needs a value that is not empty";
            return std::nullopt;
        }
    }
    if (!havePort) {
        why = "no port (-p) given";
        return std::nullopt;
    }
    const std::optional<std::string> port = ValidPort(out.port);
    if (!port) {
        why = "the port \"" + out.port + "\" is not a number from 1 to 65535";
        return std::nullopt;
    }
    out.port = *port;
    if (!haveData) out.dataDir = kDefaultDataDir;
    if (haveConfig && !tools::IsDirectory(tools::Path(out.configDir))) {
        why = "the configuration folder " + out.configDir +
              (tools::Exists(tools::Path(out.configDir)) ? " is not a folder" : " does not exist");
        return std::nullopt;
    }
    if (!haveConfig) {
        out.configDir = DefaultConfigDir();
        if (out.configDir.empty()) {
            why = "no configuration folder: give -c, or set QUORHOME or HOME";
            return std::nullopt;
        }
    }
    return out;
}

class ConfigDefaultDataProvider final : public TwDefaultDataProvider {
public:
    explicit ConfigDefaultDataProvider(std::string path) : path_(std::move(path)) {}
    void GetDefaultDataPath(UString& path) override { path = Wide(path_); }

private:
    std::string path_;
};

// Creates the data folder (owner only) when it does not exist.
bool PrepareDataDir(const std::string& dir, std::string& why) {
    const tools::Path path(dir);
    if (tools::IsDirectory(path)) return true;
    if (tools::Exists(path)) {
        why = "the data folder " + dir + " is not a folder";
        return false;
    }
    std::error_code error;
    if (!tools::CreateDirectories(path, &error)) {
        why = "the data folder " + dir + " could not be made: " + error.message();
        return false;
    }
    ::chmod(dir.c_str(), 0700);
    return true;
}

// A configuration folder without default data gets the installed copy, so a
// new storage takes its time zones from it. An existing file is the
// operator's and stays as it is.
void ProvideDefaultData(const std::string& configDir) {
    const tools::Path target = tools::Path(configDir).Append(kDefaultDataFileName);
    if (tools::Exists(target)) return;
    const std::string folder = tools::GetResourceFolder();
    const std::string source = folder.empty() ? std::string() : tools::Path(folder).Append(kDefaultDataFileName).GetText();
    if (source.empty() || !tools::Exists(tools::Path(source))) {
        Complain("warning: no installed " + std::string(kDefaultDataFileName) + " to copy into " + configDir +
                 "; a new storage gets no time zones");
        return;
    }
    std::error_code error;
    if (!tools::IsDirectory(tools::Path(configDir))) {
        if (!tools::CreateDirectories(tools::Path(configDir), &error)) {
            Complain("warning: the configuration folder " + configDir + " could not be made: " + error.message());
            return;
        }
        ::chmod(configDir.c_str(), 0700);
    }
    if (!std::filesystem::copy_file(source, target.GetText(), std::filesystem::copy_options::skip_existing, error)) {
        if (error) Complain("warning: " + source + " could not be copied into " + configDir + ": " + error.message());
        return;
    }
    ::chmod(target.GetText().c_str(), 0600);
    Say("default time zones copied into " + target.GetText());
}

// A warning when users other than the owner have any access to path.
void WarnIfOpenToOthers(const std::string& what, const std::string& path, mode_t meant) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
    char modes[2][8];
    std::snprintf(modes[0], sizeof modes[0], "%04o", static_cast<unsigned>(info.st_mode & 07777));
    std::snprintf(modes[1], sizeof modes[1], "%04o", static_cast<unsigned>(meant));
    Complain("warning: " + what + " " + path + " is open to other users (mode " + modes[0] + "); make it " + modes[1]);
}

// A link whose target is missing: opening through it would create a file
// wherever it points. True (why set) when path is one.
bool IsDanglingLink(const std::string& path, std::string& why) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    if (::stat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(path, error).string();
    why = path + " is a link to " + (target.empty() ? std::string("a file") : target) +
          ", which does not exist; twserver does not create a storage through a link";
    return true;
}

// What the storage layer said, as a line for the operator.
std::string DescribeOpenFailure(const std::string& file, const tools::Storage& storage,
                                const TwStorageRebuild& rebuild) {
    std::string text;
    switch (storage.GetError()) {
        case tools::kErrorInUse:
            text = "the storage " + file + " is in use by another process (is another twserver running on it?)";
            break;
        case tools::kErrorNotStorage:
            text = "the file " + file + " is not a usable schedule storage";
            break;
        default:
            text = "the storage " + file + " could not be opened: " + storage.GetErrorText();
            break;
    }
    if (rebuild.outcome != TwStorageRebuild::Outcome::kNotTried) text += "; " + rebuild.Describe();
    return text;
}

// Makes the service that gives each client a data view of server, and offers
// it on a broker at the listen address and port. Null when it cannot listen.
std::unique_ptr<binding::RemoteOffer> OfferDataView(TwScheduleServer* server, const TwServerSettings& settings,
                                                    const std::string& port) {
    static bool registered = false;
    if (!registered) {
        // The server outlives the offer, which ends every client before it goes.
        registered = binding::ServiceManager::Instance().Register(kDataViewService, [server] {
            const tools::Ref<TwDataView> view = tools::Make<TwDataView>();
            view->MarkRemote();
            try {
                view->Attach(server);
            } catch (const binding::Exception&) {
                return binding::Reference<binding::XInterface>();
            }
            return binding::Reference<binding::XInterface>(static_cast<XRemoteScheduleDataView*>(view.get()));
        });
        if (!registered) return nullptr;
    }
    const std::string& address = settings.GetListenAddress();
    const std::string host = address.find(':') == std::string::npos ? address : "[" + address + "]";
    // What one peer may make the server hold: bytes of queued requests per
    // connection, and clients (one thread each) at once.
    binding::RemoteOffer::SetMaxQueuedBytes(settings.GetMaxQueuedBytes());
    std::unique_ptr<binding::RemoteOffer> offer = binding::RemoteOffer::Start(
        "rox://" + host + ":" + port, {{binding::UString(kDataViewService), GetXRemoteScheduleDataViewRoxType()}});
    if (offer) offer->SetMaxClients(settings.GetMaxClients());
    return offer;
}
// Notification mail: the messaging system, its spool <data>/mail-spool with
// the SMTP delivery, and the mailto send protocol. In-process only: the
// broker offers the data view alone, so the server is no relay. Going out of
// scope sends what is queued into the spool and stops the delivery.
class MailService {
public:
    bool Start(const std::string& dataDir, const TwServerSettings& settings, std::string& why) {
        mail::DeliverySettings delivery;
        delivery.spoolFolder = tools::Path(dataDir).Append("mail-spool").GetText();
        delivery.envelopeSender = settings.GetSmtpEnvelopeSender();
        (void)mail::ParseStartTls(settings.GetSmtpStartTls(), delivery.startTls);
        delivery.user = settings.GetSmtpUser();
        delivery.password = settings.GetSmtpPassword();
        mail::RegisterMailServices();
        if (!mail::StartDelivery(delivery, why)) return false;
        binding::ServiceManager::Factory factory;
        (void)exService_getProvider(TwProtocolProvider::kImplementationName, factory);
        registered_ = factory && binding::ServiceManager::Instance().Register(TwProtocolProvider::kServiceName, factory);
        return true;
    }
    ~MailService() {
        if (registered_) {
            auto& manager = binding::ServiceManager::Instance();
            const auto provider = manager.CreateInstance(TwProtocolProvider::kServiceName);
            if (auto* p = binding::CastTo<TwProtocolProvider>(provider.get())) p->dispose();
            (void)manager.Unregister(TwProtocolProvider::kServiceName);
        }
        mail::StopDelivery();
    }

private:
    bool registered_ = false;
};

// Notification of other servers' calendars (and of this one's): the
// schedule send protocol, with the runtime's connection service its send
// threads connect through. In-process only, like the mail: the broker
// offers the data view alone. Only the servers the settings' PeerServers
// list are ever connected to. Going out of scope ends the send threads.
class CoreSendService {
public:
    void Start(const TwServerSettings& settings) {
        (void)binding::RemoteConnection::RegisterService();
        binding::ServiceManager::Factory factory;
        (void)exService_getProvider(TwCoreProtocolProvider::kImplementationName, factory);
        registered_ = factory && binding::ServiceManager::Instance().Register(TwCoreProtocolProvider::kServiceName, factory);
        if (!registered_) return;
        const auto provider = binding::ServiceManager::Instance().CreateInstance(TwCoreProtocolProvider::kServiceName);
        if (auto* p = binding::CastTo<TwCoreProtocolProvider>(provider.get())) p->SetSettings(settings);
        const std::vector<std::string>& peers = settings.GetPeerServers();
        std::string list;
        for (const std::string& peer : peers) list += (list.empty() ? "" : ", ") + peer;
        Say("calendar URLs name host " + settings.GetHostName() + "; peer servers: " + (list.empty() ? "none" : list));
    }
    // The server whose own calendars are delivered to in this process.
    void SetLocalServer(const tools::Ref<TwScheduleServer>& server) {
        if (!registered_) return;
        const auto provider = binding::ServiceManager::Instance().CreateInstance(TwCoreProtocolProvider::kServiceName);
        if (auto* p = binding::CastTo<TwCoreProtocolProvider>(provider.get())) p->SetLocalServer(server);
    }
    // Before the server goes: a send thread may hold one of its data views.
    void Stop() {
        if (!registered_) return;
        auto& manager = binding::ServiceManager::Instance();
        const auto provider = manager.CreateInstance(TwCoreProtocolProvider::kServiceName);
        (void)manager.Unregister(TwCoreProtocolProvider::kServiceName);
        if (auto* p = binding::CastTo<TwCoreProtocolProvider>(provider.get())) p->dispose();
        registered_ = false;
    }
    ~CoreSendService() { Stop(); }

private:
    bool registered_ = false;
};

// Runs the server; the exit code.
int Serve(const Arguments& args) {
    TwServerSettings settings;
    {
        const std::string file = tools::Path(args.configDir).Append(TwServerSettings::kFileName).GetText();
        std::vector<std::string> warnings;
        std::string why;
        const bool loaded = settings.LoadFile(file, &warnings, &why);
        for (const std::string& warning : warnings) Complain(warning, tools::DiagnosticLevel::kWarning);
        if (!loaded) {
            Complain("bad settings: " + why);
            return kExitFailure;
        }
        if (!settings.IsLoopbackListenAddress() && !settings.GetAllowClearTextRemote()) {
            Complain("the listen address " + settings.GetListenAddress() +
                     " is not a loopback address and the wire carries passwords in clear; set " +
                     TwServerSettings::kAllowClearTextRemoteKey + "=true in " + file + " to allow it");
            return kExitFailure;
        }
        // Before any stored object is read: protected properties use this key.
        if (!settings.GetProtectionKey().empty()) TwObjectStream::SetProtectionKey(settings.GetProtectionKey());
        // Checked when read, so it is taken here.
        (void)SetWebCalendarAddress(settings.GetWebCalendarAddress());
    }

    ProvideDefaultData(args.configDir);

    std::string why;
    if (!PrepareDataDir(args.dataDir, why)) {
        Complain(why);
        return kExitFailure;
    }
    const std::string dataDir = tools::Path(args.dataDir).GetFullText();
    if (dataDir.empty()) {
        Complain("the data folder " + args.dataDir + " has no full path");
        return kExitFailure;
    }
    const std::string storageFile = tools::Path(dataDir).Append(kStorageFileName).GetText();
    const std::string formatFile = tools::Path(dataDir).Append(kFormatFileName).GetText();
    for (const std::string& file : {storageFile, formatFile}) {
        if (IsDanglingLink(file, why)) {
            Complain(why);
            return kExitFailure;
        }
    }
    WarnIfOpenToOthers("the data folder", dataDir, 0700);

    tools::Ref<tools::Storage> root;
    TwStorageRebuild rebuild;
    OpenStorageFile(root, Wide(storageFile), &rebuild);
    if (!root || root->GetError() != tools::kStorageOk) {
        Complain(root ? DescribeOpenFailure(storageFile, *root, rebuild)
                      : "the storage " + storageFile + " could not be opened");
        return kExitFailure;
    }
    if (rebuild.outcome == TwStorageRebuild::Outcome::kReplaced) {
        Complain("warning: the file " + storageFile + " was not a usable schedule storage; " + rebuild.Describe());
    }
    WarnIfOpenToOthers("the storage file", storageFile, 0600);
    root->SetCommitLimits(settings.GetCommitGroupWrites(),
                          std::chrono::milliseconds(settings.GetCommitGroupDelayMs()));
    tools::Ref<tools::Storage> data = root->OpenSubStorage(kDataStorageName, std::string_view(),
                                                           tools::kStorageReadWrite);
    if (!data) {
        Complain("the storage " + storageFile + " has no usable \"" + kDataStorageName + "\" part");
        return kExitFailure;
    }

    // Before any stored container: it decides how their objects are read.
    TwFormatManager* manager = CreateFormatManager(Wide(formatFile));
    if (!manager->IsUsable()) {
        Complain("the class definitions " + formatFile + " are not usable: " + manager->GetErrorText());
        DeleteFormatManager();
        return kExitFailure;
    }

    int code = kExitOk;
    {
        // Before the server, which hands the mail options to the protocol.
        MailService mail;
        if (!mail.Start(dataDir, settings, why)) {
            Complain("mail delivery cannot start: " + why);
            DeleteFormatManager();
            return kExitFailure;
        }
        // Before the server, which hands the send options to the protocol.
        CoreSendService coreSend;
        coreSend.Start(settings);
        const std::string defaultData = tools::Path(args.configDir).Append(kDefaultDataFileName).GetText();
        tools::Ref<TwScheduleServer> server = tools::Make<TwScheduleServer>(
            data, std::make_unique<ConfigDefaultDataProvider>(defaultData), Wide(args.port), settings);
        // Its own invitations never pass through the broker.
        coreSend.SetLocalServer(server);

        bool usable = true;
        for (const char16_t* name : {TwScheduleServer::kResourcesName, TwScheduleServer::kTimeZonesName}) {
            const TwStoredContainer* container = server->GetBaseContainer(UString(name), UString());
            usable = usable && container != nullptr && container->GetLoadError() == 0;
        }
        for (const std::string& problem : server->TakeProblems()) Complain(problem);
        if (!usable || server->GetWriteFailureCount() != 0) {
            Complain("the storage " + storageFile + " cannot be served");
            code = kExitFailure;
        } else if (std::unique_ptr<binding::RemoteOffer> offer = OfferDataView(server.get(), settings, args.port);
                   !offer) {
            Complain("cannot listen on " + settings.GetListenAddress() + " port " + args.port);
            code = kExitFailure;
        } else {
            Say("storage " + storageFile);
            // What each client was given goes with its connection; the
            // count shows it to the operator.
            offer->SetClientEnded([] {
                Say("a client left; data views open: " + std::to_string(TwDataView::GetLiveCount()));
            });
            Say("ready on port " + args.port);
            // Under qschdled: its watcher's stop ends the server as SIGTERM does.
            ServerControlPipe control;
            if (control.Connect(args.port, [](bool accepting) {
                    Say(accepting ? "taking new clients again" : "taking no new clients");
                })) {
                Say("control pipe connected");
                offer->SetAdmission([&control] { return control.IsAcceptingClients(); });
            }

            sigset_t stop;
            sigemptyset(&stop);
            sigaddset(&stop, SIGTERM);
            sigaddset(&stop, SIGINT);
            int signal = 0;
            while (sigwait(&stop, &signal) != 0) {
            }
            Say(std::string("stopping (") + (signal == SIGTERM ? "SIGTERM" : "SIGINT") + ")");
            // Clients go first, and their data views with them; then the work
            // they left queued, which still reads the class definitions.
            offer.reset();
            server->GetScheduler()->WaitUntilIdle();

            // Once more here, where a failure can still change the exit code.
            if (!server->ApplyServerOptions()) code = kExitFailure;
            for (const std::string& problem : server->TakeProblems()) Complain(problem);
        }
        coreSend.Stop();
        // The last reference: options written, containers closed.
        server.Clear();
    }
    data.Clear();
    DeleteFormatManager();
    root.Clear();
    if (code == kExitOk) Say("stopped");
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    ::umask(077);
    // Blocked before any thread exists, so every thread inherits the mask and
    // only sigwait below takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0) {
        Complain("the stop signals could not be blocked");
        return kExitFailure;
    }
    ::signal(SIGPIPE, SIG_IGN);

    std::string why;
    const std::optional<Arguments> args = ParseArguments(argc, argv, why);
    if (!args) {
        Complain(why);
        Complain(kUsage, tools::DiagnosticLevel::kInfo);
        return kExitUsage;
    }
    if (args->help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    try {
        return Serve(*args);
    } catch (const std::exception& e) {
        Complain(std::string("stopped by an error: ") + e.what());
        return kExitFailure;
    }
}
