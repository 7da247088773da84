#include "platform/gui/tree_list.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/gui/window_slot.h"

namespace gui {

namespace {

constexpr char kTreeName[] = "tw-tree-list";
constexpr int kIdRole = Qt::UserRole + 1;

// The tree widget fills a plain child window, which stays the handle.
class TreeWidget final : public QTreeWidget {
public:
    explicit TreeWidget(QWidget* parent) : QTreeWidget(parent) {
        setObjectName(QString::fromLatin1(kTreeName));
        setHeaderHidden(true);
        setColumnCount(1);
        QObject::connect(this, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
            if (!quiet && handler) handler();
        });
    }

    QTreeWidgetItem* Find(uint32_t id) const {
        for (QTreeWidgetItemIterator it(const_cast<TreeWidget*>(this)); *it != nullptr; ++it) {
            if ((*it)->data(0, kIdRole).toUInt() == id) return *it;
        }
        return nullptr;
    }

    std::function<void()> handler;
    bool quiet = false;  // set while the program changes the current node
};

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
    if (tree == nullptr || id == 0 || tree->Find(id) != nullptr) return false;
    QTreeWidgetItem* above = parent != 0 ? tree->Find(parent) : nullptr;
    if (parent != 0 && above == nullptr) return false;
    auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
    item->setData(0, kIdRole, id);
    if (above != nullptr) above->addChild(item);
    else tree->addTopLevelItem(item);
    return true;
}

void TreeList::RemoveNode(uint32_t id) {
    if (TreeWidget* tree = TreeOf(*this)) {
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
    tree->setCurrentItem(tree->Find(id));
    tree->quiet = false;
}

bool TreeList::SelectNode(uint32_t id) {
    TreeWidget* tree = TreeOf(*this);
    QTreeWidgetItem* item = tree != nullptr ? tree->Find(id) : nullptr;
    if (item == nullptr || !tree->isEnabled()) return false;
    tree->setCurrentItem(item);
    return true;
}

void TreeList::SetSelectHandler(std::function<void()> handler) {
    if (TreeWidget* tree = TreeOf(*this)) tree->handler = std::move(handler);
}

}  // namespace gui
