// A program the start tests run. "echo-socket": reads a line from the handed
// socket and writes it back with "echo:" in front. "number-sockets": writes
// to each handed socket its place. "descriptors": prints
// the numbers of its open descriptors, blank-separated.
#include "platform/os2/handed_socket.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string_view mode = argv[1];
    if (mode == "echo-socket") {
        const int socket = os2::TakeHandedSocket();
        if (socket < 0 || os2::TakeHandedSocket() != -1) return 3;
        std::string line = "echo:";
        char c;
        while (::read(socket, &c, 1) == 1 && c != '\n') line += c;
        line += '\n';
        return ::write(socket, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 4;
    }
    if (mode == "number-sockets") {
        // Writes to every handed socket its place among them, then "/" and
        // how many there are.
        const std::vector<int> sockets = os2::TakeHandedSockets();
        if (sockets.empty() || !os2::TakeHandedSockets().empty() || os2::TakeHandedSocket() != -1) return 3;
        for (size_t i = 0; i < sockets.size(); ++i) {
            const std::string text = std::to_string(i) + "/" + std::to_string(sockets.size());
            if (::write(sockets[i], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 4;
        }
        return 0;
    }
    if (mode == "descriptors") {
        DIR* dir = ::opendir("/proc/self/fd");
        if (dir == nullptr) return 5;
        std::set<int> open;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') open.insert(std::atoi(entry->d_name));
        }
        open.erase(::dirfd(dir));
        ::closedir(dir);
        std::string text;
        for (int fd : open) text += (text.empty() ? "" : " ") + std::to_string(fd);
        std::printf("%s\n", text.c_str());
        return 0;
    }
    return 2;
}
