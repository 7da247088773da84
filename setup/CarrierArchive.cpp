/*
 * Finds installation files appended to a program and copies them out one at a time. Open scans for
 * the marker, follows the number behind it to the directory, and fills the entry list and the data
 * start. Extract needs a successful Open before it: it maps a member's range onto the part files
 * and checks their sizes before it creates the target. Failures pass through Fail or FailAt, which
 * keep the text and the system's error number.
 */
#include "setup/CarrierArchive.h"

#include "platform/tools/descriptor_io.h"
#include "platform/tools/system_error_text.h"
#include "platform/tools/text.h"
#include "platform/tools/unique_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

// Must equal the length of the key that MarkerKey builds.
constexpr size_t kMarkerSize = 8;
// Longest patch number read behind the marker: blanks, a sign and digits.
constexpr size_t kNumberWindow = 32;
constexpr uint64_t kMaxNumber = uint64_t{1} << 40;

using Descriptor = tools::UniqueDescriptor;

int OpenRead(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Reads size bytes at offset; false on a short read.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t size) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads may come
        // in any order.
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end of the file, which is a failure here because bytes are still owed.
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// Little-endian: 10 27 00 00 gives 0x2710, or 10000. Widening each byte first keeps the shift by
// 24 out of signed arithmetic.
uint32_t Le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A member name that stays inside the destination folder.
bool IsPlainName(std::string_view name) {
    // A slash or ".." would let folder + "/" + name point outside the folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

// Returns false so that callers can write return Fail(...). The system number is reset so that an
// earlier failure's number does not stay beside the new text.
bool CarrierArchive::Fail(std::string why) {
    error_ = std::move(why);
    systemError_ = 0;
    return false;
}

bool CarrierArchive::FailAt(const std::string& what, const std::string& path, int number) {
    Fail(what + " " + path + ": " + tools::FileErrorText(number, path));
    // Set after Fail, which has just zeroed it.
    systemError_ = number;
    return false;
}

int64_t CarrierArchive::ParseNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Tested after each digit, so value is at most 2^40 before the next step and the
        // multiplication by ten cannot overflow 64 bits.
        if (value > kMaxNumber) return -1;
    }
    // "-0" still counts as 0. Reading stops at the first other character, so "  123x" gives 123.
    if (negative && value != 0) return -1;
    return static_cast<int64_t>(value);
}

std::string CarrierArchive::PartName(const std::string& part0, uint32_t k) {
    char suffix[16];
    // Three digits are a minimum: 7 gives ".007" and 1000 gives ".1000". The longest 32-bit number
    // still fits the buffer.
    std::snprintf(suffix, sizeof suffix, ".%03u", static_cast<unsigned>(k));
    const size_t slash = part0.rfind('/');
    const std::string_view name = std::string_view(part0).substr(slash == std::string::npos ? 0 : slash + 1);
    // "setup.exe" becomes "setup.001" and "setup" becomes "setup.001" too. A file called just
    // ".exe" is not longer than the ending, so it keeps its name and gets the suffix added.
    if (name.size() > 4 && tools::EqualsNoCase(name.substr(name.size() - 4), ".exe")) {
        return part0.substr(0, part0.size() - 4) + suffix;
    }
    return part0 + suffix;
}

