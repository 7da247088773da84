// Packs an installation tree into the installer archive "setup.zip": every
// file and folder below the tree, under the folder "install", with its
// mode. Links and other special files are refused, as setup refuses them.
//
// An installation tree is what "cmake --install" makes: bin/ with the
// programs, lib/ with the libraries and the custom action, share/tidewell/
// with the resource files, and the install script. Setup cannot speak
// without its texts, so a tree lacking them is refused before anything is
// packed.
#pragma once

#include <string>
#include <string_view>

class SetupPackage {
public:
    SetupPackage() = delete;
    static constexpr const char* kTreeFolder = "install";
    // Where a tree keeps its resource files, and the ones setup reads.
    static constexpr std::string_view kResourceFolder = "share/tidewell";
    static constexpr std::string_view kTextsFile = "setup.res";
    static constexpr std::string_view kInstallerTextsFile = "isv517.res";

    // Whether tree holds every file setup needs; false with error naming
    // the first one missing.
    [[nodiscard]] static bool CheckTree(const std::string& tree, std::string& error);
    [[nodiscard]] static bool WriteZip(const std::string& tree, const std::string& zipFile, std::string& error);
};
