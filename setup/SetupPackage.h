// Packs an installation tree into the installer archive "setup.zip": every
// file and folder below the tree, under the folder "install", with its
// mode. Links and other special files are refused, as setup refuses them.
#pragma once

#include <string>

class SetupPackage {
public:
    SetupPackage() = delete;
    static constexpr const char* kTreeFolder = "install";

    [[nodiscard]] static bool WriteZip(const std::string& tree, const std::string& zipFile, std::string& error);
};
