// What setup's tests share: zip archives made member by member (names,
// modes and kinds as a hostile packer might write them) and an
// installation tree with a working install script.
#pragma once

#include "tests/support/test_support.h"

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace setup_test {

struct ZipMember {
    std::string name;
    std::string bytes;
    uint32_t mode = S_IFREG | 0644;  // unix mode with its file type
    bool store = false;              // uncompressed, so a test can find the bytes
};

// Writes the members to a new zip at path; false when libzip refuses.
inline bool WriteZip(const std::string& path, const std::vector<ZipMember>& members) {
    std::filesystem::remove(path);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (archive == nullptr) return false;
    for (const ZipMember& member : members) {
        zip_source_t* source = zip_source_buffer(archive, member.bytes.data(), member.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0) zip_source_free(source);
        if (index < 0 ||
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             member.mode << 16) != 0 ||
            (member.store && zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::filesystem::path& path, const std::string& text, std::filesystem::perms mode) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::filesystem::permissions(path, mode);
}

// The installation tree below root: prpctl and its (empty) script, the
// custom action, setup's texts and the installer's from resources, a
// program "mark" that makes the files its arguments name and "unmark" that
// removes them, and the install script: the install section marks
// "installed", the start section "started", the uninstall section removes
// both.
inline void MakeTree(const std::filesystem::path& root, const std::string& prpctl, const std::string& module,
                     const std::string& resources, const std::string& script = "") {
    namespace fs = std::filesystem;
    fs::create_directories(root / "bin");
    fs::create_directories(root / "lib");
    fs::create_directories(root / "share" / "tidewell");
    fs::copy_file(prpctl, root / "bin" / "prpctl");
    fs::copy_file(module, root / "lib" / "libisv517tx.so");
    for (const char* name : {"setup.res", "isv517.res"}) {
        fs::copy_file(fs::path(resources) / name, root / "share" / "tidewell" / name);
    }
    WriteText(root / "bin" / "prpctl.scr", "[qadmind]\nNote=%s/bin\n", fs::perms(0644));
    WriteText(root / "bin" / "mark", "#!/bin/sh\nfor f in \"$@\"; do : > \"$f\"; done\n", fs::perms(0755));
    WriteText(root / "bin" / "unmark", "#!/bin/sh\nrm -f \"$@\"\n", fs::perms(0755));
    WriteText(root / "installs.scr",
              script.empty() ? "[unix-install]\nprpctl=%s/bin/prpctl\ncmd1=%s/bin/mark\narg1=%s/installed\n"
                               "[unix-start]\ncmd1=%s/bin/mark\narg1=%s/started\n"
                               "[unix-uninstall]\ncmd1=%s/bin/unmark\narg1=%s/installed %s/started\n"
                             : script,
              fs::perms(0644));
}

}  // namespace setup_test
