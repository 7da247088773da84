// The file dialog: the user picks a file to open (style kFileDialogOpen) or
// names one to save (style kFileDialogSave, which wins over the open bit). With the test hooks on it is not shown: it answers
// what the test scripted (AnswerFileDialog), or cancel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gui/window.h"

namespace gui {

// Style bit: an existing file is picked to be opened.
constexpr uint32_t kFileDialogOpen = 64;
// Style bit: a file is named to be written.
constexpr uint32_t kFileDialogSave = 0x400000;

class FileDialog {
public:
    FileDialog(const Window& parent, uint32_t style);

    // The names shown, as "Text (*.txt)"; empty shows every file.
    void SetFilter(std::string_view filter) { filter_ = filter; }
    void SetTitle(std::string_view title) { title_ = title; }
    // True when a file was chosen; GetPath then names it.
    [[nodiscard]] bool Execute();
    const std::string& GetPath() const { return path_; }

private:
    Window parent_;
    uint32_t style_;
    std::string filter_;
    std::string title_;
    std::string path_;
};

}  // namespace gui
