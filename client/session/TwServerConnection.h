// The connection context of one configured scheduling server: the server
// path in use, the client's data view of the server once connected (a
// LocalDataView over the server's own view, remote or local), the reminder
// managers of the calendars whose alarms are shown and the links to a remote
// server. The session keeps one per server path in use; holders share it
// through std::shared_ptr and the local data view reaches it through a weak
// pointer, so a context goes when the last holder lets go.
//
// Connecting: GetDataView opens the server's view, wraps it, logs in and
// shows what went wrong (strings 715 and 742, or the login dialog); a failed
// or cancelled attempt is not repeated until a caller asks for a retry. A
// failed attempt leaves no view behind. A connection that was closed while
// the login dialog was up (the server's login deadline, a restart, a drop)
// is replaced by a new one for the login that follows. A remote URL whose host is not the
// loopback address is refused unless the client settings allow clear text
// to other hosts: the wire carries the password as it is.
//
// Sharing: a path with ShareCalendar offers "kelvarn.schedule.DataView" (the
// default server's view, nothing else) on SharePort, only when the client
// settings have AllowCalendarSharing; it listens on 127.0.0.1 unless
// ShareListenAddress names a numeric address, and beyond the loopback only
// with AllowClearTextRemote. Its views count as remote: a peer logs in as a
// user, never anonymously.
//
// Threads: the GUI thread makes, updates and releases contexts and runs
// GetDataView; a local data view's reconnection calls CheckConnection,
// OpenServerDataView and the path and time-zone getters from its own
// thread, and the sharing port's creator runs on a thread of the remote
// binding and does its session work through CallOnGuiThread. lock_ guards
// the server path, the view, the remote links and the connect state; no call
// into a view, a dialog or the remote binding is made with it held. The
// session's release closes every context, also one held elsewhere: Close
// waits for opens under way, and a closed context, or one without a
// session, never makes a session or opens a server again.
//
// Waiting: a remote server that cannot be reached when the view is first
// made (the client started before it) is said once in a box and then
// awaited as a lost one is: the state listeners hear it is lost, the watch
// tries it on the same back-off, and once it answers the view is made and
// logged in as at any start, on a turn of its own.
//
// Watching: while a remote server's view is open, a timer on the GUI thread
// looks at its connection every kWatchPeriod. When the connection is gone
// (a restart, or the server closed it: a reader it found stalled, a set-up
// it had no place for) the context's state listeners hear so once, and
// later looks, spaced by TwReconnectBackoff (about half a second first, then
// doubling to half a minute, each drawn at random so that clients closed
// together do not come back together), each try one reconnection of the
// view (the same one a failed call makes: a new view, the login again, the
// queries reopened, so live views fill again) until it succeeds; the
// listeners hear of each wait set, and once when it is back.
//
// The watch's reconnection never waits on the GUI thread: a worker makes the
// new connection (the handshake may wait for the runtime's silence limit on
// a host that does not answer) and posts a user event with the outcome; back
// on the GUI thread the view logs in again and reopens its queries over it.
// While the server is lost, a call's reconnection on the GUI thread starts
// that worker too instead of connecting itself, and fails at once. The
// worker touches only the connection members (under lock_) and never the
// GUI's global lock, so Close may join it from any handler.
//
// Deliveries: while a view is open, a second timer asks the server every
// TwDeliveryNotices::kCheckPeriod what became of the user's failed
// deliveries to other calendars (not while the server is lost); the state
// listeners hear when the note for the status line changes, and a delivery
// the server gave up on is shown in a posted box.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "client/options/TwCalendarServerPath.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwDeliveryNotices.h"
#include "client/session/TwReconnectBackoff.h"
#include "client/session/TwCalendarReminders.h"
#include "client/session/TwServerConnectionLink.h"
#include "client/session/TwServerStateListener.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/timer.h"

namespace binding {
class RemoteOffer;
}

