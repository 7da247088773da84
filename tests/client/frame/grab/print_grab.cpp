// Draws the print windows for docs/screens, offscreen at the tests' font:
//   print_grab templates FOLDER OUT.png  the template dialog over the print
//                                        templates of FOLDER (copied to a
//                                        scratch template folder)
//   print_grab print OUT.png             the print dialog
//   print_grab setup OUT.png             the printer-setup dialog
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "client/forms/TwControlFactory.h"
#include "client/frame/TwPrintRange.h"
#include "client/frame/TwPrintTemplateList.h"
#include "client/frame/TwPrintTemplatesDialog.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/print_dialog.h"
#include "platform/gui/printer.h"
#include "platform/gui/printer_setup_dialog.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Draws one of three dialogs, chosen by the first argument: each is run with a scripted Cancel and
// its window is grabbed after Execute returns, while the dialog object still exists. The template
// mode first copies the given folder into a scratch share path and builds its list from there.
// Failures, wrong usage included, end in Fail, which reports the reason and supplies the exit code
// 1.
int Fail(const std::string& why) {
    tools::Diagnose(tools::DiagnosticLevel::kError, "print_grab", why);
    return 1;
}

int GrabTemplates(const std::string& folder, const std::string& out) {
    test_support::TempFolder share("print_grab");
    std::error_code error;
    fs::create_directories(share / "wizard", error);
    // Opening and stepping set error instead of throwing; a folder that cannot be opened gives the
    // end iterator, so the loop is skipped.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Copies regular files only, so a subfolder in the source sets error and ends the copying.
        fs::copy_file(it->path(), share / "wizard" / it->path().filename(), error);
        // Leaves before the increment, which would overwrite the copy's error with its own result.
        if (error) break;
    }
    if (error || !share.IsValid()) return Fail("cannot copy the templates of " + folder);
    // Set before the list is made, since the list finds its templates under the share path.
    gui::PathSettingsTable::Get().SetPath(gui::kPathShare, share.Text());
    TwPrintTemplateList list(binding::UString(u"event"));
    if (list.GetCount() == 0) return Fail("no event templates in " + folder);
    TwPrintRange range;
    range.Name = binding::UString(u"week");
    // 8 March 2027 is a Monday, so the range is one whole week up to Sunday, matching its name.
    range.StartDate = tools::Date(20270308);
    range.EndDate = tools::Date(20270314);
    TwPrintTemplatesDialog dialog(gui::Window(), list, range);
    dialog.SetSelection(list.Find(binding::UString(u"week")));
    gui::test::ScriptDialog({"!Cancel"});
    (void)dialog.Execute();
    return gui::test::Grab(dialog.GetWindow(), out) ? 0 : Fail("cannot write " + out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool templates = args.size() == 3 && args[0] == "templates";
    // The size is tested before args[0] is read, so a call without arguments is caught here.
    // "templates FOLDER" without a picture name has two entries, but the first is neither print
    // nor setup, so it gets the usage text too.
    if (!templates && (args.size() != 2 || (args[0] != "print" && args[0] != "setup"))) {
        return Fail("usage: print_grab templates FOLDER OUT.png | print OUT.png | setup OUT.png");
    }
    gui::test::Enable();
    RegisterFormControlCreators();
    CreateResourceManager();
    if (templates) return GrabTemplates(args[1], args[2]);
    gui::Printer printer;
    // One script serves both modes below, as only one of the two dialogs runs in a call.
    gui::test::ScriptDialog({"!Cancel"});
    if (args[0] == "print") {
        gui::PrintDialog dialog(gui::Window(), printer);
        dialog.SetOptionsHandler([] { return int16_t{0}; });
        (void)dialog.Execute();
        return gui::test::Grab(dialog.GetWindow(), args[1]) ? 0 : Fail("cannot write " + args[1]);
    }
    gui::PrinterSetupDialog dialog(gui::Window(), printer);
    (void)dialog.Execute();
    return gui::test::Grab(dialog.GetWindow(), args[1]) ? 0 : Fail("cannot write " + args[1]);
}
