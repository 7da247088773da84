#include "client/session/TwServerConnection.h"

#include <arpa/inet.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/forms/FmxFixedTextControl.h"
#include "client/forms/TwFormDialog.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwCallbackScope.h"
#include "client/session/TwCantConnectException.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwContainerUpdates.h"
#include "client/session/TwGuiThreadCall.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwLoginObject.h"
#include "core/dataview/TwDataView.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/date_time.h"
#include "platform/tools/diagnostics.h"
#include "rox/binding/remote_connection.h"
#include "rox/binding/remote_offer.h"

namespace {

using binding::Reference;
using binding::UString;

constexpr char kComponent[] = "TwServerConnection";
constexpr char16_t kHostPlaceholder[] = u"$(HOST)";
constexpr char16_t kLoginPlaceholder[] = u"$(ARG1)";
constexpr char16_t kServerPlaceholder[] = u"$(ARG2)";
constexpr char16_t kReasonPlaceholder[] = u"$(REASON)";
constexpr char16_t kLoginText[] = u"!Text";
constexpr const auto& kUsersContainer = item_names::kResourcesContainer;
constexpr uint16_t kLoginEqual = 2;  // the query operator "equal"
// Client settings.
constexpr char kAllowClearTextRemote[] = "AllowClearTextRemote";
constexpr char kUserEMail[] = "UserEMail";
constexpr char kAllowCalendarSharing[] = "AllowCalendarSharing";
constexpr char kShareListenAddress[] = "ShareListenAddress";
constexpr char kDefaultShareAddress[] = "127.0.0.1";

void Report(tools::DiagnosticLevel level, const std::string& text) { tools::Diagnose(level, kComponent, text); }

// A remote URL whose host is not this computer while the settings do not
// allow the password to go there in clear.
bool NeedsClearText(const UString& url) {
    if (url.IsEmpty()) return false;
    UString host, port;
    SplitServerUrl(url, host, port);
    return !TwServerConnection::IsLoopbackHost(host) && !ReadClientFlag(kAllowClearTextRemote, false);
}

bool IsNumericAddress(const std::string& text) {
    in_addr v4{};
    in6_addr v6{};
    return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// Opens the default server's view for a peer of the sharing port; runs on
// the GUI thread, where the session and its contexts live.
class OpenSharedViewCall final : public TwGuiThreadCall {
public:
    void Run() override {
        TwClientSession* session = TwClientSession::GetIfExists();
        if (session == nullptr) return;
        const std::shared_ptr<TwServerConnection> context = session->GetDefaultServerConnection();
        if (!context) return;
        try {
            view = context->OpenSharedView();
        } catch (const binding::Exception& failure) {
            Report(tools::DiagnosticLevel::kWarning, "a peer of the sharing port gets no view: " +
                                                         binding::Narrow(failure.Message()));
        }
    }
    Reference<XRemoteScheduleDataView> view;
};

// The sharing port's service, registered once per process.
bool RegisterSharedViewService() {
    static const bool registered = binding::ServiceManager::Instance().Register(
        TwServerConnection::kDataViewService, []() -> Reference<binding::XInterface> {
            OpenSharedViewCall call;
            if (!CallOnGuiThread(call) || !call.view) return {};
            return Reference<binding::XInterface>(call.view.get());
        });
    return registered;
}

// text with the first occurrence of from replaced by to.
UString ReplaceFirst(const UString& text, const UString& from, const UString& to) {
    const int32_t at = text.Find(from);
    if (at < 0) return text;
    return text.Copy(0, at) + to + text.Copy(at + from.Length());
}

// The "kelvarn.rox.Connection" service, registered once per process.
void RegisterConnectionService() {
    static const bool registered = [] {
        (void)binding::RemoteConnection::RegisterService();
        return true;
    }();
    (void)registered;
}

// A new connection to url and its instance provider; both empty when the
// server cannot be reached (or took the connection and did not answer in
// time). A peer of another protocol raises. made is told the connection
// before it connects, so another thread may abort it.
void MakeConnection(const UString& url, Reference<binding::XConnection>& connection,
                    Reference<binding::XInstanceProvider>& remote,
                    const std::function<void(const Reference<binding::XConnection>&)>& made = {}) {
    RegisterConnectionService();
    connection = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    if (connection && made) made(connection);
    // The wire has no log-on of its own: the login goes to the view.
    if (connection && !connection->connect(url, UString(), UString())) connection.Clear();
    if (!connection) return;
    LoadTwwLibrary();  // once per process; a module that is missing is no error
    remote = connection->getInstanceProvider();
}

}  // namespace

std::shared_ptr<TwServerConnection> TwServerConnection::Create(const TwCalendarServerPath& path) {
    std::shared_ptr<TwServerConnection> context(new TwServerConnection(path));
    // Applied once the weak anchor exists: it may connect at once.
    context->ApplyServerPath();
    return context;
}

TwServerConnection::TwServerConnection(const TwCalendarServerPath& path) : serverPath_(path) {
    watch_.SetTimeout(kWatchPeriod);
    deliveryCheck_.SetTimeout(TwDeliveryNotices::kCheckPeriod);
}

TwServerConnection::~TwServerConnection() {
    closing_.store(true);
    DropDataView();
    Close();
}

void TwServerConnection::RecordFinish() {
    if (std::exchange(finishRecorded_, true)) return;
    TwClientSession* session = TwClientSession::GetIfExists();
    if (session == nullptr) return;
    // In the zone the alarms come in, which need not be the system's; a
    // reminder not raised yet is looked for again at the next start.
    tools::DateTime finish = reminders_.empty() ? tools::DateTime::Now() : reminders_.front()->GetFinish();
    for (const std::unique_ptr<TwCalendarReminders>& reminders : reminders_) {
        finish = std::min(finish, reminders->GetFinish());
    }
    session->GetOptions().ScheduleFinish.Set(finish);
    (void)session->SaveOptions();  // a failure is reported by the session
}

void TwServerConnection::Close() {
    closing_.store(true);
    // While the session is still there (it closes its contexts before it goes).
    RecordFinish();
    watch_.Stop();
    deliveryCheck_.Stop();
    // An attempt's connection is cut: its call ends at once, its handshake
    // within the runtime's silence limit. Its outcome finds the context
    // closing.
    AbortAttempt();
    if (attempt_.joinable()) attempt_.join();
    // An open running on another thread ends before the session may go.
    { std::unique_lock wait(opening_); }
    DropDataView();
    std::unique_ptr<binding::RemoteOffer> share;
    binding::Reference<binding::XConnection> connection;
    binding::Reference<binding::XInstanceProvider> remote;
    {
        std::lock_guard guard(lock_);
        connection = std::move(connection_);
        share = std::move(share_);
        remote = std::move(remote_);
    }
    share.reset();  // ends its clients; their calls may need lock_
    remote.Clear();
    connection.Clear();  // the last holder ends its dispatcher
    // Each manager holds its own reference to the view.
    reminders_.clear();
}

bool TwServerConnection::IsLoopbackHost(const UString& host) {
    std::string text = binding::Narrow(host);
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    if (text == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

void TwServerConnection::ApplyServerPath() {
    // A context outlives its session only closed; it opens nothing then.
    TwClientSession* session = TwClientSession::GetIfExists();
    if (session == nullptr || closing_.load()) return;
    {
        std::lock_guard guard(lock_);
        if (const TwCalendarServerPath* entry = session->GetOptions().FindCalendarServer(serverPath_.Uid)) {
            applied_ = *entry;
        }
    }
    DropDataView();
    std::unique_ptr<binding::RemoteOffer> share;
    TwCalendarServerPath path;
    {
        // The next open builds a new connection; the connection object
        // stays until one replaces it.
        std::lock_guard guard(lock_);
        remote_.Clear();
        share = std::move(share_);
        path = serverPath_;
    }
    share.reset();
    if (path.ShareCalendar != 0) StartSharing(path);
    StartReminders();
}

void TwServerConnection::StartReminders() {
    reminders_.clear();
    TwCalendarServerPath path;
    GetServerPath(path);
    bool alarms = false;
    for (uint16_t i = 0; i < path.Calendars.Count(); ++i) alarms = alarms || path.Calendars.At(i)->ShowAlarms != 0;
    TwClientSession* session = TwClientSession::GetIfExists();
    if (!alarms || session == nullptr || closing_.load()) return;
    try {
        TwOptions& options = session->GetOptions();
        // Without a last finish nothing was missed: a search from the far
        // future finds nothing.
        const tools::DateTime from = options.ScheduleFinish.IsSet()
                                         ? *options.ScheduleFinish.Get()
                                         : tools::DateTime(tools::Date(9999, 12, 31), tools::Time(0, 0));
        const LocalDataViewRef view = GetDataView(true);
        const TwHookRegistry::ReminderMaker& maker = TwHookRegistry::Get().GetReminderMaker();
        if (!view.object || !maker) return;
        for (uint16_t i = path.Calendars.Count(); i-- > 0;) {
            const TwCalendarOptions* calendar = path.Calendars.At(i);
            if (calendar->ShowAlarms == 0) continue;
            const UString calendarUid = view.object->ResolveCalendarUid(calendar->CalendarUid);
            if (std::unique_ptr<TwCalendarReminders> manager = maker(view, calendarUid, from)) {
                reminders_.push_back(std::move(manager));
            }
        }
    } catch (const binding::AccessDeniedException&) {
        // The managers made so far stay.
    }
}

void TwServerConnection::DropDataView() {
    LocalDataViewRef dropped;
    {
        std::lock_guard guard(lock_);
        dropped = std::exchange(view_, LocalDataViewRef{});
    }
    // Released here, outside the lock: the view's end may call back.
}

bool TwServerConnection::HasDataView() const {
    std::lock_guard guard(lock_);
    return view_.object != nullptr;
}

LocalDataViewRef TwServerConnection::GetConnectedDataView() const {
    std::lock_guard guard(lock_);
    return view_;
}

uint8_t TwServerConnection::GetConnectState() const {
    std::lock_guard guard(lock_);
    return connectState_;
}

TwCalendarServerPath TwServerConnection::GetAppliedEntry() const {
    std::lock_guard guard(lock_);
    return applied_;
}

void TwServerConnection::SetServerPath(const TwCalendarServerPath& path) {
    std::lock_guard guard(lock_);
    serverPath_ = path;
}

void TwServerConnection::GetServerPath(TwCalendarServerPath& out) {
    std::lock_guard guard(lock_);
    out = serverPath_;
}

binding::UString TwServerConnection::GetTimeZoneUid() {
    TwClientSession* session = TwClientSession::GetIfExists();
    return session != nullptr ? session->GetOptions().TimeZoneUid : UString();
}

LocalDataViewRef TwServerConnection::GetDataView(bool retry) {
    // The watch connects an awaited server; a caller meanwhile has no view.
    if (awaiting_) return LocalDataViewRef{};
    {
        std::lock_guard guard(lock_);
        if (retry && view_.object == nullptr && connectState_ != kAttemptDue) connectState_ = kAttemptDue;
    }
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (view_.object != nullptr || connectState_ != kAttemptDue) return view_;
        }
        try {
            const Reference<XRemoteScheduleDataView> server = OpenServerDataView();
            TwCalendarServerPath path;
            GetServerPath(path);
            if (server) {
                const Reference<LocalDataView> local = tools::Make<LocalDataView>();
                local->Attach(server, weak_from_this());
                // A view is kept only once it is logged in: a failed login
                // leaves none behind.
                local->login(path.Login, path.Password);
                LocalDataViewRef made{Reference<XScheduleDataView>(static_cast<XScheduleDataView*>(local.get())),
                                      local.get()};
                const std::shared_ptr<const TwResource> user = local->GetUser();
                const std::string mail = ReadClientSetting(kUserEMail, {});
                if (user && user->EMail.IsEmpty() && !mail.empty()) {
                    TwResource copy = *user;
                    copy.EMail = binding::Wide(mail);
                    UpdateContainerItem(*local, kUsersContainer, UString(), user->Uid, copy, {u"EMail"});
                }
                std::lock_guard guard(lock_);
                view_ = std::move(made);
            }
            if (server) {
                deliveryCheck_.SetHandler([weak = weak_from_this()] {
                    if (const std::shared_ptr<TwServerConnection> self = weak.lock()) self->CheckDeliveries();
                });
                deliveryCheck_.Start();
            }
            if (server && !path.ServerURL.IsEmpty()) {
                // A new view is connected: the watch starts over.
                watch_.SetHandler([weak = weak_from_this()] {
                    if (const std::shared_ptr<TwServerConnection> self = weak.lock()) self->Watch();
                });
                watch_.SetTimeout(kWatchPeriod);
                watch_.Start();
                backoff_.Reset();
                awaited_ = false;
                if (std::exchange(lost_, false)) TellState(false);
            }
            std::lock_guard guard(lock_);
            connectState_ = kAttemptDone;
        } catch (const binding::IncompatibleProtocolException&) {
            DropDataView();
            ShowFailure(kIncompatibleText);
            std::lock_guard guard(lock_);
            connectState_ = kFailureShown;
        } catch (const TwCantConnectException&) {
            ShowUnreachable();
            AwaitServer();
        } catch (const binding::RbSystemException&) {
            // The connection went again during the login and no new one
            // could be had.
            ShowUnreachable();
            AwaitServer();
        } catch (const binding::AccessDeniedException& refused) {
            DropDataView();
            {
                std::lock_guard guard(lock_);
                loginTried_ = !serverPath_.Login.IsEmpty();
                refusal_ = refused.Message();
            }
            if (TwCallbackScope::IsOpen()) {
                // No dialog inside a callback: asked once the stack has
                // unwound; this caller goes without a view.
                PostLoginDialog();
                return LocalDataViewRef{};
            }
            NoteLoginEnd(RunLoginDialog());
        }
    }
}

void TwServerConnection::ShowUnreachable() {
    DropDataView();
    UString url;
    {
        std::lock_guard guard(lock_);
        url = serverPath_.ServerURL;
    }
    // An awaited server is said in the status line, not in a box each try;
    // the settings' refusal is said once: each retry meets it again.
    if (NeedsClearText(url)) {
        if (!std::exchange(clearTextTold_, true)) ShowFailure(kClearTextRefusedText);
    } else if (!awaited_) {
        ShowFailure(kUnreachableText);
    }
    std::lock_guard guard(lock_);
    connectState_ = kFailureShown;
}

void TwServerConnection::AwaitServer() {
    UString url;
    {
        std::lock_guard guard(lock_);
        url = serverPath_.ServerURL;
    }
    // Waiting helps neither the local calendar nor a host the settings refuse.
    if (url.IsEmpty() || NeedsClearText(url) || closing_.load() || !gui::Application::IsGuiThread()) return;
    awaiting_ = true;
    awaited_ = true;
    watch_.SetHandler([weak = weak_from_this()] {
        if (const std::shared_ptr<TwServerConnection> self = weak.lock()) self->Watch();
    });
    if (!std::exchange(lost_, true)) {
        backoff_.Reset();
        Report(tools::DiagnosticLevel::kWarning,
               binding::Narrow(url) + " cannot be reached; the client connects when it answers");
        TellState(true);
    }
    ScheduleRetry();
}

void TwServerConnection::ConnectAwaited() {
    // The login box may ask: never from the watch's own handler.
    (void)gui::Application::PostUserEvent([weak = weak_from_this()](uint32_t) {
        const std::shared_ptr<TwServerConnection> self = weak.lock();
        if (!self || self->closing_.load() || !self->awaiting_) return;
        self->awaiting_ = false;
        // Connected, it tells the listeners it is back; unreachable again,
        // it waits again. The reminders found no view when the connection
        // was made: they start with the first one.
        if (self->GetDataView(true).object != nullptr && self->reminders_.empty()) self->StartReminders();
    });
}

void TwServerConnection::ShowFailure(uint16_t text) {
    UString url;
    {
        std::lock_guard guard(lock_);
        url = serverPath_.ServerURL;
    }
    const UString shown = ReplaceFirst(TwResId(text).LoadUString(), kHostPlaceholder, url);
    if (TwCallbackScope::IsOpen()) {
        (void)PostMessageBox(gui::kMessageOk | gui::kMessageError, binding::Narrow(shown), text);
        return;
    }
    gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageError, binding::Narrow(shown), text);
    (void)box.Execute();
}

