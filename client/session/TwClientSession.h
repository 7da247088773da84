// The one client session of a process: the configuration record, loaded from
// "schedule.cfg" on first request and written back by SaveOptions, the mail
// receiver and the handheld listener. Everything in the client reaches it
// through TwClientSession::Get. It has no lock: it is made and used on the
// GUI thread (the handheld listener reads its handheld options and forgets
// itself from its own thread).
//
// The configuration file is private (0600): its "config" stream holds the
// record, every server's Password in it scrambled as a protected value, so
// no password is kept in clear. A file of the older form (the record's
// Password empty, the passwords in clear in a "passwords" stream) reads as
// well, and its next save drops that stream. A save writes a new file
// beside the old one, syncs it and renames it over, so a failed save keeps
// the old file whole. A file that cannot be read as a storage or a record is
// set aside ("schedule.cfg.bad", then with a number) and reported, and the
// session runs on the defaults; it is never written over. A file that is
// there but cannot be opened (in use, no access) is reported and the session
// does not save over it.
//
// The SMTP password of the client's mail set-up (TwClientMail) is kept in
// the same private file, in a stream of its own ("smtp-secret"), scrambled
// as the record's passwords are; never in the client settings. The older
// "smtp-password" stream, in clear, is read and dropped as "passwords" is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/options/TwOptions.h"
#include "client/options/TwHandheldSyncOptions.h"
#include "platform/tools/date_time.h"
#include "platform/tools/ref.h"

class TwClientMail;
class TwHelpIdMap;
class TwMailReceiver;
class TwScheduleServer;
class TwServerConnection;
class TwSyncListener;

// What the session runs beside its records.
struct TwSessionServices {
    std::unique_ptr<TwMailReceiver> receiver;                 // from the registry's maker, or none
    std::unique_ptr<TwSyncListener> listener;                 // the running handheld listener
    std::unique_ptr<TwHandheldSyncOptions> listenerOptions;   // what it was started with
    std::unique_ptr<TwClientMail> mail;                       // the running mail set-up, or none
};

class TwClientSession {
public:
    static constexpr char kConfigFileName[] = "schedule.cfg";
    static constexpr char kConfigStream[] = "config";
    // Streams of an older form that held passwords in clear; read so such a
    // file still loads, never written (the next save drops them).
    static constexpr char kPasswordStream[] = "passwords";
    static constexpr char kSmtpPasswordStream[] = "smtp-password";
    // The SMTP password, scrambled as the record's protected values are.
    static constexpr char kSmtpSecretStream[] = "smtp-secret";
    static constexpr uint32_t kSmtpSecretVersion = 1;
    // String resources of the defaults.
    static constexpr uint16_t kEventEnvironmentName = 503;
    static constexpr uint16_t kTaskEnvironmentName = 504;
    static constexpr uint16_t kLocalServerName = 701;
    // "The settings could not be saved ($(REASON)). ..."
    static constexpr uint16_t kSaveFailedText = 3947;

    // The session, made on first use: its client settings read, its mail
    // receiver made, the configuration loaded and handed to the receiver,
    // the registry's providers installed. GUI thread.
    static TwClientSession& Get();
    // The session when there is one; never makes one.
    static TwClientSession* GetIfExists();
    // Stops the handheld listener and destroys the session; nothing when
    // there is none. A later Get makes a new one.
    static void Release();

    TwClientSession(const TwClientSession&) = delete;
    TwClientSession& operator=(const TwClientSession&) = delete;

    // The configuration record: loaded, or given the defaults, on the first
    // call; the same object afterwards. Loading never writes the file.
    TwOptions& GetOptions();
    // Writes the record to the configuration file. False, reported, with
    // the old file kept, when that failed or the file may not be written
    // over; true (nothing written) when the record was never loaded.
    [[nodiscard]] bool SaveOptions();
    // SaveOptions for a user's command: a failure is also told in a box with
    // its reason, on a later turn (callers run inside dialogs' and explorer
    // nodes' handlers).
    bool SaveOptionsOrTell();
    // The text that tells the user why the last save failed.
    std::string SaveFailureText() const;
    // Hands options to the mail receiver when they differ from the
    // configuration's and takes its result back; the configuration keeps
    // its in-trays when receiving is disabled.
    void SetMailReceiveOptions(const TwReceiveProtocolOptions& options);

