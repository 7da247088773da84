/*
 * Sets and tests the icon of an entry in the combo box or list widget behind a window; the
 * widget's item holds the icon, so no state is kept here.
 */
#include "platform/gui/list_entry_image.h"

#include <QComboBox>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>

#include "platform/gui/image_data.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Missing or null image data becomes a null icon. Setting that is how an entry loses its picture,
// and HasListEntryImage relies on it, since it reports an image only for an icon that is not null.
QIcon IconOf(const Image& image) {
    const ImageData* data = image.GetData();
    if (data == nullptr || data->image.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(data->image));
}

}  // namespace

void SetListEntryImage(const Window& list, uint16_t pos, const Image& image) {
    QWidget* widget = WidgetOf(list);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (pos < combo->count()) combo->setItemIcon(pos, IconOf(image));
    } else if (auto* items = qobject_cast<QListWidget*>(widget)) {
        if (QListWidgetItem* item = items->item(pos)) item->setIcon(IconOf(image));
    }
}

bool HasListEntryImage(const Window& list, uint16_t pos) {
    QWidget* widget = WidgetOf(list);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return pos < combo->count() && !combo->itemIcon(pos).isNull();
    if (auto* items = qobject_cast<QListWidget*>(widget)) {
        const QListWidgetItem* item = items->item(pos);
        return item != nullptr && !item->icon().isNull();
    }
    return false;
}

}  // namespace gui
