// The frame of the explorer's property dialogs: the general block's rows,
// the name that must not be empty, the node renamed only when the name
// changed, and the servers dialog that changes nothing.
#include "client/explorer/TwExplorerPropertyDialog.h"

#include <gtest/gtest.h>

#include "client/explorer/TwServerPropertyDialog.h"
#include "client/explorer/TwServersPropertyDialog.h"
#include "platform/gui/image.h"
#include "tests/client/explorer/explorer_test_support.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using explorer_test::AsNode;
using explorer_test::PlainNode;

// Runs the property dialogs on a plain node that counts writes to its title and can be told to
// refuse them. A script queued before Execute plays the user. On OK the name in the general block
// goes to the node only if it is not empty and has changed, and whatever the user is told lands in
// the message box log. Taking that log also empties it, so each check counts only the boxes shown
// since the last one.
class ExplorerPropertyDialogTest : public explorer_test::DialogTest {};

TEST_F(ExplorerPropertyDialogTest, OnlyTheRowsADialogFillsKeepTheirLabels) {
    binding::Reference<PlainNode> node(new PlainNode("Servers"));
    TwServersPropertyDialog servers(gui::Window(), AsNode(node.get()));
    servers.LoadValues();
    TwGeneralPropertiesBlock& block = servers.GetGeneralBlock();
    EXPECT_EQ(block.GetRows(), TwGeneralPropertiesBlock::kRowType);
    EXPECT_EQ(block.GetWindow(u"!FixedText_Type").GetText(), "Type:");
    // A row that the dialog does not fill loses its label text, so an empty label here means an
    // unused row.
    EXPECT_EQ(block.GetWindow(u"!FixedText_Location").GetText(), "");
    EXPECT_EQ(block.GetWindow(u"!FixedText_Content").GetText(), "");
    EXPECT_EQ(binding::Narrow(block.GetText(u"!Type")), "Calendar servers");
    EXPECT_FALSE(block.GetWindow(u"!Image").GetImage().IsEmpty());

    // The server dialog fills type and content (rows 5).
    TwCalendarServerPath path;
    TwServerPropertyDialog server(gui::Window(), path, AsNode(node.get()));
    server.LoadValues();
    TwGeneralPropertiesBlock& serverBlock = server.GetGeneralBlock();
    EXPECT_EQ(serverBlock.GetWindow(u"!FixedText_Location").GetText(), "");
    EXPECT_EQ(serverBlock.GetWindow(u"!FixedText_Content").GetText(), "Contents:");
    EXPECT_EQ(binding::Narrow(serverBlock.GetText(u"!Content")), "Calendars and users");
}

TEST_F(ExplorerPropertyDialogTest, AnEmptyNameIsRefusedWithTheFocusInIt) {
    binding::Reference<PlainNode> node(new PlainNode("Office"));
    TwCalendarServerPath path;
    path.Name = u"Office";
    TwServerPropertyDialog dialog(gui::Window(), path, AsNode(node.get()));
    dialog.LoadValues();
    TwGeneralPropertiesBlock& block = dialog.GetGeneralBlock();
    block.SetName(binding::UString());
    // The focus is put on another field first; otherwise the check at the end could pass without
    // the refusal having moved it.
    gui::test::MoveFocus(dialog.GetConnectionBlock().GetLogin());
    // The dialog is not executing, so OK is handed straight to its handler.
    dialog.HandleControl(binding::UString(u"!Ok"));
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].resId, TwExplorerPropertyDialog::kEmptyNameText);
    EXPECT_EQ(boxes[0].text, "Please enter a name.");
    EXPECT_TRUE(block.GetWindow(u"!Name").HasFocus());

    // Run as a user would: refused, then a name given, and the node renamed.
    gui::test::ScriptDialog({"!Name=", "!Ok", "!Name=Team", "!Ok"});
    // One script serves the whole run: the refused OK leaves the dialog open, and the remaining
    // steps go on in it.
    TwServerPropertyDialog run(gui::Window(), path, AsNode(node.get()));
    EXPECT_EQ(run.Execute(), 1);
    EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), 1U);
    EXPECT_EQ(node->Title(), "Team");
    // A single write shows that the refused attempt did not touch the node.
    EXPECT_EQ(node->writes, 1);
}

TEST_F(ExplorerPropertyDialogTest, ARefusedRenameIsToldWithItsReasonOnceTheDialogIsDone) {
    binding::Reference<PlainNode> node(new PlainNode("Office"));
    node->refuse = true;
    TwCalendarServerPath path;
    path.Name = u"Office";
    gui::test::ScriptDialog({"!Name=Team", "!Ok"});
    TwServerPropertyDialog dialog(gui::Window(), path, AsNode(node.get()));
    // The result is 1 although the rename fails: the dialog closes as accepted and the node keeps
    // its old title.
    EXPECT_EQ(dialog.Execute(), 1);
    EXPECT_EQ(node->Title(), "Office");
    // The message is shown from the event loop after the dialog has ended, so the loop has to run
    // before the log is taken.
    test_support::RunGuiFor(10);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].resId, TwGeneralPropertiesBlock::kNotRenamedText);
    // The node's own reason is part of the text, so the user learns why and not just that it
    // failed.
    EXPECT_NE(boxes[0].text.find("(the node is read-only)"), std::string::npos) << boxes[0].text;
}

TEST_F(ExplorerPropertyDialogTest, TheSameNameWritesNoTitle) {
    binding::Reference<PlainNode> node(new PlainNode("Office"));
    TwCalendarServerPath path;
    path.Name = u"Office";
    gui::test::ScriptDialog({"!Ok"});
    TwServerPropertyDialog dialog(gui::Window(), path, AsNode(node.get()));
    EXPECT_EQ(dialog.Execute(), 1);
    // The dialog loads "Office" from the path and stores the same name, so no write reaches the
    // node, not even one with an equal title.
    EXPECT_EQ(node->writes, 0);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

TEST_F(ExplorerPropertyDialogTest, TheServersDialogShowsTheTitleGreyedAndChangesNothing) {
    binding::Reference<PlainNode> node(new PlainNode("Servers"));
    gui::test::ScriptDialog({"!Ok"});
    TwServersPropertyDialog dialog(gui::Window(), AsNode(node.get()));
    EXPECT_EQ(dialog.Execute(), 1);
    gui::Window name = dialog.GetGeneralBlock().GetWindow(u"!Name");
    EXPECT_EQ(name.GetText(), "Servers");
    EXPECT_FALSE(name.IsEnabled());
    // Even a name put in by a program is not written.
    name.SetText("Other");
    // Called directly, because a user cannot type into the greyed field. The text now differs from
    // the title, so the node is spared because this dialog does not rename, not because the names
    // match.
    dialog.StoreValues();
    EXPECT_EQ(node->writes, 0);
    EXPECT_EQ(node->Title(), "Servers");
}

}  // namespace
