/*
 * Lets the user make or change a print template in a dialog and stores the result as a .vor file.
 * Create starts from a bare kind and takes the first free numbered name; Edit loads a named file
 * once its name and folder have been checked. Both go through Ask for the dialog and WriteFile for
 * storing. Cancelling returns false without a message, while a refused address or a failed write
 * is reported.
 */
#include "client/scripting/TwTemplateWizard.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "client/frame/TwPrintTemplateInfo.h"
#include "client/frame/TwPrintTemplateList.h"
#include "client/scripting/TwMacroRegistry.h"
#include "client/scripting/TwTemplateWizardDialog.h"
#include "core/values/TwResId.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"

namespace fs = std::filesystem;
using binding::UString;

namespace {

constexpr uint16_t kNotWrittenText = 7202;

// Asks for the title and printout of info; false when cancelled.
bool Ask(TwPrintTemplateInfo& info) {
    TwTemplateWizardDialog dialog(gui::Window(), info);
    // A dialog that is not sound is not run and counts as cancelled.
    return dialog.IsSound() && dialog.Execute() == 1;
}

void Tell() {
    (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError,
                          binding::Narrow(TwResId(kNotWrittenText).LoadUString()), kNotWrittenText)
        .Execute();
}

// The template folder that holds path, if any.
bool InTemplateFolder(const fs::path& path) {
    std::error_code error;
    // The path is resolved before its parent is taken, so dot segments and links cannot make a
    // file outside look like one inside. Only the direct parent counts, not a folder further up.
    const fs::path parent = fs::weakly_canonical(path, error).parent_path();
    if (error) return false;
    for (const std::string& folder : TwPrintTemplateList::GetTemplateFolders()) {
        std::error_code folderError;
        if (fs::weakly_canonical(folder, folderError) == parent && !folderError) return true;
    }
    return false;
}

// Writes text under a temporary name beside target, then moves it to target
// (replace) or links it there only while the name is free.
bool WriteFile(const fs::path& target, const std::string& text, bool replace) {
    // The temporary file sits beside the target because neither rename nor link works across file
    // systems.
    std::string temporary = (target.parent_path() / ".tw-template-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool whole = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    bool done = false;
    if (whole) {
        // rename swaps the file in one step, so a reader finds either the old or the new template
        // whole. After link the file has two names, and the unlink below removes the temporary
        // one.
        done = replace ? std::rename(temporary.c_str(), target.c_str()) == 0
                       : ::link(temporary.c_str(), target.c_str()) == 0;
    }
    ::unlink(temporary.c_str());
    return done;
}

}  // namespace

bool TwTemplateWizard::Create(const UString& kind) {
    const std::vector<std::string> folders = TwPrintTemplateList::GetTemplateFolders();
    if (folders.empty()) {
        Tell();
        return false;
    }
    TwPrintTemplateInfo info;
    info.info = {kind};
    if (!Ask(info)) return false;
    // Numbering starts above tw10.vor, the highest standard template. With tw11.vor and tw12.vor
    // present, the new file becomes tw13.vor.
    for (int number = 11; number <= 99; ++number) {
        const fs::path target = fs::path(folders.back()) / ("tw" + std::to_string(number) + ".vor");
        std::error_code error;
        if (fs::exists(target, error) || error) continue;
        if (WriteFile(target, info.Write(), false)) return true;
        if (errno != EEXIST) break;
    }
    Tell();
    return false;
}

bool TwTemplateWizard::Edit(const UString& kind, const UString& url, const UString& title) {
    const std::optional<std::string> path = TwPrintTemplateInfo::PathOfFileUrl(url);
    const std::string name = path ? fs::path(*path).filename().string() : std::string();
    // A macro address names the file: only a template in a template folder.
    if (!path || !name.starts_with("tw") || !name.ends_with(".vor") || !InTemplateFolder(*path)) {
        Tell();
        return false;
    }
    TwPrintTemplateInfo info;
    // A file that cannot be read does not end the edit: the dialog then starts from kind alone.
    // For a readable file the kind stored in it wins, but the title given replaces the stored one.
    if (!info.Read(*path)) info.info = {kind};
    info.title = title;
    if (!Ask(info)) return false;
    if (WriteFile(*path, info.Write(), true)) return true;
    Tell();
    return false;
}

// The numbers 1 and 3 are the argument counts the two functions index, so they must change
// together with them.
void TwTemplateWizard::Register() {
    (void)TwMacroRegistry::Get().Register(UString(kNewMacro), 1, [](const std::vector<UString>& args) {
        (void)Create(args[0]);
    });
    (void)TwMacroRegistry::Get().Register(UString(kEditMacro), 3, [](const std::vector<UString>& args) {
        (void)Edit(args[0], args[1], args[2]);
    });
}
