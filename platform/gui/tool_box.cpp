/*
 * Shows a bar of text buttons from one ordered list of items and breaks, and keeps each button's
 * command, help id and state by id. The public handle adds no data of its own: a call looks up the
 * Qt widget behind the window and works on the list there, or does nothing when the window is no
 * tool box. Adding or removing an entry and setting the alignment place the buttons again at once.
 * Clicks and presses by the program meet in one function, which notes the current id before it
 * runs the select handler.
 */
#include "platform/gui/tool_box.h"

#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/gui/window_slot.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_body.h"
#include "platform/tools/resource_manager.h"

namespace gui {

namespace {

// One entry of the box, in display order. A break has id 0 and no button, and both marks count:
// lookups test the id, the layout tests the button.
struct Item {
    uint16_t id = 0;  // 0: a break
    uint32_t helpId = 0;
    std::string command;
    QToolButton* button = nullptr;  // a child of the box
};

class ToolBoxWidget : public QWidget {
public:
    explicit ToolBoxWidget(QWidget* parent) : QWidget(parent) {}

    // Places the buttons line by line; the size the first lines lines take.
    QSize Layout(size_t lines, bool place) const {
        // The block width is taken over all items, also those beyond the asked lines, so measuring
        // one line uses the same button width as placing the whole box.
        int widest = 0;
        if (block) {
            for (const Item& item : items) {
                if (item.button != nullptr) widest = std::max(widest, item.button->sizeHint().width());
            }
        }
        int x = 0, y = 0, lineHeight = 0, width = 0;
        size_t line = 0;
        for (const Item& item : items) {
            if (item.button == nullptr) {
                if (++line >= lines) break;
                y += lineHeight;
                x = lineHeight = 0;
                continue;
            }
            QSize hint = item.button->sizeHint();
            if (block) hint.setWidth(widest);
            if (place) item.button->setGeometry(x, y, hint.width(), hint.height());
            x += hint.width();
            width = std::max(width, x);
            lineHeight = std::max(lineHeight, hint.height());
        }
        return QSize(width, y + lineHeight);
    }
    int IndexOf(uint16_t id) const {
        for (size_t i = 0; i < items.size(); ++i) {
            // Id 0 finds nothing, since breaks carry it and must not be taken for an item.
            if (items[i].id == id && id != 0) return static_cast<int>(i);
        }
        return -1;
    }
    QToolButton* ButtonOf(uint16_t id) const {
        const int i = IndexOf(id);
        return i < 0 ? nullptr : items[static_cast<size_t>(i)].button;
    }
    // The id is stored first so that the handler can read it through GetCurItemId. The handler is
    // copied because it may set another select handler, which would replace the function while it
    // runs. Nothing of the box is touched after the call.
    void Press(uint16_t id) {
        current = id;
        const std::function<void()> handler = select;
        if (handler) handler();
    }

    std::vector<Item> items;
    uint16_t current = 0;
    bool block = false;
    std::function<void()> select;

protected:
    void resizeEvent(QResizeEvent* event) override {
        // Counting breaks can never reach one more than the number of entries, so the layout
        // covers all lines. The other calls that place buttons do the same.
        Layout(items.size() + 1, true);
        QWidget::resizeEvent(event);
    }
};

// The cast rests on the window kind alone, so a widget of that kind has to be a ToolBoxWidget.
// Callers test for null before they use the result.
ToolBoxWidget* BoxOf(const Window& window) {
    return window.GetKind() == WindowKind::kToolBox ? static_cast<ToolBoxWidget*>(WidgetOf(window)) : nullptr;
}

}  // namespace

QWidget* MakeToolBoxWidget(QWidget* parent) {
    return new ToolBoxWidget(parent);
}

ToolBox ToolBox::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kToolBox, parent, style));
}

ToolBox ToolBox::From(const Window& window) {
    return BoxOf(window) != nullptr ? ToolBox(window) : ToolBox();
}