void TwServerConnection::PostLoginDialog() {
    {
        std::lock_guard guard(lock_);
        connectState_ = kLoginCancelled;
        if (std::exchange(loginPosted_, true)) return;
    }
    const uint32_t posted = gui::Application::PostUserEvent([weak = weak_from_this()](uint32_t) {
        const std::shared_ptr<TwServerConnection> self = weak.lock();
        if (!self) return;
        const LoginAnswer answer = self->RunLoginDialog();
        {
            // Until the dialog has ended, another refusal asks nothing more.
            std::lock_guard guard(self->lock_);
            self->loginPosted_ = false;
        }
        if (answer == LoginAnswer::kGiven) {
            (void)self->GetDataView(true);
        } else {
            self->NoteLoginEnd(answer);
        }
    });
    if (posted == 0) {
        std::lock_guard guard(lock_);
        loginPosted_ = false;
    }
}

UString TwServerConnection::GetLoginPrompt() const {
    TwCalendarServerPath path;
    bool tried = false;
    UString refusal;
    {
        std::lock_guard guard(lock_);
        path = serverPath_;
        tried = loginTried_;
        refusal = refusal_;
    }
    // Unknown users and wrong passwords are refused alike on purpose: the
    // text names both and guesses at neither.
    const uint16_t id = !refusal.IsEmpty() ? kLoginRefusedText : tried ? kLoginWrongText : kLoginFirstText;
    UString text = TwResId(id).LoadUString();
    text = ReplaceFirst(text, kLoginPlaceholder, path.Login);
    // The address says which server; the default entry keeps the local
    // calendar's name while it points at a server.
    text = ReplaceFirst(text, kServerPlaceholder, path.ServerURL.IsEmpty() ? path.Name : path.ServerURL);
    return ReplaceFirst(text, kReasonPlaceholder, refusal);
}

