// Inside the layer: what a window handle points at. The slot outlives its
// widget (handles keep it), and QPointer empties itself when the widget is
// deleted, with its parent or alone; that is the handles' safe form.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/feedback_layer.h"
#include "platform/gui/window.h"

namespace gui {

struct WindowSlot : std::enable_shared_from_this<WindowSlot> {
    QPointer<QWidget> widget;
    WindowKind kind = WindowKind::kChild;
    uint32_t style = 0;
    WindowHandler* handler = nullptr;  // not owned
    std::function<void()> click;
    uint16_t mapUnit = 1;  // the output device's map mode on this window
    Point mapOrigin;
    uint32_t helpId = 0;
    QPointer<QWidget> host;  // where the windows made on this one live, when not in the widget itself
    std::vector<FeedbackShape> feedback;  // inverted last by every paint (feedback_layer.h)
    bool painting = false;                // the handler's paint runs
};

// The widget behind a handle; null when the handle is empty.
inline QWidget* WidgetOf(const Window& window) {
    WindowSlot* slot = window.GetSlot();
    return slot != nullptr ? slot->widget.data() : nullptr;
}

// The handle of a widget made by Window::Create; empty for any other.
Window WindowOf(QWidget* widget);

// The widgets of the controls with behaviour of their own, each made beside
// its control's operations.
QWidget* MakeFieldWidget(WindowKind kind, QWidget* parent);  // field.cpp
QWidget* MakeRadioWidget(QWidget* parent);                   // radio_button.cpp
QWidget* MakeComboWidget(QWidget* parent);                   // combo_box.cpp
QWidget* MakeDropListWidget(QWidget* parent);                // list_box.cpp
QWidget* MakeTabWidget(QWidget* parent);                     // tab_control.cpp
QWidget* MakeToolBoxWidget(QWidget* parent);                 // tool_box.cpp
QWidget* MakeScrollBarWidget(QWidget* parent, bool vertical);  // scroll_bar.cpp
QWidget* MakeSplitWidget(QWidget* parent);                     // split_window.cpp
QWidget* MakeProgressBarWidget(QWidget* parent);               // progress_bar.cpp
// Where the windows made on parent live: a tab control's page area.
QWidget* ChildHost(QWidget* parent);  // tab_control.cpp

// Fonts between ours and Qt's (output_device.cpp).
QFont ToQFont(const Font& font);
Font FromQFont(const QFont& font);

// Labels: "~" marks the mnemonic; Qt marks it with "&".
QString ToQtLabel(std::string_view text);
std::string FromQtLabel(const QString& text);

}  // namespace gui
