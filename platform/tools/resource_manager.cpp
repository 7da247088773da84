/*
 * Reads and builds compiled resource files. Create turns a plain name into a path in the resource
 * folder, Open reads that file whole, and FromBytes lets Parse check the bytes before a manager is
 * handed out. Lookups then search the sorted index and point into the kept bytes without checking
 * again, so every rule they rely on has to be enforced in Parse. BuildResourceFile goes the other
 * way and applies the same limits, order and text check, so the two must change together. The
 * folder override is shared by the whole process and guarded by a lock.
 */
#include "platform/tools/resource_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <tuple>
#include <utility>

namespace tools {

namespace {

constexpr uint8_t kMagic[4] = {'T', 'W', 'R', 'S'};
// Bodies start on this boundary so later record readers may read words in place.
constexpr size_t kBodyAlignment = 4;

std::mutex g_folderLock;
std::string g_folderOverride;  // guarded by g_folderLock

// An installation keeps its resources in share/tidewell beside bin; the
// build tree keeps them in res beside bin.
std::string InstallResourceFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) return {};
    // Two parents up: a program at /opt/x/bin/app gives the root /opt/x, and so
    // /opt/x/share/tidewell or /opt/x/res.
    const std::filesystem::path root = program.parent_path().parent_path();
    const std::filesystem::path installed = root / "share" / "tidewell";
    // With an error code passed in, a failed look counts as "no directory" instead of throwing.
    // The res folder is returned without a look; if it is missing, Open reports that.
    if (std::filesystem::is_directory(installed, error)) return installed.string();
    return (root / "res").string();
}

// Built by shifts, so neither the host's byte order nor the alignment of p matters: the bytes 1C
// 01 give 0x011C, 284. The caller must have checked that both bytes are there.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const uint8_t* p) {
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Length of the well-formed UTF-8 character at the start of s, 0 when it is
// ill-formed (overlong forms, surrogates and values past U+10FFFF included).
size_t Utf8CharLength(std::string_view s) {
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise compare as
    // negative. The first byte is read without a size test, so s must not be empty.
    const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t lead = b(0);
    if (lead < 0x80) return 1;
    size_t n;
    uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
    // C0 and C1 are left out because they could only start overlong forms of one-byte characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        // E0 A0 80 is U+0800, the first character that needs three bytes; ED 9F BF is U+D7FF, the
        // last one before the surrogates.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        // F0 90 80 80 is U+10000, the first character that needs four bytes; F4 8F BF BF is
        // U+10FFFF, the last one there is.
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // The size test stands first so that a sequence cut off by the end of s is refused before its
    // missing bytes are read. Only the second byte has a narrowed range; later ones may be
    // anything from 80 to BF.
    if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
    for (size_t i = 2; i < n; ++i) {
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    }
    return n;
}

// Keeps Create inside the resource folder: no slash, and no ".." anywhere, so "a..b" is refused
// too. A NUL would cut the path short when Open passes it on as a C string. The length is that of
// the bare name, before ".res" is added.
bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name.size() <= ResourceLimits::kMaxNameLength &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// Why body cannot be a string resource; null when it can.
const char* CheckStringBody(std::span<const uint8_t> body) {
    // The empty test must come first, since back() needs an element. A body of one NUL passes as
    // the empty text. With the last byte cut off, a NUL found by CheckResourceText is one inside
    // the text.
    if (body.empty() || body.back() != 0) return "string resource without its terminating NUL";
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size() - 1);
    return CheckResourceText(text);
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

}  // namespace

// The match is exact, case included.
std::optional<uint16_t> FindResourceType(std::string_view keyword) {
    for (const auto& entry : kResourceTypeNames) {
        if (entry.keyword == keyword) return entry.type;
    }
    return std::nullopt;
}

void SetResourceFolder(std::string path) {
    std::lock_guard<std::mutex> hold(g_folderLock);
    g_folderOverride = std::move(path);
}