void TwServerConnection::NoteLoginEnd(LoginAnswer answer) {
    if (answer == LoginAnswer::kGiven) return;  // the next attempt is due
    std::lock_guard guard(lock_);
    connectState_ = answer == LoginAnswer::kCancelled ? kLoginCancelled : kLoginUnanswered;
}

std::string TwServerConnection::GetLoginUnansweredText() const {
    std::lock_guard guard(lock_);
    return connectState_ == kLoginUnanswered ? unanswered_ : std::string();
}

TwServerConnection::LoginAnswer TwServerConnection::RunLoginDialog() {
    // A server that came back answers with this box: the windows say so
    // instead of still waiting for it.
    struct LoginTold {
        TwServerConnection& connection;
        const bool told;
        explicit LoginTold(TwServerConnection& c) : connection(c), told(c.lost_) {
            if (told) connection.TellLogin(true);
        }
        ~LoginTold() {
            if (told) connection.TellLogin(false);
        }
        LoginTold(const LoginTold&) = delete;
        LoginTold& operator=(const LoginTold&) = delete;
    } loginTold(*this);
    TwCalendarServerPath path;
    GetServerPath(path);
    TwLoginObject login(path);
    TwFormDialog dialog(gui::Window(), TwResId(kLoginForm), &login);
    // The text lives in its window: the windows are made first, in their tree.
    if (dialog.IsSound()) dialog.GetTopControl().CreateWindows();
    if (auto* text = dynamic_cast<FmxFixedTextControl*>(dialog.GetControlList().Find(kLoginText, nullptr))) {
        TwValueHolder changed;
        InsertUString(changed, GetLoginPrompt());
        text->SetValue(dialog, changed);
    }
    if (dialog.Execute() != 1) {
        if (dialog.WasAnswered()) return LoginAnswer::kCancelled;
        // Only the person's Cancel is a Cancel: a box that could not be shown
        // or was closed from outside says so, and asks nothing more now.
        const std::string text =
            "The Log in box for " + binding::Narrow(path.ServerURL.IsEmpty() ? path.Name : path.ServerURL) +
            " ended without an answer (" + dialog.GetUnansweredReason() + "); you are not logged in there.";
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwServerConnection", text);
        {
            std::lock_guard guard(lock_);
            unanswered_ = text;
        }
        gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageError, text);
        (void)box.Execute();
        return LoginAnswer::kUnanswered;
    }
    {
        std::lock_guard guard(lock_);
        serverPath_.Login = login.Login;
        serverPath_.Password = login.Password;
    }
    TwClientSession* session = TwClientSession::GetIfExists();
    if (login.SavePassword != 0 && session != nullptr) {
        // Written by the next save, scrambled inside the configuration record.
        if (TwCalendarServerPath* entry = session->GetOptions().FindCalendarServer(path.Uid)) {
            entry->Login = login.Login;
            entry->Password = login.Password;
        }
    }
    return LoginAnswer::kGiven;
}

