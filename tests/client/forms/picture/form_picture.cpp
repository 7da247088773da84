// Draws a form of the library's resource file offscreen, as the tests see
// it, and writes its picture:
//   form_picture [--res FOLDER] FORM OUT.png [NAME=VALUE ...]
// --res reads the resource file from FOLDER instead of the build's res
// folder (a test form compiled apart). The steps fill the controls before the
// picture is taken; a fixed text's "$(ARG1)" and "$(ARG2)" show sample values.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/forms/FmxEditControl.h"
#include "client/forms/FmxValueBinding.h"
#include "client/forms/TwControlFactory.h"
#include "client/forms/TwFormDialog.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/resource_manager.h"

namespace {

binding::UString Replace(binding::UString text, const char16_t* mark, const char16_t* value) {
    const int32_t at = text.Find(binding::UString(mark));
    if (at == binding::UString::kNotFound) return text;
    return text.Copy(0, at) + binding::UString(value) + text.Copy(at + binding::UString(mark).Length());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string folder;
    if (args.size() >= 2 && args[0] == "--res") {
        folder = std::filesystem::absolute(args[1]).string();
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "form_picture",
                        "usage: form_picture [--res FOLDER] FORM OUT.png [NAME=VALUE ...]");
        return 2;
    }
    gui::test::Enable();  // offscreen, the tests' font: the picture matches what the tests see
    RegisterFormControlCreators();
    if (!folder.empty()) tools::SetResourceFolder(folder);
    CreateResourceManager();
    if (GetResourceManager() == nullptr) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "form_picture",
                        "tw517.res not found in " + (folder.empty() ? std::string("the res folder beside bin") : folder));
        return 1;
    }
    const int form = std::atoi(args[0].c_str());
    if (form <= 0 || form > 0xFFFF) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "form_picture", "FORM is a resource id of 1 to 65535");
        return 2;
    }
    TwFormDialog dialog(gui::Window(), TwResId(static_cast<uint16_t>(form)), nullptr);
    if (!dialog.IsSound()) return 1;
    FmxValueBinding none;
    FmxControlList& list = dialog.GetControlList();
    for (size_t i = 0; i < list.GetCount(); ++i) {
        FmxControl* control = list.Get(i);
        if (control->GetName() != binding::UString(u"!Text")) continue;
        TwValueHolder text = control->GetValue(none);
        binding::UString shown;
        if (!ExtractUString(text, shown)) continue;
        shown = Replace(Replace(shown, u"$(ARG1)", u"ann"), u"$(ARG2)", u"Main office");
        InsertUString(text, shown);
        control->SetValue(none, text);
    }
    std::vector<std::string> steps(args.begin() + 2, args.end());
    steps.push_back("!Cancel");
    gui::test::ScriptDialog(steps);
    (void)dialog.Execute();
    if (!gui::test::Grab(dialog.GetWindow(), args[1])) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "form_picture", "cannot write " + args[1]);
        return 1;
    }
    return 0;
}
