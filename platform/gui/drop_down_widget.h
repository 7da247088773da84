// Inside the layer: the widget of a drop-down list box and of a combo box.
// Closed it is one line tall, whatever height it is given (a taller one
// would draw its choice in the middle of a box over the controls below);
// the height it takes while its list is open, field included, is set apart.
// The list opens below the field, a scroll bar beside what does not fit:
// the style's own popup, laid over the field and scrolled by arrows, takes
// no count of rows, and cut to the open height it hid entries without a bar
// and picked another entry than the one clicked. The list is as wide as its
// widest entry, within the screen: a box in a narrow cell would otherwise
// show "Needs action" cut in the middle.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace gui {

class DropDownWidget : public QComboBox {
public:
    explicit DropDownWidget(QWidget* parent) : QComboBox(parent) {
        setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    }

    // The height drawn for a given one: at most one line.
    int ClosedHeight(int given) const { return std::max(0, std::min(given, sizeHint().height())); }

    // 0 leaves the list to Qt; else the list shows the rows the open height
    // leaves below the field, at least one.
    void SetOpenHeight(int height) { openHeight = std::max(0, height); }

    void showPopup() override {
        // Rows measured as the list draws them, now that it holds its entries.
        if (openHeight > 0) setMaxVisibleItems(std::max(1, ListRoom() / RowHeight()));
        QComboBox::showPopup();
        FitWidestEntry();
    }

    int openHeight = 0;

private:
    void FitWidestEntry() {
        QWidget* popup = view()->window();
        if (popup == window() || count() == 0) return;
        // Frame, margins and a scroll bar stay as they are; the rows get room.
        const int want = view()->sizeHintForColumn(modelColumn()) + popup->width() - view()->viewport()->width();
        if (want <= popup->width()) return;
        QRect placed = popup->geometry();
        placed.setWidth(want);
        if (const QScreen* screen = popup->screen()) {
            const QRect room = screen->availableGeometry();
            placed.setWidth(std::min(placed.width(), room.width()));
            if (placed.right() > room.right()) placed.moveRight(room.right());
        }
        popup->setGeometry(placed);
    }
    int RowHeight() const {
        const int row = count() > 0 ? view()->sizeHintForRow(0) : -1;
        return std::max(1, row > 0 ? row : fontMetrics().height() + 2);
    }
    int ListRoom() const { return openHeight - sizeHint().height(); }
};

}  // namespace gui
