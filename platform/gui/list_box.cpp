/*
 * Gives one interface to two Qt widgets: a plain list, and a combo box for a list that drops down.
 * Methods ask ListOf and DropOf, at most one of which returns a widget, and act on the one they
 * get; with neither, they do nothing or return an empty result. Methods that select or remove
 * entries block the widget's signals, so the select handler hears the user's choices, and those
 * made through Pick, which acts for the user.
 */
#include "platform/gui/list_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/gui/drop_down_widget.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// The object name under which SetSelectHandler finds its link again, so that a later call replaces
// the handler instead of connecting a second one.
const char kSelectHandler[] = "twSelectHandler";

QString ToQ(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A list box is a QListWidget, or a read-only QComboBox when it drops down.
QListWidget* ListOf(const Window& window) {
    // The kind is checked first, so a window of another kind is refused even if its widget is a
    // QListWidget.
    return window.GetKind() == WindowKind::kListBox ? qobject_cast<QListWidget*>(WidgetOf(window)) : nullptr;
}

QComboBox* DropOf(const Window& window) {
    return window.GetKind() == WindowKind::kListBox ? qobject_cast<QComboBox*>(WidgetOf(window)) : nullptr;
}

// The select handler lives on the widget, called from the Qt signal of a
// user's change only.
struct SelectLink : QObject {
    std::function<void()> handler;
};

}  // namespace

QWidget* MakeDropListWidget(QWidget* parent) {
    // The class matters: the drop-down height methods work only on a DropDownWidget.
    return new DropDownWidget(parent);
}

ListBox ListBox::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kListBox, parent, style));
}

ListBox ListBox::From(const Window& window) {
    // A window of another kind, or one without a fitting widget, gives an empty ListBox, which the
    // caller can test with IsEmpty.
    return ListOf(window) != nullptr || DropOf(window) != nullptr ? ListBox(window) : ListBox();
}

uint16_t ListBox::InsertEntry(std::string_view text, uint16_t pos) {
    const uint16_t count = GetEntryCount();
    if (IsEmpty() || count >= kListMaxEntries) return kListNone;
    // A pos past the end appends: with 3 entries, pos 10 becomes 3, and that is the position
    // returned.
    const uint16_t at = std::min(pos, count);
    if (QListWidget* list = ListOf(*this)) list->insertItem(at, ToQ(text));
    if (QComboBox* drop = DropOf(*this)) {
        const QSignalBlocker quiet(drop);
        drop->insertItem(at, ToQ(text));
        // QComboBox makes the first entry put into an empty box current by itself. count was read
        // before the insertion, so only that case is undone and a later insertion leaves the
        // user's choice alone.
        if (drop->currentIndex() >= 0 && count == 0) drop->setCurrentIndex(-1);  // inserting picks nothing
    }
    return at;
}

void ListBox::RemoveEntry(uint16_t pos) {
    if (pos >= GetEntryCount()) return;
    if (QListWidget* list = ListOf(*this)) {
        const QSignalBlocker quiet(list);  // losing the selected entry is no user's choice
        // takeItem only detaches the item and hands over its ownership, so it has to be deleted
        // here.
        delete list->takeItem(pos);
    }
    if (QComboBox* drop = DropOf(*this)) {
        const QSignalBlocker quiet(drop);
        drop->removeItem(pos);
    }
}

void ListBox::Clear() {
    if (QListWidget* list = ListOf(*this)) {
        const QSignalBlocker quiet(list);
        list->clear();
    }
    if (QComboBox* drop = DropOf(*this)) {
        const QSignalBlocker quiet(drop);
        drop->clear();
    }
}

uint16_t ListBox::GetEntryCount() const {
    if (const QListWidget* list = ListOf(*this)) return static_cast<uint16_t>(list->count());
    if (const QComboBox* drop = DropOf(*this)) return static_cast<uint16_t>(drop->count());
    return 0;
}

std::string ListBox::GetEntry(uint16_t pos) const {
    if (pos >= GetEntryCount()) return {};
    if (const QListWidget* list = ListOf(*this)) return list->item(pos)->text().toStdString();
    // pos is below the count, which is 0 without a widget, so when there is no plain list the
    // combo box must exist.
    return DropOf(*this)->itemText(pos).toStdString();
}

uint16_t ListBox::GetEntryPos(std::string_view text) const {
    const QString wanted = ToQ(text);
    const uint16_t count = GetEntryCount();
    // The comparison is exact, including case, and the first match wins, so a duplicate further
    // down can be reached only by its position.
    for (uint16_t i = 0; i < count; ++i) {
        if (const QListWidget* list = ListOf(*this); list != nullptr && list->item(i)->text() == wanted) return i;
        if (const QComboBox* drop = DropOf(*this); drop != nullptr && drop->itemText(i) == wanted) return i;
    }
    return kListNone;
}

void ListBox::SelectEntry(std::string_view text, bool select) {
    // An unknown text is passed on as kListNone; the range check in SelectEntryPos has to turn it
    // away.
    SelectEntryPos(GetEntryPos(text), select);
}

