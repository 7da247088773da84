// The tree list: nodes under parents, refused inserts, removal of a branch,
// expanding, the current node, and a select handler that hears users only.
#include "platform/gui/tree_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "platform/gui/image.h"

#include "platform/gui/test_hooks.h"

namespace {

// Builds small trees of numbered nodes in a fresh top window and checks their structure, their
// state and which handlers hear of a change. Most steps go through the tree list's own calls, with
// handlers that count or record what reaches them. Where real input matters, the tree is shown at
// a fixed size, the Qt widget behind it is looked up, and mouse or menu events are sent to its
// viewport. The window is destroyed after each test, so a test creates its own tree and inserts
// its nodes before it looks for that widget.
class TreeListTest : public ::testing::Test {
protected:
    // Run once for the suite, ahead of the first SetUp, which already creates a window.
    static void SetUpTestSuite() { gui::test::Enable(); }
    void SetUp() override { top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0); }
    void TearDown() override { top_.Destroy(); }

    // A tree filling the shown top window, 300 by 200, for mouse events.
    gui::TreeList ShownTree() {
        // The fixed height matters to the tests that use y 190 as a place below the last node: it
        // is inside the tree, but two rows do not reach it.
        top_.SetPosSize(0, 0, 300, 200);
        gui::TreeList tree = gui::TreeList::Create(top_, 0);
        tree.SetPosSize(0, 0, 300, 200);
        top_.Show();
        return tree;
    }

    gui::Window top_;
};

