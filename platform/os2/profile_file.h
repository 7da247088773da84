// A text profile: named sections holding keys with string values, stored as
// an editable ini file. The tree's one reader and writer of such files.
//
// Format: lines end in CR LF when written; CR, LF or CR LF end a line when
// read. A line whose first non-blank character is "[" and that holds a "]"
// at least two characters further is a section header (the name lies
// between the "[" and the last "]", trimmed). Empty lines and lines starting
// with ";" are ignored; other lines in a section are "key=value" (both
// trimmed of blanks and tabs). Names compare without regard to ASCII case.
// Each line is read by ParseProfileLine (profile_line.h).
//
// Invariants:
// - Lines stay byte for byte as read; only lines added or replaced take our
//   form: a new section is an empty line and "[name]" at the end, a key line
//   is tab, key, "=", value, placed after the section's last key line.
// - Every operation works on a current copy: the file is read anew when its
//   inode, size or times differ from the copy's. The file last read is kept
//   open, so its inode number cannot pass to a newer file meanwhile.
// - A change is written to a fresh file beside the profile, synced and
//   renamed over it, under an exclusive flock on "<file>.lock": a reader
//   (which takes no lock) sees the old or the new file, never half of one,
//   and two writers never lose each other's change. The file keeps its mode;
//   a new one is 0600 (settings hold passwords).
// - An open that finds the process out of descriptors (EMFILE) raises the
//   soft limit on open files by 10, within the hard limit, and tries once
//   more; beyond that the EMFILE reaches the caller.
// - No name or value can add a line or a section: CR, LF and NUL are refused
//   everywhere, and so are keys holding "=" or starting with "[" or ";".
//
// One thread at a time per object; other processes may share the file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace os2 {

class ProfileFile {
public:
    // Files beyond these are refused rather than read: a profile holds a
    // few kilobytes, and a huge one must not take the process's memory.
    static constexpr size_t kMaxFileBytes = 4u << 20;
    static constexpr size_t kMaxLines = 100000;
    static constexpr uint32_t kDefaultLockWaitMs = 1000;

    ~ProfileFile();
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    // The profile at fileName (made absolute; empty: the program's own
    // profile, see ResolveProfileName). Nothing is read yet, and a file that
    // does not exist is an empty profile until the first write. Null for a
    // name holding NUL. There are no open modes (kept open for reading or
    // writing, closed after one operation, the system's profile store): each
    // operation checks the file afresh and a change is written whole under the
    // lock file, so no open state lasts between operations to choose.
    [[nodiscard]] static std::unique_ptr<ProfileFile> Open(std::string_view fileName,
                                                           std::error_code* error = nullptr);

    const std::string& GetFileName() const { return fileName_; }
    // How long a write waits for another process's lock.
    void SetLockWait(uint32_t ms) { lockWaitMs_ = ms; }

    // The key's value, or defaultValue when the section, the key or its "="
    // is missing. Nothing (and error set) when the file cannot be read.
    [[nodiscard]] std::optional<std::string> ReadString(std::string_view section, std::string_view key,
                                                        std::string_view defaultValue = {},
                                                        std::error_code* error = nullptr);
    // The section's keys in file order. Nothing when the section does not
    // exist (error cleared) or the file cannot be read (error set).
    [[nodiscard]] std::optional<std::vector<std::string>> ListKeys(std::string_view section,
                                                                   std::error_code* error = nullptr);
    // The section names in file order; nothing when the file cannot be read.
    [[nodiscard]] std::optional<std::vector<std::string>> ListSections(std::error_code* error = nullptr);

    // Adds the section and the key, or replaces the key's line.
    [[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                                   std::error_code* error = nullptr);
    // Deletes the key's line; a section left without keys loses its header
    // and an empty line right before it. True also when there was no key.
    [[nodiscard]] bool RemoveKey(std::string_view section, std::string_view key, std::error_code* error = nullptr);

    // 1 for "yes", "on" or "1", 0 for "no", "off" or "0" (any case), else
    // defaultValue (also when the file cannot be read).
    int ReadBool(std::string_view section, std::string_view key, int defaultValue);
    [[nodiscard]] bool WriteBool(std::string_view section, std::string_view key, bool value,
                                 std::error_code* error = nullptr);
    // first + the index of the first text equal to the value (any case), else
    // defaultValue.
    int ReadChoice(std::string_view section, std::string_view key, int first,
                   std::span<const std::string_view> texts, int defaultValue);
    // Writes texts[number - first]; false (EINVAL) when there is no such text.
    [[nodiscard]] bool WriteChoice(std::string_view section, std::string_view key, int number, int first,
                                   std::span<const std::string_view> texts, std::error_code* error = nullptr);

    // What a name or value may be: see the invariants above.
    static bool IsValidSectionName(std::string_view name);
    static bool IsValidKeyName(std::string_view name);
    static bool IsValidValue(std::string_view value);

private:
    struct Key {
        size_t line;
        std::string_view name;   // within lines_[line], trimmed
        bool hasValue;           // the line holds "="
    };
    struct Section {
        size_t line;
        std::string_view name;   // within lines_[line], trimmed
        std::vector<Key> keys;
    };
    // What identifies one version of the file on disk.
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp& other) const;
    };

    static Stamp StampOf(const struct stat& s);

    explicit ProfileFile(std::string fileName) : fileName_(std::move(fileName)) {}

    // Brings the copy up to date with the file.
    [[nodiscard]] bool Refresh(std::error_code* error);
    void Parse();
    [[nodiscard]] bool WriteBack(std::error_code* error);
    // Forgets the copy, so the next operation reads the file again.
    void Invalidate();
    const Section* FindSection(std::string_view name) const;
    static const Key* FindKey(const Section& section, std::string_view name);

    const std::string fileName_;
    uint32_t lockWaitMs_ = kDefaultLockWaitMs;
    bool loaded_ = false;
    Stamp stamp_;                     // of the file the copy was read from
    int heldFd_ = -1;                 // that file, kept open (see above)
    std::vector<std::string> lines_;  // without line ends
    std::vector<Section> sections_;   // views into lines_, rebuilt by Parse
};

// The packed form of a name list: each name followed by NUL, then one more
// NUL. Empty names (hand-written "=value" lines) and names that no longer
// fit are left out. With size 0 nothing is written and the size needed is
// returned; otherwise the bytes written.
size_t PackNameList(const std::vector<std::string>& names, char* buffer, size_t size);

}  // namespace os2
