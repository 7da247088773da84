/*
 * Checks a tree for setup's two resource files and, in a separate call, writes the tree to a new
 * zip archive. WriteZip does not call CheckTree itself, so a caller that wants the check makes it
 * first. The packing walks the tree, gives each file and folder an entry with its Unix mode, and
 * leaves the writing to libzip's close at the end. A failure on the way discards the archive and
 * puts the reason into error.
 */
#include "setup/SetupPackage.h"

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>

namespace fs = std::filesystem;

bool SetupPackage::CheckTree(const std::string& tree, std::string& error) {
    std::error_code ignored;
    if (!fs::is_directory(tree, ignored)) {
        error = "the installation tree " + tree + " is not a folder";
        return false;
    }
    for (const std::string_view name : {kTextsFile, kInstallerTextsFile}) {
        const fs::path file = fs::path(tree) / kResourceFolder / name;
        if (!fs::is_regular_file(file, ignored)) {
            error = "the installation tree lacks " + file.string() +
                    " (make the tree with: cmake --install BUILD --prefix TREE)";
            return false;
        }
    }
    return true;
}

bool SetupPackage::WriteZip(const std::string& tree, const std::string& zipFile, std::string& error) {
    int code = 0;
    zip_t* archive = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (archive == nullptr) {
        error = "cannot create " + zipFile;
        return false;
    }
    // Discarding closes the archive without writing it. The message is built before the call,
    // since zip_strerror needs the archive still open.
    const auto fail = [&](std::string why) {
        zip_discard(archive);
        error = std::move(why);
        return false;
    };
    std::error_code walkError;
    fs::recursive_directory_iterator walk(tree, walkError);
    if (walkError) return fail("cannot read " + tree + ": " + walkError.message());
    for (const fs::recursive_directory_iterator end; walk != end; walk.increment(walkError)) {
        if (walkError) return fail("cannot read " + tree + ": " + walkError.message());
        // lstat describes a link itself, so a link to a file reaches the refusal below instead of
        // being packed as its target.
        struct stat info {};
        if (::lstat(walk->path().c_str(), &info) != 0) return fail("cannot read " + walk->path().string());
        const std::string name = std::string(kTreeFolder) + "/" + walk->path().lexically_relative(tree).string();
        zip_int64_t index = -1;
        if (S_ISDIR(info.st_mode)) {
            index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
        } else if (S_ISREG(info.st_mode)) {
            zip_source_t* source = zip_source_file(archive, walk->path().c_str(), 0, -1);
            if (source == nullptr) return fail("cannot read " + walk->path().string());
            index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // zip_file_add takes the source over only when it succeeds.
            if (index < 0) zip_source_free(source);
        } else {
            return fail(walk->path().string() + " is neither a file nor a folder");
        }
        // Drops the write bits of group and others and the set-id bits: 0100664 becomes 0100644.
        // The shift below puts the mode into the upper sixteen bits, where Unix attributes belong.
        const zip_uint32_t mode = (info.st_mode & S_IFMT) | (info.st_mode & 0755);
        if (index < 0 || zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                          ZIP_OPSYS_UNIX, mode << 16) != 0) {
            return fail("cannot add " + name + ": " + zip_strerror(archive));
        }
    }
    // A failed increment turns walk into the end iterator, so the loop stops as if it were
    // finished and the error shows here.
    if (walkError) return fail("cannot read " + tree + ": " + walkError.message());
    if (zip_close(archive) != 0) return fail("cannot write " + zipFile + ": " + zip_strerror(archive));
    return true;
}
