/*
 * Takes setup from a packed archive to an installed tree. Run finds setup.zip in the carrier or
 * beside the program, unpacks it into a temporary folder, writes setup.ini there and hands the
 * folder to SetupInstaller; its failures go through Fail, which cleans up and gives the exit code.
 * RunWithSplash does this on a worker thread and calls OpenTexts first, because the splash is
 * built from those texts. With a carrier, OpenTexts makes the temporary folder and Run goes on in
 * the same one.
 */
#include "setup/SetupLoader.h"

#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_manager.h"
#include "platform/tools/system_error_text.h"
#include "platform/tools/text.h"
#include "setup/CarrierArchive.h"
#include "setup/GuiCall.h"
#include "setup/SetupArchive.h"
#include "setup/SetupInstaller.h"
#include "setup/SetupPackage.h"
#include "setup/SetupSplash.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A write that failed for want of space: told as the temporary drive's.
bool IsFullDisk(int number) { return number == ENOSPC || number == EDQUOT; }

constexpr std::string_view kComponent = "setup";
constexpr std::string_view kResourceFile = "setup";
constexpr std::string_view kArchiveName = "setup.zip";
constexpr std::string_view kSetupIni = "setup.ini";
constexpr std::string_view kKeepTemporary = "-nodelete";
constexpr std::string_view kResponseOption = "--response";
constexpr uint16_t kLanguage = 1023;

// A switch counts as the first argument, or as the second of exactly two.
bool HasSwitch(const std::vector<std::string>& arguments, std::string_view name) {
    // For example, "-nodelete /REMOVE" has the switch in second place and counts, but with a third
    // argument only the first place is looked at. Case does not matter.
    return (!arguments.empty() && tools::EqualsNoCase(arguments[0], name)) ||
           (arguments.size() == 2 && tools::EqualsNoCase(arguments[1], name));
}

bool HasResponseFile(const std::vector<std::string>& arguments) {
    // The option needs a value behind it, so a last "--response" does not count. Adding 1 to i,
    // not taking 1 from size(), keeps an empty list from wrapping around.
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == kResponseOption) return true;
    }
    return false;
}

}  // namespace

SetupLoader::SetupLoader(std::string programPath, int64_t carrierOffset, std::vector<std::string> arguments)
    : programPath_(std::move(programPath)),
      carrierOffset_(carrierOffset),
      arguments_(std::move(arguments)),
      unattended_(HasResponseFile(arguments_)) {}

// With source /opt/setup, offset 4096 and the one argument /net the lines are [source],
// path=/opt/setup, big=1, offset=4096, [extra] and network=1. Offset 0 leaves out the two carrier
// lines.
std::string SetupLoader::MakeSetupIni(const std::string& source, int64_t carrierOffset,
                                      const std::vector<std::string>& arguments) {
    std::string text = "[source]\npath=" + source + "\n";
    if (carrierOffset != 0) text += "big=1\noffset=" + std::to_string(carrierOffset) + "\n";
    text += "[extra]\n";
    if (HasSwitch(arguments, "/NET")) text += "network=1\n";
    if (HasSwitch(arguments, "/REMOVE")) text += "removeable=1\n";
    return text;
}

void SetupLoader::ShowError(uint16_t textId, const std::string& detail) const {
    std::string text;
    // Run may get here without OpenTexts; the resource file is then opened just for this text. If
    // that fails too, the detail alone is told.
    if (texts_) {
        text = texts_->LoadString(textId).str();
    } else if (const auto resources = tools::ResourceManager::Create(kResourceFile, kLanguage)) {
        text = resources->LoadString(textId).str();
    }
    ShowText(text + detail, textId);
}

void SetupLoader::ShowText(const std::string& text, uint16_t textId) const {
    // Reported before the unattended check, so a run without boxes still leaves its error in the
    // diagnostics.
    tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, text);
    if (unattended_) return;
    GuiCall::Run([&] {
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError, text, textId).Execute();
    });
}

