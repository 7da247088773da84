/*
 * Reads one line byte by byte, with a prompt and echo turned off only when the input is a
 * terminal; piped input is read without either. The terminal's settings are saved first and put
 * back once the line has ended.
 */
#include "platform/tools/password_line.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace tools {

bool ReadPasswordLine(std::FILE* input, std::string& line, bool& tooLong, size_t longest) {
    line.clear();
    tooLong = false;
    const int fd = ::fileno(input);
    termios saved{};
    const bool terminal = fd >= 0 && ::isatty(fd) == 1 && ::tcgetattr(fd, &saved) == 0;
    if (terminal) {
        // A changed copy, so that saved can restore the terminal exactly.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        (void)::tcsetattr(fd, TCSAFLUSH, &quiet);
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
    }
    bool ended = false;
    int c = 0;
    while ((c = std::fgetc(input)) != EOF) {
        if (c == '\n') {
            ended = true;
            break;
        }
        // One byte beyond longest is kept to leave room for a CR: with longest 8, eight characters
        // and a CR make 9 bytes, and removing the CR brings it back to 8.
        if (line.size() <= longest) line.push_back(static_cast<char>(c));
        else tooLong = true;
    }
    if (terminal) {
        (void)::tcsetattr(fd, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the cursor is still on the prompt's line.
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > longest) tooLong = true;
    if (tooLong) std::memset(line.data(), 0, line.size());
    // An empty line that has its line end succeeds with an empty password, and a last line without
    // one counts when it holds bytes.
    return (ended || !line.empty()) && !tooLong;
}

}  // namespace tools
