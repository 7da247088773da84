// A menu bar loaded from a menu record whose items are bound commands. The
// window showing it binds it again whenever its status update is due.
#pragma once

#include <memory>
#include <vector>

#include "client/frame/TwCommandItemBinding.h"

namespace gui {
class Menu;
}

class TwCommandMenuBar : public TwCommandItemBinding {
public:
    // A missing or damaged record gives an empty bar.
    explicit TwCommandMenuBar(const TwResId& menuId);
    ~TwCommandMenuBar() override;

    gui::Menu& GetMenu() { return *menu_; }

protected:
    explicit TwCommandMenuBar(std::unique_ptr<gui::Menu> menu);

    std::vector<binding::UString> GetCommands() const override;
    void SetItemsState(const binding::UString& command, bool enabled, const bool* checked) override;

private:
    std::unique_ptr<gui::Menu> menu_;
};
