/*
 * Shows a tree of nodes, each known by a non-zero id, in a Qt tree widget that fills a plain child
 * window. The Qt items are the only store: id, accepted text and state images sit in their data
 * roles, and a node is found by walking the tree. Qt signals lead to the program's handlers. A
 * quiet flag mutes the select and edited handlers while the program itself changes nodes, so code
 * that removes, moves or renames them sets it first and resets it after.
 */
#include "platform/gui/tree_list.h"

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/gui/image_data.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

constexpr char kTreeName[] = "tw-tree-list";
constexpr int kIdRole = Qt::UserRole + 1;
// The last accepted text, the images of the two states.
constexpr int kTextRole = Qt::UserRole + 2;
constexpr int kExpandedRole = Qt::UserRole + 3;
constexpr int kCollapsedRole = Qt::UserRole + 4;

QIcon IconOf(const Image& image) {
    const ImageData* data = image.GetData();
    if (data == nullptr || data->image.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(data->image));
}

// The tree widget fills a plain child window, which stays the handle.
class TreeWidget final : public QTreeWidget {
public:
    explicit TreeWidget(QWidget* parent) : QTreeWidget(parent) {
        setObjectName(QString::fromLatin1(kTreeName));
        setHeaderHidden(true);
        setColumnCount(1);
        // Hears a change of the current node by the user or by SelectNode; quiet keeps SetCurNode,
        // removals and moves from being taken for a choice.
        QObject::connect(this, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
            if (!quiet && handler) handler();
        });
        setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        // Qt sends itemChanged for other roles too, icons included, so TextChanged has to find out
        // itself whether the text differs.
        QObject::connect(this, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* item, int) { TextChanged(item); });
        QObject::connect(this, &QTreeWidget::itemDoubleClicked, [this](QTreeWidgetItem*, int) {
            if (doubleClick) doubleClick();
        });
        QObject::connect(this, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* item) {
            ShowStateIcon(item);
            // Qt marks even a leaf expanded; only a node that may have
            // children is worth hearing.
            const bool mayHaveChildren =
                item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
            // quiet is not asked here, so an ExpandNode by the program reaches the handler as a
            // click by the user does.
            if (expandHandler && mayHaveChildren) expandHandler(item->data(0, kIdRole).toUInt());
        });
        setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(this, &QWidget::customContextMenuRequested, [this](const QPoint& at) {
            QTreeWidgetItem* item = itemAt(at);
            if (item == nullptr || !contextMenu) return;
            const QPoint inHost = viewport()->mapTo(parentWidget(), at);
            contextMenu(item->data(0, kIdRole).toUInt(), Point{inHost.x(), inHost.y()});
        });
        QObject::connect(this, &QTreeWidget::itemCollapsed, [](QTreeWidgetItem* item) { ShowStateIcon(item); });
    }

    static void ShowStateIcon(QTreeWidgetItem* item) {
        item->setIcon(0, item->data(0, item->isExpanded() ? kExpandedRole : kCollapsedRole).value<QIcon>());
    }

    // The user's (or EditNode's) new text: kept when the edited handler
    // takes it, else the last accepted text comes back.
    void TextChanged(QTreeWidgetItem* item) {
        if (quiet) return;
        const QString accepted = item->data(0, kTextRole).toString();
        const QString text = item->text(0);
        if (text == accepted) return;
        // Without an edited handler the text is refused. Both outcomes change the item and so send
        // itemChanged again, but by then the two texts are equal and the nested call returns at
        // once. With "a" accepted and "b" typed, a refusal sets "a" back, and the nested call
        // compares "a" with "a".
        const bool taken = edited && edited(item->data(0, kIdRole).toUInt(), text.toStdString());
        if (taken) item->setData(0, kTextRole, text);
        else item->setText(0, accepted);
    }

    // Without a mayEdit handler no node can be edited, neither by the user nor through EditNode.
    bool MayEdit(const QTreeWidgetItem* item) const {
        return item != nullptr && mayEdit && mayEdit(item->data(0, kIdRole).toUInt());
    }

    // Walks the nodes one by one, so the cost grows with the tree. Id 0 finds nothing, as
    // InsertNode refuses it. The const_cast is there because the iterator takes a non-const
    // widget.
    QTreeWidgetItem* Find(uint32_t id) const {
        for (QTreeWidgetItemIterator it(const_cast<TreeWidget*>(this)); *it != nullptr; ++it) {
            if ((*it)->data(0, kIdRole).toUInt() == id) return *it;
        }
        return nullptr;
    }

    std::function<void()> handler;
    std::function<bool(uint32_t)> mayEdit;
    std::function<bool(uint32_t, const std::string&)> edited;
    std::function<void()> doubleClick;
    bool quiet = false;  // set while the program changes the current node or a text

    std::function<void(uint32_t)> dragHandler;
    std::function<void(uint32_t)> expandHandler;
    std::function<void(uint32_t, Point)> contextMenu;

