// A folder of whole files written durably: one folder only its owner may
// enter (0700, files 0600), with a "failed/" folder inside it. A file is
// written under a temporary name, synced and renamed into place, and the
// folder is synced before the write is reported done, so a crash leaves
// either the whole file or none. The file names callers see end with the
// folder's suffix, never start with a dot and hold no slash; no call takes
// any other name, and a symbolic link is never followed into a file.
//
// Messages name the folder and its files with the caller's words ("spool
// folder", "spool file"), so each user reports in its own terms.
//
// Threads: the calls touch only the folder; any thread may make them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class DurableFolder {
public:
    static constexpr char kFailedFolder[] = "failed";
    static constexpr char kReasonSuffix[] = ".reason";

    DurableFolder(std::string path, std::string folderWord, std::string fileWord, std::string suffix);

    const std::string& GetPath() const { return path_; }

    // Creates the folder and failed/ (0700) when missing, refuses a folder
    // others may enter or another user owns, and removes temporary files a
    // crash left behind.
    [[nodiscard]] bool Prepare(std::string& why) const;
    // A new file name, sorting after those made before it.
    std::string NewName() const;
    [[nodiscard]] bool IsName(std::string_view name) const;
    // Writes bytes as the file name, in place of one there (replace), or as
    // a new one; true once the file and its name are stored.
    [[nodiscard]] bool Place(const std::string& name, std::string_view bytes, bool replace, std::string& why) const;
    // The file names, sorted.
    std::vector<std::string> List() const;
    // The bytes of the regular file name, at most limit of them and one
    // more when the file grew past limit while it was read.
    [[nodiscard]] bool Read(const std::string& name, size_t limit, std::string& bytes, std::string& why) const;
    // Takes the file away; the folder is not synced (SyncFolder).
    [[nodiscard]] bool Unlink(const std::string& name, std::string& why) const;
    // Gives the file name the name newName of into (the same folder read
    // with another suffix, or another folder on the same file system); the
    // folders are not synced.
    [[nodiscard]] bool MoveInto(const std::string& name, const DurableFolder& into, const std::string& newName,
                                std::string& why) const;
    [[nodiscard]] bool SyncFolder(std::string& why) const;
    // Moves the file into failed/ and writes the reason beside it.
    [[nodiscard]] bool MoveToFailed(const std::string& name, const std::string& reason, std::string& why) const;

private:
    bool MakePrivateFolder(const std::string& path, std::string& why) const;

    const std::string path_;
    const std::string folderWord_;
    const std::string fileWord_;
    const std::string suffix_;
};

}  // namespace tools