Reference<XRemoteScheduleDataView> TwServerConnection::OpenRemoteView(const UString& url) {
    // The connection an earlier open made may have been closed meanwhile (the
    // server's login deadline while the login box was up, a restart, a
    // network drop): then one new connection is made and asked instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Reference<binding::XInstanceProvider> remote;
        Reference<binding::XConnection> closed;    // released outside the lock
        Reference<binding::XConnection> replaced;  // likewise
        {
            std::lock_guard guard(lock_);
            auto* wire = dynamic_cast<binding::RemoteConnection*>(connection_.get());
            if (remote_ && wire != nullptr && !wire->IsConnected()) {
                remote_.Clear();
                closed = std::move(connection_);
            }
            remote = remote_;
        }
        if (!remote) {
            try {
                Reference<binding::XConnection> connection;
                MakeConnection(url, connection, remote);
                std::lock_guard guard(lock_);
                replaced = std::exchange(connection_, connection);
                remote_ = remote;
            } catch (const binding::RbSystemException&) {
                remote.Clear();
            }
        }
        if (!remote) return {};
        try {
            Reference<XRemoteScheduleDataView> view;
            QueryXRemoteScheduleDataView(view, remote->getInstance(kDataViewService).get());
            return view;
        } catch (const binding::RbSystemException&) {
            std::lock_guard guard(lock_);
            if (remote_.get() == remote.get()) remote_.Clear();
        }
    }
    return {};
}