protected:
    void startDrag(Qt::DropActions /*actions*/) override {
        const QTreeWidgetItem* item = currentItem();
        if (dragHandler && item != nullptr) dragHandler(item->data(0, kIdRole).toUInt());
    }
    // Each inserted item is flagged editable, so this is where an edit is let through or not.
    // mayEdit is asked before the base class looks at the trigger, so it can be called without an
    // editor opening.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        if (!MayEdit(itemFromIndex(index))) return false;
        return QTreeWidget::edit(index, trigger, event);
    }
};

// TreeWidget has no Q_OBJECT, so the type given to findChild goes no further than QTreeWidget, and
// the object name is what tells this tree from another. Null means the window has no such tree.
TreeWidget* TreeOf(const Window& window) {
    QWidget* host = WidgetOf(window);
    return host != nullptr ? host->findChild<TreeWidget*>(QString::fromLatin1(kTreeName), Qt::FindDirectChildrenOnly)
                           : nullptr;
}

uint32_t IdOf(const QTreeWidgetItem* item) {
    return item != nullptr ? item->data(0, kIdRole).toUInt() : 0;
}

}  // namespace

TreeList TreeList::Create(const Window& parent, uint32_t style) {
    const Window window = Window::Create(WindowKind::kChild, parent, style);
    QWidget* host = WidgetOf(window);
    if (host == nullptr) return TreeList();
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TreeWidget(host));
    return TreeList(window);
}

TreeList TreeList::From(const Window& window) {
    return TreeOf(window) != nullptr ? TreeList(window) : TreeList();
}

bool TreeList::InsertNode(uint32_t id, uint32_t parent, std::string_view text) {
    TreeWidget* tree = TreeOf(*this);
    // The checks come before the item is made, so a refused call leaves nothing behind. Parent 0
    // asks for a top-level node; any other parent must exist.
    if (tree == nullptr || id == 0 || tree->Find(id) != nullptr) return false;
    QTreeWidgetItem* above = parent != 0 ? tree->Find(parent) : nullptr;
    if (parent != 0 && above == nullptr) return false;
    auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
    // Data and flags are set while the item is in no tree yet, so no itemChanged is sent. The text
    // role starts equal to the shown text, or TextChanged would later take an icon change for an
    // edit.
    item->setData(0, kIdRole, id);
    item->setData(0, kTextRole, item->text(0));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    if (above != nullptr) above->addChild(item);
    else tree->addTopLevelItem(item);
    return true;
}

void TreeList::RemoveNode(uint32_t id) {
    if (TreeWidget* tree = TreeOf(*this)) {
        // Deleting the current node makes Qt choose another one, and quiet keeps that from the
        // select handler. The nodes below go too; an unknown id deletes null, which does nothing.
        tree->quiet = true;
        delete tree->Find(id);
        tree->quiet = false;
    }
}

void TreeList::Clear() {
    if (TreeWidget* tree = TreeOf(*this)) {
        tree->quiet = true;
        tree->clear();
        tree->quiet = false;
    }
}

size_t TreeList::GetNodeCount() const {
    size_t count = 0;
    if (TreeWidget* tree = TreeOf(*this)) {
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) ++count;
    }
    return count;
}

bool TreeList::HasNode(uint32_t id) const {
    const TreeWidget* tree = TreeOf(*this);
    return tree != nullptr && id != 0 && tree->Find(id) != nullptr;
}