int SetupLoader::Fail(uint16_t textId, const std::string& detail) {
    // Text number 0 means the caller has already told the error; only the cleanup is left.
    if (textId != 0) ShowError(textId, detail);
    // -nodelete keeps what was unpacked, also for a look at why it failed.
    if (!KeepsTemporary()) RemoveTemporary();
    return 1;
}

// Stricter than HasSwitch: only the first place counts, and the case must match.
bool SetupLoader::KeepsTemporary() const { return !arguments_.empty() && arguments_[0] == kKeepTemporary; }

bool SetupLoader::MakeTemporary(std::string& why) {
    if (!temporary_.empty()) return true;
    const char* base = ::getenv("TMPDIR");
    std::string pattern = (fs::path(base != nullptr && *base != '\0' ? base : "/tmp") / "setup-XXXXXX").string();
    // mkdtemp replaces the X's in pattern itself, so afterwards pattern is the real path.
    // temporary_ takes it only on success, so RemoveTemporary never gets a folder that was not
    // made here.
    if (::mkdtemp(pattern.data()) == nullptr) {
        why = "cannot make a folder in " + fs::path(pattern).parent_path().string() + ": " +
              tools::FileErrorText(errno, pattern);
        return false;
    }
    temporary_ = pattern;
    return true;
}

void SetupLoader::RemoveTemporary() {
    if (temporary_.empty()) return;
    // Leftovers that cannot be deleted do not change setup's outcome. Clearing the path lets a
    // later MakeTemporary start afresh.
    std::error_code ignored;
    fs::remove_all(temporary_, ignored);
    temporary_.clear();
}

bool SetupLoader::OpenTexts(std::string& why) {
    if (texts_) return true;
    std::string file;
    if (carrierOffset_ != 0) {
        std::error_code error;
        const std::string program = fs::absolute(programPath_, error).string();
        CarrierArchive archive;
        if (!archive.Open(program)) {
            why = "the carrier " + program + " cannot be read: " + archive.GetError();
            return false;
        }
        if (!MakeTemporary(why)) {
            why = "no temporary folder: " + why;
            return false;
        }
        const auto& entries = archive.GetEntries();
        // Looking in the list first tells a carrier packed without texts from one that cannot be
        // read; the two get different messages.
        const bool held = std::any_of(entries.begin(), entries.end(), [](const CarrierArchive::Entry& entry) {
            return tools::EqualsNoCase(entry.name, SetupPackage::kTextsFile);
        });
        if (!held || !archive.Extract(SetupPackage::kTextsFile, temporary_)) {
            why = held ? "the carrier " + program + " cannot be read: " + archive.GetError()
                       : "the carrier " + program + " holds no " + std::string(SetupPackage::kTextsFile) +
                             " (make it with setup_pack from an installation tree)";
            RemoveTemporary();
            return false;
        }
        file = (fs::path(temporary_) / SetupPackage::kTextsFile).string();
    } else {
        const std::string folder = tools::GetResourceFolder();
        file = (fs::path(folder) / SetupPackage::kTextsFile).string();
    }
    std::string error;
    texts_ = tools::ResourceManager::Open(file, kLanguage, &error);
    if (!texts_) {
        why = "setup's texts cannot be read: " + error;
        RemoveTemporary();
        return false;
    }
    return true;
}

