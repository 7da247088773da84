// Information, question and message boxes: a text, a style word that picks
// the buttons and the kind, and the resource id the text came from (0 when
// none), which the test log records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/window.h"

class QMessageBox;

namespace gui {

// Buttons, in the low byte of the style.
constexpr uint32_t kMessageOk = 0x0;
constexpr uint32_t kMessageOkCancel = 0x1;
constexpr uint32_t kMessageYesNo = 0x2;
constexpr uint32_t kMessageYesNoCancel = 0x3;
constexpr uint32_t kMessageRetryCancel = 0x4;
// Kinds.
constexpr uint32_t kMessageInfo = 0x0100;
constexpr uint32_t kMessageQuestion = 0x0200;
constexpr uint32_t kMessageWarning = 0x0300;
constexpr uint32_t kMessageError = 0x0400;
// Answers.
constexpr int16_t kAnswerCancel = 0;
constexpr int16_t kAnswerOk = 1;
constexpr int16_t kAnswerYes = 2;
constexpr int16_t kAnswerNo = 3;
constexpr int16_t kAnswerRetry = 4;

class MessageBox {
public:
    // The title of a box that is given none: the program's name as its
    // windows show it.
    static constexpr char kDefaultTitle[] = "Tidewell";

    MessageBox(const Window& parent, uint32_t style, std::string_view text, uint16_t resId = 0);

    void SetTitle(std::string_view title) { title_ = title; }
    // The button that gives answer shows text instead of its standard
    // word ("Store Mine" for Yes); the answer stays the same.
    void SetButtonText(int16_t answer, std::string_view text);

    // The answer; with the test hooks on the box is logged, not shown, and
    // answers as scripted or with its first button.
    [[nodiscard]] int16_t Execute();
    // Takes the box down while Execute runs (from an event it runs), as
    // its Cancel would; nothing otherwise.
    void Close();

private:
    Window parent_;
    uint32_t style_;
    std::string text_;
    uint16_t resId_;
    std::string title_ = kDefaultTitle;
    std::vector<std::pair<int16_t, std::string>> buttonTexts_;
    QMessageBox* shown_ = nullptr;  // while Execute runs
};

}  // namespace gui