void TwServerConnection::StartSharing(const TwCalendarServerPath& path) {
    const std::string port = std::to_string(path.SharePort);
    if (!ReadClientFlag(kAllowCalendarSharing, false)) {
        Report(tools::DiagnosticLevel::kWarning, "the calendar is not shared on port " + port +
                                                     ": the client settings do not have AllowCalendarSharing");
        return;
    }
    const std::string address = ReadClientSetting(kShareListenAddress, kDefaultShareAddress);
    if (!IsNumericAddress(address)) {
        Report(tools::DiagnosticLevel::kError, "the calendar is not shared: ShareListenAddress \"" + address +
                                                   "\" is no numeric address");
        return;
    }
    if (!IsLoopbackHost(binding::Wide(address)) && !ReadClientFlag(kAllowClearTextRemote, false)) {
        Report(tools::DiagnosticLevel::kError, "the calendar is not shared on " + address +
                                                   ": peers there send passwords in clear, which needs "
                                                   "AllowClearTextRemote in the client settings");
        return;
    }
    if (!RegisterSharedViewService()) {
        Report(tools::DiagnosticLevel::kError, "the calendar is not shared: the service name is taken");
        return;
    }
    const std::string host = address.find(':') == std::string::npos ? address : "[" + address + "]";
    std::unique_ptr<binding::RemoteOffer> share = binding::RemoteOffer::Start(
        "rox://" + host + ":" + port, {{UString(kDataViewService), GetXRemoteScheduleDataViewRoxType()}});
    if (!share) {
        Report(tools::DiagnosticLevel::kError, "the calendar cannot be shared: nothing listens on " + host + ":" + port);
        return;
    }
    std::lock_guard guard(lock_);
    share_ = std::move(share);
}

