// The reader of a carrier: installation files appended to the setup
// program's own file, possibly spread over further files of the same size
// beside it. Part 0 is the program file; part k is its name with ".exe"
// replaced by ".NNN" (k, at least three digits), or ".NNN" added when the
// name has no ".exe". Carrier position p lies in part p / S at p % S, S being
// part 0's size.
//
// Part 0 holds the marker "BIGFILE:" and the decimal offset O of the
// directory: {u32 unused, u32 count, count x {u32 offset, u32 size, name
// NUL-ended}}, little-endian; the data start D is the byte behind it and a
// member occupies D + offset ... D + offset + size - 1.
//
// The bytes are outside input: the count (at most kMaxEntries and what the
// file can hold), each name (plain, NUL within kMaxNameBytes) and each
// member's range (against the parts on disk) are checked before anything is
// copied; two members of one name (without regard to case) are refused. Only one 32,000-byte buffer is held for a scan or a copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CarrierArchive {
public:
    static constexpr uint32_t kMaxEntries = 2000;
    static constexpr size_t kMaxNameBytes = 255;  // with the NUL
    static constexpr size_t kBlockSize = 32000;
    // The eight bytes that open the patch field of a program carrying a
    // carrier.
    static std::string MarkerKey();

    struct Entry {
        uint32_t offset = 0;
        uint32_t size = 0;
        std::string name;
    };

    // Reads the directory of the carrier in programFile; false (GetError says
    // why) when there is no valid carrier.
    [[nodiscard]] bool Open(const std::string& programFile);
    // Copies member (compared without regard to case) to folder + "/" + its
    // stored name, made new; a failed copy leaves no file behind.
    [[nodiscard]] bool Extract(std::string_view member, const std::string& folder);

    const std::vector<Entry>& GetEntries() const { return entries_; }
    uint64_t GetDirectoryOffset() const { return directory_; }
    uint64_t GetDataStart() const { return dataStart_; }
    const std::string& GetError() const { return error_; }
    // The system's error number of the failure GetError tells (ENOSPC: the
    // folder's disk is full), 0 when the system reported none.
    int GetSystemError() const { return systemError_; }

    // The file name of part k of a carrier whose part 0 is part0.
    static std::string PartName(const std::string& part0, uint32_t k);
    // A decimal number as the patch field holds it: leading blanks, an
    // optional sign, digits; nothing (0) without digits, -1 when negative or
    // beyond 2^40.
    static int64_t ParseNumber(std::string_view text);

private:
    bool Fail(std::string why);
    // Fail, naming what the system said of path.
    bool FailAt(const std::string& what, const std::string& path, int number);

    std::string part0_;
    uint64_t partSize_ = 0;
    uint64_t directory_ = 0;
    uint64_t dataStart_ = 0;
    std::vector<Entry> entries_;
    std::string error_;
    int systemError_ = 0;
};