std::string GetResourceFolder() {
    {
        std::lock_guard<std::mutex> hold(g_folderLock);
        // The copy is made while the lock is still held, so another thread's SetResourceFolder
        // cannot change the string halfway through.
        if (!g_folderOverride.empty()) return g_folderOverride;
    }
    // Worked out once, by the first call that finds no override; the language runs this
    // initialization once even when threads meet here, so it needs no lock. A share/tidewell
    // folder created later goes unnoticed until the program restarts.
    static const std::string installed = InstallResourceFolder();
    return installed;
}

const char* CheckResourceText(std::string_view text) {
    if (text.size() > ResourceLimits::kMaxStringBytes) return "text longer than 65,535 bytes";
    for (size_t pos = 0; pos < text.size();) {
        // Tested apart because a NUL is well-formed UTF-8 and would pass the next check. The
        // position moves by whole characters, while the limit above counts bytes.
        if (text[pos] == '\0') return "text holds a NUL";
        const size_t n = Utf8CharLength(text.substr(pos));
        if (n == 0) return "text is not well-formed UTF-8";
        pos += n;
    }
    return nullptr;
}

std::unique_ptr<ResourceManager> ResourceManager::Create(std::string_view name, uint16_t language,
                                                         std::string* error) {
    if (!IsPlainFileName(name)) {
        SetError(error, "resource file name \"" + std::string(name) + "\" is not a plain file name");
        return nullptr;
    }
    const std::string folder = GetResourceFolder();
    // The empty test guards front(). A relative folder is refused because the file found would
    // then depend on the working directory.
    if (folder.empty() || folder.front() != '/') {
        SetError(error, "resource folder unknown or not absolute");
        return nullptr;
    }
    return Open(folder + "/" + std::string(name) + ".res", language, error);
}

std::unique_ptr<ResourceManager> ResourceManager::Open(const std::string& path, uint16_t language,
                                                       std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, path + ": " + std::strerror(errno));
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    struct stat info {};
    // From here a failed check sets why instead of returning, so that the descriptor is still
    // closed below. The error text is taken at once, before close can change errno.
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        // The size is tested before the resize, so an oversized file is refused without allocating
        // room for it.
        why = "not a regular file";
    } else if (info.st_size > static_cast<off_t>(ResourceLimits::kMaxFileSize)) {
        why = "file larger than the 64 MiB limit";
    } else {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        // One read may give fewer bytes than asked for, so the loop goes on from done. A call
        // interrupted by a signal is repeated; a result of 0 before the expected size means the
        // file became shorter after fstat.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                break;
            }
            if (n == 0) {
                why = "file shrank while it was read";
                break;
            }
            done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (!why.empty()) {
        SetError(error, path + ": " + why);
        return nullptr;
    }
    return FromBytes(std::move(bytes), path, language, error);
}

std::unique_ptr<ResourceManager> ResourceManager::FromBytes(std::vector<uint8_t> bytes,
                                                            std::string path, uint16_t language,
                                                            std::string* error) {
    auto manager = std::make_unique<ResourceManager>(Token{});
    // The bytes move in before Parse because the index holds offsets into this buffer. The path is
    // moved as well, which is why the message below takes it from the manager.
    manager->bytes_ = std::move(bytes);
    manager->path_ = std::move(path);
    manager->language_ = language;
    std::string why;
    if (!manager->Parse(why)) {
        SetError(error, manager->path_ + ": damaged resource file: " + why);
        return nullptr;
    }
    return manager;
}