void ListBox::SelectEntryPos(uint16_t pos, bool select) {
    if (pos >= GetEntryCount()) return;
    if (QListWidget* list = ListOf(*this)) {
        const QSignalBlocker quiet(list);
        // In single selection the old entry must go first; in multiple selection the other entries
        // stay selected.
        if (select && list->selectionMode() != QAbstractItemView::MultiSelection) list->clearSelection();
        list->item(pos)->setSelected(select);
        // NoUpdate moves the current row, where the keyboard continues, without changing the
        // selection just made.
        if (select) list->setCurrentRow(pos, QItemSelectionModel::NoUpdate);
    }
    if (QComboBox* drop = DropOf(*this)) {
        const QSignalBlocker quiet(drop);
        // Unselecting a position that is not the current one leaves the choice as it is.
        if (select) drop->setCurrentIndex(pos);
        else if (drop->currentIndex() == pos) drop->setCurrentIndex(-1);
    }
}

void ListBox::SetNoSelection() {
    if (QListWidget* list = ListOf(*this)) {
        const QSignalBlocker quiet(list);
        list->clearSelection();
    }
    if (QComboBox* drop = DropOf(*this)) {
        const QSignalBlocker quiet(drop);
        drop->setCurrentIndex(-1);
    }
}

uint16_t ListBox::GetSelectEntryCount() const {
    if (const QListWidget* list = ListOf(*this)) return static_cast<uint16_t>(list->selectedItems().size());
    if (const QComboBox* drop = DropOf(*this)) return drop->currentIndex() >= 0 ? 1 : 0;
    return 0;
}

uint16_t ListBox::GetSelectEntryPos(uint16_t index) const {
    if (const QListWidget* list = ListOf(*this)) {
        uint16_t seen = 0;
        for (int i = 0; i < list->count(); ++i) {
            // The && lets seen++ run for selected entries only, so seen numbers the selection in
            // list order. With entries 1 and 4 selected, index 1 passes over entry 1, which raises
            // seen to 1, and returns 4.
            if (list->item(i)->isSelected() && seen++ == index) return static_cast<uint16_t>(i);
        }
    }
    if (const QComboBox* drop = DropOf(*this); drop != nullptr && index == 0 && drop->currentIndex() >= 0) {
        return static_cast<uint16_t>(drop->currentIndex());
    }
    return kListNone;
}

std::string ListBox::GetSelectEntry(uint16_t index) const {
    const uint16_t pos = GetSelectEntryPos(index);
    return pos == kListNone ? std::string() : GetEntry(pos);
}