bool CarrierArchive::Open(const std::string& programFile) {
    entries_.clear();
    error_.clear();
    part0_ = programFile;
    Descriptor file(OpenRead(programFile));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Fail("cannot open " + programFile + ": " + std::strerror(errno));
    }
    partSize_ = static_cast<uint64_t>(info.st_size);

    // Scan for the first marker; the last bytes of a block go before the
    // next one, so a marker across two blocks is found.
    const std::string key = CarrierArchive::MarkerKey();
    // Room for a full block behind the bytes kept from the one before.
    auto buffer = std::make_unique<char[]>(kBlockSize + kMarkerSize);
    size_t kept = 0;
    uint64_t position = 0;  // file offset of buffer[kept]
    std::optional<uint64_t> marker;
    while (!marker && position < partSize_) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockSize, partSize_ - position));
        if (!ReadAt(file.Get(), position, buffer.get() + kept, want)) return Fail("cannot read " + programFile);
        const std::string_view view(buffer.get(), kept + want);
        const size_t at = view.find(key);
        if (at != std::string_view::npos) {
            // buffer[0] stands at file offset position - kept. In the second round position is
            // 32000 and kept is 7, so a marker at index 3 lies at 31996.
            marker = position - kept + at;
            break;
        }
        // Seven bytes are one short of a marker: enough to complete a split one, too few to hold a
        // whole one already searched.
        kept = std::min(view.size(), kMarkerSize - 1);
        std::memmove(buffer.get(), view.data() + view.size() - kept, kept);
        position += want;
    }
    if (!marker) return Fail("no carrier in " + programFile);
    char number[kNumberWindow + 1] = {};
    const uint64_t numberAt = *marker + kMarkerSize;
    // The window is cut at the end of the file, where a full read would fail as short.
    const size_t numberSize = static_cast<size_t>(std::min<uint64_t>(kNumberWindow, partSize_ - numberAt));
    if (!ReadAt(file.Get(), numberAt, number, numberSize)) return Fail("cannot read " + programFile);
    const int64_t offset = ParseNumber(std::string_view(number, numberSize));
    // Zero also covers a field without leading digits, such as one never filled in.
    if (offset <= 0) return Fail("the carrier's patch field holds no directory offset");
    directory_ = static_cast<uint64_t>(offset);
    // The first test keeps the subtraction in the second from wrapping below zero. The eight bytes
    // are the directory's head.
    if (directory_ > partSize_ || partSize_ - directory_ < 8) return Fail("the carrier directory lies past the file");

    unsigned char head[8];
    if (!ReadAt(file.Get(), directory_, head, sizeof head)) return Fail("cannot read the carrier directory");
    const uint32_t count = Le32(head + 4);
    // Each entry takes at least nine bytes.
    if (count > kMaxEntries || count > (partSize_ - directory_ - 8) / 9) {
        return Fail("the carrier directory holds too many entries");
    }
    uint64_t at = directory_ + 8;
    // The count has been bounded by now, so a forged one cannot force a huge reservation.
    entries_.reserve(count);
    // Members are found by name without regard to case: two that match the
    // same name would make one of them unreachable, and the other the copy.
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char fixed[8];
        if (!ReadAt(file.Get(), at, fixed, sizeof fixed)) return Fail("the carrier directory is cut short");
        at += sizeof fixed;
        // The name's length is unknown, so up to 255 bytes are read and searched for the NUL. Near
        // the end of the file the window shrinks, so a short last name does not fail as a short
        // read.
        const size_t window = static_cast<size_t>(std::min<uint64_t>(kMaxNameBytes, partSize_ - at));
        char name[kMaxNameBytes];
        if (!ReadAt(file.Get(), at, name, window)) return Fail("the carrier directory is cut short");
        const void* nul = std::memchr(name, '\0', window);
        if (nul == nullptr) return Fail("a carrier entry name has no end");
        Entry entry{Le32(fixed), Le32(fixed + 4), std::string(name, static_cast<size_t>(static_cast<const char*>(nul) - name))};
        if (!IsPlainName(entry.name)) return Fail("a carrier entry name is not a plain file name");
        std::string folded = entry.name;
        for (char& c : folded) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (!names.insert(std::move(folded)).second) {
            entries_.clear();
            return Fail("the carrier holds two members named " + entry.name);
        }
        // Moves on by the name and its NUL, not by the window, which may already reach into the
        // next entry.
        at += entry.name.size() + 1;
        entries_.push_back(std::move(entry));
    }
    // Directly behind the last name's NUL; member offsets count from here.
    dataStart_ = at;
    return true;
}

