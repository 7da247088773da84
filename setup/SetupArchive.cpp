/*
 * Unpacks a zip archive in two passes that share members_. Open reads the directory of the
 * archive, checks each name and type and records the name's parts, the kind and the mode;
 * ExtractAll then writes from that list, so a bad member is refused before the first file is made.
 * Extraction works through folder descriptors instead of path strings, which keeps it below the
 * given root. Open has to succeed before ExtractAll is called, and both leave the reason of a
 * failure in error_.
 */
#include "setup/SetupArchive.h"

#include "platform/tools/descriptor_io.h"
#include "platform/tools/system_error_text.h"
#include "platform/tools/unique_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

namespace {

constexpr size_t kBlockSize = 32000;
// As a mask this drops setuid, setgid, sticky and the write bits of group and others: a stored
// 04777 becomes 0755.
constexpr mode_t kMaxMode = 0755;

using Descriptor = tools::UniqueDescriptor;

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Empty parts are dropped, so "a//b/" gives "a" and "b", and a name made only of slashes gives no
// part at all.
std::vector<std::string> Split(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == std::string::npos ? name.size() : slash;
        if (end > start) parts.push_back(name.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

}  // namespace

SetupArchive::~SetupArchive() {
    // The archive is only read, so it is discarded rather than closed with a write-back.
    if (archive_ != nullptr) zip_discard(archive_);
}

int SetupArchive::Fail(int code, std::string why) {
    error_ = std::move(why);
    // Cleared on each failure, so a number from an earlier write error cannot stick to a later
    // one.
    systemError_ = 0;
    return code;
}

int SetupArchive::FailWriting(const std::string& what, const std::string& name, int number) {
    Fail(kWriteFailed, what + " " + name + ": " + tools::FileErrorText(number, folder_ + "/" + name));
    // Set after Fail, which has just cleared it.
    systemError_ = number;
    return kWriteFailed;
}

int SetupArchive::Open(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return Fail(kNotFound, path + " not found");
    int error = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive_ == nullptr) {
        zip_error_t why;
        zip_error_init_with_code(&why, error);
        const int code = error == ZIP_ER_MEMORY ? kNoMemory : error;
        Fail(code, path + ": " + zip_error_strerror(&why));
        zip_error_fini(&why);
        return code;
    }
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    std::set<std::string> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The raw flag returns the name bytes as stored, without a character set conversion.
        // ExtractMember asks for the name the same way, so its messages show the same bytes.
        if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0) {
            return Fail(kBadName, "member " + std::to_string(i) + " cannot be read");
        }
        const std::string name = stat.name;
        if (name.empty()) return Fail(kBadName, "a member has no name");
        if (name.front() == '/') return Fail(kAbsoluteName, "member " + name + " has an absolute name");
        Member member{index, Split(name), name.back() == '/', 0};
        if (member.parts.empty()) return Fail(kBadName, "member " + name + " names no file");
        for (const std::string& part : member.parts) {
            if (part == "..") return Fail(kParentPart, "member " + name + " leads out of its folder");
            if (part == ".") return Fail(kBadName, "member " + name + " is not a plain path");
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive_, index, 0, &system, &attributes) != 0) {
            return Fail(kBadName, "member " + name + " cannot be read");
        }
        // These defaults hold for archives made on other systems and for Unix members that store
        // no permission bits.
        mode_t mode = member.folder ? 0755 : 0644;
        if (system == ZIP_OPSYS_UNIX) {
            // Unix archivers keep st_mode in the upper 16 bits: attributes 0x81ED0000 give
            // 0100755, a regular file with mode 0755. A type of 0 is accepted as not recorded.
            const mode_t unixMode = attributes >> 16;
            const mode_t type = unixMode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                return Fail(kLinkOrDevice, "member " + name + " is a link or a device");
            }
            if (type == S_IFDIR) member.folder = true;
            if ((unixMode & 07777) != 0) mode = unixMode & kMaxMode;
        }
        member.mode = member.folder ? 0755 : mode;
        // The key is built from the parts, not from the raw name, so "a/b", "a//b" and the folder
        // "a/b/" all become "/a/b" and count as the same name.
        std::string key;
        for (const std::string& part : member.parts) key += "/" + part;
        if (!seen.insert(key).second) return Fail(kNameTwice, "member " + name + " is named twice");
        if (!member.folder) uncompressed_ += stat.size;
        members_.push_back(std::move(member));
    }
    return 0;
}