bool ToolBox::InsertItem(uint16_t id, std::string_view text, uint16_t pos) {
    ToolBoxWidget* box = BoxOf(*this);
    if (box == nullptr || id == 0 || box->IndexOf(id) >= 0 || box->items.size() >= kListMaxEntries) return false;
    auto* button = new QToolButton(box);
    button->setText(ToQtLabel(text));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->show();
    // The checked state is the program's: a click does not toggle it.
    QObject::connect(button, &QToolButton::clicked, box, [box, button, id] {
        // Qt has already flipped a checkable button when it sends clicked, so flipping it once
        // more restores it. This comes before Press so that the handler reads the state the
        // program set.
        if (button->isCheckable()) button->setChecked(!button->isChecked());
        box->Press(id);
    });
    // A pos past the end is cut to the size, which appends: with 3 entries, pos 9 becomes 3.
    const size_t at = std::min<size_t>(pos, box->items.size());
    box->items.insert(box->items.begin() + static_cast<std::ptrdiff_t>(at), Item{id, 0, {}, button});
    box->Layout(box->items.size() + 1, true);
    return true;
}

void ToolBox::InsertBreak(uint16_t pos) {
    ToolBoxWidget* box = BoxOf(*this);
    if (box == nullptr || box->items.size() >= kListMaxEntries) return;
    const size_t at = std::min<size_t>(pos, box->items.size());
    box->items.insert(box->items.begin() + static_cast<std::ptrdiff_t>(at), Item{});
    box->Layout(box->items.size() + 1, true);
}

void ToolBox::RemoveItem(uint16_t id) {
    ToolBoxWidget* box = BoxOf(*this);
    const int at = box != nullptr ? box->IndexOf(id) : -1;
    if (at < 0) return;
    delete box->items[static_cast<size_t>(at)].button;
    box->items.erase(box->items.begin() + at);
    if (box->current == id) box->current = 0;
    box->Layout(box->items.size() + 1, true);
}

void ToolBox::Clear() {
    ToolBoxWidget* box = BoxOf(*this);
    if (box == nullptr) return;
    for (const Item& item : box->items) delete item.button;
    box->items.clear();
    // No new layout is needed, as no button is left to place. The select handler and the alignment
    // stay.
    box->current = 0;
}

uint16_t ToolBox::GetItemCount() const {
    const ToolBoxWidget* box = BoxOf(*this);
    if (box == nullptr) return 0;
    return static_cast<uint16_t>(std::count_if(box->items.begin(), box->items.end(), [](const Item& i) { return i.id != 0; }));
}

uint16_t ToolBox::GetItemId(uint16_t pos) const {
    const ToolBoxWidget* box = BoxOf(*this);
    if (box == nullptr) return 0;
    uint16_t seen = 0;
    for (const Item& item : box->items) {
        // The id is tested first, so a break does not raise seen. For item 5, break, item 7 and
        // pos 1, item 5 is passed with seen at 0, the break is skipped and 7 is returned.
        if (item.id != 0 && seen++ == pos) return item.id;
    }
    return 0;
}

std::string ToolBox::GetItemText(uint16_t id) const {
    const ToolBoxWidget* box = BoxOf(*this);
    const QToolButton* button = box != nullptr ? box->ButtonOf(id) : nullptr;
    return button != nullptr ? FromQtLabel(button->text()) : std::string();
}

void ToolBox::SetItemCommand(uint16_t id, std::string_view command) {
    ToolBoxWidget* box = BoxOf(*this);
    const int at = box != nullptr ? box->IndexOf(id) : -1;
    if (at >= 0) box->items[static_cast<size_t>(at)].command = std::string(command);
}

std::string ToolBox::GetItemCommand(uint16_t id) const {
    const ToolBoxWidget* box = BoxOf(*this);
    const int at = box != nullptr ? box->IndexOf(id) : -1;
    return at >= 0 ? box->items[static_cast<size_t>(at)].command : std::string();
}

void ToolBox::EnableItem(uint16_t id, bool enable) {
    const ToolBoxWidget* box = BoxOf(*this);
    if (QToolButton* button = box != nullptr ? box->ButtonOf(id) : nullptr) button->setEnabled(enable);
}

bool ToolBox::IsItemEnabled(uint16_t id) const {
    const ToolBoxWidget* box = BoxOf(*this);
    const QToolButton* button = box != nullptr ? box->ButtonOf(id) : nullptr;
    return button != nullptr && button->isEnabled();
}

