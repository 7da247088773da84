// Our macros that make and edit print templates, in a small form (7210):
// "SchedulePrinting.ScheduleWizard.MASMain(kind)" makes a new template of
// the kind in the last template folder under the first free name from
// "tw11.vor"; "SchedulePrinting.ScheduleWizardEx.ScheduleEdit(kind, url,
// title)" edits the template file at url, which must lie in a template
// folder. Both ask for the title and the printout (days, tasks or the
// selection); a cancel writes nothing. A new file never replaces one that
// exists; an edited one is written whole before it replaces the old.
#pragma once

#include <string_view>

#include "platform/binding/ustring.h"

class TwTemplateWizard {
public:
    static constexpr std::u16string_view kNewMacro = u"SchedulePrinting.ScheduleWizard.MASMain";
    static constexpr std::u16string_view kEditMacro = u"SchedulePrinting.ScheduleWizardEx.ScheduleEdit";

    // True when a template was written.
    static bool Create(const binding::UString& kind);
    static bool Edit(const binding::UString& kind, const binding::UString& url, const binding::UString& title);
    // Puts both macros on the macro registry.
    static void Register();
};
