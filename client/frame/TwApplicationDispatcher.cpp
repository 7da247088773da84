/*
 * Answers application-wide commands in two steps: QueryDispatch decides whether a URL is taken,
 * Execute acts on it, and both test the same two literals and the component registry. Quitting
 * takes the root windows through the lists that own them before the GUI application is told to
 * end, while a component URL gets a new window with its own options. The shortcut functions stand
 * apart: they are static, need no dispatcher instance, and share one failure text that Report
 * stores and the message box later quotes.
 */
#include "client/frame/TwApplicationDispatcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwQuitGuard.h"
#include "client/frame/TwStandaloneLayout.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/frame/TwTaskWindow.h"
#include "client/options/TwOptions.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientSession.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/screen_point.h"
#include "platform/tools/descriptor_io.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/path.h"

using binding::UString;

namespace {

constexpr char kComponent[] = "TwApplicationDispatcher";

// Hands out the owning pointer by reference, so Get can fill it and Delete can empty it.
// Function-local statics are destroyed in reverse order of construction, which is why the order of
// the first two statements matters.
std::unique_ptr<TwApplicationDispatcher>& Holder() {
    // The frame list is made first so it outlives the dispatcher, whose
    // end walks it.
    (void)TwFrame::GetFrames();
    static std::unique_ptr<TwApplicationDispatcher> holder;
    return holder;
}

// The last shortcut failure, for the box SetDesktopShortcutOrTell shows.
std::string& LastFailure() {
    static std::string text;
    return text;
}

// Stores the text as well as logging it, so the reason can still be quoted after the failing call
// has returned just false.
void Report(const std::string& text) {
    LastFailure() = text;
    tools::Diagnose(tools::DiagnosticLevel::kError, kComponent, text);
}

std::string ShortcutText() {
    return std::string("[") + TwApplicationDispatcher::kShortcutSection + "]\nTitle=" +
           TwApplicationDispatcher::kShortcutTitle + "\nURL=" + TwApplicationDispatcher::kShortcutURL + "\n";
}

// Writes text to path through a file beside it renamed over it.
bool WriteWhole(const std::string& path, const std::string& text) {
    const tools::Path target(path);
    std::error_code error;
    // The temporary file is made in the target's own folder because rename replaces a file in one
    // step only within a single file system. Readers then find either the former state or the
    // complete text.
    const std::optional<tools::Path> temporary =
        tools::CreateUniqueFile(target.GetParent(), std::string(".") + TwApplicationDispatcher::kShortcutFileName, &error);
    if (!temporary) {
        Report("the shortcut " + path + " cannot be written (" + error.message() + ")");
        return false;
    }
    const std::string name = temporary->GetText();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    // The chain stops at the first step that fails. The mode is set explicitly because the renamed
    // file keeps the temporary file's permissions, and fsync comes before the rename so that the
    // final name does not appear ahead of its data on disk.
    bool written = fd >= 0 && ::fchmod(fd, 0644) == 0 && tools::WriteAll(fd, text) && ::fsync(fd) == 0;
    // Saved at once, since the close below may overwrite errno.
    const int why = errno;
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (written && ::rename(name.c_str(), path.c_str()) == 0) return true;
    Report("the shortcut " + path + " cannot be written (" + std::strerror(written ? errno : why) + ")");
    (void)::unlink(name.c_str());
    return false;
}

}  // namespace

TwApplicationDispatcher& TwApplicationDispatcher::Get() {
    if (!Holder()) Holder().reset(new TwApplicationDispatcher());
    return *Holder();
}

TwApplicationDispatcher* TwApplicationDispatcher::GetIfExists() { return Holder().get(); }

void TwApplicationDispatcher::Delete() { Holder().reset(); }

TwApplicationDispatcher::~TwApplicationDispatcher() {
    // Visits every frame, not just the roots, because nothing here records which chains hold the
    // dispatcher; a chain left out could keep a pointer to a destroyed object.
    for (TwFrame* frame : TwFrame::GetFrames()) frame->GetChain().Remove(this);
}

TwCommandDispatcher* TwApplicationDispatcher::QueryDispatch(const TwDispatchRequest& request) {
    if (!request.Target.IsEmpty()) return nullptr;
    const UString& url = request.URL;
    // Keep these tests in step with Execute: a URL accepted here without a branch there is
    // swallowed without any effect, as kOpen is on purpose.
    if (IsCommand(url, kQuit) || IsCommand(url, kOpen) || FindComponentFactory(url) != nullptr) return this;
    return nullptr;
}

void TwApplicationDispatcher::Execute(const UString& url) {
    // The callback captures nothing and goes through Get, so it does not depend on this object
    // still existing when it runs.
    if (IsCommand(url, kQuit)) {
        // What cannot be stored is asked about first; "quit without it"
        // comes back here.
        if (TwQuitGuard::MayQuit([] { Get().Execute(UString(kQuit)); })) Quit();
    } else if (!IsCommand(url, kOpen) && FindComponentFactory(url) != nullptr) {
        OpenInNewWindow(url);
    }
    // ".rox:tw/open" has no action of its own here: a window's frames open.
}

void TwApplicationDispatcher::ActiveChanged(bool, bool) {}

