// The setup program's work: unpack the installer archive "setup.zip" (from
// the carrier appended to the program, or beside it) into a new private
// temporary folder T, describe the source in T/setup.ini, run the installer
// on it and remove T again.
//
// T is made by mkdtemp (0700) in TMPDIR, else /tmp. Any failure installs
// nothing and removes T whole, unless "-nodelete" as the first argument
// keeps T (after a failure too, for a look at why). Errors are reported,
// and shown in message boxes with the texts of the resource file "setup"
// unless the run is unattended (--response: nobody may be there to close a
// box).
//
// The texts travel with the installer: a carrier holds "setup.res" beside
// "setup.zip"; without a carrier they lie in the resource folder beside the
// program. The installer's own texts come from the unpacked tree
// (install/share/tidewell/isv517.res), as its custom action does.
//
// No system file is patched and nothing restarts or shuts the machine
// down: programs here find their libraries without a library-path entry,
// so the LIBPATH question, its restart and an installer's shutdown request
// have nothing to do.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tools/resource_manager.h"

class SetupLoader {
public:
    static constexpr uint16_t kNoSpaceText = 113;
    static constexpr uint16_t kCopyFailedText = 115;
    static constexpr uint16_t kUnpackFailedText = 116;
    static constexpr uint16_t kSplashImage = 258;
    // Free space wanted beyond the unpacked size.
    static constexpr uint64_t kSpaceReserve = 512000;

    // programPath: the program as started (part 0 of a carrier);
    // carrierOffset: the patch field's number, 0 without a carrier.
    SetupLoader(std::string programPath, int64_t carrierOffset, std::vector<std::string> arguments);

    // Finds the setup's texts before anything is shown: false with why
    // naming the file that is missing. Run finds them itself when not
    // called.
    bool OpenTexts(std::string& why);
    // The texts; null before OpenTexts or Run found them.
    const tools::ResourceManager* GetTexts() const { return texts_.get(); }

    // Runs everything; 0 when the installation worked, else 1.
    int Run();
    // Run on a worker thread while this thread, the GUI thread, shows the
    // splash and serves the worker's dialogs and boxes. The GUI loop runs
    // until the worker has ended, not until the last window closed: after
    // the installer's dialogs close the worker may still have to tell why
    // it failed.
    int RunWithSplash();
    // Called (on the thread that runs) just before the installer starts.
    void SetInstallerStartHandler(std::function<void()> handler) { installerStart_ = std::move(handler); }
    // T, once made.
    const std::string& GetTemporaryFolder() const { return temporary_; }

    // The text of setup.ini. source: the program path with a carrier, else
    // the program's folder.
    static std::string MakeSetupIni(const std::string& source, int64_t carrierOffset,
                                    const std::vector<std::string>& arguments);
    static bool HasSpace(uint64_t unpackedSize, uint64_t freeBytes) {
        return freeBytes >= unpackedSize && freeBytes - unpackedSize >= kSpaceReserve;
    }

private:
    // True when -nodelete asks to keep the temporary folder whatever the outcome.
    bool KeepsTemporary() const;
    int Fail(uint16_t textId, const std::string& detail);
    void ShowError(uint16_t textId, const std::string& detail) const;
    // Reports text, and shows it unless the run is unattended.
    void ShowText(const std::string& text, uint16_t textId = 0) const;
    // Makes T unless it is made; false with why.
    bool MakeTemporary(std::string& why);
    void RemoveTemporary();

    const std::string programPath_;
    const int64_t carrierOffset_;
    const std::vector<std::string> arguments_;
    const bool unattended_;
    std::string temporary_;
    std::unique_ptr<tools::ResourceManager> texts_;
    std::function<void()> installerStart_;
};