    // The connection context of path: the newest one with its Uid, else the
    // newest whose path equals it but for Uid and calendars, else a new one
    // (kept by the session). GUI thread.
    std::shared_ptr<TwServerConnection> GetServerConnection(const TwCalendarServerPath& path);
    // The context GetServerConnection would give; empty instead of a new
    // one. GUI thread.
    std::shared_ptr<TwServerConnection> FindServerConnection(const TwCalendarServerPath& path) const;
    // The context of the configured path with the empty Uid; empty when the
    // configuration has none.
    std::shared_ptr<TwServerConnection> GetDefaultServerConnection();
    // Brings every context in line with the configuration after it changed.
    void UpdateServerConnections();
    // The contexts, in creation order.
    const std::vector<std::shared_ptr<TwServerConnection>>& GetServerConnections() const { return connections_; }
    // The local schedule server over "schedule.cal" in the storage folder,
    // made on first use and kept until the session ends.
    tools::Ref<TwScheduleServer> GetLocalServer();
    // Host and port of url, or of the local server for an empty url.
    bool GetServerHostAndPort(const binding::UString& url, binding::UString& host, binding::UString& port);

    // Makes the mail receiver when the session has none yet (it was made
    // before the receiver's maker was registered), opens the configured
    // server connections, starts the mail set-up, then the handheld
    // listener. GUI thread.
    void StartServices();
    // Starts the mail set-up from the client settings when it does not run;
    // false, reported, when it could not. GUI thread.
    bool StartMail();
    // Stops it; the spool stays.
    void StopMail();
    // The SMTP password of the private store (loaded with the
    // configuration); a secret.
    const binding::UString& GetSmtpPassword();
    // Keeps password in the private store and saves; a running mail set-up
    // takes it at its next start. False, reported, when the save failed.
    [[nodiscard]] bool SetSmtpPassword(const binding::UString& password);
    // Starts, restarts or stops the handheld listener to match the
    // configuration's handheld options; nothing when they are what the
    // listener was last started with. GUI thread.
    void StartSyncListener();
    // Called by the handheld listener's thread, under the GUI's global lock,
    // when it gives up: the session no longer holds it.
    void ForgetSyncListener();
    // Ends a running listener (also one waiting on its port) and deletes it.
    void StopSyncListener();

    // Said in the windows' status line while the configuration made from
    // defaults runs in the default zone because the system's could not be
    // found or is not listed, or while a stored configuration keeps a zone
    // other than the system's; empty otherwise.
    const std::string& GetTimeZoneNote() const { return timeZoneNote_; }
    // Today on the clock the windows show times on: the configuration's
    // zone, which may be other than the system's. The system's date while
    // no session or local server is open or it has no record of the zone.
    static tools::Date GetShownToday();
    // Said in the windows' status line while the client's own mail is tried
    // again (TwClientMailNotices); empty otherwise.
    std::string GetMailNote() const;
    // Said there too while mail of the in-trays waits for the calendar or
    // is taken (the mail receiver's note); empty otherwise.
    std::string GetInTrayNote() const;

    TwSessionServices& GetServices() { return services_; }
    // The help-id map of "twhelp.hid", read on first use and kept for the
    // session's life.
    TwHelpIdMap& GetHelpIdMap();
    // The full path of the configuration file.
    static std::string GetConfigFilePath();

    // Tests: makes every save fail before it replaces the file.
    static void FailSavesForTest(bool fail);

private:
    friend struct std::default_delete<TwClientSession>;  // the process-wide holder
    TwClientSession();
    ~TwClientSession();

    enum class LoadResult { kLoaded, kEmpty, kDamaged, kUnavailable };
    LoadResult ReadConfigFile(const std::string& path, TwOptions& options);
    void LoadOptions();
    void SetDefaults(TwOptions& options);
    // Sets the time-zone note when the loaded configuration's zone is not
    // the system's.
    void NoteZoneApart(const TwOptions& options);
    void ApplyReceiveOptions(const TwReceiveProtocolOptions& options);
    bool WriteConfigFile(const std::string& path, std::string& why);

    // Releases the contexts from the last to the first; each saves the
    // configuration as it goes.
    void ReleaseServerConnections();
    // Drops the session's hold on the local server once its requests ended.
    void CloseLocalServer();

    TwSessionServices services_;
    std::vector<std::shared_ptr<TwServerConnection>> connections_;
    tools::Ref<TwScheduleServer> localServer_;  // empty until GetLocalServer
    std::unique_ptr<TwOptions> options_;  // null until GetOptions
    binding::UString smtpPassword_;       // loaded with options_
    bool saveRefused_ = false;            // the file on disk could not be read and is kept
    std::string saveFailure_;             // why the last save failed
    std::string timeZoneNote_;            // see GetTimeZoneNote
    std::unique_ptr<TwHelpIdMap> helpIdMap_;  // null until GetHelpIdMap
};
