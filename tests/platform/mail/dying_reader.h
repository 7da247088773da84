// A mail reader that dies while it reads: in a child process it marks a
// message of a Maildir's new/ as being read and ends there by SIGKILL, as a
// crash inside the parser would end it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/mail/maildir_box.h"
#include "platform/mail/maildir_message.h"

namespace test_support {

// True when the child that read new/name of maildir was killed doing so.
inline bool ReadMessageAndDie(const std::string& maildir, const std::string& name) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        mail::SetReadHookForTests([] { ::raise(SIGKILL); });
        mail::MaildirMessage message;
        std::string why;
        (void)mail::MaildirBox::ReadMessageFile(maildir, name, message, why);
        ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace test_support