// The order of the checks matters: each one makes the next read or calculation valid. The size
// limit is tested here again because FromBytes can be called without Open.
bool ResourceManager::Parse(std::string& why) {
    const uint64_t fileSize = bytes_.size();
    if (fileSize > ResourceLimits::kMaxFileSize) {
        why = "larger than the 64 MiB limit";
        return false;
    }
    if (fileSize < kHeaderSize) {
        why = "shorter than its header";
        return false;
    }
    const uint8_t* p = bytes_.data();
    if (std::memcmp(p, kMagic, sizeof kMagic) != 0) {
        why = "not a resource file (bad magic)";
        return false;
    }
    if (const uint16_t version = Get16(p + 4); version != kFormatVersion) {
        why = "format version " + std::to_string(version) + " is not supported";
        return false;
    }
    if (Get16(p + 6) != 0) {
        why = "reserved header word is not 0";
        return false;
    }
    const uint32_t count = Get32(p + 8);
    if (Get32(p + 12) != fileSize) {
        why = "file size " + std::to_string(fileSize) + " differs from the recorded " +
              std::to_string(Get32(p + 12)) + " (truncated or extended)";
        return false;
    }
    if (count > ResourceLimits::kMaxRecords) {
        why = "record count " + std::to_string(count) + " above the limit";
        return false;
    }
    // Three records give 16 + 3 * 12 = 52, the first offset a body may have. This test and the
    // count limit come before the reserve, so a false count cannot ask for a huge index.
    const uint64_t dataStart = kHeaderSize + uint64_t{count} * kIndexEntrySize;
    if (dataStart > fileSize) {
        why = "index of " + std::to_string(count) + " records runs past the end of the file";
        return false;
    }
    index_.clear();
    index_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = p + kHeaderSize + size_t{i} * kIndexEntrySize;
        const Entry entry{Get16(e), Get16(e + 2), Get32(e + 4), Get32(e + 8)};
        const std::string where = "record " + std::to_string(i) + " (type " +
                                  std::to_string(entry.type) + ", id " + std::to_string(entry.id) +
                                  ")";
        if (entry.type == kResourceTypeNotGiven) {
            why = where + " has the reserved type 256";
            return false;
        }
        // Comparing with the previous entry is enough: if each is greater than the one before, the
        // whole index is sorted and free of duplicates, which the binary search in Lookup depends
        // on.
        if (!index_.empty()) {
            const Entry& last = index_.back();
            if (std::tie(last.type, last.id) == std::tie(entry.type, entry.id)) {
                why = where + " is a duplicate";
                return false;
            }
            if (std::tie(last.type, last.id) > std::tie(entry.type, entry.id)) {
                why = where + " is out of order";
                return false;
            }
        }
        if (entry.size > ResourceLimits::kMaxRecordSize) {
            why = where + " is larger than the 16 MiB limit";
            return false;
        }
        // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
        // pass. An empty body may sit exactly at the end of the file. Gaps and overlaps between
        // bodies are not refused.
        if (entry.offset < dataStart || uint64_t{entry.offset} + entry.size > fileSize) {
            why = where + " lies outside the data of the file";
            return false;
        }
        // Only string bodies are looked into, which lets LoadString skip the check. Other types
        // are passed on as they are, so their readers must check the contents.
        if (entry.type == kResourceTypeString) {
            if (const char* bad = CheckStringBody({p + entry.offset, entry.size})) {
                why = where + ": " + bad;
                return false;
            }
        }
        index_.push_back(entry);
    }
    return true;
}

const ResourceManager::Entry* ResourceManager::Lookup(uint16_t type, uint16_t id) const {
    // Finds the first entry not below the key, which may be the next greater record or the end;
    // hence the test for equality after it. The pair order, type before id, must stay the one
    // Parse enforces.
    const auto it = std::lower_bound(index_.begin(), index_.end(), std::pair{type, id},
                                     [](const Entry& e, const std::pair<uint16_t, uint16_t>& key) {
                                         return std::pair{e.type, e.id} < key;
                                     });
    if (it == index_.end() || it->type != type || it->id != id) return nullptr;
    return &*it;
}

bool ResourceManager::IsAvailable(uint16_t type, uint16_t id) const {
    return Lookup(type, id) != nullptr;
}

// A record with an empty body gives an empty span, not nullopt. No bounds test is needed, as Parse
// has checked every offset and size.
std::optional<std::span<const uint8_t>> ResourceManager::Find(uint16_t type, uint16_t id) const {
    const Entry* e = Lookup(type, id);
    if (e == nullptr) return std::nullopt;
    return std::span<const uint8_t>(bytes_.data() + e->offset, e->size);
}

