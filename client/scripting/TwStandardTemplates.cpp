/*
 * Writes the built-in print templates into one chosen template folder, leaving out those that some
 * template folder already holds. Create checks the folder against the folder list, looks for each
 * table entry in the listed folders and hands the absent ones to WriteNew. WriteNew's three-way
 * result decides whether the count goes up, the failure message is due or neither happens. No
 * state is kept between calls, so a second call writes just what is still absent.
 */
#include "client/scripting/TwStandardTemplates.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <vector>

#include "client/frame/TwPrintTemplateList.h"
#include "client/scripting/TwMacroRegistry.h"
#include "core/values/TwResId.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kNotWrittenText = 7202;

// The same texts as the files under resources/wizard.
constexpr std::array<TwStandardTemplate, 7> kTemplates{{
    {"tw01.vor", "TidewellPrintTemplate 1\nTitle=Day overview\nInfo=event\nInfo=day,\nInfo=list\nPrintout=days\n"},
    {"tw02.vor",
     "TidewellPrintTemplate 1\nTitle=Week overview\nInfo=event\nInfo=week,multiday,\nInfo=list\nPrintout=days\n"},
    {"tw03.vor",
     "TidewellPrintTemplate 1\nTitle=Month overview\nInfo=event\nInfo=month,multiweek,\nInfo=list\nPrintout=days\n"},
    {"tw04.vor", "TidewellPrintTemplate 1\nTitle=Event list\nInfo=event\nInfo=eventbrowser,\nInfo=list\nPrintout=days\n"},
    {"tw05.vor",
     "TidewellPrintTemplate 1\nTitle=Event details\nInfo=event\nInfo=detail-events,\nInfo=detail\nPrintout=selection\n"},
    {"tw09.vor", "TidewellPrintTemplate 1\nTitle=Task list\nInfo=task\nInfo=tasks,\nInfo=list\nPrintout=tasks\n"},
    {"tw10.vor",
     "TidewellPrintTemplate 1\nTitle=Task details\nInfo=task\nInfo=detail-tasks,\nInfo=detail\nPrintout=selection\n"},
}};

enum class Written { kWritten, kTaken, kFailed };

// Writes text under a temporary name in folder, then gives it name unless a
// file took that name meanwhile.
Written WriteNew(const fs::path& folder, std::string_view name, std::string_view text) {
    // The temporary file lies in the target folder itself because a hard link cannot cross file
    // systems.
    std::string temporary = (folder / ".tw-template-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return Written::kFailed;
    size_t written = 0;
    // write may take fewer bytes than it was given, so the loop goes on from where it stopped. An
    // error or a zero leaves written short, and that makes whole false below.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    // The text is flushed to disk before the link, so the final name does not appear ahead of its
    // contents.
    const bool whole = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    // link refuses a name that exists: another's file stays as it is.
    const bool linked = whole && ::link(temporary.c_str(), (folder / name).c_str()) == 0;
    // errno is read here because the unlink below could overwrite it. It is looked at only when
    // link itself ran and failed.
    const bool taken = whole && !linked && errno == EEXIST;
    ::unlink(temporary.c_str());
    return linked ? Written::kWritten : taken ? Written::kTaken : Written::kFailed;
}

void Tell() {
    (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError,
                          binding::Narrow(TwResId(kNotWrittenText).LoadUString()), kNotWrittenText)
        .Execute();
}

}  // namespace

std::span<const TwStandardTemplate> TwStandardTemplates::Get() { return kTemplates; }

size_t TwStandardTemplates::Create(const std::string& folder) {
    const std::vector<std::string> folders = TwPrintTemplateList::GetTemplateFolders();
    std::error_code error;
    // Resolving links and dot segments lets two spellings of one folder compare equal.
    const fs::path target = fs::weakly_canonical(folder, error);
    bool known = false;
    for (const std::string& candidate : folders) {
        std::error_code candidateError;
        if (!error && fs::weakly_canonical(candidate, candidateError) == target && !candidateError) known = true;
    }
    // A macro address names the folder: only a template folder is written.
    if (!known) {
        Tell();
        return 0;
    }
    size_t count = 0;
    // A name taken meanwhile is neither counted nor a failure. Several failures lead to one
    // message after the loop, and the templates that did succeed stay in place.
    bool failed = false;
    for (const TwStandardTemplate& standard : kTemplates) {
        bool present = false;
        for (const std::string& candidate : folders) {
            std::error_code existsError;
            if (fs::exists(fs::path(candidate) / standard.fileName, existsError)) present = true;
        }
        if (present) continue;
        const Written written = WriteNew(target, standard.fileName, standard.text);
        if (written == Written::kWritten) ++count;
        if (written == Written::kFailed) failed = true;
    }
    if (failed) Tell();
    return count;
}

void TwStandardTemplates::Register() {
    (void)TwMacroRegistry::Get().Register(binding::UString(kCreateMacro), 1,
                                          [](const std::vector<binding::UString>& args) {
                                              (void)Create(binding::Narrow(args[0]));
                                          });
}
