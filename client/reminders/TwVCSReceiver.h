// The vCalendar mail receiver: watches the in-trays of the receive options
// and brings the schedule mail of a server ("<!>" titles, a multipart/mixed
// body whose last part is text/x-vCalendar) into the user's calendar, in
// arrival order. Every taken message is then filed as
// read in cur/; messages not taken stay in new/; a message the in-tray
// refuses (too large, too many parts or header lines) is set aside in its
// refused/ folder so it is not read again; no file is deleted. A message
// that can be moved to neither stays in new/, listed by its in-tray so no
// later start reads it again, and the user is told what was done with it,
// as of an in-tray that cannot be read.
//
// A file that arrives is only queued; the queue is worked in turns, each
// message read once on the in-tray's worker (ahead of the one taken, within
// a byte bound), so a full in-tray never holds the window. Schedule mail
// read already goes in batches (kBatchMails, kBatchBytes): their vCalendar
// parts are parsed on a thread of their own, one for the batch, and
// planned and stored through one cursor in slices of a few milliseconds
// each, one a turn, that run on from one mail into the next, so the window
// repaints meanwhile and the writes of many mails share the server's
// commits; one box asks about the batch. Each mail keeps its own checks,
// plan, refusal and filing. A part with more than kMaxScheduleItems events
// and tasks (or, were it ever let through, larger than kMaxScheduleBytes)
// is refused: the mail is set aside and named where it is now, with its
// sender, in the list of missed mail (GetMissedMail) and the log, as is a
// message whose reader died reading it, or a schedule mail of another
// vCalendar version. A message whose reader was ended from outside (not
// by its limits) stays in new/ for the next start and is named too. The user is shown the missed mail in a box posted to a
// later turn: one box at a time, naming what was missed since the last one.
// What no closed box has named yet is kept in the configuration folder
// before the next mail is read, and the next start names it, so a start
// that ends badly loses no word of it.
//
// A title proves nothing, nor does a From: the import takes a request or
// cancel only from the item's organiser and a reply only from its one
// participant, as the sender address has it, and only into the logged-in
// user's own calendar. The sender is the From address, and only when the
// message's Sender and Return-Path headers, where it has them, name it too.
// Even so a mail acts for nobody: one from the user's own address is
// refused, none makes or changes an item the user organises (whose
// participants the server would tell), a reply goes only into such an item
// and never answers for the user, and whatever it would change waits for
// the user's yes. Each mail's import is first
// planned, storing nothing; a mail with an item it may not change is set
// aside whole with the reason, and named; otherwise a box names what it
// would change, who it says it is from and whom the server would tell (of a
// batch, the first kMaxAskedMails mails so, the rest counted with their
// senders), and only a yes stores it (a no files it as read). A mail the calendar refuses
// is set aside too, so no later start sends it again.
//
// The receiver never asks for a login: schedule mail waits in new/, the
// queue held at it, while the calendar's server has no logged-in view (the
// login not given yet, or cancelled) or cannot be reached, and is taken as
// soon as the client's own login or the connection's watch brings one. A
// mail whose import failed on the server's side (the server gone meanwhile,
// its disk full) stays in new/ too and is tried again, at growing intervals
// (TwReconnectBackoff), without a restart; one the user said yes to is
// stored without asking again. Meanwhile the status line (GetNote) says how
// many mails wait and why. A
// mail without a From, or whose vCalendar part is cut short (no closing
// END:VCALENDAR), is set aside and named as well. A mail without a Date, or with one not in mail's form,
// counts as sent when its file arrived; a Date more than a day ahead as
// the time it is read, so it cannot hold back later versions. GUI thread
// only.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/options/TwReceiveProtocolOptions.h"
#include "client/reminders/TwInTrayList.h"
#include "client/reminders/TwReceivedItemStamp.h"
#include "client/session/TwMailReceiver.h"
#include "client/session/TwReconnectBackoff.h"
#include "client/session/TwSlicedImport.h"
#include "platform/binding/ustring.h"
#include "platform/gui/timer.h"
#include "platform/mail/maildir_message.h"
#include "platform/tools/date_time.h"

namespace mail {
enum class ReadOutcome;
}

class TwVCSReceiver final : public TwMailReceiver {
public:
    // The title prefix of schedule mail.
    static constexpr char kTitlePrefix[] = "<!>";
    // The status line's count while a long queue is taken, before "N of M
    // messages.".
    static constexpr char kTakingText[] = "Taking the mail of your in-trays: ";
    // The largest vCalendar part, and the most events and tasks, one mail
    // may bring. A part is never larger than the message file that holds
    // it, and that file's cap is what bounds a part's parse.
    static constexpr size_t kMaxScheduleBytes = mail::kMaxMessageFileSize;
    static constexpr uint32_t kMaxScheduleItems = 10000;

