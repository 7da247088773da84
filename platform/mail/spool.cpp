/*
 * Turns mail entries into the text of spool files and back, and keeps those files in one durable
 * folder. Write formats an entry, checks its size and places the bytes under a new name; Read
 * fetches the bytes by that name and parses them again. The formatter and the parser must agree on
 * the order of the fields, so a change to one needs the same change in the other.
 */
#include "platform/mail/spool.h"

namespace mail {

namespace {

constexpr std::string_view kMagic = "tidewell-spool 1";

// A line end inside a field would start another header line, so FormatSpoolEntry refuses such an
// entry.
bool HasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// One header line "key value" (value may be empty); false for another key.
bool TakeField(std::string_view& rest, std::string_view key, std::string& value, std::string& why) {
    // The limit counts the key and its space too: a line of 1024 bytes passes, one of 1025 is
    // refused.
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos || end > kMaxSpoolHeaderLine) {
        why = "the spool header is cut or too long";
        return false;
    }
    const std::string_view line = rest.substr(0, end);
    // The key must be followed by a space or the line's end: "to" alone gives an empty value, "tom
    // x" is refused. The size test keeps the index inside the line.
    if (line.substr(0, key.size()) != key || (line.size() > key.size() && line[key.size()] != ' ')) {
        why = "the spool header has no \"" + std::string(key) + "\" line";
        return false;
    }
    value = std::string(line.size() > key.size() ? line.substr(key.size() + 1) : std::string_view());
    if (value.find('\r') != std::string::npos) {
        why = "a spool header line holds a carriage return";
        return false;
    }
    rest.remove_prefix(end + 1);
    return true;
}

}  // namespace

std::string FormatSpoolEntry(const SpoolEntry& entry) {
    if (HasLineEnd(entry.server) || HasLineEnd(entry.recipient) || HasLineEnd(entry.sender) || HasLineEnd(entry.note)) {
        return {};
    }
    std::string out(kMagic);
    out += "\nserver " + entry.server + "\nto " + entry.recipient + "\nfrom " + entry.sender + "\n";
    if (!entry.note.empty()) out += "note " + entry.note + "\n";
    out += "\n";
    out += entry.message;
    return out;
}

bool ParseSpoolEntry(std::string_view bytes, SpoolEntry& out, std::string& why) {
    if (bytes.size() > kMaxSpoolFileSize) {
        why = "the spool file is too large";
        return false;
    }
    // The size is tested before the index, since a file of just the marker has no byte after it.
    if (bytes.substr(0, kMagic.size()) != kMagic || bytes.size() == kMagic.size() || bytes[kMagic.size()] != '\n') {
        why = "not a spool file";
        return false;
    }
    std::string_view rest = bytes.substr(kMagic.size() + 1);
    SpoolEntry entry;
    if (!TakeField(rest, "server", entry.server, why) || !TakeField(rest, "to", entry.recipient, why) ||
        !TakeField(rest, "from", entry.sender, why)) {
        return false;
    }
    // A message that itself starts with "note " is not mistaken for this field, because the blank
    // line still stands before it here.
    if (rest.starts_with("note ") && !TakeField(rest, "note", entry.note, why)) return false;
    if (rest.empty() || rest.front() != '\n') {
        why = "the spool header does not end with a blank line";
        return false;
    }
    rest.remove_prefix(1);
    if (entry.recipient.empty() || rest.empty()) {
        why = "the spool file has no recipient or no message";
        return false;
    }
    entry.message = std::string(rest);
    // Only a whole entry reaches out; after a failure the caller's entry is unchanged.
    out = std::move(entry);
    return true;
}

Spool::Spool(std::string folder) : files_(std::move(folder), "spool folder", "spool file", ".msg") {}

bool Spool::Prepare(std::string& why) const { return files_.Prepare(why); }

bool Spool::Write(const SpoolEntry& entry, std::string& name, std::string& why) const {
    const std::string bytes = FormatSpoolEntry(entry);
    if (bytes.empty() || bytes.size() > kMaxSpoolFileSize) {
        why = "the message cannot be spooled (a line end in its envelope, or too large)";
        return false;
    }
    // A message the caller is told is spooled must survive a crash, and one
    // it is told is not must not be sent: Place syncs the folder, and takes
    // a new file away again when it cannot.
    const std::string finalName = files_.NewName();
    if (!files_.Place(finalName, bytes, false, why)) return false;
    name = finalName;
    return true;
}

std::vector<std::string> Spool::List() const { return files_.List(); }

bool Spool::Read(const std::string& name, SpoolEntry& out, std::string& why) const {
    std::string bytes;
    return files_.Read(name, kMaxSpoolFileSize, bytes, why) && ParseSpoolEntry(bytes, out, why);
}

bool Spool::Remove(const std::string& name, std::string& why) const {
    if (!files_.Unlink(name, why)) return false;
    // The name is already gone, so a failed sync is not reported as a failed removal.
    std::string ignored;
    (void)files_.SyncFolder(ignored);
    return true;
}

bool Spool::MoveToFailed(const std::string& name, const std::string& reason, std::string& why) const {
    return files_.MoveToFailed(name, reason, why);
}

}  // namespace mail
