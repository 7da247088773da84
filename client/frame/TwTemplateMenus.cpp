/*
 * Builds the style and filter menus from the option templates of a kind. The two Create functions
 * let AddTemplateItems add the template items, then put the fixed items below a separator. An item
 * carries its meaning in its command string; the id only has to be free within the menu.
 */
#include "client/frame/TwTemplateMenus.h"

#include <string>

#include "client/frame/TwMenuItemIdCounter.h"
#include "client/frame/TwOptionTemplateIterator.h"
#include "client/options/TwNamedOptions.h"
#include "core/values/TwResId.h"
#include "platform/gui/menu.h"

using binding::Narrow;
using binding::UString;

namespace {

constexpr char16_t kTemplatesCommand[] = u".rox:tw/templates/";
constexpr char kEditViewsCommand[] = ".rox:tw/editviews";
constexpr char kEditFiltersCommand[] = ".rox:tw/editfilters";

void AppendItem(gui::Menu& menu, const std::string& label, const std::string& command) {
    const uint16_t id = TwMenuItemIdCounter::Next();
    // Taken only when a menu holds some 60,000 items: that one is left out.
    if (menu.InsertItem(id, label)) menu.SetItemCommand(id, command);
}

std::string ResourceText(uint16_t id) {
    return Narrow(TwResId(id).LoadUString());
}

}  // namespace

void AddTemplateItems(TwRunningOptionsState& state, const UString& kind, gui::Menu& menu) {
    TwOptionTemplateIterator templates(state, kind);
    // Kind "TaskStyle" and Uid "a1" give ".rox:tw/templates/TaskStyle/a1".
    const UString base = UString(kTemplatesCommand) + kind + u"/";
    for (const TwNamedOptions* t = templates.First(); t != nullptr; t = templates.Next()) {
        AppendItem(menu, Narrow(t->Name), Narrow(base + t->Uid));
    }
}

std::unique_ptr<gui::Menu> CreateStyleMenu(TwRunningOptionsState& state, const UString& prefix) {
    auto menu = std::make_unique<gui::Menu>();
    AddTemplateItems(state, prefix + u"Style", *menu);
    // Added even when there are no templates, so the menu then starts with the separator.
    menu->InsertSeparator();
    AppendItem(*menu, ResourceText(kEditViewsText), kEditViewsCommand);
    return menu;
}

std::unique_ptr<gui::Menu> CreateFilterMenu(TwRunningOptionsState& state, const UString& prefix) {
    auto menu = std::make_unique<gui::Menu>();
    AddTemplateItems(state, prefix + u"Filter", *menu);
    menu->InsertSeparator();
    // The command ends at the kind, with no slash or uid, which sets it apart from those that
    // choose a template.
    AppendItem(*menu, ResourceText(kNoFilterText), Narrow(UString(kTemplatesCommand) + prefix + u"Filter"));
    AppendItem(*menu, ResourceText(kEditFiltersText), kEditFiltersCommand);
    return menu;
}
