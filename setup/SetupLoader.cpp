#include "setup/SetupLoader.h"

#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_manager.h"
#include "platform/tools/text.h"
#include "setup/CarrierArchive.h"
#include "setup/GuiCall.h"
#include "setup/SetupArchive.h"
#include "setup/SetupInstaller.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kComponent = "setup";
constexpr std::string_view kResourceFile = "setup";
constexpr std::string_view kArchiveName = "setup.zip";
constexpr std::string_view kSetupIni = "setup.ini";
constexpr std::string_view kKeepTemporary = "-nodelete";

// A switch counts as the first argument, or as the second of exactly two.
bool HasSwitch(const std::vector<std::string>& arguments, std::string_view name) {
    return (!arguments.empty() && tools::EqualsNoCase(arguments[0], name)) ||
           (arguments.size() == 2 && tools::EqualsNoCase(arguments[1], name));
}

}  // namespace

SetupLoader::SetupLoader(std::string programPath, int64_t carrierOffset, std::vector<std::string> arguments)
    : programPath_(std::move(programPath)), carrierOffset_(carrierOffset), arguments_(std::move(arguments)) {}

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
    if (const auto resources = tools::ResourceManager::Create(kResourceFile, 1023)) {
        text = resources->LoadString(textId).str();
    }
    tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, text + detail);
    GuiCall::Run([&] {
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError, text + detail, textId).Execute();
    });
}

int SetupLoader::Fail(uint16_t textId, const std::string& detail) {
    if (textId != 0) ShowError(textId, detail);
    RemoveTemporary();
    return 1;
}

void SetupLoader::RemoveTemporary() {
    if (temporary_.empty()) return;
    std::error_code ignored;
    fs::remove_all(temporary_, ignored);
}

int SetupLoader::Run() {
    const bool carrier = carrierOffset_ != 0;
    std::error_code error;
    const fs::path program = fs::absolute(programPath_, error);
    CarrierArchive archive;
    if (carrier && !archive.Open(program.string())) return Fail(kCopyFailedText, "\n" + archive.GetError());

    const char* base = ::getenv("TMPDIR");
    std::string pattern = (fs::path(base != nullptr && *base != '\0' ? base : "/tmp") / "setup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return Fail(kNoSpaceText, std::string("\n") + std::strerror(errno));
    temporary_ = pattern;

    std::string zipFile = (fs::path(temporary_) / kArchiveName).string();
    if (carrier) {
        if (!archive.Extract(kArchiveName, temporary_)) return Fail(kCopyFailedText, "\n" + archive.GetError());
    } else {
        zipFile = (program.parent_path() / kArchiveName).string();
    }

    SetupArchive zip;
    int code = zip.Open(zipFile);
    if (code != 0) return Fail(kUnpackFailedText, std::to_string(code) + "\n" + zip.GetError());
    struct statvfs space {};
    if (::statvfs(temporary_.c_str(), &space) != 0 ||
        !HasSpace(zip.GetUncompressedSize(), uint64_t{space.f_bavail} * space.f_frsize)) {
        return Fail(kNoSpaceText, "");
    }
    code = zip.ExtractAll(temporary_);
    if (code != 0) return Fail(kUnpackFailedText, std::to_string(code) + "\n" + zip.GetError());

    // The installer learns its source here; it goes on without the file.
    const std::string ini = MakeSetupIni(carrier ? program.string() : program.parent_path().string(), carrierOffset_,
                                         arguments_);
    const std::string iniFile = (fs::path(temporary_) / kSetupIni).string();
    const int fd = ::open(iniFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (::write(fd, ini.data(), ini.size()) != static_cast<ssize_t>(ini.size())) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "cannot write " + iniFile);
        }
        ::close(fd);
    }

    if (installerStart_) installerStart_();
    SetupInstaller installer(temporary_, arguments_);
    code = installer.Run();
    if (code != 0) {
        GuiCall::Run([&] {
            (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError, installer.GetError()).Execute();
        });
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, installer.GetError());
        return Fail(0, "");
    }
    if (arguments_.empty() || arguments_[0] != kKeepTemporary) RemoveTemporary();
    return 0;
}