void TwApplicationDispatcher::Quit() {
    // Roots gathered first, last made first: deleting one takes its
    // children along, so the live list is never walked while it changes.
    std::vector<TwFrame*> roots;
    const std::vector<TwFrame*>& frames = TwFrame::GetFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        // If frame A is made first, then B inside A, then C, and A and C are top level, the roots
        // are gathered as C, A; B is left to its parent.
        if ((*it)->GetParent() == nullptr && (*it)->IsTopLevel()) roots.push_back(*it);
    }
    // Each root goes through its owner's list; one already gone with an
    // earlier one is in no list any more.
    for (TwFrame* root : roots) {
        if (auto* window = dynamic_cast<TwStandaloneWindow*>(root)) {
            const std::vector<TwStandaloneWindow*> open = TwStandaloneWindow::GetOpenWindows();
            if (std::find(open.begin(), open.end(), window) != open.end()) TwStandaloneWindow::Delete(*window);
        } else if (auto* task = dynamic_cast<TwTaskWindow*>(root)) {
            const std::vector<TwTaskWindow*> open = TwTaskWindow::GetTaskWindows();
            if (std::find(open.begin(), open.end(), task) != open.end()) TwTaskWindow::Delete(task);
        }
    }
    // Comes after the windows have been handled. A root that is neither a standalone nor a task
    // window is left in place by the loop above.
    gui::Application::Quit();
}

void TwApplicationDispatcher::OpenInNewWindow(const UString& url) {
    TwClientSession& session = TwClientSession::Get();
    // A separate options object is filled from the session's defaults and then moved into the
    // window, which takes over its ownership.
    auto environment = std::make_unique<TwEnvironmentOptions>();
    (void)environment->AssignMembers(session.GetOptions().DefaultEnvironment);
    std::vector<TwOpenWindow> open;
    // Collected before the new window is opened, so its own position cannot be among those it is
    // placed against.
    for (const TwStandaloneWindow* shown : TwStandaloneWindow::GetOpenWindows()) {
        open.push_back({shown->GetWindow().GetPos(), shown->GetWindow().GetSize()});
    }
    TwStandaloneWindow& window = TwStandaloneWindow::Open(std::move(environment), session.GetDefaultServerConnection());
    window.OpenComponent(url, UString(), false);
    // Without a window manager a new window would open exactly over the
    // first one, which then looks as if nothing opened.
    gui::Window top = window.GetWindow();
    // The position is used only when the function answers true; otherwise the window stays where
    // it was opened. Only the position flag is passed on, so the zeros given for the size are mere
    // fillers.
    if (gui::Point at; PlaceNewStandaloneWindow(open, top.GetSize(), gui::GetScreenSize(), at)) {
        top.SetPosSize(at.x, at.y, 0, 0, gui::kPosSizePos);
    }
    // Shown last, so the window appears at its final place instead of jumping there.
    top.Show();
}

// Creates the folder as a side effect, even when the caller is about to remove the shortcut. That
// is why HasDesktopShortcut builds the path from DesktopFolder itself.
std::string TwApplicationDispatcher::GetDesktopShortcutPath() {
    const std::string folder = DesktopFolder();
    std::error_code error;
    if (!tools::CreateDirectories(tools::Path(folder), &error)) {
        Report("the desktop folder " + folder + " cannot be made (" + error.message() + ")");
        return {};
    }
    return tools::Path(folder).Append(kShortcutFileName).GetText();
}

std::string TwApplicationDispatcher::DesktopFolder() {
    std::string folder = gui::PathSettingsTable::Get().GetText(gui::kPathDesktop);
    if (folder.empty()) folder = tools::GetTempFolder().GetText();
    return folder;
}

bool TwApplicationDispatcher::HasDesktopShortcut() {
    // Only looks: a check makes no folder.
    return tools::Exists(tools::Path(DesktopFolder()).Append(kShortcutFileName));
}

bool TwApplicationDispatcher::SetDesktopShortcut(bool present) {
    const std::string path = GetDesktopShortcutPath();
    // The reason has already been reported by GetDesktopShortcutPath, so LastFailure is up to
    // date.
    if (path.empty()) return false;
    const bool exists = tools::Exists(tools::Path(path));
    // Having nothing to do counts as success. An existing file is neither compared with
    // ShortcutText nor rewritten, and clearing a shortcut that does not exist answers true.
    if (present == exists) return true;
    if (present) return WriteWhole(path, ShortcutText());
    std::error_code error;
    if (tools::DeleteFile(tools::Path(path), &error)) return true;
    Report("the shortcut " + path + " cannot be deleted (" + error.message() + ")");
    return false;
}

bool TwApplicationDispatcher::SetDesktopShortcutOrTell(bool present) {
    if (SetDesktopShortcut(present)) return true;
    std::string text = binding::Narrow(TwResId(kShortcutFailedText).LoadUString());
    const std::string field = "$(REASON)";
    // Replaces the first occurrence of the field only; a text without it is shown unchanged.
    // LastFailure belongs to this attempt because each false return of SetDesktopShortcut follows
    // a Report. A new failure path must report too, or the box would quote an older reason.
    if (const size_t at = text.find(field); at != std::string::npos) text.replace(at, field.size(), LastFailure());
    PostMessageBox(gui::kMessageOk | gui::kMessageError, text, kShortcutFailedText);
    return false;
}