std::string TreeList::GetNodeText(uint32_t id) const {
    const TreeWidget* tree = TreeOf(*this);
    const QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    return item != nullptr ? item->text(0).toStdString() : std::string();
}

uint32_t TreeList::GetParentNode(uint32_t id) const {
    const TreeWidget* tree = TreeOf(*this);
    const QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    return item != nullptr ? IdOf(item->parent()) : 0;
}

std::vector<uint32_t> TreeList::GetChildNodes(uint32_t parent) const {
    std::vector<uint32_t> ids;
    const TreeWidget* tree = TreeOf(*this);
    if (tree == nullptr) return ids;
    if (parent == 0) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) ids.push_back(IdOf(tree->topLevelItem(i)));
    } else if (const QTreeWidgetItem* item = tree->Find(parent)) {
        for (int i = 0; i < item->childCount(); ++i) ids.push_back(IdOf(item->child(i)));
    }
    return ids;
}

void TreeList::ExpandNode(uint32_t id, bool expand) {
    const TreeWidget* tree = TreeOf(*this);
    if (QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr) item->setExpanded(expand);
}

bool TreeList::IsNodeExpanded(uint32_t id) const {
    const TreeWidget* tree = TreeOf(*this);
    const QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    return item != nullptr && item->isExpanded();
}

uint32_t TreeList::GetCurNode() const {
    const TreeWidget* tree = TreeOf(*this);
    return tree != nullptr ? IdOf(tree->currentItem()) : 0;
}

void TreeList::SetCurNode(uint32_t id) {
    TreeWidget* tree = TreeOf(*this);
    if (tree == nullptr) return;
    tree->quiet = true;
    // An unknown id passes null, which leaves no node current.
    tree->setCurrentItem(tree->Find(id));
    tree->quiet = false;
}

bool TreeList::SelectNode(uint32_t id) {
    TreeWidget* tree = TreeOf(*this);
    QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    if (item == nullptr || !tree->isEnabled()) return false;
    // quiet stays off, so the select handler runs as for a click. If the node is current already,
    // Qt reports no change and the handler is not called, yet the result is true.
    tree->setCurrentItem(item);
    return true;
}

void TreeList::SetSelectHandler(std::function<void()> handler) {
    if (TreeWidget* tree = TreeOf(*this)) tree->handler = std::move(handler);
}

void TreeList::SetNodeImages(uint32_t id, const Image& expanded, const Image& collapsed) {
    const TreeWidget* tree = TreeOf(*this);
    QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    if (item == nullptr) return;
    item->setData(0, kExpandedRole, IconOf(expanded));
    item->setData(0, kCollapsedRole, IconOf(collapsed));
    TreeWidget::ShowStateIcon(item);
}

bool TreeList::HasNodeImage(uint32_t id) const {
    const TreeWidget* tree = TreeOf(*this);
    const QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    // Looks at the icon shown now, so a node with an image for just one state answers by whether
    // it is expanded.
    return item != nullptr && !item->icon(0).isNull();
}

void TreeList::SetEditHandlers(std::function<bool(uint32_t id)> mayEdit,
                               std::function<bool(uint32_t id, const std::string& text)> edited) {
    if (TreeWidget* tree = TreeOf(*this)) {
        tree->mayEdit = std::move(mayEdit);
        tree->edited = std::move(edited);
    }
}

bool TreeList::EditNode(uint32_t id, std::string_view text) {
    const TreeWidget* tree = TreeOf(*this);
    QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    if (tree == nullptr || !tree->MayEdit(item)) return false;
    const QString wanted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    item->setText(0, wanted);  // heard by TextChanged
    // setText has run TextChanged by now, so the text role tells the outcome: the wanted text when
    // taken, the old one when refused. A text equal to the accepted one succeeds without the
    // edited handler being asked.
    return item->data(0, kTextRole).toString() == wanted;
}

uint32_t TreeList::GetNodeAt(Point at) const {
    QWidget* host = WidgetOf(*this);
    const TreeWidget* tree = TreeOf(*this);
    if (host == nullptr || tree == nullptr) return 0;
    // The point is relative to the host, while itemAt wants viewport coordinates. Empty space
    // gives a null item and so 0.
    return IdOf(tree->itemAt(tree->viewport()->mapFrom(host, QPoint(at.x, at.y))));
}

