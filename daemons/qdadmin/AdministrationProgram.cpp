/*
 * Runs the administration dialog from start to exit code. Run raises the file limit, stops with 1
 * if no GUI can start, then reads the user's language and uses it for formatting and for the
 * string resources. A missing language, locale or resource file does not stop the program: it goes
 * on with a default, the system's formats or no strings.
 */
#include "daemons/qdadmin/AdministrationProgram.h"

#include "daemons/qdadmin/DaemonMonitor.h"
#include "daemons/qdadmin/DaemonMonitorDialog.h"
#include "platform/gui/application.h"
#include "platform/gui/display_probe.h"
#include "platform/gui/settings.h"
#include "platform/os2/profile_file.h"
#include "platform/os2/profile_name.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/language_code.h"
#include "platform/tools/resource_manager.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace {

constexpr std::string_view kComponent = "qdadmin";
constexpr std::string_view kSuiteProfile = "kelvarn";
constexpr std::string_view kUserSection = "User";
constexpr std::string_view kLanguageKey = "Language";
constexpr std::string_view kResourceFile = "qda517";

}  // namespace

rlim_t AdministrationProgram::RaiseFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    // An unlimited soft limit is left alone; adding to RLIM_INFINITY could wrap round to a small
    // number.
    if (limit.rlim_cur != RLIM_INFINITY) {
        const rlim_t wanted = limit.rlim_cur + kExtraFileHandles;
        // With a soft limit of 1024 and a hard limit of 4096 this gives 1524; with a hard limit of
        // 1200 it gives 1200. When both are equal nothing is raised and setrlimit is not called.
        const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (raised > limit.rlim_cur) {
            rlimit changed{raised, limit.rlim_max};
            if (::setrlimit(RLIMIT_NOFILE, &changed) == 0) limit.rlim_cur = raised;
        }
    }
    return limit.rlim_cur;
}

bool AdministrationProgram::CanStartGui() {
    const gui::DisplayState state = gui::ProbeDisplay();
    return state == gui::DisplayState::kScreen || state == gui::DisplayState::kScreenless;
}

// Each failure, from an unresolved profile name to a text that is no number, gives the same empty
// result, so the caller cannot tell them apart.
std::optional<uint16_t> AdministrationProgram::ReadUiLanguage() {
    const std::optional<std::string> name = os2::ResolveProfileName(std::nullopt, kSuiteProfile);
    if (!name) return std::nullopt;
    std::unique_ptr<os2::ProfileFile> profile = os2::ProfileFile::Open(*name);
    if (profile == nullptr) return std::nullopt;
    const std::optional<std::string> text = profile->ReadString(kUserSection, kLanguageKey);
    if (!text || text->empty() || text->size() > kMaxLanguageText) return std::nullopt;
    uint16_t language = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), language);
    // The whole text must be a number that fits 16 bits: "49" passes, while "49x" leaves a rest,
    // "70000" is out of range and " 49" fails at the blank.
    if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
    return language;
}

bool AdministrationProgram::ApplyFormattingLanguage(uint16_t language) {
    const std::string_view locale = tools::LocaleOfLanguageCode(language);
    if (locale.empty()) return false;
    gui::Settings::SetFormattingLocale(locale);
    return true;
}

int AdministrationProgram::Run() {
    (void)RaiseFileLimit();
    // Must come before Application::Start, which would end this process where no GUI can start,
    // without the message or the exit code below.
    if (!CanStartGui()) {
        // 1, not 0: the dialog never showed, and a caller must learn that.
        tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, "cannot start the GUI (no display, or none that answers)");
        return 1;
    }
    gui::Application::Start();
    const std::optional<uint16_t> named = ReadUiLanguage();
    const uint16_t language = named.value_or(kDefaultLanguage);
    // Only a language the user named changes the formats; kDefaultLanguage serves the resource
    // file alone.
    if (named && !ApplyFormattingLanguage(*named)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "no locale stands for the language " + std::to_string(*named) + "; dates keep the system's form");
    }
    std::string why;
    std::unique_ptr<tools::ResourceManager> strings = tools::ResourceManager::Create(kResourceFile, language, &why);
    if (strings == nullptr) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "the resource file " + std::string(kResourceFile) + " cannot be read: " + why);
    }
    DaemonMonitor monitor;
    {
        // strings may be null here. The block ends the dialog while the monitor and the strings it
        // was given still exist.
        DaemonMonitorDialog dialog(monitor, strings.get());
        (void)dialog.Execute();
    }
    return 0;
}
