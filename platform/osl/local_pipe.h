// Named local pipes: AF_UNIX stream sockets in the user's runtime folder
// ($XDG_RUNTIME_DIR/quorvel, else /tmp/quorvel-<uid>), which is created 0700
// and refused when another user owns it or others may enter it. Each pipe
// socket is 0600. A pipe name is a plain name: not empty, no "/", no "..",
// and the whole path must fit a socket address.
//
// With the user check on, both ends make sure the other process runs as
// the same user (SO_PEERCRED); a listener refuses and closes any other.
#pragma once

#include "platform/osl/stream_socket.h"

#include <sys/types.h>

#include <string>
#include <string_view>

namespace osl {

class LocalPipe {
public:
    LocalPipe() = default;
    ~LocalPipe();
    LocalPipe(const LocalPipe&) = delete;
    LocalPipe& operator=(const LocalPipe&) = delete;

    // The runtime folder, made when missing. 0, or an errno value (EPERM
    // when it belongs to another user or is open to others).
    [[nodiscard]] static int RuntimeFolder(std::string& folder);
    static bool IsValidName(std::string_view name);

    // Listens on the pipe name (a stale socket of that name is replaced).
    // 0, or an errno value.
    [[nodiscard]] int Create(std::string_view name, bool checkUser);
    // Waits for the next client. EACCES when it runs as another user (it is
    // closed then); 0 or another errno value.
    [[nodiscard]] int Accept(StreamSocket& client);
    // Ends the listening; a blocked Accept returns. The socket file goes.
    void Close();

    // Connects to the pipe name. 0, or an errno value.
    [[nodiscard]] static int Open(std::string_view name, bool checkUser, StreamSocket& out);
    // Connects to the socket file at path; checks no peer. 0, or an errno value.
    [[nodiscard]] static int OpenPath(const std::string& path, StreamSocket& out);

private:
    int fd_ = -1;
    bool checkUser_ = true;
    std::string path_;
};

}  // namespace osl
