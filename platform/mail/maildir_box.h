// A mail in-tray on a local Maildir (new/, cur/, tmp/): the system's mail
// delivery fills it, nothing is fetched. Only Maildirs the user named as
// in-trays are opened, by their "file:" URL, and only when the three
// folders are the user's own. A box keeps the properties it is given (its
// server, user name and title), reports every file of new/ to its listener
// once (those already there in name order, then arrivals, seen through
// inotify), reads messages of new/, and files a read message in cur/ with
// the "seen" flag. A message it refuses (too large, past the shape caps,
// no message) is set aside in refused/ beside new/, so it is never read
// again. A name cur/ or refused/ has already is given a suffix there, so a
// message is filed once. It never deletes a message.
//
// A message is marked as being read (a file ".reading.PID.NAME" in
// refused/) while it is parsed; a marker whose process is gone names a
// message the client ended while reading. Its reader, a process of its
// own, did not fail, so the next Open leaves the message to be read again,
// as one whose reader was ended from outside once; should the client end
// while reading it a second time, that Open sets it aside. A read the box
// ends when it goes leaves no marker: the message is read again at the
// next start.
//
// Everything runs on the thread that owns the box (the GUI thread), whose
// Qt event loop delivers the reports; only the reading of a message's
// bytes and the wait for its reader process (mail_reader.h) run on a
// worker of the box. The worker never runs GMime itself: when the box goes
// it kills the reader under way, so the worker ends at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/mail/mail_reader.h"
#include "platform/mail/maildir_message.h"

class QObject;
class QSocketNotifier;

namespace mail {

inline constexpr char16_t kPop3BoxType[] = u".murk/pop3-box";

// The folder of a Maildir where refused messages are set aside.
inline constexpr char kRefusedFolder[] = "refused";
// The name start of a being-read marker in that folder.
inline constexpr char kReadingMarker[] = ".reading.";
// The name start of the marker of a message whose reader was ended from
// outside once.
inline constexpr char kEndedMarker[] = ".ended.";
// The list, in that folder, of messages handled but left in new/ because
// they could be moved to neither cur/ nor refused/; names end in NUL. A
// message named there is not reported again while it stays in new/.
inline constexpr char kLeftList[] = ".left-in-new";
// The most bytes that list holds: a thousand names of the longest kind.
inline constexpr std::size_t kMaxLeftListBytes = 256u << 10;
// The most symbolic links followed from an in-tray's path to its folder.
inline constexpr int kMostInTrayLinks = 40;

// Test hook: called on the reading thread once a message is marked as
// being read, just before it is parsed (a test ends its process there).
void SetReadHookForTests(void (*hook)());

enum class ReadOutcome {
    kRead,     // the message is in out
    kMissing,  // gone, unsafe name, no regular file: left where it is
    kRefused,  // a regular file that is no acceptable message: set it aside
    kDeferred,  // its reader was ended, stopped or starved from outside: left in new/ for the next start, why says so
};

class MaildirBox {
public:
    using Listener = std::function<void(const std::string& name)>;

    // The Maildir path of url when it is the "file:" URL of one of
    // allowed (paths; a trailing "/" ignored) and that Maildir is usable;
    // false with why otherwise. Symbolic links on the path are followed
    // (kMostInTrayLinks at most) and the path they lead to is returned;
    // that folder and its new/, cur/ and tmp/ (never links) must be the
    // user's own.
    [[nodiscard]] static bool ResolveInTray(const std::string& url, const std::vector<std::string>& allowed,
                                            std::string& path, std::string& why);

    // A box over the Maildir at path (resolved).
    explicit MaildirBox(std::string path);
    ~MaildirBox();
    MaildirBox(const MaildirBox&) = delete;
    MaildirBox& operator=(const MaildirBox&) = delete;

    const std::string& GetPath() const { return path_; }

    // Sets the values in order; a later value of a name replaces it.
    void SetPropertyValues(const std::vector<binding::NamedValue>& values);
    // The void any for a property never set.
    binding::Any GetPropertyValue(const std::u16string& name) const;

