// A handle on a window of the GUI thread. Handles are cheap to copy; the
// window belongs to its parent (or, for a window without one, to whoever
// calls Destroy). Safe form: destroying a window empties the handles on it
// and on all its children, and every call on an empty handle does nothing
// and answers with an empty value. All calls come on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"

namespace gui {

class Image;
class Menu;
class WindowHandler;

enum class WindowKind : uint8_t {
    kChild,         // a plain window inside its parent
    kTop,           // a top window (a frame of its own)
    kDialog,        // a modal dialog's window (see Dialog)
    kPage,          // a tab page
    kEdit,          // single-line edit field
    kPushButton,    // runs its click handler
    kOkButton,      // ends its dialog with 1, unless a click handler takes the click
    kCancelButton,  // ends its dialog with 0, unless a click handler takes the click
    kFixedText,
    kMultiLineEdit,  // edit of several lines
    kHelpButton,     // runs its click handler only
    kImageButton,    // a push button showing an image
    kCheckBox,       // see CheckBox
    kRadioButton,    // see RadioButton
    kImageControl,   // shows an image
    kFixedLine,      // a separator, horizontal unless kStyleVertical
    kGroupBox,       // a titled frame; its text is the title
    kNumericField,   // see NumericField
    kDateField,      // see DateField
    kTimeField,      // see TimeField
    kListBox,        // see ListBox
    kComboBox,       // see ComboBox
    kTabControl,     // see TabControl
    kToolBox,        // see ToolBox
    kScrollBar,      // see ScrollBar
    kScrollBarBox,   // fills the corner between two scroll bars
    kSplitWindow,    // see SplitWindow
    kProgressBar,    // see ProgressBar
};

// Style bits. Each has its meaning only on the kinds listed in
// kWindowStyles (window.cpp); every other bit is ignored.
constexpr uint32_t kStyleBorder = 0x00000008;
constexpr uint32_t kStyleHidden = 0x00000040;
constexpr uint32_t kStyleTabStop = 0x00000100;
constexpr uint32_t kStyleNoTitle = 0x00000200;       // top window: no title bar and no frame
constexpr uint32_t kStyleGroupStart = 0x00000400;     // radio button: starts a group
constexpr uint32_t kStyleHorizontal = 0x00001000;     // scroll bar
constexpr uint32_t kStyleReadOnly = 0x00002000;       // edit
constexpr uint32_t kStyleVertical = 0x00002000;       // fixed line, scroll bar
constexpr uint32_t kStyleWordBreak = 0x01000000;      // fixed text: several lines
constexpr uint32_t kStylePassword = 0x01000000;       // edits: masked entry
constexpr uint32_t kStyleDropDown = 0x08000000;       // list box: opens on demand
constexpr uint32_t kStyleDefaultButton = 0x10000000;  // buttons

// Mouse pointer shapes.
constexpr uint16_t kPointerArrow = 0;
constexpr uint16_t kPointerWait = 1;
constexpr uint16_t kPointerCross = 2;
constexpr uint16_t kPointerText = 3;
constexpr uint16_t kPointerHand = 4;
constexpr uint16_t kPointerMove = 5;
constexpr uint16_t kPointerMovePiece = 6;   // an item that can be moved
constexpr uint16_t kPointerTopEdge = 7;     // edges that resize up and down
constexpr uint16_t kPointerBottomEdge = 8;
constexpr uint16_t kPointerLeftEnd = 9;     // ends that resize left and right
constexpr uint16_t kPointerRightEnd = 10;
constexpr uint16_t kPointerSplitter = 24;
constexpr uint16_t kPointerMonthTopEdge = 72;
constexpr uint16_t kPointerMonthBottomEdge = 73;

// Which of position and size SetPosSize sets.
constexpr uint16_t kPosSizeX = 1;
constexpr uint16_t kPosSizeY = 2;
constexpr uint16_t kPosSizeWidth = 4;
constexpr uint16_t kPosSizeHeight = 8;
constexpr uint16_t kPosSizePos = 3;
constexpr uint16_t kPosSizeSize = 12;
constexpr uint16_t kPosSizeAll = 15;

struct WindowSlot;

class Window {
public:
    // An empty handle.
    Window() = default;
    // Makes a window of kind on parent (an empty parent makes a window
    // without one). Starts hidden unless it is a control on a parent.
    static Window Create(WindowKind kind, const Window& parent, uint32_t style);
    // The window a dialog made without a parent sits over; empty (the
    // default) for none. GUI thread.
    static Window GetDefaultDialogParent();
    static void SetDefaultDialogParent(const Window& window);