void ToolBox::LoadRecord(std::span<const uint8_t> body) {
    if (BoxOf(*this) == nullptr) return;
    struct Entry {
        uint16_t kind, id, state;
        std::string label, command;
    };
    // The whole record is read and checked into this list before the box is changed, so an error
    // in a late entry leaves no early ones behind.
    std::vector<Entry> entries;
    std::string why = tools::ReadEntryList(body, tools::kResourceTypeToolBox, "a tool box item",
                                           [&](std::span<const uint8_t> bytes) -> std::string {
        tools::ResourceBodyReader in(bytes);
        Entry e{};
        if (!in.Get16(e.kind) || !in.Get16(e.id) || !in.Get16(e.state) || !in.GetString(e.label) ||
            !in.GetString(e.command)) {
            return in.Why();
        }
        if (in.Left() != 0) return "bytes after a tool box item";
        if (e.kind > tools::kToolBoxEntryBreak || (e.kind == tools::kToolBoxEntryItem && (e.id == 0 || e.id == 0xFFFF))) {
            return "a bad tool box item";
        }
        // Looks for doubles inside the record only; an id the box holds already is no damage and
        // is met on insertion.
        for (const Entry& seen : entries) {
            if (e.kind == tools::kToolBoxEntryItem && seen.kind == e.kind && seen.id == e.id) return "an item id given twice";
        }
        entries.push_back(std::move(e));
        return {};
    });
    if (!why.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "gui", "tool box record is damaged: " + why);
        return;
    }
    for (const Entry& e : entries) {
        if (e.kind == tools::kToolBoxEntryBreak) {
            InsertBreak();
            continue;
        }
        // A full box refuses too. Either way the command and states are passed over, so they do
        // not land on the item that holds the id.
        if (!InsertItem(e.id, e.label)) continue;  // taken already: the box's own item stays
        SetItemCommand(e.id, e.command);
        if ((e.state & tools::kMenuStateDisabled) != 0) EnableItem(e.id, false);
        if ((e.state & tools::kMenuStateChecked) != 0) CheckItem(e.id);
    }
}

void ToolBox::CheckItem(uint16_t id, bool checked) {
    const ToolBoxWidget* box = BoxOf(*this);
    if (QToolButton* button = box != nullptr ? box->ButtonOf(id) : nullptr) {
        // Qt ignores setChecked on a button that is not checkable. The button stays checkable
        // afterwards, also when it is unchecked.
        button->setCheckable(true);
        button->setChecked(checked);
    }
}

bool ToolBox::IsItemChecked(uint16_t id) const {
    const ToolBoxWidget* box = BoxOf(*this);
    const QToolButton* button = box != nullptr ? box->ButtonOf(id) : nullptr;
    return button != nullptr && button->isChecked();
}

void ToolBox::SetItemHelpId(uint16_t id, uint32_t helpId) {
    ToolBoxWidget* box = BoxOf(*this);
    const int at = box != nullptr ? box->IndexOf(id) : -1;
    if (at >= 0) box->items[static_cast<size_t>(at)].helpId = helpId;
}

uint32_t ToolBox::GetItemHelpId(uint16_t id) const {
    const ToolBoxWidget* box = BoxOf(*this);
    const int at = box != nullptr ? box->IndexOf(id) : -1;
    return at >= 0 ? box->items[static_cast<size_t>(at)].helpId : 0;
}

uint16_t ToolBox::GetCurItemId() const {
    const ToolBoxWidget* box = BoxOf(*this);
    return box != nullptr ? box->current : 0;
}

void ToolBox::SetSelectHandler(std::function<void()> handler) {
    if (ToolBoxWidget* box = BoxOf(*this)) box->select = std::move(handler);
}

bool ToolBox::SelectItem(uint16_t id) {
    ToolBoxWidget* box = BoxOf(*this);
    QToolButton* button = box != nullptr ? box->ButtonOf(id) : nullptr;
    if (button == nullptr || !box->isEnabled() || !button->isEnabled()) return false;
    // Press is called directly, so no clicked signal is sent and the checked state needs no
    // restoring.
    box->Press(id);
    return true;
}

void ToolBox::SetAlign(uint16_t align) {
    if (ToolBoxWidget* box = BoxOf(*this)) {
        box->block = align == kToolBoxAlignBlock;
        box->Layout(box->items.size() + 1, true);
    }
}

uint16_t ToolBox::GetAlign() const {
    const ToolBoxWidget* box = BoxOf(*this);
    return box != nullptr && box->block ? kToolBoxAlignBlock : kToolBoxAlignLeft;
}

Size ToolBox::CalcWindowSize(uint16_t lines) const {
    const ToolBoxWidget* box = BoxOf(*this);
    // Layout looks at the line count only at a break, so a count of 0 would still measure the
    // first line; it is answered here instead.
    if (box == nullptr || lines == 0) return Size{};
    const QSize size = box->Layout(lines, false);
    return Size{size.width(), size.height()};
}

}  // namespace gui