int SetupLoader::Run() {
    const bool carrier = carrierOffset_ != 0;
    std::error_code error;
    const fs::path program = fs::absolute(programPath_, error);
    CarrierArchive archive;
    if (carrier && !archive.Open(program.string())) return Fail(kCopyFailedText, "\n" + archive.GetError());

    std::string why;
    if (!MakeTemporary(why)) return Fail(kNoSpaceText, "\n" + why);

    std::string zipFile = (fs::path(temporary_) / kArchiveName).string();
    if (carrier) {
        if (!archive.Extract(kArchiveName, temporary_)) {
            return Fail(IsFullDisk(archive.GetSystemError()) ? kNoSpaceText : kCopyFailedText,
                        "\n" + archive.GetError());
        }
    } else {
        zipFile = (program.parent_path() / kArchiveName).string();
    }

    SetupArchive zip;
    int code = zip.Open(zipFile);
    if (code != 0) return Fail(kUnpackFailedText, std::to_string(code) + "\n" + zip.GetError());
    // Measured after setup.zip was taken out of a carrier, so the free figure already leaves that
    // copy out. An unpacked size of 10000000 bytes needs 10512000 free. f_bavail is widened first
    // so that the product is made in 64 bits.
    struct statvfs space {};
    if (::statvfs(temporary_.c_str(), &space) != 0 ||
        !HasSpace(zip.GetUncompressedSize(), uint64_t{space.f_bavail} * space.f_frsize)) {
        return Fail(kNoSpaceText, "\n" + temporary_ + ": " + std::to_string(uint64_t{space.f_bavail} * space.f_frsize) +
                                      " bytes free, " + std::to_string(zip.GetUncompressedSize() + kSpaceReserve) +
                                      " needed");
    }
    code = zip.ExtractAll(temporary_);
    if (code != 0 && IsFullDisk(zip.GetSystemError())) return Fail(kNoSpaceText, "\n" + zip.GetError());
    if (code != 0) return Fail(kUnpackFailedText, std::to_string(code) + "\n" + zip.GetError());
    // The installer speaks with the texts of the tree it installs.
    const fs::path installerTexts = fs::path(temporary_) / SetupPackage::kTreeFolder / SetupPackage::kResourceFolder;
    if (!fs::is_regular_file(installerTexts / SetupPackage::kInstallerTextsFile, error)) {
        ShowText(std::string(kArchiveName) + " holds no " + std::string(SetupPackage::kTreeFolder) + "/" +
                     std::string(SetupPackage::kResourceFolder) + "/" + std::string(SetupPackage::kInstallerTextsFile) +
                     ": it was not packed from an installation tree");
        return Fail(0, "");
    }

    // The installer learns its source here; it goes on without the file.
    const std::string ini = MakeSetupIni(carrier ? program.string() : program.parent_path().string(), carrierOffset_,
                                         arguments_);
    const std::string iniFile = (fs::path(temporary_) / kSetupIni).string();
    // O_EXCL only ever creates the file: a setup.ini that the archive itself brought stays as
    // unpacked, and the run goes on.
    const int fd = ::open(iniFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (::write(fd, ini.data(), ini.size()) != static_cast<ssize_t>(ini.size())) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "cannot write " + iniFile);
        }
        ::close(fd);
    }

    if (installerStart_) installerStart_();
    SetupInstaller installer(temporary_, arguments_);
    // While the installer runs, the resource folder is the unpacked tree's. The old one is put
    // back before the cleanup, or later lookups would point into a deleted folder.
    const std::string folder = tools::GetResourceFolder();
    tools::SetResourceFolder(installerTexts.string());
    code = installer.Run();
    tools::SetResourceFolder(folder);
    if (code != 0) {
        ShowText(installer.GetError());
        return Fail(0, "");
    }
    if (!KeepsTemporary()) RemoveTemporary();
    return 0;
}

int SetupLoader::RunWithSplash() {
    std::string why;
    if (!OpenTexts(why)) {
        ShowText(why);
        return 1;
    }
    SetupSplash splash(*texts_);
    // The installer's dialogs take the screen from the splash.
    std::function<void()> before = std::move(installerStart_);
    // Run calls this on the worker, so hiding the splash goes through GuiCall. The lambda refers
    // to the locals splash and before, so installerStart_ must get its old handler back before
    // this method returns.
    installerStart_ = [&splash, &before] {
        GuiCall::Run([&splash] { splash.GetWindow().Show(false); });
        if (before) before();
    };
    std::atomic<bool> ended{false};
    int code = 1;
    std::thread worker([&] {
        code = Run();
        // Set before Wake, so that the woken loop finds it true; the other way round the loop
        // could test too early and sleep on.
        ended = true;
        gui::Application::Wake();
    });
    gui::Application::RunUntil([&ended] { return ended.load(); });
    // code is a plain int written by the worker, so it is read only after the join. Joining before
    // the loop would leave nobody to serve the worker's message boxes.
    worker.join();
    installerStart_ = std::move(before);
    return code;
}
