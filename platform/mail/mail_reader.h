// Reads one message in a process of its own: the reader program of the
// install's bin folder (beside the running program unless set), started
// through posix_spawn with an argv, parses the bytes with GMime under hard
// limits it sets itself (processor time, address space, stack) and writes
// its answer (reader_answer.h) to a pipe. The caller's side waits on that
// pipe, never on GMime: past the wall-clock limit, or when Cancel is
// called from any thread, the reader is killed and left to be reaped in
// the background. A crash, a limit reached, a time-out or an answer that
// does not read as one costs that one message, refused with its reason.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/mail/maildir_message.h"

namespace mail {

inline constexpr char kMailReaderName[] = "tw_mailread";
// How the reader ends when it cannot have the memory it needs.
inline constexpr int kReaderOutOfMemoryCode = 3;

struct MailReaderLimits {
    int cpuSeconds = 10;                   // processor time of the reader
    int wallSeconds = 30;                  // from its start to its end, however busy the machine
    std::size_t memoryBytes = 512u << 20;  // address space beyond what the reader holds at its start
    std::size_t stackBytes = 64u << 20;    // the stack GMime recurses on
};

// Points the client at another folder for the reader (tests, installs);
// empty restores the running program's folder.
void SetMailReaderFolder(std::string folder);
std::string GetMailReaderFolder();

enum class ReaderVerdict {
    kRead,        // out holds the message
    kRefused,     // why says why: the reader refused it, or it ended the reader
    kNotStarted,  // why says why: no reader could be started; the message is not to blame
    kCancelled,   // Cancel was called
};

class MailReader {
public:
    explicit MailReader(MailReaderLimits limits = {});
    ~MailReader();
    MailReader(const MailReader&) = delete;
    MailReader& operator=(const MailReader&) = delete;

    // Reads bytes in a reader process; one read at a time.
    ReaderVerdict Read(std::string_view bytes, MaildirMessage& out, std::string& why);
    // Ends the read under way, and every later one, at once. Any thread.
    void Cancel();

private:
    MailReaderLimits limits_;
    int wake_ = -1;  // an eventfd that Cancel signals
    std::atomic<bool> cancelled_{false};
};

}  // namespace mail