uint16_t TwServerConnection::GetSharedPort() const {
    std::lock_guard guard(lock_);
    return share_ ? share_->GetPort() : 0;
}

Reference<XRemoteScheduleDataView> TwServerConnection::OpenServerDataView() { return OpenView(false, true); }

Reference<XRemoteScheduleDataView> TwServerConnection::OpenView(bool forPeer, bool reconnection) {
    std::shared_lock open(opening_);
    if (closing_.load()) return {};
    TwCalendarServerPath path;
    GetServerPath(path);
    if (!path.ServerURL.IsEmpty()) {
        if (NeedsClearText(path.ServerURL)) {
            // The wire carries the password in clear.
            tools::Diagnose(tools::DiagnosticLevel::kError, kComponent,
                            "not connecting to " + binding::Narrow(path.ServerURL) +
                                ": a host other than this computer needs AllowClearTextRemote in the client settings");
            throw TwCantConnectException();
        }
        if (reconnection && gui::Application::IsGuiThread() && lost_ && !HasLiveLink()) {
            // The window does not wait for a handshake: the worker connects
            // and the watch reconnects the view.
            StartConnectAttempt();
            throw TwCantConnectException();
        }
        Reference<XRemoteScheduleDataView> view = OpenRemoteView(path.ServerURL);
        if (!view) throw TwCantConnectException();
        return view;
    }
    // Never a new session: a reconnection may come after the session ended.
    TwClientSession* session = TwClientSession::GetIfExists();
    if (session == nullptr) return {};
    const tools::Ref<TwScheduleServer> server = session->GetLocalServer();
    if (!server) throw TwCantConnectException();
    const tools::Ref<TwDataView> view = tools::Make<TwDataView>();
    if (forPeer) view->MarkRemote();
    view->Attach(server.get());
    return Reference<XRemoteScheduleDataView>(static_cast<XRemoteScheduleDataView*>(view.get()));
}

void TwServerConnection::CheckConnection() {
    if (closing_.load()) return;
    Reference<binding::XInstanceProvider> remote;
    {
        std::lock_guard guard(lock_);
        remote = remote_;
    }
    if (!remote) return;
    try {
        (void)remote->getInstance(u"bla");
    } catch (const binding::RbSystemException&) {
        std::lock_guard guard(lock_);
        if (remote_.get() == remote.get()) remote_.Clear();
    }
}

void TwServerConnection::AddStateListener(TwServerStateListener* listener) {
    if (std::find(stateListeners_.begin(), stateListeners_.end(), listener) == stateListeners_.end()) {
        stateListeners_.push_back(listener);
    }
}

void TwServerConnection::RemoveStateListener(TwServerStateListener* listener) {
    std::erase(stateListeners_, listener);
}

void TwServerConnection::TellListeners(const std::function<void(TwServerStateListener&)>& tell) {
    // A listener may go while it is told: each is looked up again first.
    const std::vector<TwServerStateListener*> listeners = stateListeners_;
    for (TwServerStateListener* listener : listeners) {
        if (std::find(stateListeners_.begin(), stateListeners_.end(), listener) != stateListeners_.end()) {
            tell(*listener);
        }
    }
}

void TwServerConnection::TellState(bool lost) {
    TellListeners([lost](TwServerStateListener& listener) { listener.ServerStateChanged(lost); });
}

