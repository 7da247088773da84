// Draws a form of the library's resource file offscreen, as the tests see
// it, and writes its picture: form_picture FORM OUT.png [NAME=VALUE ...].
// The steps fill the controls before the picture is taken; a fixed text's
// "$(ARG1)" and "$(ARG2)" show sample values.
#include <cstdlib>
#include <string>
#include <vector>

#include "client/forms/FmxEditControl.h"
#include "client/forms/FmxValueBinding.h"
#include "client/forms/TwControlFactory.h"
#include "client/forms/TwFormDialog.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"

namespace {

binding::UString Replace(binding::UString text, const char16_t* mark, const char16_t* value) {
    const int32_t at = text.Find(binding::UString(mark));
    if (at == binding::UString::kNotFound) return text;
    return text.Copy(0, at) + binding::UString(value) + text.Copy(at + binding::UString(mark).Length());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "form_picture", "usage: form_picture FORM OUT.png [NAME=VALUE ...]");
        return 2;
    }
    gui::test::Enable();  // offscreen, the tests' font: the picture matches what the tests see
    RegisterFormControlCreators();
    CreateResourceManager();
    if (GetResourceManager() == nullptr) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "form_picture", "tw517.res not found beside bin");
        return 1;
    }
    const int form = std::atoi(argv[1]);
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
    std::vector<std::string> steps(argv + 3, argv + argc);
    steps.push_back("!Cancel");
    gui::test::ScriptDialog(steps);
    (void)dialog.Execute();
    if (!gui::test::Grab(dialog.GetWindow(), argv[2])) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "form_picture", std::string("cannot write ") + argv[2]);
        return 1;
    }
    return 0;
}