class TwServerConnection final : public TwServerConnectionLink,
                                 public std::enable_shared_from_this<TwServerConnection> {
public:
    using UString = binding::UString;

    // What the last attempt to connect left.
    enum ConnectState : uint8_t {
        kAttemptDue = 0,
        kAttemptDone = 1,
        kLoginCancelled = 2,
        kFailureShown = 3,
        // The login box ended without the person's answer (it could not be
        // shown, or its loop was ended from outside): no Cancel, said as such.
        kLoginUnanswered = 4,
    };

    // Resource strings shown when the server speaks another protocol, and
    // when it cannot be reached; each with "$(HOST)". Form 354 is the login
    // dialog.
    static constexpr uint16_t kIncompatibleText = 742;
    static constexpr uint16_t kUnreachableText = 715;
    // Shown instead when the host is not this computer and the client
    // settings do not allow the password to go there in clear.
    static constexpr uint16_t kClearTextRefusedText = 724;
    static constexpr uint16_t kLoginForm = 354;
    // The login dialog's text: before any login was tried, after a refusal
    // without a reason (the server answers an unknown user and a wrong
    // password alike), and after one with the server's reason ("$(REASON)").
    // "$(ARG1)" is the login name, "$(ARG2)" the server.
    static constexpr uint16_t kLoginFirstText = 745;
    static constexpr uint16_t kLoginWrongText = 746;
    static constexpr uint16_t kLoginRefusedText = 747;
    static constexpr const char16_t* kDataViewService = u"kelvarn.schedule.DataView";
    // How often the watch looks at a remote server's connection (ms).
    static constexpr uint32_t kWatchPeriod = 1000;

    // A new context on a copy of path, the configuration's entry applied
    // (which may connect at once when the path has alarm calendars).
    static std::shared_ptr<TwServerConnection> Create(const TwCalendarServerPath& path);
    ~TwServerConnection() override;
    TwServerConnection(const TwServerConnection&) = delete;
    TwServerConnection& operator=(const TwServerConnection&) = delete;

    // Ends the context for good when its session goes, also while others
    // still hold it: the view, the reminders, the sharing port and the
    // remote links are let go (their threads ended) and nothing opens a
    // server view again.
    void Close();
    // Takes the configuration's entry, drops the view and restarts the
    // reminders.
    void ApplyServerPath();
    // Recreates the reminder managers (connecting when needed).
    void StartReminders();

    // The context's data view; connects and logs in when none exists and an
    // attempt is due (retry makes one due). May be an empty pair.
    LocalDataViewRef GetDataView(bool retry);
    // A handle to a clone of the connected view, logged in as the same user.
    LocalDataViewRef CloneDataView();
    // Makes an attempt due again and drops the view, unless the last
    // attempt ran to its end.
    void ResetConnectionAttempt();

    void CheckConnection() override;
    binding::Reference<XRemoteScheduleDataView> OpenServerDataView() override;
    void GetServerPath(TwCalendarServerPath& out) override;
    UString GetTimeZoneUid() override;

    // A view of the server for a peer of the sharing port: local views are
    // marked remote, so the anonymous login is refused.
    binding::Reference<XRemoteScheduleDataView> OpenSharedView() { return OpenView(true); }

    uint8_t GetConnectState() const;
    // What the user was told when the login box ended unanswered; empty
    // otherwise.
    std::string GetLoginUnansweredText() const;
    // The configuration's entry taken by the last ApplyServerPath.
    TwCalendarServerPath GetAppliedEntry() const;
    // Replaces the server path (configuration changes).
    void SetServerPath(const TwCalendarServerPath& path);
    size_t GetReminderCount() const { return reminders_.size(); }
    // What the next login dialog says, after the last refused attempt.
    UString GetLoginPrompt() const;
    bool HasDataView() const;
    // The view the context holds now, without connecting; may be an empty pair.
    LocalDataViewRef GetConnectedDataView() const;

    // Listeners of the server going and coming back; GUI thread. A
    // listener removes itself before it goes.
    void AddStateListener(TwServerStateListener* listener);
    void RemoveStateListener(TwServerStateListener* listener);
    // True from the watch finding the server gone until it is connected
    // again, also when it could not be reached at the first connect. GUI
    // thread.
    bool IsServerLost() const { return lost_; }
    // True while no view could be had because the server could not be
    // reached: the watch waits for it, then connects and logs in (the login
    // box asks when the stored login is refused) and the state listeners
    // hear it is back. Meanwhile GetDataView returns no view and tells
    // nothing more. GUI thread.
    bool IsAwaitingServer() const { return awaiting_; }
    // While the server is lost: the whole seconds until the watch tries
    // again, 0 while an attempt runs. GUI thread.
    uint32_t GetSecondsToRetry() const;
    // While the server is lost: when a call of the client has connected
    // again, tells the server back now rather than at the watch's next look,
    // which may be half a minute away. True when it told. GUI thread.
    bool NoticeCallReconnection();
    // One look of the watch (its timer's handler).
    void Watch();
    // True while the watch's worker tries to connect (until its outcome is
    // in). GUI thread.
    bool IsConnectAttemptRunning() const { return attempt_.joinable(); }
    // One look at the user's failed deliveries (the delivery timer's
    // handler). GUI thread.
    void CheckDeliveries();
    // What the status line says of them; empty when nothing is retried.
    // GUI thread.
    const std::string& GetDeliveryNote() const { return deliveries_.GetNote(); }
    // Tells the state listeners that a note of the status line changed
    // (this connection's, or the session's on the client's own mail).
    void TellDeliveryNoteChanged();

    // True when host names the loopback address ("127.x.x.x", "::1",
    // "localhost").
    static bool IsLoopbackHost(const UString& host);
    // The port the local calendar is shared on; 0 when it is not shared.
    uint16_t GetSharedPort() const;

private:
    explicit TwServerConnection(const TwCalendarServerPath& path);

    // Shows a resource string with "$(HOST)" replaced by the server URL;
    // posted inside a callback.
    void ShowFailure(uint16_t text);
    // The attempt ends: the server cannot be reached, as a box says (not
    // again while it is awaited).
    void ShowUnreachable();
    // A remote server could not be reached when connecting: the watch
    // waits for it (not for one the settings refuse). GUI thread.
    void AwaitServer();
    // The awaited server answers: its view is connected and logged in on a
    // later turn (the login box may ask). GUI thread.
    void ConnectAwaited();
    // Stores the moment the context's reminders stop as the client's
    // ScheduleFinish and saves; once, while the session exists.
    void RecordFinish();
    // How the login dialog ended.
    enum class LoginAnswer : uint8_t { kGiven, kCancelled, kUnanswered };
    // Runs the login dialog; kGiven on OK (credentials taken over). An
    // unanswered one is said in a box and its text kept.
    LoginAnswer RunLoginDialog();
    // Sets the state the dialog's end leaves when no view was made.
    void NoteLoginEnd(LoginAnswer answer);
    // For a login refused inside a callback: the dialog runs once the stack
    // has unwound and connects on OK; until then no view is attempted.
    void PostLoginDialog();
    void DropDataView();
    binding::Reference<XRemoteScheduleDataView> OpenRemoteView(const UString& url);
    // reconnection: the call comes from a view's reconnection, which on the
    // GUI thread never waits for a lost server's handshake.
    binding::Reference<XRemoteScheduleDataView> OpenView(bool forPeer, bool reconnection = false);
    // True when the remote links are set and the connection is open.
    bool HasLiveLink() const;
    // Starts the worker that connects to the lost server, unless one runs.
    // GUI thread.
    void StartConnectAttempt();
    // The worker's outcome, on the GUI thread: the view reconnects over the
    // new connection.
    void ConnectAttemptDone(bool connected);
    // Cuts the worker's connection while it connects; any thread.
    void AbortAttempt();
    // The worker: a new connection to url; the links replace the old ones.
    bool ConnectRemote(const UString& url);
    // The server is connected again: the listeners hear so.
    void TellServerBack(const UString& url);
    // Offers the default server's view on SharePort when the client
    // settings allow it; a refusal is reported.
    void StartSharing(const TwCalendarServerPath& path);
    void TellListeners(const std::function<void(TwServerStateListener&)>& tell);
    void TellState(bool lost);
    // The lost server's next attempt comes after the back-off's next wait;
    // the listeners hear of it.
    void ScheduleRetry();
    void TellRetry();
    void TellLogin(bool open);

    mutable std::mutex lock_;
    TwCalendarServerPath serverPath_;                    // guarded by lock_
    TwCalendarServerPath applied_;                       // guarded by lock_
    LocalDataViewRef view_;                              // guarded by lock_
    binding::Reference<binding::XConnection> connection_;       // guarded by lock_
    binding::Reference<binding::XInstanceProvider> remote_;     // guarded by lock_
    binding::Reference<binding::XConnection> attemptConnection_;  // guarded by lock_: the worker's, while it connects
    uint8_t connectState_ = kAttemptDue;                 // guarded by lock_
    bool loginTried_ = false;                            // guarded by lock_: a login name was refused
    bool loginPosted_ = false;                           // guarded by lock_: PostLoginDialog's dialog waits
    UString refusal_;                                    // guarded by lock_: the server's reason, if any
    std::string unanswered_;                             // guarded by lock_: why the login box was not answered
    std::unique_ptr<binding::RemoteOffer> share_;        // guarded by lock_; ended outside it
    std::atomic<bool> closing_{false};
    std::shared_mutex opening_;  // held shared by each open; Close waits for them
    std::vector<std::unique_ptr<TwCalendarReminders>> reminders_;  // GUI thread
    bool finishRecorded_ = false;                                  // GUI thread
    gui::Timer watch_;
    gui::Timer deliveryCheck_;
    TwDeliveryNotices deliveries_;                       // GUI thread
    bool lost_ = false;                                  // GUI thread
    bool awaiting_ = false;                              // GUI thread: see IsAwaitingServer
    bool awaited_ = false;                               // GUI thread: told once, the wait began
    bool clearTextTold_ = false;                         // GUI thread: the settings' refusal was said
    uint32_t reconnectionsAtLoss_ = 0;                   // GUI thread
    TwReconnectBackoff backoff_;                         // GUI thread
    std::chrono::steady_clock::time_point retryAt_;      // GUI thread: the lost server's next attempt
    std::vector<TwServerStateListener*> stateListeners_;  // GUI thread
    std::thread attempt_;  // GUI thread: the watch's worker, joined when its outcome is in or at Close
};

// The Uid of the user record whose Login is path's Login, read through the
// context of path (connecting and logging in when an attempt is due); view
// receives the context's data view. False, uid unchanged, without a view or
// such a record.
bool FindServerUserUid(const TwCalendarServerPath& path, binding::UString& uid, LocalDataViewRef& view);
// FindServerUserUid with a view of its own, released afterwards.
bool GetServerUserUid(const TwCalendarServerPath& path, binding::UString& uid);
