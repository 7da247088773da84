/*
 * Builds a colour list from an ordinary list box by putting a dynamic property on its QListWidget,
 * and looks for that mark before each colour operation. Text goes in through ListBox; swatch and
 * colour are then attached to the resulting item, so they follow it when positions shift.
 */
#include "platform/gui/color_list_box.h"

#include <QColor>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Marks the list widgets made as colour lists.
const char kColorList[] = "twColorList";
constexpr int kColorRole = Qt::UserRole + 1;
constexpr int kSwatch = 12;

// The kind alone does not suffice: a plain list lacks the property, and its invalid QVariant reads
// as false.
QListWidget* ColorListOf(const Window& window) {
    if (window.GetKind() != WindowKind::kListBox) return nullptr;
    auto* list = qobject_cast<QListWidget*>(WidgetOf(window));
    return list != nullptr && list->property(kColorList).toBool() ? list : nullptr;
}

// Reads 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Higher bits are dropped here but kept
// in the item's data.
QColor SwatchColor(Color color) {
    return QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>(color & 0xFF));
}

}  // namespace

ColorListBox ColorListBox::Create(const Window& parent, uint32_t style) {
    const ListBox list = ListBox::Create(parent, style & ~kStyleDropDown);
    if (auto* widget = qobject_cast<QListWidget*>(WidgetOf(list))) {
        // Must precede From, which gives an empty handle for an unmarked list.
        widget->setProperty(kColorList, true);
        widget->setIconSize(QSize(kSwatch, kSwatch));
    }
    return From(list);
}

ColorListBox ColorListBox::From(const Window& window) {
    return ColorListOf(window) != nullptr ? ColorListBox(window) : ColorListBox();
}

uint16_t ColorListBox::InsertEntry(Color color, std::string_view text, uint16_t pos) {
    QListWidget* list = ColorListOf(*this);
    if (list == nullptr) return kListNone;
    const uint16_t at = AsList().InsertEntry(text, pos);
    if (at == kListNone) return at;
    // Looked up by the reported position, since pos may be kListNone.
    QListWidgetItem* item = list->item(at);
    QPixmap swatch(kSwatch, kSwatch);
    swatch.fill(SwatchColor(color));
    item->setIcon(QIcon(swatch));
    item->setData(kColorRole, static_cast<uint>(color));
    return at;
}

Color ColorListBox::GetEntryColor(uint16_t pos) const {
    QListWidget* list = ColorListOf(*this);
    QListWidgetItem* item = list != nullptr ? list->item(pos) : nullptr;
    return item != nullptr ? static_cast<Color>(item->data(kColorRole).toUInt()) : 0;
}

}  // namespace gui