    bool IsEmpty() const;
    // Deletes the window and its children; every handle on them goes empty.
    void Destroy();
    WindowKind GetKind() const;
    uint32_t GetStyle() const;
    // Gives the window a new style; the bits its kind reads take effect at
    // once (an edit becomes a password edit, a fixed text wraps).
    void SetStyle(uint32_t style);

    // Not owned; it must stay while set. Null returns to the defaults. From
    // the first handler on, moves with no button held are reported too.
    void SetHandler(WindowHandler* handler);
    // Buttons, check boxes and radio buttons: runs when the user clicks
    // (after a check box or radio button changed its state), never when the
    // program sets a state.
    void SetClickHandler(std::function<void()> handler);

    void Show(bool show = true);
    bool IsVisible() const;
    // True for a top window or dialog whose frame shows a title bar.
    bool HasTitleBar() const;
    // Enables or disables the window with its children.
    void Enable(bool enable = true);
    bool IsEnabled() const;

    // Pixels, relative to the parent; flags pick the parts to set.
    void SetPosSize(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t flags = kPosSizeAll);
    Point GetPos() const;
    Size GetSize() const;
    // The inner area's size, without frame.
    Size GetOutputSize() const;
    // The user cannot make the inner area smaller than this.
    void SetMinOutputSize(Size size);
    Size GetMinOutputSize() const;

    // UTF-8 text: the title of a top window or dialog, the text of a control
    // (a combo box's edit text; a multi-line edit's lines joined by "\n").
    // In the labels of buttons, check and radio buttons and group boxes "~"
    // marks the mnemonic letter ("~~" a plain "~"). A password edit draws its
    // text masked, and the program still reads it here in clear.
    void SetText(std::string_view text);
    std::string GetText() const;
    // A name scripts find the window by.
    void SetName(std::string_view name);
    std::string GetName() const;
    // The help id shown for the window; 0 is none.
    void SetHelpId(uint32_t id);
    uint32_t GetHelpId() const;
    // The font the window draws its text with (and its output device starts with).
    void SetFont(const Font& font);
    Font GetFont() const;
    // The tip shown over the window (an image button's help text).
    void SetHelpText(std::string_view text);
    std::string GetHelpText() const;
    // The colour the window is filled with before it paints.
    void SetBackground(Color color);
    // The mouse pointer over the window (kPointer...).
    void SetPointer(uint16_t shape);
    uint16_t GetPointer() const;
    // Image buttons and image controls show image.
    void SetImage(const Image& image);
    Image GetImage() const;
    // The descendant called name; empty when there is none.
    Window FindChild(std::string_view name) const;

    // Marks the whole window, or area (pixels), for a later paint.
    void Invalidate();
    void Invalidate(const Rect& area);
    // Paints what is marked at once.
    void Update();
    // Moves the pixels; the caller marks the uncovered strip.
    void Scroll(int32_t dx, int32_t dy);
    // Moves only the pixels inside area; what lies outside it and the child
    // windows stay where they are.
    void Scroll(int32_t dx, int32_t dy, const Rect& area);

    void GrabFocus();
    // A top window: raised and made the one that takes the keyboard, as a
    // click on it would (without a window manager nothing else does).
    void Activate();
    bool HasFocus() const;
    // The window that has the focus (the nearest one at or above the focused
    // control); empty when none of ours has it.
    static Window GetFocused();
    // True when this window or one inside it has the focus.
    bool ContainsFocus() const;
    // True when a popup of this window's own, such as a drop-down's open
    // list, has the focus.
    bool HasFocusedPopup() const;
    // True when other is this window or lies inside it.
    bool IsDescendant(const Window& other) const;
    Window GetParent() const;
    // The windows made on this one, in the order they were made.
    uint16_t GetChildCount() const;
    // Empty when index is past the last.
    Window GetChild(uint16_t index) const;

    // Clicks a button, check box or radio button as a user would.
    void Click();

    // Top windows: shows bar as the menu bar above the window's inner area,
    // which then holds the window's children and is what GetOutputSize
    // measures; null takes the bar away. The bar is not owned: it may go
    // first, and is then taken away. The bar draws the current state of its
    // own items; their submenus open as popups.
    void SetMenuBar(Menu* bar);
    Menu* GetMenuBar() const;

    // Drags over the window and drops on it go to its handler's
    // OnQueryDrop and OnExecuteDrop; off by default.
    void SetDropTarget(bool take);
    bool IsDropTarget() const;

    bool operator==(const Window& other) const;

    // For the layer's own files.
    explicit Window(std::shared_ptr<WindowSlot> slot) : slot_(std::move(slot)) {}
    WindowSlot* GetSlot() const { return slot_.get(); }

private:
    std::shared_ptr<WindowSlot> slot_;
};

}  // namespace gui
