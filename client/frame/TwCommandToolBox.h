// A tool box window made from a tool box record whose items are bound
// commands. It owns the window.
#pragma once

#include <vector>

#include "client/frame/TwCommandItemBinding.h"
#include "platform/gui/tool_box.h"

class TwCommandToolBox : public TwCommandItemBinding {
public:
    // A missing or damaged record gives an empty box.
    TwCommandToolBox(const gui::Window& parent, const TwResId& toolBoxId);
    ~TwCommandToolBox() override;

    gui::ToolBox& GetToolBox() { return box_; }

protected:
    std::vector<binding::UString> GetCommands() const override;
    void SetItemsState(const binding::UString& command, bool enabled, const bool* checked) override;

private:
    gui::ToolBox box_;
};
