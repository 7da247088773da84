/*
 * Keeps the hidden text in a private item role of the Qt widget behind the list, so it goes with
 * the entry when others are inserted or removed and needs no table of its own. Each function takes
 * the widget from the window and branches on combo box or list widget; for other widgets it does
 * nothing or gives the empty answer.
 */
#include "platform/gui/list_entry_data.h"

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <QVariant>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Beside the display text and an image, well away from Qt's own roles.
constexpr int kDataRole = Qt::UserRole + 17;

QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void SetListEntryData(const Window& list, uint16_t pos, std::string_view data) {
    QWidget* widget = WidgetOf(list);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (pos < combo->count()) combo->setItemData(pos, ToQ(data), kDataRole);
    } else if (auto* items = qobject_cast<QListWidget*>(widget)) {
        if (QListWidgetItem* item = items->item(pos)) item->setData(kDataRole, ToQ(data));
    }
}

std::string GetListEntryData(const Window& list, uint16_t pos) {
    QWidget* widget = WidgetOf(list);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (pos < combo->count()) return combo->itemData(pos, kDataRole).toString().toStdString();
    } else if (auto* items = qobject_cast<QListWidget*>(widget)) {
        if (const QListWidgetItem* item = items->item(pos)) return item->data(kDataRole).toString().toStdString();
    }
    return std::string();
}

uint16_t FindListEntryData(const Window& list, std::string_view data) {
    QWidget* widget = WidgetOf(list);
    int count = 0;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) count = combo->count();
    else if (auto* items = qobject_cast<QListWidget*>(widget)) count = items->count();
    // Of several entries with equal data the highest position wins: with a, b, a the search for a
    // gives 2. An empty list starts at -1 and skips the loop.
    for (int pos = count - 1; pos >= 0; --pos) {
        if (GetListEntryData(list, static_cast<uint16_t>(pos)) == data) return static_cast<uint16_t>(pos);
    }
    return kListNone;
}

}  // namespace gui
