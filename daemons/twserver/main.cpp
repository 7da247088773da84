// twserver: the scheduling server. Opens the schedule storage of a data
// folder (see ServerStorage), creates its schedule server, offers its data
// view ("kelvarn.schedule.DataView", nothing else) to remote clients on a
// broker at the port, and keeps it until SIGTERM or SIGINT, then closes it
// cleanly. With -adduser it adds one user to a storage no server holds and
// ends (AddUserCommand).
//
// The broker listens on the settings' ListenAddress (127.0.0.1 by default).
// The wire carries logins and data in clear, so another address needs
// AllowClearTextRemote=true. Each client gets a data view of its own that
// acts for nobody until it logs in, and goes with the client's connection.
// The port is tried before anything is written, so a busy one leaves no
// trace.
//
// Signals are blocked in every thread from the start and taken with sigwait
// by the main thread, so no work happens in a signal handler.
#include <malloc.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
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
#include <vector>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwServerOptions.h"
#include "core/dataview/TwServerSettings.h"
#include "core/protocols/TwCoreProtocolProvider.h"
#include "core/protocols/TwProtocolProvider.h"
#include "core/protocols/exService_getProvider.h"
#include "core/protocols/TwSendQueue.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwLibraryServices.h"
#include "daemons/twserver/AddUserCommand.h"
#include "daemons/twserver/ServerControlPipe.h"
#include "daemons/twserver/ServerStorage.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/binding/ustring.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/osl/socket_address.h"
#include "platform/osl/stream_socket.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path.h"
#include "platform/tools/program_arguments.h"
#include "platform/tools/resource_manager.h"
#include "platform/tools/ref.h"
#include "rox/binding/remote_connection.h"
#include "rox/binding/remote_offer.h"

