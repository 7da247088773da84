// The send threads' queue on disk, beside the storage: one file per message
// on its way to a participant's calendar, in a folder only its owner may
// enter (0700, files 0600). A message is written under a temporary name,
// synced and renamed into place before its post returns, and a crash
// leaves either the whole file or none. A message made by a change whose
// commit is not yet durable (posted on the writer's thread while the
// change's commit group waits for it) is written as held ("N.held"); once
// the change is stored its file is confirmed ("N.msg", in the same place
// among the others), and when the change was refused it is discarded. A
// held file a crash left is weighed at the next start against what the
// storage holds. A queued file leaves the folder when its message was
// delivered (Remove) or given up (MoveToFailed, into "failed/" with the
// reason beside it). After a restart the messages are taken up again, with
// their failed attempts so far.
//
// A queue file, little-endian:
//   8 bytes "TWSENDQ1"
//   u16 method, then the UTF-8 texts (u16 length, bytes) of the
//   participant's calendar URL, the container and the item's uid
//   u32 failed attempts so far, then the text of the last failure
//   u16 count, then per value its name (text) and the value as "TwAny"
//   (its type's name, then its stream form, format version 5170)
// and nothing after. File names sort in the order the messages were posted.
//
// Threads: the calls touch only the folder; any thread may make them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocols/TwCoreSendMessage.h"
#include "platform/tools/durable_folder.h"

class TwSendQueue {
public:
    static constexpr char kFolderName[] = "send-queue";
    static constexpr const auto& kFailedFolder = tools::DurableFolder::kFailedFolder;
    static constexpr const auto& kReasonSuffix = tools::DurableFolder::kReasonSuffix;
    static constexpr char kQueuedSuffix[] = ".msg";
    static constexpr char kHeldSuffix[] = ".held";
    // Bounds of what a queue file may hold.
    static constexpr size_t kMaxFileSize = 16u * 1024 * 1024;
    static constexpr uint16_t kMaxValues = 1024;

    explicit TwSendQueue(std::string folder);

    const std::string& GetFolder() const { return files_.GetPath(); }

    // The file's bytes for message; empty when it cannot be written (a text
    // or the whole too long, a value without a stream form).
    static std::string Format(const TwCoreSendMessage& message);
    // False with why for anything but a whole, well-formed queue file; out
    // is left alone then. File and Due are not read.
    [[nodiscard]] static bool Parse(std::string_view bytes, TwCoreSendMessage& out, std::string& why);
    // What can still be read of bytes Parse refuses, so the sender can be
    // told: true when the header up to the item's uid reads, out then
    // holding it, and the attempts, the last failure and the values that
    // read whole before the damage where they do.
    [[nodiscard]] static bool ParseDamaged(std::string_view bytes, TwCoreSendMessage& out);

    // Creates the folder and failed/ (0700) when missing, refuses a folder
    // others may enter or another user owns, and removes temporary files a
    // crash left behind.
    [[nodiscard]] bool Prepare(std::string& why) const;
    // Writes message as a new file; its name in name.
    [[nodiscard]] bool Write(const TwCoreSendMessage& message, std::string& name, std::string& why) const;
    // Writes message as a new held file; its name in name.
    [[nodiscard]] bool WriteHeld(const TwCoreSendMessage& message, std::string& name, std::string& why) const;
    // The held file becomes a queued one, in its place among them; its new
    // name in queued. Not synced: a held file found again after a crash is
    // weighed again.
    [[nodiscard]] bool Confirm(const std::string& held, std::string& queued, std::string& why) const;
    // Takes the held file away (not synced either).
    [[nodiscard]] bool Discard(const std::string& held, std::string& why) const;
    // The names of the held files, oldest first.
    std::vector<std::string> ListHeld() const;
    static bool IsHeldName(std::string_view name);
    // Replaces the file name with message (its attempts and reason changed).
    [[nodiscard]] bool Rewrite(const std::string& name, const TwCoreSendMessage& message, std::string& why) const;
    // The names of the queued messages, oldest first.
    std::vector<std::string> List() const;
    // Reads a queued or a held file.
    [[nodiscard]] bool Read(const std::string& name, TwCoreSendMessage& out, std::string& why) const;
    // ParseDamaged of the file name.
    [[nodiscard]] bool ReadDamaged(const std::string& name, TwCoreSendMessage& out) const;
    [[nodiscard]] bool Remove(const std::string& name, std::string& why) const;
    // Moves the file (queued or held) into failed/ and writes the reason beside it.
    [[nodiscard]] bool MoveToFailed(const std::string& name, const std::string& reason, std::string& why) const;

private:
    // The folder as it reads the file name (queued or held).
    const tools::DurableFolder& FolderOf(std::string_view name) const;

    const tools::DurableFolder files_;
    const tools::DurableFolder held_;  // the same folder, its held files
};