    // How far the workers read ahead of the message taken: while one is
    // filed or imported (an import waits for the disk) the next ones are
    // read, so neither the worker (and its reader process) nor this thread
    // waits for the other. Among the first kReadAhead queued messages
    // behind those of the running batch, at
    // most kReadsAsked reads are asked at a time (a worker reads one after
    // the other; the second is there when it ends the first), and none
    // once the read messages kept for their turn hold kReadAheadBytes.
    static constexpr size_t kReadAhead = 256;
    static constexpr size_t kReadsAsked = 2;
    static constexpr size_t kReadAheadBytes = 4u << 20;
    // The most schedule mails, and about the most bytes of their vCalendar
    // parts, taken together (read already, in queue order): parsed on one
    // thread, planned and stored through one cursor, asked in one box, so
    // that a long in-tray goes in at the server's pace.
    static constexpr size_t kBatchMails = 256;
    static constexpr size_t kBatchBytes = kReadAheadBytes;

    TwVCSReceiver();
    ~TwVCSReceiver() override;

    void SetReceiveOptions(const TwReceiveProtocolOptions& options) override;
    const TwReceiveProtocolOptions& GetReceiveOptions() const override { return options_; }

    // The in-tray with that URL, searched from the end, or null.
    TwInTray* FindInTray(const binding::UString& url) const;
    size_t GetInTrayCount() const { return trays_.GetCount(); }

    // A file arrived in tray's new/: queued, read when its turn comes.
    void OnFolderEvent(TwInTray& tray, const std::string& name);
    // Forgets every queued message; their files stay in new/.
    void DropQueue();
    size_t GetQueueLength() const { return queue_.size(); }
    // Reads asked of the workers that have not ended.
    size_t GetReadsUnderWay() const;
    // Queued messages read and kept for their turn; bytes gets about what
    // they hold.
    size_t GetReadAhead(size_t& bytes) const;

    // Mail not taken because it was refused (past a cap, or its reader
    // died): one line each naming the file, its sender where known and why.
    const std::vector<std::string>& GetMissedMail() const { return missed_; }
    // True while the vCalendar part of a mail is parsed or stored.
    bool IsImporting() const { return job_ != nullptr; }

    // What the status line says of the mail in: how many mails wait in
    // new/ for the calendar and why, or, while a queue of many is taken,
    // how many of it are; empty otherwise.
    std::string GetNote() const override { return note_; }
    // True while the queue is held at a mail that waits for the calendar.
    bool IsWaiting() const { return !waitWhy_.empty(); }

    // True when the item may be imported: no stamp of that item and sender
    // is later than created; the stamp then holds created.
    bool AcceptIfNewer(const binding::UString& itemUid, const binding::UString& sender,
                       const tools::DateTime& created);

private:
    // What the in-tray's worker made of a queued message.
    struct ReadResult {
        mail::ReadOutcome outcome = mail::ReadOutcome::kMissing;
        mail::MaildirMessage message;
        std::string why;
        size_t bytes = 0;  // what the result holds, about
    };
    struct Queued {
        TwInTray* tray;
        std::string name;
        bool reading = false;                // asked of the in-tray's worker
        bool taken = false;                  // its read was handed to Take
        std::shared_ptr<ReadResult> read;  // once the worker has read it
    };

    struct MailImport;
    struct ImportJob;

