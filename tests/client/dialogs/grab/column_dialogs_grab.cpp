// Draws a list browser's column, sort or grouping dialog over a task list,
// or the category colours dialog over three categories, for docs/screens:
// column_dialogs_grab columns|sort|group|colors OUT.png. Offscreen, at the
// tests' font.
#include <memory>
#include <string>
#include <utility>

#include "client/dialogs/TwCategoryColorsDialog.h"
#include "client/dialogs/TwColumnsDialog.h"
#include "client/dialogs/TwGroupSortDialog.h"
#include "client/forms/TwControlFactory.h"
#include "client/options/TwBrowserConfig.h"
#include "client/options/TwViewCategoryColorList.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

namespace {

// Builds sample settings in memory and shows one of four dialogs on them, chosen by the first
// argument. TaskColumns supplies the columns and sort keys for the column, sort and grouping
// dialogs, Categories the list for the colours dialog. main holds both as locals, creates the
// chosen dialog behind the common TwFormDialog pointer, and then shows, grabs and ends it the same
// way for each kind.
TwBrowserConfig TaskColumns() {
    TwBrowserConfig config;
    config.CreateField = binding::UString(u"Title");
    uint16_t position = 0;
    for (const char16_t* field : {u"Title", u"Priority", u"DueDate", u"CompletionPercentage", u"Categories",
                                  u"Description", u"StartDate", u"TaskState"}) {
        TwBrowserColumnConfig* column = config.Columns.Append();
        column->Field = binding::UString(field);
        // The first five fields, Title to Categories, are at positions 0 to 4 and shown;
        // Description, StartDate and TaskState, at 5 to 7, are hidden. The position is raised only
        // on the next line, after this test has used it.
        column->Hidden = position >= 5 ? 1 : 0;
        column->Position = position++;
    }
    TwSortInfx key;
    key.PropertyName = binding::UString(u"DueDate");
    (void)config.SortInfos.Append(key);
    key.PropertyName = binding::UString(u"Priority");
    // Only Priority changes the direction; DueDate was appended with the key's default.
    key.Ascending = 0;
    (void)config.SortInfos.Append(key);
    return config;
}

TwViewCategoryColorList Categories() {
    TwViewCategoryColorList list;
    // std::pair turns each literal into a pointer, so names of different lengths still give one
    // type, which the braced list needs.
    for (const auto& [name, color] : {std::pair{u"Holiday", 0x00FF00U}, std::pair{u"Business", 0xFF0000U},
                                      std::pair{u"Personal", 0x0000FFU}}) {
        TwViewCategoryColorObject entry;
        entry.Category = binding::UString(name);
        entry.Color = color;
        (void)list.CategoriesAndColors.Append(entry);
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    // With a wrong number of arguments this stays empty, matches no dialog, and so ends in the
    // usage message before argv is read further.
    const std::string which = argc == 3 ? argv[1] : "";
    if (which != "columns" && which != "sort" && which != "group" && which != "colors") {
        tools::Diagnose(tools::DiagnosticLevel::kError, "column_dialogs_grab",
                        "usage: column_dialogs_grab columns|sort|group|colors OUT.png");
        return 2;
    }
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    const TwResourcePairTable* names = TwPropertyValueTexts::GetItemKindNameTable(binding::UString(u"Task"));
    // The settings and colours are declared before the dialog pointer, so they outlive the dialog
    // built on them.
    TwBrowserConfig config = TaskColumns();
    TwViewCategoryColorList colors = Categories();
    std::unique_ptr<TwFormDialog> dialog;
    if (which == "columns") {
        dialog = std::make_unique<TwColumnsDialog>(gui::Window(), config, names);
    } else if (which == "colors") {
        dialog = std::make_unique<TwCategoryColorsDialog>(gui::Window(), colors);
    } else {
        // One class draws both remaining dialogs: the flag is true for "group" and false for
        // "sort".
        dialog = std::make_unique<TwGroupSortDialog>(gui::Window(), which == "group", config, names);
    }
    bool grabbed = false;
    if (dialog->Show([](int16_t) {})) {
        grabbed = gui::test::Grab(dialog->GetWindow(), argv[2]);
        dialog->End(0);
    }
    dialog.reset();
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "column_dialogs_grab", std::string("cannot write ") + argv[2]);
        return 1;
    }
    return 0;
}
