/*
 * Binds the items of a tool box window to commands. The constructor loads the record first, as the
 * loop after it reads the loaded items, then gives them help ids and sets the handler that
 * executes the chosen item's command. States come back through SetItemsState, which finds the
 * items by command text.
 */
#include "client/frame/TwCommandToolBox.h"

#include "client/forms/FmxFormServices.h"
#include "platform/tools/resource_manager.h"

using binding::UString;

TwCommandToolBox::TwCommandToolBox(const gui::Window& parent, const TwResId& toolBoxId)
    : box_(gui::ToolBox::Create(parent, 0)) {
    box_.LoadRecord(FindRecord(toolBoxId, tools::kResourceTypeToolBox, "tool box"));
    FmxFormServices* services = FmxFormServices::Get();
    for (uint16_t pos = 0; pos < box_.GetItemCount(); ++pos) {
        const uint16_t id = box_.GetItemId(pos);
        const std::string command = box_.GetItemCommand(id);
        // Without form services the help id is 0. An item with no command keeps the help id it
        // has.
        if (!command.empty()) box_.SetItemHelpId(id, services != nullptr ? services->LookupHelpId(binding::Wide(command)) : 0);
    }
    // The command runs last: it may end this binding and its window.
    box_.SetSelectHandler([this] {
        const UString command = binding::Wide(box_.GetItemCommand(box_.GetCurItemId()));
        if (!command.IsEmpty()) (void)ExecuteCommand(command);
    });
}

TwCommandToolBox::~TwCommandToolBox() {
    box_.Destroy();
}

std::vector<UString> TwCommandToolBox::GetCommands() const {
    std::vector<UString> commands;
    for (uint16_t pos = box_.GetItemCount(); pos-- > 0;) {
        const std::string command = box_.GetItemCommand(box_.GetItemId(pos));
        if (!command.empty()) commands.push_back(binding::Wide(command));
    }
    return commands;
}

void TwCommandToolBox::SetItemsState(const UString& command, bool enabled, const bool* checked) {
    // Items give their commands as narrow strings, so the command is converted once, ahead of the
    // loop. Several items may match.
    const std::string text = binding::Narrow(command);
    for (uint16_t pos = 0; pos < box_.GetItemCount(); ++pos) {
        const uint16_t id = box_.GetItemId(pos);
        if (box_.GetItemCommand(id) != text) continue;
        box_.EnableItem(id, enabled);
        if (checked != nullptr) box_.CheckItem(id, *checked);
    }
}
