// Inside the layer: the widget of a drop-down list box and of a combo box.
// Closed it is one line tall, whatever height it is given (a taller one
// would draw its choice in the middle of a box over the controls below);
// the height it takes while its list is open, field included, is set apart.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>

#include <algorithm>

namespace gui {

class DropDownWidget : public QComboBox {
public:
    explicit DropDownWidget(QWidget* parent) : QComboBox(parent) {}

    // The height drawn for a given one: at most one line.
    int ClosedHeight(int given) const { return std::max(0, std::min(given, sizeHint().height())); }

    // 0 leaves the list to Qt; else the list gets what the open height
    // leaves below the field, at least one row.
    void SetOpenHeight(int height) {
        openHeight = std::max(0, height);
        if (openHeight > 0) setMaxVisibleItems(std::max(1, ListRoom() / RowHeight()));
    }

    void showPopup() override {
        QComboBox::showPopup();
        QWidget* popup = view()->window();
        if (openHeight <= 0 || popup == window()) return;
        const int room = std::max(ListRoom(), RowHeight());
        if (popup->height() > room) popup->resize(popup->width(), room);
    }

    int openHeight = 0;

private:
    int RowHeight() const { return std::max(1, fontMetrics().height() + 2); }
    int ListRoom() const { return openHeight - sizeHint().height(); }
};

}  // namespace gui