bool CarrierArchive::Extract(std::string_view member, const std::string& folder) {
    error_.clear();
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return tools::EqualsNoCase(e.name, member); });
    if (found == entries_.end()) return Fail("no member " + std::string(member) + " in the carrier");
    if (partSize_ == 0) return Fail("no carrier is open");
    // Summed in 64 bits, since offset and size may each come close to 2^32.
    const uint64_t first = dataStart_ + found->offset;
    const uint64_t end = first + found->size;

    // The whole range must lie in the parts on disk: every part before the
    // last one of the member is full.
    const uint64_t lastPart = found->size == 0 ? first / partSize_ : (end - 1) / partSize_;
    if (lastPart > UINT32_MAX) return Fail("a carrier member lies past the carrier");
    for (uint64_t k = first / partSize_; k <= lastPart; ++k) {
        struct stat info {};
        const std::string name = k == 0 ? part0_ : PartName(part0_, static_cast<uint32_t>(k));
        // With parts of 1000 bytes, a member at 2500 of size 1000 ends at 3500: part 2 must hold
        // all 1000 bytes and part 3 at least 500.
        const uint64_t needed = k == lastPart ? end - k * partSize_ : partSize_;
        if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            static_cast<uint64_t>(info.st_size) < needed) {
            return Fail("a carrier member lies past the carrier (" + name + ")");
        }
    }

    const std::string target = folder + "/" + found->name;
    // O_EXCL refuses a name that already exists, so the unlink after a failed copy removes only a
    // file made here.
    Descriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) return FailAt("cannot create", target, errno);
    // Ends a failed copy by dropping the descriptor and the partial file before recording the
    // error. errno comes in as an argument, so it is read before these calls can change it.
    const auto failCopy = [&](std::string why, int number = 0) {
        out.Reset(-1);
        ::unlink(target.c_str());
        return number != 0 ? FailAt(why, target, number) : Fail(std::move(why));
    };

    auto buffer = std::make_unique<char[]>(kBlockSize);
    uint64_t position = first;
    // No part has this number, so the first round opens its file.
    uint64_t part = UINT64_MAX;
    Descriptor in;
    while (position < end) {
        const uint64_t k = position / partSize_;
        if (k != part) {
            const std::string name = k == 0 ? part0_ : PartName(part0_, static_cast<uint32_t>(k));
            in.Reset(OpenRead(name));
            if (in.Get() < 0) return failCopy("cannot open " + name);
            part = k;
        }
        const uint64_t inPart = position - k * partSize_;
        // The smallest of buffer, rest of the member and rest of the part, so no read crosses into
        // the next file. In the example above, 500 bytes come from part 2 and then 500 from part
        // 3.
        const size_t block =
            static_cast<size_t>(std::min<uint64_t>({kBlockSize, end - position, partSize_ - inPart}));
        if (!ReadAt(in.Get(), inPart, buffer.get(), block)) return failCopy("a carrier part is cut short");
        if (!tools::WriteAll(out.Get(), std::string_view(buffer.get(), block))) {
            // EIO stands in when errno is zero, so the failure still carries a number.
            return failCopy("cannot write", errno != 0 ? errno : EIO);
        }
        position += block;
    }
    // Released from its holder so that the result of close can be checked: a write error may show
    // only at fsync or close. Close runs even after a failed fsync, whose error is the one
    // reported.
    const int fd = out.Release();
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced != 0 || closed != 0) {
        ::unlink(target.c_str());
        return FailAt("cannot write", target, synced != 0 ? synced : closed);
    }
    return true;
}

// The key is put together at run time from two halves read through
// volatile, so no compiler folds it: the program's own file holds the eight
// bytes only in its patch field.
std::string CarrierArchive::MarkerKey() {
    static const volatile char kHalves[2][5] = {"BIGF", "ILE:"};
    std::string key;
    for (const auto& half : kHalves) {
        // Four characters of each half, leaving out its NUL.
        for (size_t i = 0; i < 4; ++i) key.push_back(half[i]);
    }
    return key;
}