    // Starts reporting to listener, on a later turn of the event loop;
    // false with why when new/ cannot be watched. Opening again changes
    // only the listener.
    [[nodiscard]] bool Open(Listener listener, std::string& why);
    bool IsOpen() const { return notifier_ != nullptr; }
    // Stops the reports; no report comes after it.
    void Close();
    // What the last Open set aside because the client ended twice while
    // reading it, one text naming the message and why per message; emptied.
    std::vector<std::string> TakeUnfinished();

    // Calls done on a later turn of the event loop, unless the box is
    // gone or closed by then.
    void OpenMessage(std::function<void()> done);
    // The message new/name; false with why for a name with a "/", a file
    // that is no regular file (a symbolic link among them), larger than
    // kMaxMessageFileSize or not a message.
    [[nodiscard]] bool ReadMessage(const std::string& name, MaildirMessage& out, std::string& why) const;
    // As ReadMessage, telling a refused message from a missing one. The
    // file is read once, into a buffer of its size, scanned
    // (message_shape.h) and parsed by reader (its own with the default
    // limits when null). A cancelled read counts as missing. A reader ended
    // from outside leaves the message in new/ (kDeferred) and marks it; a
    // marked message that ends its reader so again is refused. A reader
    // stopped or starved from outside leaves it in new/ unmarked. Any thread.
    [[nodiscard]] static ReadOutcome ReadMessageFile(const std::string& maildir, const std::string& name,
                                                     MaildirMessage& out, std::string& why,
                                                     MailReader* reader = nullptr);
    using ReadDone = std::function<void(ReadOutcome outcome, MaildirMessage& message, const std::string& why)>;
    // Reads new/name on the box's worker and calls done with the result on
    // a later turn of the box's thread, unless the box is gone or closed by
    // then. Reads run one after the other in call order; the caller never
    // waits for one.
    void ReadMessageLater(const std::string& name, ReadDone done);
    // Moves new/name to refused/name (made 0700 when missing), a name it
    // has already getting a suffix; where, when given, gets the new path.
    // False with why when it is gone or the name is unsafe.
    [[nodiscard]] bool SetAside(const std::string& name, std::string& why, std::string* where = nullptr);
    // Moves new/name to cur/name":2,S", a name cur/ has already getting a
    // suffix before the ":2,"; false with why when it is gone or the name
    // is unsafe.
    [[nodiscard]] bool MarkRead(const std::string& name, std::string& why);
    // Names new/name in the list of messages left in new/ (kLeftList), so
    // no later Open reports it while it stays there; false with why when
    // the list cannot be written or is full. Names no longer in new/ leave
    // the list.
    [[nodiscard]] bool LeaveInNew(const std::string& name, std::string& why);

private:
    struct ReadJob {
        std::string name;
        ReadDone done;
    };

    void Report(const std::string& name);
    // Reads the list of messages left in new/ into left_.
    void LoadLeft();
    void ScanNew();
    void ReadNotifications();
    // Gives the messages whose reading ended the client a second read, and
    // sets aside those it ended twice.
    void SetAsideUnfinished();
    // The worker: reads the queued jobs until the box goes.
    void RunReader();

    std::string path_;
    std::vector<binding::NamedValue> properties_;
    Listener listener_;
    std::set<std::string> reported_;
    std::set<std::string> left_;  // handled, left in new/, not reported
    int inotify_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QObject> context_;  // the receiver of queued calls; gone with the box
    std::vector<std::string> unfinished_;

    std::mutex readLock_;
    std::condition_variable readWake_;
    std::deque<ReadJob> readJobs_;  // guarded by readLock_
    bool stopping_ = false;         // guarded by readLock_
    std::thread reader_;            // started by the first read; joined before context_ goes
    MailReader mailReader_;         // the worker's; cancelled when the box goes
};

}  // namespace mail