TEST_F(TreeListTest, NodesStandUnderTheirParents) {
    gui::TreeList tree = gui::TreeList::Create(top_, 0);
    ASSERT_FALSE(tree.IsEmpty());
    EXPECT_TRUE(gui::TreeList::From(top_).IsEmpty());  // a plain window is no tree list
    EXPECT_FALSE(gui::TreeList::From(tree).IsEmpty());
    ASSERT_TRUE(tree.InsertNode(1, 0, "Schedule"));
    ASSERT_TRUE(tree.InsertNode(2, 1, "Events"));
    ASSERT_TRUE(tree.InsertNode(3, 1, "Tasks"));
    ASSERT_TRUE(tree.InsertNode(4, 0, "Users"));
    // Three reasons to refuse: 0 stands for the top level and cannot be a node's id, 2 is already
    // taken, and 9 is no node to insert under.
    const struct {
        uint32_t id;
        uint32_t parent;
    } kRefused[] = {{0, 0}, {2, 0}, {5, 9}};
    for (const auto& c : kRefused) EXPECT_FALSE(tree.InsertNode(c.id, c.parent, "x")) << c.id;
    EXPECT_EQ(tree.GetNodeCount(), 4u);
    // Parent 0 lists the nodes at the top level, in the order they were inserted.
    EXPECT_EQ(tree.GetChildNodes(0), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(tree.GetChildNodes(1), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(tree.GetParentNode(3), 1u);
    EXPECT_EQ(tree.GetNodeText(3), "Tasks");
    tree.ExpandNode(1);
    EXPECT_TRUE(tree.IsNodeExpanded(1));
    tree.RemoveNode(1);  // with its children
    // Four nodes less node 1 and its children 2 and 3 leave "Users" alone.
    EXPECT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_FALSE(tree.HasNode(2));
    tree.Clear();
    EXPECT_EQ(tree.GetNodeCount(), 0u);
}

TEST_F(TreeListTest, TheSelectHandlerHearsUsersOnly) {
    gui::TreeList tree = gui::TreeList::Create(top_, 0);
    ASSERT_TRUE(tree.InsertNode(1, 0, "One"));
    ASSERT_TRUE(tree.InsertNode(2, 0, "Two"));
    int selected = 0;
    tree.SetSelectHandler([&selected] { ++selected; });
    // The program's own choice moves the current node silently, whereas SelectNode below acts as
    // the user and calls the handler.
    tree.SetCurNode(2);
    EXPECT_EQ(tree.GetCurNode(), 2u);
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(tree.SelectNode(1));
    EXPECT_EQ(tree.GetCurNode(), 1u);
    EXPECT_EQ(selected, 1);
    // An unknown id is refused, and the count checked at the end shows that the handler was not
    // called for it either.
    EXPECT_FALSE(tree.SelectNode(7));
    tree.RemoveNode(1);  // the current node goes: no user chose anything
    EXPECT_EQ(selected, 1);
}

// The Qt tree inside the list's window.
QTreeWidget* QtTree(const gui::TreeList& tree) {
    // Goes through all widgets of the application and takes the tree whose first top-level item
    // bears the text of node 1. Node 1 must therefore be inserted already and stand first at the
    // top level. The item count is tested before the item is read, since an empty tree has no
    // first item; callers must check for a null result.
    for (QWidget* w : QApplication::allWidgets()) {
        auto* found = qobject_cast<QTreeWidget*>(w);
        if (found != nullptr && found->topLevelItemCount() > 0 &&
            found->topLevelItem(0)->text(0) == QString::fromStdString(tree.GetNodeText(1)))
            return found;
    }
    return nullptr;
}

TEST_F(TreeListTest, EachStateShowsItsImage) {
    gui::TreeList tree = gui::TreeList::Create(top_, 0);
    ASSERT_TRUE(tree.InsertNode(1, 0, "Folder"));
    // The child is there so that node 1 can really be expanded; a node without children or
    // expander does not open.
    ASSERT_TRUE(tree.InsertNode(2, 1, "Inside"));
    EXPECT_FALSE(tree.HasNodeImage(1));
    tree.SetNodeImages(1, gui::Image({8, 8}), gui::Image());  // an image while expanded only
    EXPECT_FALSE(tree.HasNodeImage(1));
    tree.ExpandNode(1);
    EXPECT_TRUE(tree.HasNodeImage(1));
    tree.ExpandNode(1, false);
    EXPECT_FALSE(tree.HasNodeImage(1));
    // The node is collapsed at this point, so the answer now comes from the second image, the one
    // that was empty before.
    tree.SetNodeImages(1, gui::Image({8, 8}), gui::Image({8, 8}));
    EXPECT_TRUE(tree.HasNodeImage(1));
}

TEST_F(TreeListTest, AnEditMustBeAllowedAndTheEditedHandlerMayRefuseIt) {
    gui::TreeList tree = gui::TreeList::Create(top_, 0);
    ASSERT_TRUE(tree.InsertNode(1, 0, "Agenda"));
    ASSERT_TRUE(tree.InsertNode(2, 0, "Minutes"));
    EXPECT_FALSE(tree.EditNode(1, "Plan"));  // no handlers: no editing
    std::vector<std::string> heard;
    // The first handler decides by id whether editing may start, the second hears the new text and
    // decides whether it stays. For node 2 the first says no, so the second must not be called.
    tree.SetEditHandlers([](uint32_t id) { return id != 2; },
                         [&heard](uint32_t id, const std::string& text) {
                             heard.push_back(std::to_string(id) + " " + text);
                             return text != "refused";
                         });
    const struct {
        uint32_t id;
        const char* text;
        bool taken;
        const char* shown;
    } cases[] = {
        {1, "Plan", true, "Plan"},
        {1, "refused", false, "Plan"},
        {2, "Notes", false, "Minutes"},  // may not be edited: not even asked
    };
    // The cases build on one another: the refused text in the second has to leave "Plan", which
    // the first one set, and not the original "Agenda".
    for (const auto& c : cases) {
        EXPECT_EQ(tree.EditNode(c.id, c.text), c.taken) << c.text;
        EXPECT_EQ(tree.GetNodeText(c.id), c.shown) << c.text;
    }
    // The refused text is listed because its handler was asked; "2 Notes" is missing because that
    // edit ended before it.
    EXPECT_EQ(heard, (std::vector<std::string>{"1 Plan", "1 refused"}));
}

TEST_F(TreeListTest, DoubleClicksAndDragsReachTheirHandlers) {
    gui::TreeList tree = ShownTree();
    ASSERT_TRUE(tree.InsertNode(1, 0, "Drag me"));
    ASSERT_TRUE(tree.InsertNode(2, 0, "Stay"));
    QTreeWidget* qt = QtTree(tree);
    ASSERT_NE(qt, nullptr);
    // The item's rectangle is in viewport coordinates, the same ones the events below are sent in.
    const QPoint center = qt->visualItemRect(qt->topLevelItem(0)).center();
    // The viewport is the target because Qt's item views receive their mouse events there.
    // sendEvent returns after the event was handled, so the counts can be checked straight
    // afterwards without running an event loop.
    const auto send = [qt](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, qt->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(qt->viewport(), &event);
    };

    int opened = 0;
    tree.SetDoubleClickHandler([&opened] { ++opened; });
    // The whole sequence must count as a single opening, although it holds a press and a double
    // click.
    send(QEvent::MouseButtonPress, center, Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, center, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, center, Qt::NoButton);
    EXPECT_EQ(opened, 1);

    std::vector<uint32_t> dragged;
    tree.SetStartDragHandler([&dragged](uint32_t id) { dragged.push_back(id); });
    send(QEvent::MouseButtonPress, center, Qt::LeftButton);
    // The first move enters the dragging state, one past the distance starts the drag.
    send(QEvent::MouseMove, center + QPoint(0, 1), Qt::LeftButton);
    // The distance is taken from Qt and not written as a number, since it can be set per
    // application. Were it 10, this move would end 22 pixels below the press, well past the
    // threshold.
    send(QEvent::MouseMove, center + QPoint(0, 2 * QApplication::startDragDistance() + 2), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, center, Qt::NoButton);
    EXPECT_EQ(dragged, std::vector<uint32_t>{1});

    const gui::Rect node = tree.GetNodeRect(1);
    // An empty right edge would mean that the node has no rectangle, and the points derived from
    // it below would be meaningless.
    ASSERT_NE(node.right, gui::Rect::kEmpty);
    EXPECT_EQ(tree.GetNodeAt({node.left + 1, node.top + 1}), 1u);
    // Below the last node there is nothing to hit, and 0 says so, which works because 0 is never
    // accepted as a node's id.
    EXPECT_EQ(tree.GetNodeAt({node.left + 1, 190}), 0u);
}

TEST_F(TreeListTest, NodesGoWhereTheyAreToldAndKeepWhatIsBelowThem) {
    gui::TreeList tree = gui::TreeList::Create(top_, 0);
    ASSERT_TRUE(tree.InsertNode(1, 0, "Root"));
    // The children grow from B to A B, then A B D as 99 is cut to the end, then A B C D once C
    // goes in at index 2. By id that is 3, 2, 5, 4.
    ASSERT_TRUE(tree.InsertNodeAt(2, 1, "B", 0));
    ASSERT_TRUE(tree.InsertNodeAt(3, 1, "A", 0));
    ASSERT_TRUE(tree.InsertNodeAt(4, 1, "D", 99));  // past the end: last
    ASSERT_TRUE(tree.InsertNodeAt(5, 1, "C", 2));
    EXPECT_FALSE(tree.InsertNodeAt(5, 1, "again", 0));
    EXPECT_EQ(tree.GetChildNodes(1), (std::vector<uint32_t>{3, 2, 5, 4}));
    ASSERT_TRUE(tree.InsertNode(6, 3, "under A"));
    // Expanded and made current before the move, so that the checks after it would notice if
    // moving the node lost its child, its open state or its place as current node.
    tree.ExpandNode(3);
    tree.SetCurNode(3);
    tree.MoveNode(3, 99);
    EXPECT_EQ(tree.GetChildNodes(1), (std::vector<uint32_t>{2, 5, 4, 3}));
    EXPECT_EQ(tree.GetChildNodes(3), std::vector<uint32_t>{6});
    EXPECT_TRUE(tree.IsNodeExpanded(3));
    EXPECT_EQ(tree.GetCurNode(), 3u);
    // Moving to index 0 restores the first order, so a move works towards the front as well as to
    // the end.
    tree.MoveNode(3, 0);
    EXPECT_EQ(tree.GetChildNodes(1), (std::vector<uint32_t>{3, 2, 5, 4}));
}

TEST_F(TreeListTest, TheProgramsTextIsNoEdit) {
    gui::TreeList tree = gui::TreeList::Create(top_, 0);
    ASSERT_TRUE(tree.InsertNode(1, 0, "Old"));
    int edits = 0;
    // The second handler counts its calls and refuses every text, so a program's change that went
    // through it would show in the count and also be undone.
    tree.SetEditHandlers([](uint32_t) { return true; }, [&edits](uint32_t, const std::string&) {
        ++edits;
        return false;
    });
    tree.SetNodeText(1, "New");
    EXPECT_EQ(tree.GetNodeText(1), "New");
    EXPECT_EQ(edits, 0);
    // The text to return to is the one last set by the program, "New", and not the "Old" the node
    // was inserted with.
    EXPECT_FALSE(tree.EditNode(1, "Other"));  // a refused edit comes back to the program's text
    EXPECT_EQ(tree.GetNodeText(1), "New");
}

TEST_F(TreeListTest, AChildlessNodeExpandsOnDemandAndAsksForItsMenu) {
    gui::TreeList tree = ShownTree();
    ASSERT_TRUE(tree.InsertNode(1, 0, "Servers"));
    ASSERT_TRUE(tree.InsertNode(2, 0, "Leaf"));
    std::vector<uint32_t> expanded;
    tree.SetExpandHandler([&expanded](uint32_t id) { expanded.push_back(id); });
    // Gives node 1 an expander though it has no children, so it can be opened and its handler
    // called, for instance to fill it then. Unlike the select handler, this one also hears the
    // program's ExpandNode.
    tree.SetNodeExpandable(1, true);
    tree.ExpandNode(1);
    tree.ExpandNode(2);  // no children, no expander: nothing to open
    EXPECT_EQ(expanded, std::vector<uint32_t>{1});

    std::vector<std::pair<uint32_t, gui::Point>> asked;
    tree.SetContextMenuHandler([&asked](uint32_t id, gui::Point at) { asked.emplace_back(id, at); });
    QTreeWidget* qt = QtTree(tree);
    ASSERT_NE(qt, nullptr);
    // One point lies on the second node, the other below the last row but still inside the tree,
    // where no menu may be asked for.
    for (const QPoint at : {qt->visualItemRect(qt->topLevelItem(1)).center(), QPoint(5, 190)}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, qt->viewport()->mapToGlobal(at));
        QApplication::sendEvent(qt->viewport(), &event);
    }
    ASSERT_EQ(asked.size(), 1u);  // none below the last node
    EXPECT_EQ(asked[0].first, 2u);
    // The point handed to the handler has to fit GetNodeAt directly, so both must use the same
    // coordinates; a global position would miss the node.
    EXPECT_EQ(tree.GetNodeAt(asked[0].second), 2u);
}

}  // namespace
