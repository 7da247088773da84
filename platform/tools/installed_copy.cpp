/*
 * Gives a folder its own copy of a file from the resource folder, but only when the folder has no
 * file of that name. The checks run from cheapest to last: target present, source missing, folder
 * to be made, then the copy. Each early return leaves copied false, and problem stays empty when
 * the target was already there.
 */
#include "platform/tools/installed_copy.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/tools/path.h"
#include "platform/tools/resource_manager.h"

namespace tools {

InstalledCopy ProvideInstalledCopy(const std::string& folder, std::string_view name) {
    InstalledCopy result;
    const Path target = Path(folder).Append(std::string(name));
    if (Exists(target)) return result;
    const std::string resources = GetResourceFolder();
    // Append on an empty path yields the bare name, which would be looked up in the current
    // directory, so an unknown resource folder has to stay an empty source.
    const std::string source = resources.empty() ? std::string() : Path(resources).Append(std::string(name)).GetText();
    if (source.empty() || !Exists(Path(source))) {
        result.problem = "no installed " + std::string(name) + " to copy into " + folder;
        return result;
    }
    std::error_code error;
    if (!IsDirectory(Path(folder))) {
        if (!CreateDirectories(Path(folder), &error)) {
            result.problem = "the configuration folder " + folder + " could not be made: " + error.message();
            return result;
        }
        ::chmod(folder.c_str(), 0700);
    }
    // A target that appeared since the check above is kept: the call then returns false with error
    // clear, so neither copied nor problem is set.
    if (!std::filesystem::copy_file(source, target.GetText(), std::filesystem::copy_options::skip_existing, error)) {
        if (error) result.problem = source + " could not be copied into " + folder + ": " + error.message();
        return result;
    }
    ::chmod(target.GetText().c_str(), 0600);
    result.copied = true;
    return result;
}

}  // namespace tools
