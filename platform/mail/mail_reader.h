// Reads messages in a process of their own: the reader program of the
// install's bin folder (beside the running program unless set), started
// through posix_spawn with an argv, parses each message with GMime and
// hands back its answer (reader_answer.h), one message at a time over a
// socket. One reader serves many messages; a new one is started after any
// failure, and one that has used much of its processor or memory budget is
// retired between messages. The limits hold per message: the reader sets
// its processor limit anew before each (under a hard cap for its whole
// life), its address space may grow by memoryBytes at most, and this side
// measures each message's processor time itself and ends the reader past
// the wall-clock limit. The caller's side waits on the socket, never on
// GMime: when Cancel is called from any thread, or the object goes, the
// reader is killed and left to be reaped in the background.
//
// A crash, a limit reached, a time-out or an answer that does not read as
// one costs that one message, refused with its reason. A reader ended by
// anything else (killed from outside: an administrator, the kernel's
// out-of-memory killer) is not the message's fault: kEndedFromOutside.
// The wall-clock limit counts a message's own time: not the time its
// reader stood stopped (SIGSTOP, a debugger) nor the time it waited for a
// processor on a busy machine. A reader stopped for kStoppedGraceMs, or
// starved so long that the message's time cannot be told, is ended and the
// message left to be read again: kHeldUp.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/mail/maildir_message.h"

namespace mail {

inline constexpr char kMailReaderName[] = "tw_mailread";
// How the reader ends when it cannot have the memory it needs.
inline constexpr int kReaderOutOfMemoryCode = 3;
// The most processor time one reader may use in its life, in messages'
// limits: past it less than one message's limit the reader is retired.
inline constexpr int kReaderCpuBudgetInMessages = 8;
// How long a reader may stand stopped while it reads before it is ended.
inline constexpr int kStoppedGraceMs = 1000;
// A message whose reader has not had its wall-clock limit of its own time
// after this many times that limit (stopped or starved) is held up.
inline constexpr int kHeldUpInLimits = 10;

struct MailReaderLimits {
    int cpuSeconds = 10;                   // processor time of one message
    int wallSeconds = 30;                  // from handing a message over to its answer, however busy the machine
    std::size_t memoryBytes = 512u << 20;  // address space beyond what the reader holds at its start
    std::size_t stackBytes = 64u << 20;    // the stack GMime recurses on
};

// Points the client at another folder for the reader (tests, installs);
// empty restores the running program's folder.
void SetMailReaderFolder(std::string folder);
std::string GetMailReaderFolder();

// For the in-tray benchmark's comparison only: every MailReader parses on
// the calling thread, with no process and no limits.
void SetReadingInProcessForBenchmarks(bool inProcess);

enum class ReaderVerdict {
    kRead,              // out holds the message
    kRefused,           // why says why: the reader refused it, or it ended the reader
    kEndedFromOutside,  // why says how: the reader was ended while reading it, not by its limits
    kHeldUp,            // why says how: the reader was stopped, or starved of the processor, from outside
                        // while reading it; it is ended, and neither the message nor its limits are to blame
    kNotStarted,        // why says why: no reader could be started; the message is not to blame
    kCancelled,         // Cancel was called
};

class MailReader {
public:
    explicit MailReader(MailReaderLimits limits = {});
    // Kills the reader, if any, without waiting for it.
    ~MailReader();
    MailReader(const MailReader&) = delete;
    MailReader& operator=(const MailReader&) = delete;

    // Reads bytes in the reader process, started when there is none; one
    // read at a time.
    ReaderVerdict Read(std::string_view bytes, MaildirMessage& out, std::string& why);
    // Ends the read under way, and every later one, at once. Any thread.
    void Cancel();
    // The reader's process id, 0 while there is none (tests).
    pid_t GetReaderId() const { return readerId_.load(); }

private:
    struct Reader;

    // A running reader in reader_, or false with why.
    bool Start(std::string& why);
    // Waits until the reader started last says it is ready.
    bool AwaitReady(const std::string& program, std::string& why);
    // Kills the reader, if any, and hands it to the background reaper.
    void End();
    // Ends the reader when it has used up much of its budgets; looked at
    // after a slow message and now and then.
    void RetireWhenSpent(bool slow);

    MailReaderLimits limits_;
    int wake_ = -1;  // an eventfd that Cancel signals
    std::atomic<bool> cancelled_{false};
    std::atomic<pid_t> readerId_{0};
    std::unique_ptr<Reader> reader_;
};

}  // namespace mail