namespace {

using binding::UString;
using binding::Wide;

constexpr std::string_view kProgram = "twserver";
constexpr const char* kDefaultDataDir = "./data";
constexpr const char* kConfigFolderName = "quorvel";
constexpr const char16_t* kDataViewService = u"kelvarn.schedule.DataView";

const tools::ProgramDescription& Description() {
    static const tools::ProgramDescription description = [] {
        tools::ProgramDescription d(kProgram,
                                    "the scheduling server: serves the calendars of a data folder to remote clients");
        d.usage = {"-p PORT [-c CONFIGDIR] [-d DATADIR]",
                   "[-c CONFIGDIR] [-d DATADIR] -adduser LOGIN [-admin] [-name NAME] < PASSWORD"};
        d.options = {
            {"", 'p', "PORT", "the port clients connect to, also named in calendar URLs (1 to 65535)"},
            {"", 'c', "CONFIGDIR", "folder of twserver.conf and defcal.txt (default: see below)"},
            {"", 'd', "DATADIR", "folder of schedule.cal and format.cal (default: ./data)"},
            {"-adduser", 0, "LOGIN", "add a user with the password read from standard input, then end"},
            {"-admin", 0, {}, "with -adduser: the user administrates the server"},
            {"-name", 0, "NAME", "with -adduser: the name others find the user by (default: LOGIN)"},
        };
        d.notes =
            "The default configuration folder is $QUORHOME, else $XDG_CONFIG_HOME/quorvel, else\n"
            "~/.config/quorvel. -adduser works while no server runs on the data folder.\n";
        return d;
    }();
    return description;
}

void Say(const std::string& line) {
    std::fprintf(stdout, "twserver: %s\n", line.c_str());
    std::fflush(stdout);
}
// A line may name its level first ("warning: ..."), as the server's problems do.
void Complain(const std::string& line, tools::DiagnosticLevel level = tools::DiagnosticLevel::kError) {
    std::string_view text = line;
    level = tools::TakeDiagnosticLevel(text, level);
    tools::Diagnose(level, kProgram, text);
}

struct Arguments {
    std::string port;
    std::string configDir;
    std::string dataDir;
    std::optional<AddUserCommand::Request> addUser;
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

// Nothing when the program ends at once with code.
std::optional<Arguments> ParseArguments(int argc, char** argv, int& code) {
    const std::optional<tools::ProgramArguments> given =
        tools::ProgramArguments::Parse(Description(), argc, argv, code);
    if (!given) return std::nullopt;
    auto usage = [&](const std::string& why) {
        code = tools::ReportUsageError(kProgram, why);
        return std::nullopt;
    };
    Arguments out;
    out.dataDir = given->Get("d").value_or(kDefaultDataDir);
    if (const std::optional<std::string> login = given->Get("adduser")) {
        out.addUser = AddUserCommand::Request{*login, given->Get("name").value_or(""), given->Has("admin")};
    } else if (given->Has("admin") || given->Has("name")) {
        return usage(std::string(given->Has("admin") ? "-admin" : "-name") + " goes with -adduser");
    }
    if (const std::optional<std::string> port = given->Get("p")) {
        const std::optional<std::string> valid = ValidPort(*port);
        if (!valid) return usage("the port \"" + *port + "\" is not a number from 1 to 65535");
        out.port = *valid;
    } else if (!out.addUser) {
        return usage("no port (-p) given");
    }
    if (const std::optional<std::string> config = given->Get("c")) {
        out.configDir = *config;
        if (!tools::IsDirectory(tools::Path(out.configDir))) {
            return usage("the configuration folder " + out.configDir +
                         (tools::Exists(tools::Path(out.configDir)) ? " is not a folder" : " does not exist"));
        }
    } else {
        out.configDir = DefaultConfigDir();
        if (out.configDir.empty()) return usage("no configuration folder: give -c, or set QUORHOME or HOME");
    }
    return out;
}

// The runtime URL of the broker at address and port (an IPv6 address
// bracketed).
std::string ListenUrl(const std::string& address, const std::string& port) {
    const std::string host = address.find(':') == std::string::npos ? address : "[" + address + "]";
    return "rox://" + host + ":" + port;
}

// Whether the broker could listen on the address and port now; why says
// what the system answered when not.
bool CanListen(const std::string& address, const std::string& port, std::string& why) {
    const osl::SocketAddress where =
        osl::SocketAddress::FromNumericHost(address, static_cast<uint16_t>(std::stoul(port)));
    if (!where.IsValid()) {
        why = "the listen address " + address + " is not a numeric address";
        return false;
    }
    const int error = osl::ListenError(where);
    if (error == 0) return true;
    why = "cannot listen on " + address + " port " + port + ": " + std::strerror(error);
    return false;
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
    // What peers may make the server hold: bytes of queued requests per
    // connection and of all messages together, and clients (one thread
    // each) at once.
    binding::RemoteOffer::SetMaxQueuedBytes(settings.GetMaxQueuedBytes());
    binding::RemoteOffer::SetMaxHeldBytes(settings.GetMaxHeldBytes());
    // A client that stops reading holds nobody: what it is sent waits in
    // its own queue, and it is closed once that stays full.
    binding::RemoteOffer::SetSendQueue(settings.GetMaxSendQueueBytes(),
                                       std::chrono::milliseconds(settings.GetSendStallTimeoutMs()));
    std::unique_ptr<binding::RemoteOffer> offer = binding::RemoteOffer::Start(
        ListenUrl(settings.GetListenAddress(), port), {{binding::UString(kDataViewService), GetXRemoteScheduleDataViewRoxType()}});
    if (offer) {
        // Logged-in clients and those still in their set-up have places of
        // their own, so a flood of the second kind keeps no login out.
        offer->SetMaxClients(settings.GetMaxClients());
        offer->SetMaxSetUpClients(settings.GetMaxSetUpClients(), settings.GetMaxSetUpClientsPerAddress());
        offer->SetLoginDeadline(std::chrono::milliseconds(settings.GetLoginDeadlineMs()));
    }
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
        if (registered_) {
            const auto provider = binding::ServiceManager::Instance().CreateInstance(TwProtocolProvider::kServiceName);
            // Mail of an organiser without an address goes from the envelope sender.
            if (auto* p = binding::CastTo<TwProtocolProvider>(provider.get())) {
                p->SetDefaultSender(settings.GetSmtpEnvelopeSender());
            }
        }
        return true;
    }
    // The server whose items are mailed about: their times are converted
    // through an in-process view of it, not one of those peers get. Null
    // sends what is queued first, then lets go of it.
    void SetLocalServer(const tools::Ref<TwScheduleServer>& server) {
        if (!registered_) return;
        const auto provider = binding::ServiceManager::Instance().CreateInstance(TwProtocolProvider::kServiceName);
        auto* p = binding::CastTo<TwProtocolProvider>(provider.get());
        if (p == nullptr) return;
        if (!server) p->SendQueued();
        p->SetLocalServer(server);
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
// list are ever connected to. What waits to be delivered is kept in
// <data>/send-queue, as the mail in its spool, and sent after a restart.
// Going out of scope ends the send threads.
class CoreSendService {
public:
    bool Start(const std::string& dataDir, const TwServerSettings& settings, std::string& why) {
        (void)binding::RemoteConnection::RegisterService();
        binding::ServiceManager::Factory factory;
        (void)exService_getProvider(TwCoreProtocolProvider::kImplementationName, factory);
        registered_ = factory && binding::ServiceManager::Instance().Register(TwCoreProtocolProvider::kServiceName, factory);
        if (!registered_) return true;
        const auto provider = binding::ServiceManager::Instance().CreateInstance(TwCoreProtocolProvider::kServiceName);
        auto* p = binding::CastTo<TwCoreProtocolProvider>(provider.get());
        if (p == nullptr) return true;
        p->SetSettings(settings);
        if (!p->OpenQueue(tools::Path(dataDir).Append(TwSendQueue::kFolderName).GetText(), why)) return false;
        const std::vector<std::string>& peers = settings.GetPeerServers();
        std::string list;
        for (const std::string& peer : peers) list += (list.empty() ? "" : ", ") + peer;
        Say("calendar URLs name host " + settings.GetHostName() + "; peer servers: " + (list.empty() ? "none" : list));
        return true;
    }
    // The server whose own calendars are delivered to in this process; what
    // waited in the send queue goes out from now on, shown to its senders.
    void SetLocalServer(const tools::Ref<TwScheduleServer>& server) {
        if (!registered_) return;
        const auto provider = binding::ServiceManager::Instance().CreateInstance(TwCoreProtocolProvider::kServiceName);
        if (auto* p = binding::CastTo<TwCoreProtocolProvider>(provider.get())) {
            p->SetLocalServer(server);
            if (server) (void)p->ResumeQueued();
        }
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

// The installation's template folder, share/wizard beside bin (the build
// tree has one too); empty when there is none.
std::string InstalledTemplateFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) return {};
    const std::filesystem::path folder = program.parent_path().parent_path() / "share" / "wizard";
    return std::filesystem::is_directory(folder, error) ? folder.string() : std::string();
}

// Options that name no template folder take the installation's, as the
// client's local calendar does, so the mail's text part is not empty.
void UseInstalledTemplates(TwScheduleServer& server) {
    TwServerOptions* options = server.GetServerOptions();
    if (options == nullptr || !options->TemplateDirectory.IsEmpty()) return;
    const std::string folder = InstalledTemplateFolder();
    if (!folder.empty()) options->TemplateDirectory = binding::Wide(folder);
}

// Mail set up to go out while an organiser without an address would give
// it no sender: said at start, naming the setting.
void WarnOfMailWithoutSender(TwScheduleServer& server, const TwServerSettings& settings) {
    if (!settings.GetSmtpEnvelopeSender().empty()) return;
    const TwServerOptions* options = server.GetServerOptions();
    if (options == nullptr || options->EMailSendOptions.Enable == 0 || options->EMailSendOptions.ServerName.IsEmpty()) {
        return;
    }
    Complain(std::string("notification mail of users without a mail address goes without a sender, which mail "
                         "servers may refuse; set ") +
                 TwServerSettings::kSmtpEnvelopeSenderKey + " in twserver.conf",
             tools::DiagnosticLevel::kWarning);
}

// Runs the server on storage; the exit code.
int ServeOn(ServerStorage& storage, const Arguments& args) {
    std::string why;
    if (!storage.LoadSettings(why)) {
        Complain(why);
        return tools::kExitFailure;
    }
    const TwServerSettings& settings = storage.GetSettings();
    if (!CanListen(settings.GetListenAddress(), args.port, why) || !storage.Open(why)) {
        Complain(why);
        return tools::kExitFailure;
    }

    // The texts the server writes (the subject of its notification mail
    // among them) come from the resource file, as the client's do.
    CreateResourceManager();
    if (GetResourceManager() == nullptr) {
        Complain(std::string("the resource file ") + kTwResourceFileName + ".res cannot be read in " +
                     tools::GetResourceFolder() + ": notification mails go without their texts",
                 tools::DiagnosticLevel::kWarning);
    }

    int code = tools::kExitSuccess;
    {
        // Before the server, which hands the mail options to the protocol.
        MailService mail;
        if (!mail.Start(storage.GetDataDir(), settings, why)) {
            Complain("mail delivery cannot start: " + why);
            return tools::kExitFailure;
        }
        // Before the server, which hands the send options to the protocol.
        CoreSendService coreSend;
        if (!coreSend.Start(storage.GetDataDir(), settings, why)) {
            Complain("the send queue cannot be opened: " + why);
            return tools::kExitFailure;
        }
        TwScheduleServer* server = storage.StartServer(args.port, why);
        // Its own invitations and mails never pass through the broker.
        if (server != nullptr) {
            coreSend.SetLocalServer(tools::Ref<TwScheduleServer>(server));
            mail.SetLocalServer(tools::Ref<TwScheduleServer>(server));
            UseInstalledTemplates(*server);
            WarnOfMailWithoutSender(*server, settings);
        }
        if (server == nullptr) {
            Complain(why);
            code = tools::kExitFailure;
        } else if (std::unique_ptr<binding::RemoteOffer> offer = OfferDataView(server, settings, args.port); !offer) {
            // The port was free a moment ago (CanListen): the runtime's broker
            // refused what it was given.
            Complain("cannot listen on " + settings.GetListenAddress() + " port " + args.port +
                     ": the runtime's broker could not be opened at " +
                     ListenUrl(settings.GetListenAddress(), args.port));
            code = tools::kExitFailure;
        } else {
            Say("storage " + storage.GetStorageFile());
            // A first trim while no client runs: an allocator that has not
            // started yet (a sanitizer's builds leave the C library's
            // unused) would otherwise start in two leaving clients at once,
            // and one of them could walk it half made.
            (void)malloc_trim(0);
            // What each client was given goes with its connection; the
            // count shows it to the operator.
            offer->SetClientEnded([] {
                // What a client's thread and messages took stays in the
                // allocator's free lists unless it is handed back.
                (void)malloc_trim(0);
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
            // Logins waiting their turn give up at once.
            server->GetLoginThrottle().Stop();
            offer.reset();
            if (!storage.FlushServer()) code = tools::kExitFailure;
        }
        coreSend.Stop();
        mail.SetLocalServer({});
        storage.CloseServer();
    }
    return code;
}

int Serve(const Arguments& args) {
    int code = tools::kExitSuccess;
    {
        ServerStorage storage(args.configDir, args.dataDir);
        code = ServeOn(storage, args);
    }
    // Only now is the storage closed for others to open.
    if (code == tools::kExitSuccess) Say("stopped");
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
        return tools::kExitFailure;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Blocks from 256 KiB up come from the system and go back to it when
    // freed. Left alone, the C library raises this threshold with each large
    // block freed and serves the next ones from the arena of the thread that
    // asks: peers' large messages would stay in the arenas of client threads
    // long gone (peers' own messages are mapped by the runtime already). And
    // few arenas: each keeps some of what its threads freed, and every
    // client has a thread of its own.
    (void)mallopt(M_MMAP_THRESHOLD, 256 << 10);
    (void)mallopt(M_ARENA_MAX, 4);

    int code = tools::kExitSuccess;
    const std::optional<Arguments> args = ParseArguments(argc, argv, code);
    if (!args) return code;
    try {
        if (args->addUser) return AddUserCommand::Run(args->configDir, args->dataDir, *args->addUser, stdin);
        return Serve(*args);
    } catch (const std::exception& e) {
        Complain(std::string("stopped by an error: ") + e.what());
        return tools::kExitFailure;
    }
}
