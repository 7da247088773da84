/*
 * Hosts the title's edit view in a child window and routes input between it and the owning day
 * view. OnEvent hands keys and commands to their own methods, while mouse events and painting go
 * straight to the edit view. That view may be null, in which case painting does nothing and mouse
 * events count as not taken.
 */
#include "client/views/day/TwTitleEditWindow.h"

#include "client/views/day/TwDayView.h"
#include "platform/gui/text_view.h"

TwTitleEditWindow::TwTitleEditWindow(TwDayView& owner, const gui::Window& parent, uint32_t style)
    : ownerView_(owner), window_(gui::Window::Create(gui::WindowKind::kChild, parent, style)) {
    window_.SetHandler(this);
}

TwTitleEditWindow::~TwTitleEditWindow() {
    // Detached before Destroy, so that no event raised while the window goes away reaches an
    // object already being destroyed.
    window_.SetHandler(nullptr);
    window_.Destroy();
}

void TwTitleEditWindow::SetEditor(gui::TextEngine* engine, gui::TextView* view) {
    titleEditEngine_ = engine;
    titleEditView_ = view;
}

bool TwTitleEditWindow::KeyInput(const gui::KeyEvent& key) {
    // Enter, Tab and Escape end the editing.
    if (!ownerView_.IsEditingTitle() || titleEditView_ == nullptr) return ownerView_.KeyInput(key);
    // The owner is asked first; only keys it declines reach the edit view.
    if (ownerView_.TitleEditKey(key)) return true;
    return titleEditView_->KeyInput(key);
}

bool TwTitleEditWindow::Command(const gui::CommandEvent& command) {
    if (command.code == gui::kCommandContextMenu) {
        // Works on a copy, since command is const. Adding the window's position shifts the point:
        // (5, 3) in a window at (100, 40) becomes (105, 43).
        gui::CommandEvent moved = command;
        const gui::Point at = window_.GetPos();
        moved.x += at.x;
        moved.y += at.y;
        return ownerView_.HandleCommand(moved);
    }
    // The edit view takes no commands of its own.
    return false;
}

void TwTitleEditWindow::OnPaint(gui::OutputDevice& device, const gui::Rect& area) {
    if (titleEditView_ != nullptr) titleEditView_->Paint(device, area);
}

bool TwTitleEditWindow::OnEvent(const gui::Event& event) {
    switch (event.kind) {
        case gui::EventKind::kKeyInput: return KeyInput(event.key);
        case gui::EventKind::kCommand: return Command(event.command);
        case gui::EventKind::kMouseMove:
            window_.SetPointer(gui::kPointerText);
            return titleEditView_ != nullptr && titleEditView_->MouseMove(event.mouse);
        case gui::EventKind::kMouseButtonDown:
            window_.GrabFocus();
            return titleEditView_ != nullptr && titleEditView_->MouseButtonDown(event.mouse);
        case gui::EventKind::kMouseButtonUp:
            return titleEditView_ != nullptr && titleEditView_->MouseButtonUp(event.mouse);
        default: return false;
    }
}
