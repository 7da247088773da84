// The installer archive "setup.zip" on libzip: opened with libzip's
// consistency check, every member checked before anything is written, then
// every member extracted below one folder.
//
// Refused (with their codes): an absolute name, a ".." part, a link or
// device member, a name met twice. Files are made new (never through a
// link, never over an existing file) with at most mode 0755, folders 0755;
// each member's bytes are checked against its CRC and size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct zip;

class SetupArchive {
public:
    // Result codes: 0 done; libzip's own codes (below 1000) for an archive it
    // cannot read; these for the rest.
    static constexpr int kNotFound = 1001;
    static constexpr int kNoMemory = 1002;
    static constexpr int kNoMember = 1111;
    static constexpr int kAbsoluteName = 1201;
    static constexpr int kParentPart = 1202;
    static constexpr int kLinkOrDevice = 1203;
    static constexpr int kNameTwice = 1204;
    static constexpr int kBadName = 1205;
    static constexpr int kBadData = 1206;
    static constexpr int kWriteFailed = 1207;

    SetupArchive() = default;
    ~SetupArchive();
    SetupArchive(const SetupArchive&) = delete;
    SetupArchive& operator=(const SetupArchive&) = delete;

    // Opens and checks the archive at path; 0 or a code.
    [[nodiscard]] int Open(const std::string& path);
    // The sum of the members' uncompressed sizes.
    uint64_t GetUncompressedSize() const { return uncompressed_; }
    // Writes every member below folder (which must exist); 0 or a code.
    [[nodiscard]] int ExtractAll(const std::string& folder);
    const std::string& GetError() const { return error_; }
    // The system's error number of the failure GetError tells (ENOSPC: the
    // folder's disk is full), 0 when the system reported none.
    int GetSystemError() const { return systemError_; }

private:
    struct Member {
        uint64_t index;
        std::vector<std::string> parts;  // the name split at "/"
        bool folder;
        uint32_t mode;
    };
    int Fail(int code, std::string why);
    // Fail with kWriteFailed, naming what the system said of the member name.
    int FailWriting(const std::string& what, const std::string& name, int number);
    int ExtractMember(int root, const Member& member);

    zip* archive_ = nullptr;
    std::vector<Member> members_;
    uint64_t uncompressed_ = 0;
    std::string error_;
    int systemError_ = 0;
    std::string folder_;  // where ExtractAll writes
};
