// The tree list: nodes under parents, refused inserts, removal of a branch,
// expanding, the current node, and a select handler that hears users only.
#include "platform/gui/tree_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/test_hooks.h"

namespace {

class TreeListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }
    void SetUp() override { top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0); }
    void TearDown() override { top_.Destroy(); }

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
    const struct {
        uint32_t id;
        uint32_t parent;
    } kRefused[] = {{0, 0}, {2, 0}, {5, 9}};
    for (const auto& c : kRefused) EXPECT_FALSE(tree.InsertNode(c.id, c.parent, "x")) << c.id;
    EXPECT_EQ(tree.GetNodeCount(), 4u);
    EXPECT_EQ(tree.GetChildNodes(0), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(tree.GetChildNodes(1), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(tree.GetParentNode(3), 1u);
    EXPECT_EQ(tree.GetNodeText(3), "Tasks");
    tree.ExpandNode(1);
    EXPECT_TRUE(tree.IsNodeExpanded(1));
    tree.RemoveNode(1);  // with its children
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
    tree.SetCurNode(2);
    EXPECT_EQ(tree.GetCurNode(), 2u);
    EXPECT_EQ(selected, 0);
    EXPECT_TRUE(tree.SelectNode(1));
    EXPECT_EQ(tree.GetCurNode(), 1u);
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(tree.SelectNode(7));
    tree.RemoveNode(1);  // the current node goes: no user chose anything
    EXPECT_EQ(selected, 1);
}

}  // namespace
