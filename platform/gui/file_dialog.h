// The file dialog: the user picks a file to open (style kFileDialogOpen) or
// names one to save (style kFileDialogSave, which wins over the open bit). With the test hooks on it is not shown: it answers
// what the test scripted (AnswerFileDialog), or cancel.
//
// A dialog may offer several named filters ("Name (*.ext)"), one of them
// current; the one chosen when it ends is reported, and a handler hears each
// change of filter. Extra controls live in the dialog's own window
// (GetWindow): whoever adds them makes them its children and names them
// with SetExtraControls; they show below the file list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/window.h"

namespace gui {

// Style bit: an existing file is picked to be opened.
constexpr uint32_t kFileDialogOpen = 64;
// Style bit: a file is named to be written.
constexpr uint32_t kFileDialogSave = 0x400000;

class FileDialog {
public:
    FileDialog(const Window& parent, uint32_t style);
    ~FileDialog();
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    // The names shown, as "Text (*.txt)"; empty shows every file.
    void SetFilter(std::string_view filter) { filter_ = filter; }
    void SetTitle(std::string_view title) { title_ = title; }
    // True when a file was chosen; GetPath then names it.
    [[nodiscard]] bool Execute();
    const std::string& GetPath() const { return path_; }

    // ---- named filters ----
    // Appends a filter; name is what the user sees ("Text (*.txt)").
    void AddFilter(std::string_view name, std::string_view pattern);
    const std::vector<std::string>& GetFilterNames() const { return filterNames_; }
    // Makes the filter of that name current; an unknown name is ignored.
    void SetCurrentFilter(std::string_view name);
    // The current filter: after Execute, the one the user ended with.
    const std::string& GetCurrentFilter() const { return current_; }
    // Picks a filter as the user would: it becomes current and, when it
    // changed, the handler hears its name.
    void ChooseFilter(std::string_view name);
    void SetFilterChangedHandler(std::function<void(const std::string& name)> handler) {
        filterChanged_ = std::move(handler);
    }

    // ---- extra controls ----
    // The dialog's own window, made on first use: the parent of extra controls.
    Window GetWindow();
    // Windows made on GetWindow() that the dialog shows below its file list;
    // its window is sized to hold them.
    void SetExtraControls(std::vector<Window> controls);
    const std::vector<Window>& GetExtraControls() const { return extras_; }

private:
    // The filter text Qt takes: the names joined by ";;".
    std::string FilterText() const;
    void FitExtraArea();

    Window parent_;
    uint32_t style_;
    std::string filter_;
    std::string title_;
    std::string path_;
    std::vector<std::string> filterNames_;
    std::string current_;
    std::function<void(const std::string&)> filterChanged_;
    Window window_;  // the extra area, none until asked for
    std::vector<Window> extras_;
};

namespace test {
// The next file dialog runs script before it answers (AnswerFileDialog):
// the script may choose filters and work the extra controls as a user
// would. Scripts are taken one per dialog, in order.
void ScriptFileDialog(std::function<void(FileDialog& dialog)> script);
}  // namespace test

}  // namespace gui
