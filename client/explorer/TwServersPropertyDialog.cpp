/*
 * Binds only the type row of the general block to the form and fills in picture, name and kind; a
 * form without the name field is accepted, and there is then nothing to disable.
 */
#include "client/explorer/TwServersPropertyDialog.h"

TwServersPropertyDialog::TwServersPropertyDialog(const gui::Window& parent, TwGeneralPropertiesBlock::NodeRef node)
    : TwExplorerPropertyDialog(parent, TwResId(kForm), std::move(node)) {}

void TwServersPropertyDialog::LoadValues() {
    TwGeneralPropertiesBlock& block = GetGeneralBlock();
    block.Bind(TwGeneralPropertiesBlock::kRowType, FindControl(u"!GlobalProperties"));
    block.SetImage(kImage);
    gui::Window name = block.GetWindow(u"!Name");
    if (!name.IsEmpty()) name.Enable(false);
    block.LoadName(block.GetNode());
    block.SetText(u"!Type", TwResId(kTypeText).LoadUString());
}
