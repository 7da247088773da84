/*
 * Routes the events of the title editor's child window: keys go to the sheet, mouse and paint to
 * the edit view, and the context menu to the month view. While no edit view is set, keys and mouse
 * events count as not handled and nothing is painted.
 */
#include "client/views/month/TwMonthTitleEditWindow.h"

#include "client/views/month/TwMonthEditSheet.h"
#include "client/views/month/TwMonthLayout.h"
#include "client/views/month/TwMonthViewBase.h"
#include "platform/gui/text_view.h"

TwMonthTitleEditWindow::TwMonthTitleEditWindow(TwMonthEditSheet& owner, const gui::Window& parent)
    : ownerSheet(owner), window_(gui::Window::Create(gui::WindowKind::kChild, parent, kStyle)) {
    window_.SetHandler(this);
}

// The handler is detached first, so that destroying the window sends no event into an object that
// is half gone.
TwMonthTitleEditWindow::~TwMonthTitleEditWindow() {
    window_.SetHandler(nullptr);
    window_.Destroy();
}

void TwMonthTitleEditWindow::SetEditor(gui::TextEngine* engine, gui::TextView* view) {
    titleEditEngine = engine;
    titleEditView = view;
}

bool TwMonthTitleEditWindow::Command(const gui::CommandEvent& command) {
    if (command.code != gui::kCommandContextMenu || ownerSheet.view == nullptr) return false;
    // The position arrives relative to this child window, so the window's own position is added: a
    // click at (5, 3) in a window placed at (100, 40) goes on as (105, 43).
    gui::CommandEvent moved = command;
    const gui::Point at = window_.GetPos();
    moved.x += at.x;
    moved.y += at.y;
    // The edit view takes no commands of its own.
    return ownerSheet.view->HandleCommand(moved);
}

bool TwMonthTitleEditWindow::KeyInput(const gui::KeyEvent& key) {
    if (titleEditView == nullptr || ownerSheet.layoutRef == nullptr) return false;
    return ownerSheet.TitleEditKey(key);
}

void TwMonthTitleEditWindow::OnPaint(gui::OutputDevice& device, const gui::Rect& area) {
    if (titleEditView != nullptr) titleEditView->Paint(device, area);
}

bool TwMonthTitleEditWindow::OnEvent(const gui::Event& event) {
    switch (event.kind) {
        case gui::EventKind::kCommand: return Command(event.command);
        case gui::EventKind::kKeyInput:
            return KeyInput(event.key);
        case gui::EventKind::kMouseMove:
            window_.SetPointer(gui::kPointerText);
            return titleEditView != nullptr && titleEditView->MouseMove(event.mouse);
        case gui::EventKind::kMouseButtonDown:
            window_.GrabFocus();
            return titleEditView != nullptr && titleEditView->MouseButtonDown(event.mouse);
        case gui::EventKind::kMouseButtonUp:
            return titleEditView != nullptr && titleEditView->MouseButtonUp(event.mouse);
        default: return false;
    }
}