void TwServerConnection::TellDeliveryNoteChanged() {
    TellListeners([](TwServerStateListener& listener) { listener.DeliveryNoteChanged(); });
}

void TwServerConnection::Watch() {
    if (closing_.load()) return;
    LocalDataViewRef view;
    Reference<binding::XConnection> connection;
    UString url;
    {
        std::lock_guard guard(lock_);
        view = view_;
        connection = connection_;
        url = serverPath_.ServerURL;
    }
    if (view.object == nullptr) {
        // An awaited server: its first view is made once it answers.
        // Otherwise there is nothing to watch; the next view starts again.
        if (!awaiting_) return;
        if (HasLiveLink()) {
            ConnectAwaited();
        } else if (!IsConnectAttemptRunning()) {
            StartConnectAttempt();
            TellRetry();
        }
        return;
    }
    if (!lost_) {
        // No connection at all is a failed reconnection of a call.
        auto* remote = dynamic_cast<binding::RemoteConnection*>(connection.get());
        if (remote != nullptr && remote->IsConnected()) {
            watch_.Start();
            return;
        }
        lost_ = true;
        backoff_.Reset();
        reconnectionsAtLoss_ = view.object->GetReconnections();
        Report(tools::DiagnosticLevel::kWarning,
               "the connection to " + binding::Narrow(url) + " was lost; the client connects again when it is back");
        TellState(true);
        ScheduleRetry();
    } else if (view.object->GetReconnections() != reconnectionsAtLoss_) {
        // Connected again by a call of the client.
        TellServerBack(url);
    } else if (HasLiveLink()) {
        // The worker's connection is up (an earlier reconnection of the
        // view was refused by the gate): the view goes over it now.
        if (view.object->ReconnectNow()) TellServerBack(url);
        else ScheduleRetry();
    } else if (!IsConnectAttemptRunning()) {
        // Its outcome sets the next look.
        StartConnectAttempt();
        TellRetry();
    }
}

