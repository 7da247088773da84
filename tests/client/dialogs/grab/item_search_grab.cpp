// Draws the item search below the combined view for docs/screens:
// item_search_grab OUT.png [list|tasks|advanced] (the event search with the
// calendar's buttons unless told). Offscreen, at the tests' font, in a
// pane the combined view's default height tall.
#include <string>

#include "client/dialogs/TwEventSearchPage.h"
#include "client/dialogs/TwTaskSearchPage.h"
#include "client/forms/TwControlFactory.h"
#include "client/options/TwEventFilterOptions.h"
#include "client/session/TwHookRegistry.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

// Creates a bare top window as the pane, puts a search page in it, loads a small filter and writes
// the pane's picture. The variant picks the page class, whether the start buttons show, and
// whether the advanced page is opened before the grab.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "item_search_grab",
                        "usage: item_search_grab OUT.png [list|tasks|advanced]");
        return 2;
    }
    // Only "tasks" and "advanced" are compared by name; "list" gives the event search simply
    // without its buttons.
    const std::string variant = argc == 3 ? argv[2] : "";
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    TwHookRegistry::Get().InstallProviders();
    bool grabbed = false;
    {
        gui::Window pane = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        pane.SetPosSize(0, 0, 720, 150);
        std::unique_ptr<TwItemSearchPage> page;
        if (variant == "tasks") {
            page = std::make_unique<TwTaskSearchPage>(pane, LocalDataViewRef(), binding::UString());
        } else {
            page = std::make_unique<TwEventSearchPage>(pane, LocalDataViewRef(), binding::UString());
        }
        page->Activate();
        page->ShowStartButtons(variant.empty() || variant == "advanced");
        // The same event filter options are loaded into either page, through the common base
        // class.
        TwEventFilterOptions options;
        options.Categories = u"Team";
        options.Title = u"review";
        page->LoadOptions(&options);
        // The page is sized to the pane's output area as measured, not to the 720 by 150 asked for
        // above.
        const gui::Size size = pane.GetOutputSize();
        page->GetWindow().SetPosSize(0, 0, size.width, size.height);
        pane.Show();
        if (variant == "advanced") {
            (void)gui::test::SetByName(pane, "!ItemSearchTabControl", "2");
            // A condition being built shows the value's editor.
            (void)gui::test::SetByName(pane, "!FilterAdvancedConditionPropertyList", "Title");
        }
        grabbed = gui::test::Grab(pane, argv[1]);
        // The page lives in the pane, so it is destroyed before the pane's window, and both before
        // the providers are removed.
        page.reset();
        pane.Destroy();
    }
    TwHookRegistry::Get().RemoveProviders();
    if (!grabbed) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "item_search_grab", std::string("cannot write ") + argv[1]);
        return 1;
    }
    return 0;
}