Rect TreeList::GetNodeRect(uint32_t id) const {
    QWidget* host = WidgetOf(*this);
    const TreeWidget* tree = TreeOf(*this);
    const QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    if (host == nullptr || item == nullptr) return Rect();
    const QRect area = tree->visualItemRect(item);
    // Qt gives an empty rectangle for a node that is not laid out, such as one under a collapsed
    // parent.
    if (area.isEmpty()) return Rect();
    const QPoint topLeft = tree->viewport()->mapTo(host, area.topLeft());
    return Rect::FromPosSize({topLeft.x(), topLeft.y()}, {area.width(), area.height()});
}

void TreeList::SetDoubleClickHandler(std::function<void()> handler) {
    if (TreeWidget* tree = TreeOf(*this)) tree->doubleClick = std::move(handler);
}

void TreeList::SetStartDragHandler(std::function<void(uint32_t id)> handler) {
    if (TreeWidget* tree = TreeOf(*this)) {
        // Tested before the move, which may leave handler empty.
        tree->setDragEnabled(handler != nullptr);
        tree->dragHandler = std::move(handler);
    }
}

bool TreeList::InsertNodeAt(uint32_t id, uint32_t parent, std::string_view text, size_t pos) {
    if (!InsertNode(id, parent, text)) return false;
    MoveNode(id, pos);
    return true;
}

void TreeList::MoveNode(uint32_t id, size_t pos) {
    TreeWidget* tree = TreeOf(*this);
    QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    if (item == nullptr) return;
    QTreeWidgetItem* parent = item->parent();
    const int count = parent != nullptr ? parent->childCount() : tree->topLevelItemCount();
    const int from = parent != nullptr ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
    // This is the place after the move, at most count - 1 because the item is out of the list when
    // it goes in again. In A B C D, moving A to 2 leaves B C D and then gives B C A D; pos 9
    // becomes 3 and gives B C D A.
    const int to = pos < static_cast<size_t>(count) ? static_cast<int>(pos) : count - 1;
    if (from == to) return;
    // Taking an item out keeps what is below it; expansion and the current
    // node are put back.
    const bool expanded = item->isExpanded();
    const bool current = tree->currentItem() == item;
    // Taking out the current node changes the current one, and setting it again changes it back;
    // quiet hides both from the select handler.
    tree->quiet = true;
    if (parent != nullptr) parent->insertChild(to, parent->takeChild(from));
    else tree->insertTopLevelItem(to, tree->takeTopLevelItem(from));
    item->setExpanded(expanded);
    if (current) tree->setCurrentItem(item);
    tree->quiet = false;
}

void TreeList::SetNodeText(uint32_t id, std::string_view text) {
    TreeWidget* tree = TreeOf(*this);
    QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    if (item == nullptr) return;
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    tree->quiet = true;  // TextChanged hears no edit
    // The accepted text changes along with the shown one, so that a later refused edit comes back
    // to this text.
    item->setData(0, kTextRole, shown);
    item->setText(0, shown);
    tree->quiet = false;
}

void TreeList::SetNodeExpandable(uint32_t id, bool expandable) {
    const TreeWidget* tree = TreeOf(*this);
    // With the indicator a childless node can be opened and passes the test made on itemExpanded,
    // so the expand handler hears it and can add the children then.
    if (QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr)
        item->setChildIndicatorPolicy(expandable ? QTreeWidgetItem::ShowIndicator
                                                 : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

void TreeList::SetExpandHandler(std::function<void(uint32_t id)> handler) {
    if (TreeWidget* tree = TreeOf(*this)) tree->expandHandler = std::move(handler);
}

void TreeList::SetContextMenuHandler(std::function<void(uint32_t id, Point at)> handler) {
    if (TreeWidget* tree = TreeOf(*this)) tree->contextMenu = std::move(handler);
}

void TreeList::StartEditNode(uint32_t id) {
    TreeWidget* tree = TreeOf(*this);
    QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    // editItem goes through edit(), so mayEdit is asked a second time before the editor opens.
    if (item != nullptr && tree->MayEdit(item)) tree->editItem(item, 0);
}

}  // namespace gui