    // Asks the in-trays' workers to read the next queued messages not
    // asked yet, within the bounds of kReadAhead.
    void ReadAhead();
    // How far into the queue the workers read: kReadAhead messages past
    // those of the running batch.
    size_t ReadWindow() const;
    // A read ended: kept with its message while that is still queued, and
    // taken at once when it is the first or the one a batch waits for.
    void OnRead(const TwInTray* tray, const std::string& name, std::shared_ptr<ReadResult> read);
    // Takes the first queued message when its read has ended and no import
    // runs.
    void TakeCurrent();
    // The same in a turn of its own (a read that ended while the message
    // before was taken waits for none).
    void TakeCurrentLater();
    // Pops head when it is still the first queued message, reads ahead and
    // takes the next when its read has ended.
    void NextMessage(const Queued& head);
    // Sets a refused message aside, or files a taken one; schedule mail's
    // import is started, and false returned until it ends.
    bool Take(const Queued& head, mail::ReadOutcome outcome, mail::MaildirMessage& message, const std::string& why);
    // Moves head to its in-tray's refused/; where gets the path it has
    // now. False when it cannot be moved: where then tells where it stays,
    // why, and whether a later start reads it again.
    bool SetAside(const Queued& head, std::string& where);
    // Files head as read in cur/; a mail that cannot be moved there stays
    // in new/, listed so no later start reads it again, and the user is
    // told (done says what was done with it).
    void File(const Queued& head, const char* done);
    // Sets head aside and lists it as missed.
    void Refuse(const Queued& head, const std::string& sender, const std::string& why);
    // Lists a mail not taken, logs it and shows it to the user.
    void NoteMissed(const std::string& text);
    // Tells the user, once, that the in-tray went while its mail was read.
    void TellGoneInTray(const TwInTray& tray);
    // Posts the box of the missed mail not yet shown, unless one is posted.
    void PostMissedMailBox();
    // The missed mail not yet shown, from the last start and into the file
    // the next start reads.
    void LoadUntold();
    void SaveUntold();
    // Deletes the in-trays of the slots and forgets their queued messages.
    void RemoveInTrays(size_t start, size_t count);
    // Finds the default environment's calendar for job: false, after a
    // warning, when there is none to import into or it is not the user's
    // own. May throw (the server gone).
    bool OpenCalendar(ImportJob& job);
    // Takes the first queued messages that are schedule mail, read already,
    // as a batch, and starts its parse on a thread of its own; false when
    // there is no calendar to import into. May throw as OpenCalendar.
    bool StartBatch();
    // True while the batch StartBatch would take is not full and the read
    // of its next mail is under way: the batch waits for it, so mails read
    // while a box is open join the next full batch rather than a small one
    // of their own. A mail with nothing queued behind it is taken at once.
    bool BatchWaitsForRead();
    // The batch was parsed: checks each mail (refused ones set aside) and
    // starts planning the import of the rest.
    void Parsed(const std::shared_ptr<ImportJob>& job);
    // Why one is refused (empty when it is taken; an older version of an
    // item taken already is filed). May throw.
    std::string Check(ImportJob& job, MailImport& one);
    // Runs the job's pass (its plan, or its storing) a slice a turn.
    void StartSlices(const std::shared_ptr<ImportJob>& job);
    // Sets one aside for why, or files it; either ends it in its batch.
    void RefuseMail(MailImport& one, const std::string& why);
    void FileMail(MailImport& one, const char* done);
    // The plan is made: refuses the mails that claim what they may not,
    // files those that change nothing, and asks the user about the others
    // in a box posted to a later turn, storing them on a yes.
    void Planned(const std::shared_ptr<ImportJob>& job);
    std::string AskText(const ImportJob& job) const;
    // Stores what the user said yes to.
    void Store(const std::shared_ptr<ImportJob>& job);
    // Plans or stores at most count items of the batch, from mail to mail,
    // its events and then its tasks; returns how many, 0 when all are done.
    uint32_t StoreSlice(ImportJob& job, uint32_t count);
    // Every item is stored: sets aside the mails the calendar refused,
    // logs what was left out and files the others.
    void EndStoring(ImportJob& job);
    // The running import failed on the server's side: its mails stay in
    // new/ and the queue waits at them until they are tried again.
    void FailImport(const std::string& why);
    // Forgets the running batch: its ended mails leave the queue, the
    // others are read again when their turn comes.
    void ForgetJob();
    // The batch has ended: the next messages are taken.
    void EndBatch();
    // True when the default environment's calendar can be written now: its
    // server has a logged-in view and is not lost; why says otherwise.
    // Connects only the local calendar, which asks for no login.
    bool CanReachCalendar(std::string& why);
    // Holds the queue at its first mail for why; failed: an attempt failed,
    // so the next one waits for the back-off.
    void Wait(const std::string& why, bool failed);
    // The wait's timer: takes the first mail again once the calendar can
    // be reached, or waits on.
    void TryAgain();
    // Says in the status line what waits, when that changed.
    void UpdateNote();
    // Forgets the running import (its parse result and slices dropped) and
    // the wait for the calendar.
    void CancelImport();

    TwInTrayList trays_;
    TwReceiveProtocolOptions options_;
    std::deque<Queued> queue_;
    std::vector<TwReceivedItemStamp> stamps_;
    std::vector<std::string> missed_;
    std::vector<std::string> unshown_;  // missed mail for the next box
    size_t unshownMore_ = 0;            // missed mail past the box's lines
    std::vector<std::string> showing_;  // what the open box names
    size_t showingMore_ = 0;
    bool boxPosted_ = false;            // until the posted box is closed
    bool untoldLoaded_ = false;         // the last start's unshown mail is read
    std::shared_ptr<ImportJob> job_;  // the running import, or null
    // Posted calls run only while this lives; they hold it weakly.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    TwSlicedImport slices_;  // stores the running import a slice a turn
    // While the queue waits for the calendar: why (empty otherwise), the
    // timer of the next look and the back-off of failed attempts.
    std::string waitWhy_;
    gui::Timer retry_;
    TwReconnectBackoff backoff_;
    std::string note_;  // see GetNote
    size_t done_ = 0;   // messages taken since the queue was last empty
    std::shared_ptr<ImportJob> parsing_;  // the last parse's job, until its thread is joined
    std::thread parser_;                   // the last parse; joined before alive_ goes
};
