// The durable mail spool: one file per message in a folder only its owner
// may enter (0700). A message is written under a temporary name, synced and
// renamed into place, so a crash leaves either the whole file or none; it
// leaves the spool only when the SMTP server accepted it (Remove) or was
// refused for good (MoveToFailed, into "failed/" with the reason beside it).
//
// A spool file is a short header, a blank line and the message:
//   tidewell-spool 1
//   server <host[:port]>        (may be empty: no server was named)
//   to <address>
//   from <address>              (may be empty)
//   note <text>                 (only when the sender kept a note)
// File names sort in the order the messages were spooled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tools/durable_folder.h"

namespace mail {

struct SpoolEntry {
    std::string server;     // host[:port]
    std::string recipient;  // one address
    std::string sender;     // the message's From address, or empty
    std::string message;    // MIME text, CRLF lines
    std::string note{};     // one line the sender keeps about the message, or empty; never sent
};

// Bounds of what a spool file may hold.
inline constexpr size_t kMaxSpoolFileSize = 32u * 1024 * 1024;
inline constexpr size_t kMaxSpoolHeaderLine = 1024;
inline constexpr const auto& kFailedFolder = tools::DurableFolder::kFailedFolder;
inline constexpr const auto& kReasonSuffix = tools::DurableFolder::kReasonSuffix;

// The file's bytes for entry; empty when a header field holds a line end.
std::string FormatSpoolEntry(const SpoolEntry& entry);
// False with why for anything but a whole, well-formed spool file.
[[nodiscard]] bool ParseSpoolEntry(std::string_view bytes, SpoolEntry& out, std::string& why);

class Spool {
public:
    explicit Spool(std::string folder);

    const std::string& GetFolder() const { return files_.GetPath(); }
    // Creates the folder and failed/ (0700) when missing, refuses a folder
    // others may enter or another user owns, and removes temporary files a
    // crash left behind.
    [[nodiscard]] bool Prepare(std::string& why) const;
    // Writes entry as a new spool file; its name in name.
    [[nodiscard]] bool Write(const SpoolEntry& entry, std::string& name, std::string& why) const;
    // The names of the spooled messages, oldest first.
    std::vector<std::string> List() const;
    [[nodiscard]] bool Read(const std::string& name, SpoolEntry& out, std::string& why) const;
    [[nodiscard]] bool Remove(const std::string& name, std::string& why) const;
    // Moves the file into failed/ and writes the reason beside it.
    [[nodiscard]] bool MoveToFailed(const std::string& name, const std::string& reason, std::string& why) const;

private:
    tools::DurableFolder files_;
};

}  // namespace mail