// A missing string and a stored empty one look the same here; IsAvailable tells them apart. The
// size less one cannot wrap, since a string body has at least its NUL.
String ResourceManager::LoadString(uint16_t id) const {
    const auto body = Find(kResourceTypeString, id);
    if (!body) return {};
    // Parse checked the terminating NUL and the text.
    return String(std::string_view(reinterpret_cast<const char*>(body->data()), body->size() - 1));
}

// The text is not checked here; BuildResourceFile refuses the body if the text is ill-formed, too
// long or holds a NUL.
std::vector<uint8_t> MakeStringResourceBody(std::string_view text) {
    std::vector<uint8_t> body(text.begin(), text.end());
    body.push_back(0);
    return body;
}

// Works in two passes: the first checks the records and fixes their offsets, the second writes.
// Without records the result is still a 16-byte header, so an empty vector can only mean failure.
std::vector<uint8_t> BuildResourceFile(std::vector<ResourceRecord> records, std::string& why) {
    // Sorting gives the order Parse demands and puts equal keys side by side, so the duplicate
    // test below needs only the previous record.
    std::sort(records.begin(), records.end(), [](const ResourceRecord& a, const ResourceRecord& b) {
        return std::tie(a.type, a.id) < std::tie(b.type, b.id);
    });
    if (records.size() > ResourceLimits::kMaxRecords) {
        why = "more than " + std::to_string(ResourceLimits::kMaxRecords) + " records";
        return {};
    }
    uint64_t size = ResourceManager::kHeaderSize + records.size() * ResourceManager::kIndexEntrySize;
    std::vector<uint64_t> offsets;
    offsets.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const ResourceRecord& r = records[i];
        const std::string what = "type " + std::to_string(r.type) + " id " + std::to_string(r.id);
        if (r.type == kResourceTypeNotGiven) {
            why = what + ": type 256 is reserved";
            return {};
        }
        if (i > 0 && records[i - 1].type == r.type && records[i - 1].id == r.id) {
            why = what + " is defined twice";
            return {};
        }
        if (r.body.size() > ResourceLimits::kMaxRecordSize) {
            why = what + " is larger than the 16 MiB limit";
            return {};
        }
        if (r.type == kResourceTypeString) {
            if (const char* bad = CheckStringBody(r.body)) {
                why = what + ": " + bad;
                return {};
            }
        }
        // Rounds up to a multiple of 4. With two records the index ends at 40; a first body of 5
        // bytes ends at 45, and the second starts at 48.
        size = (size + kBodyAlignment - 1) / kBodyAlignment * kBodyAlignment;
        offsets.push_back(size);
        size += r.body.size();
        // Tested after each body, so the offsets and the total fit the 32-bit fields they are
        // narrowed to below.
        if (size > ResourceLimits::kMaxFileSize) {
            why = "compiled file larger than the 64 MiB limit";
            return {};
        }
    }

    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.reserve(static_cast<size_t>(size));
    Put16(out, ResourceManager::kFormatVersion);
    Put16(out, 0);
    Put32(out, static_cast<uint32_t>(records.size()));
    Put32(out, static_cast<uint32_t>(size));
    for (size_t i = 0; i < records.size(); ++i) {
        Put16(out, records[i].type);
        Put16(out, records[i].id);
        Put32(out, static_cast<uint32_t>(offsets[i]));
        Put32(out, static_cast<uint32_t>(records[i].body.size()));
    }
    for (size_t i = 0; i < records.size(); ++i) {
        // Fills the gap before an aligned body with zeros. The offsets rise and never lie before
        // the end of the previous body, so this resize cannot cut anything off. After the last
        // body the length equals the size written in the header.
        out.resize(static_cast<size_t>(offsets[i]), 0);
        out.insert(out.end(), records[i].body.begin(), records[i].body.end());
    }
    return out;
}

}  // namespace tools