void ListBox::SetOption(bool on) {
    // A drop-down list holds one choice at most, so the option has no effect on it.
    if (QListWidget* list = ListOf(*this)) {
        list->setSelectionMode(on ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    }
}

bool ListBox::GetOption() const {
    const QListWidget* list = ListOf(*this);
    return list != nullptr && list->selectionMode() == QAbstractItemView::MultiSelection;
}

void ListBox::SetSelectHandler(std::function<void()> handler) {
    QWidget* w = WidgetOf(*this);
    if (w == nullptr) return;
    // SelectLink has no Q_OBJECT, so findChild cannot tell it from other QObjects and the name
    // alone identifies it. The name must stay unique among the widget's direct children.
    auto* link = w->findChild<SelectLink*>(kSelectHandler, Qt::FindDirectChildrenOnly);
    if (link == nullptr) {
        link = new SelectLink;  // owned by the widget
        link->setObjectName(kSelectHandler);
        link->setParent(w);
        const auto run = [link] {
            // A copy is run, so a handler that sets another handler, or destroys the widget and
            // this link with it, does not destroy the function while it executes.
            const std::function<void()> h = link->handler;
            if (h) h();
        };
        // Programmatic changes block the signals, so only the user's reach here.
        if (QListWidget* list = ListOf(*this)) QObject::connect(list, &QListWidget::itemSelectionChanged, link, run);
        // activated comes from a user's choice, even of the entry already current, and not from
        // setCurrentIndex; the plain list signals only when its selection changes.
        if (QComboBox* drop = DropOf(*this)) QObject::connect(drop, &QComboBox::activated, link, run);
    }
    link->handler = std::move(handler);
}

void ListBox::SetDropDownHeight(int32_t height) {
    // dynamic_cast passes null through, so this one test covers a plain list as well as a combo
    // box of another class.
    if (auto* drop = dynamic_cast<DropDownWidget*>(DropOf(*this))) drop->SetOpenHeight(height);
}

int32_t ListBox::GetDropDownHeight() const {
    const auto* drop = dynamic_cast<const DropDownWidget*>(DropOf(*this));
    return drop != nullptr ? drop->openHeight : 0;
}

bool ListBox::Pick(std::string_view text) {
    const uint16_t pos = GetEntryPos(text);
    QWidget* w = WidgetOf(*this);
    // A disabled box refuses the pick, as it would a user's click.
    if (pos == kListNone || w == nullptr || !w->isEnabled()) return false;
    if (QListWidget* list = ListOf(*this)) {
        list->setCurrentRow(pos, QItemSelectionModel::ClearAndSelect);  // signals as the user's click
    }
    if (QComboBox* drop = DropOf(*this)) {
        drop->setCurrentIndex(pos);
        // setCurrentIndex does not emit activated, so it is emitted by hand, after the index is
        // set so that the handler reads the new choice.
        emit drop->activated(pos);
    }
    return true;
}

void ListBox::SetDoubleClickHandler(std::function<void()> handler) {
    QListWidget* list = ListOf(*this);
    if (list == nullptr) return;
    // A name of its own keeps this link apart from the select handler's, which sits on the same
    // widget.
    static const char kDoubleClickHandler[] = "twDoubleClickHandler";
    auto* link = list->findChild<SelectLink*>(kDoubleClickHandler, Qt::FindDirectChildrenOnly);
    if (link == nullptr) {
        link = new SelectLink;  // owned by the widget
        link->setObjectName(kDoubleClickHandler);
        link->setParent(list);
        QObject::connect(list, &QListWidget::itemDoubleClicked, link, [link] {
            const std::function<void()> h = link->handler;
            if (h) h();
        });
    }
    link->handler = std::move(handler);
}

namespace test {

bool DoubleClickEntry(const ListBox& box, uint16_t pos) {
    QListWidget* list = ListOf(box);
    if (list == nullptr || pos >= list->count() || !list->isEnabled()) return false;
    // Scrolling comes first because visualItemRect is relative to the viewport, and the centre of
    // an entry scrolled out of view would lie outside it.
    list->scrollToItem(list->item(pos));
    const QRect rect = list->visualItemRect(list->item(pos));
    if (rect.isEmpty()) return false;
    QWidget* viewport = list->viewport();
    const QPointF at = rect.center();
    const QPointF global = viewport->mapToGlobal(at);
    // As a user's: press, release, the second press as a double click, release.
    const struct {
        QEvent::Type type;
        Qt::MouseButtons held;
    } steps[] = {{QEvent::MouseButtonPress, Qt::LeftButton},
                 {QEvent::MouseButtonRelease, Qt::NoButton},
                 {QEvent::MouseButtonDblClick, Qt::LeftButton},
                 {QEvent::MouseButtonRelease, Qt::NoButton}};
    for (const auto& step : steps) {
        QMouseEvent event(step.type, at, at, global, Qt::LeftButton, step.held, Qt::NoModifier);
        // Item views take their mouse input on the viewport, so the events go there and not to the
        // list itself.
        QApplication::sendEvent(viewport, &event);
    }
    return true;
}

namespace {

Rect GlobalRect(const QWidget& widget, const QRect& local) {
    const QPoint at = widget.mapToGlobal(local.topLeft());
    // Right and bottom are the last pixels inside: x 20 and width 100 give right 119.
    return Rect{at.x(), at.y(), at.x() + local.width() - 1, at.y() + local.height() - 1};
}

}  // namespace

bool ShowDropDown(const ListBox& box, DropDownShown& out) {
    QComboBox* drop = DropOf(box);
    if (drop == nullptr || !drop->isEnabled()) return false;
    // The popup is opened before anything is measured, since the rows and the scroll bar are read
    // from the view as shown. It stays open, which ClickShownEntry relies on.
    drop->showPopup();
    QAbstractItemView* view = drop->view();
    out.field = GlobalRect(*drop, drop->rect());
    out.list = GlobalRect(*view->window(), view->window()->rect());
    out.rows = 0;
    const QRect shown = view->viewport()->rect();
    for (int i = 0; i < drop->count(); ++i) {
        const QRect row = view->visualRect(drop->model()->index(i, drop->modelColumn()));
        // Only rows wholly inside the viewport count; one cut off at the edge does not.
        if (!row.isEmpty() && shown.contains(row)) ++out.rows;
    }
    out.scrolls = view->verticalScrollBar()->isVisible();
    out.rowWidth = view->viewport()->width();
    out.widest = view->sizeHintForColumn(drop->modelColumn());
    return true;
}

bool ClickShownEntry(const ListBox& box, uint16_t pos) {
    QComboBox* drop = DropOf(box);
    // Works only while the list is open, so ShowDropDown has to come first.
    if (drop == nullptr || pos >= drop->count() || !drop->view()->isVisible()) return false;
    QAbstractItemView* view = drop->view();
    const QRect row = view->visualRect(drop->model()->index(pos, drop->modelColumn()));
    if (row.isEmpty() || !view->viewport()->rect().contains(row.center())) return false;
    const QPoint global = view->viewport()->mapToGlobal(row.center());
    // The click goes to whatever widget lies on top at that screen point, as a real one would, so
    // a widget covering the row receives it instead. The position is then mapped into that
    // widget's coordinates.
    QWidget* target = QApplication::widgetAt(global);
    if (target == nullptr) return false;
    const QPointF local = target->mapFromGlobal(QPointF(global));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, QPointF(global), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }
    return true;
}

}  // namespace test

}  // namespace gui