int SetupArchive::ExtractAll(const std::string& folder) {
    if (archive_ == nullptr) return Fail(kNotFound, "no archive is open");
    if (members_.empty()) return Fail(kNoMember, "the archive holds no member");
    folder_ = folder;
    Descriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.Get() < 0) return Fail(kWriteFailed, "cannot open " + folder + ": " + std::strerror(errno));
    for (const Member& member : members_) {
        // The first failure ends the run; what earlier members wrote stays in the folder.
        const int code = ExtractMember(root.Get(), member);
        if (code != 0) return code;
    }
    return 0;
}

int SetupArchive::ExtractMember(int root, const Member& member) {
    const std::string name = zip_get_name(archive_, member.index, ZIP_FL_ENC_RAW);
    // Walk the folders one by one; none may be a link.
    Descriptor at(::dup(root));
    // A file's last part is its own name: "a/b/c.txt" enters a and b, while the folder member
    // "a/b/" enters both of its parts.
    const size_t folders = member.folder ? member.parts.size() : member.parts.size() - 1;
    for (size_t i = 0; i < folders; ++i) {
        const char* part = member.parts[i].c_str();
        // An existing entry is fine, as an earlier member may have made the folder. A link of that
        // name gives EEXIST too, and the open below then refuses it.
        if (::mkdirat(at.Get(), part, 0755) != 0 && errno != EEXIST) {
            return FailWriting("cannot make the folder of", name, errno);
        }
        const int next = ::openat(at.Get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return FailWriting("cannot enter the folder of", name, errno);
        at.Reset(next);
    }
    if (member.folder) return 0;

    const std::string& base = member.parts.back();
    // The file stays private to its owner until its content is checked; fchmod sets the final mode
    // at the end.
    Descriptor out(::openat(at.Get(), base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0) return FailWriting("cannot create", name, errno);
    const auto failMember = [&](int code, std::string why) {
        ::close(out.Release());
        ::unlinkat(at.Get(), base.c_str(), 0);
        return Fail(code, std::move(why));
    };
    // The error number comes in by value, because close and unlinkat may change errno before the
    // message is built.
    const auto failWrite = [&](int number) {
        ::close(out.Release());
        ::unlinkat(at.Get(), base.c_str(), 0);
        return FailWriting("cannot write", name, number);
    };
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, member.index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_CRC) == 0) {
        return failMember(kBadData, "member " + name + " has no checksum");
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive_, member.index, 0));
    if (!in) return failMember(zip_error_code_zip(zip_get_error(archive_)), "cannot read member " + name);
    auto buffer = std::make_unique<char[]>(kBlockSize);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.get(), kBlockSize);
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(in.get()));
            return failMember(code == ZIP_ER_CRC ? kBadData : code,
                              "member " + name + " is damaged: " + zip_file_strerror(in.get()));
        }
        if (n == 0) break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.get()), static_cast<uInt>(n));
        total += static_cast<uint64_t>(n);
        // Stops before the excess block is written, so a member that unpacks to more than its
        // stated size cannot fill the disk. The size test after the loop then reports it.
        if (total > stat.size) break;
        if (!tools::WriteAll(out.Get(), std::string_view(buffer.get(), static_cast<size_t>(n)))) {
            return failWrite(errno);
        }
    }
    if (total != stat.size || crc != stat.crc) return failMember(kBadData, "member " + name + " fails its checksum");
    // fchmod is not subject to the umask, so the mode is exactly the one Open worked out. fsync
    // brings delayed write errors out while the file can still be removed.
    if (::fchmod(out.Get(), member.mode) != 0 || ::fsync(out.Get()) != 0) return failWrite(errno);
    if (::close(out.Release()) != 0) return FailWriting("cannot write", name, errno);
    return 0;
}