uint32_t TwServerConnection::GetSecondsToRetry() const {
    if (!lost_ || IsConnectAttemptRunning() || !watch_.IsActive()) return 0;
    const auto left = retryAt_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    // Rounded up: "in 0 s" is said only once the attempt runs.
    return static_cast<uint32_t>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

bool TwServerConnection::NoticeCallReconnection() {
    if (!lost_ || closing_.load()) return false;
    LocalDataViewRef view;
    UString url;
    {
        std::lock_guard guard(lock_);
        view = view_;
        url = serverPath_.ServerURL;
    }
    if (view.object == nullptr || view.object->GetReconnections() == reconnectionsAtLoss_) return false;
    TellServerBack(url);
    return true;
}

void TwServerConnection::ScheduleRetry() {
    if (closing_.load()) return;
    const uint32_t wait = backoff_.Next();
    retryAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    watch_.SetTimeout(wait);
    watch_.Start();
    TellRetry();
}

void TwServerConnection::TellRetry() {
    TellListeners([](TwServerStateListener& listener) { listener.RetryScheduled(); });
}

void TwServerConnection::TellLogin(bool open) {
    TellListeners([open](TwServerStateListener& listener) { listener.LoginAsked(open); });
}

void TwServerConnection::CheckDeliveries() {
    if (closing_.load()) return;
    LocalDataViewRef view;
    {
        std::lock_guard guard(lock_);
        view = view_;
    }
    // Without a view there is nothing to ask; the next view starts again.
    if (view.object == nullptr) return;
    bool offered = true;
    if (!lost_ && !IsConnectAttemptRunning()) {
        const std::string before = deliveries_.GetNote();
        try {
            offered = deliveries_.Check(*view.object);
        } catch (const std::exception& e) {
            // Asked again at the next look.
            Report(tools::DiagnosticLevel::kWarning, std::string("failed deliveries could not be read: ") + e.what());
        } catch (...) {
            Report(tools::DiagnosticLevel::kWarning, "failed deliveries could not be read");
        }
        if (deliveries_.GetNote() != before) TellDeliveryNoteChanged();
    }
    // A server that keeps no such records is not asked again.
    if (offered && !closing_.load()) deliveryCheck_.Start();
}

void TwServerConnection::TellServerBack(const UString& url) {
    lost_ = false;
    backoff_.Reset();
    if (!closing_.load()) {
        watch_.SetTimeout(kWatchPeriod);
        watch_.Start();
    }
    Report(tools::DiagnosticLevel::kInfo, "connected to " + binding::Narrow(url) + " again");
    TellState(false);
}

bool TwServerConnection::HasLiveLink() const {
    Reference<binding::XConnection> connection;
    bool linked = false;
    {
        std::lock_guard guard(lock_);
        connection = connection_;
        linked = remote_.get() != nullptr;
    }
    auto* remote = dynamic_cast<binding::RemoteConnection*>(connection.get());
    return linked && remote != nullptr && remote->IsConnected();
}

void TwServerConnection::StartConnectAttempt() {
    if (attempt_.joinable() || closing_.load()) return;
    UString url;
    {
        std::lock_guard guard(lock_);
        url = serverPath_.ServerURL;
    }
    // The outcome travels as a user event with a weak anchor: the context
    // may be gone when it runs, and the worker never takes the global lock.
    attempt_ = std::thread([this, url, weak = weak_from_this()] {
        const bool connected = ConnectRemote(url);
        (void)gui::Application::PostUserEvent([weak, connected](uint32_t) {
            if (const std::shared_ptr<TwServerConnection> self = weak.lock()) self->ConnectAttemptDone(connected);
        });
    });
}

bool TwServerConnection::ConnectRemote(const UString& url) {
    if (closing_.load()) return false;
    Reference<binding::XConnection> connection;
    Reference<binding::XInstanceProvider> remote;
    try {
        MakeConnection(url, connection, remote, [this](const Reference<binding::XConnection>& made) {
            std::lock_guard guard(lock_);
            attemptConnection_ = made;
            // Close either finds it or has begun before: then it is cut now.
            if (closing_.load()) {
                if (auto* cut = dynamic_cast<binding::RemoteConnection*>(made.get())) cut->Abort();
            }
        });
    } catch (const binding::Exception& failure) {
        Report(tools::DiagnosticLevel::kWarning,
               "connecting to " + binding::Narrow(url) + " again failed: " + binding::Narrow(failure.Message()));
        remote.Clear();
    }
    {
        std::lock_guard guard(lock_);
        attemptConnection_.Clear();
    }
    if (!remote) return false;
    Reference<binding::XConnection> before;  // released outside the lock
    std::lock_guard guard(lock_);
    if (closing_.load()) return false;
    before = std::exchange(connection_, connection);
    remote_ = remote;
    return true;
}

void TwServerConnection::AbortAttempt() {
    std::lock_guard guard(lock_);
    if (auto* cut = dynamic_cast<binding::RemoteConnection*>(attemptConnection_.get())) cut->Abort();
}

void TwServerConnection::ConnectAttemptDone(bool connected) {
    if (attempt_.joinable()) attempt_.join();
    if (closing_.load() || !lost_) return;
    if (!connected) {
        ScheduleRetry();
        return;
    }
    LocalDataViewRef view;
    UString url;
    {
        std::lock_guard guard(lock_);
        view = view_;
        url = serverPath_.ServerURL;
    }
    if (view.object == nullptr) {
        if (awaiting_) ConnectAwaited();
        return;
    }
    // A refusal (the gate, or the server closing the new connection in its
    // set-up or login) is tried again after the next wait.
    if (view.object->GetReconnections() != reconnectionsAtLoss_ || view.object->ReconnectNow()) TellServerBack(url);
    else ScheduleRetry();
}

LocalDataViewRef TwServerConnection::CloneDataView() {
    const LocalDataViewRef view = GetDataView(true);
    LocalDataViewRef out;
    if (view.object != nullptr) CloneLocalDataView(*view.object, out);
    return out;
}

void TwServerConnection::ResetConnectionAttempt() {
    {
        std::lock_guard guard(lock_);
        if (connectState_ == kAttemptDone) return;
        connectState_ = kAttemptDue;
    }
    DropDataView();
}

bool FindServerUserUid(const TwCalendarServerPath& path, UString& uid, LocalDataViewRef& view) {
    view = TwClientSession::Get().GetServerConnection(path)->GetDataView(false);
    if (view.object == nullptr) return false;
    TwPropertySetQuery filter;
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = u"Login";
    term->Operator = kLoginEqual;
    InsertUString(term->Value, path.Login);
    TwPropertyNameList names;
    names.Append()->PropertyName = item_names::kUid;
    TwPropertySetUpdateList found;
    view.object->query(found, kUsersContainer, UString(), filter, names);
    if (found.Count() == 0 || found.At(0)->Values.Count() == 0) return false;
    const auto* first = static_cast<const TwPropertyValue*>(found.At(0)->Values.GetObject(0));
    UString value;
    if (!ExtractUString(first->Value, value)) return false;
    uid = value;
    return true;
}

bool GetServerUserUid(const TwCalendarServerPath& path, UString& uid) {
    LocalDataViewRef view;
    return FindServerUserUid(path, uid, view);
}
