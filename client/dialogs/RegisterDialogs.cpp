/*
 * Connects the filter and style dialogs to the hook registry. Each hook serves both tasks and
 * events: the function behind it picks the dialog by the kind it is given, runs it on the stack
 * and returns its end code.
 */
#include "client/dialogs/RegisterDialogs.h"

#include "client/dialogs/TwEventFilterDialog.h"
#include "client/dialogs/TwEventStyleDialog.h"
#include "client/dialogs/TwTaskFilterDialog.h"
#include "client/dialogs/TwTaskStyleDialog.h"
#include "client/session/TwHookRegistry.h"

namespace {

// kind "Task" opens the task filters, any other the event filters.
int RunFilterDialog(const gui::Window& parent, const binding::UString& kind, TwRunningOptionsState* state,
                    const LocalDataViewRef& dataView, const binding::UString& calendarUid) {
    if (kind == binding::UString(u"Task")) return TwTaskFilterDialog(parent, state, dataView, calendarUid).Execute();
    return TwEventFilterDialog(parent, state, dataView, calendarUid).Execute();
}

// kind "Task" opens the task styles, any other the event styles.
int RunStyleDialog(const gui::Window& parent, const binding::UString& kind, TwRunningOptionsState* state,
                   const LocalDataViewRef& dataView, const binding::UString& calendarUid) {
    // The same word as in RunFilterDialog; if the two tests differed, one list could get task
    // filters together with event styles.
    if (kind == binding::UString(u"Task")) return TwTaskStyleDialog(parent, state, dataView, calendarUid).Execute();
    return TwEventStyleDialog(parent, state, dataView, calendarUid).Execute();
}

}  // namespace

void RegisterDialogs() {
    TwHookRegistry::Get().SetFilterDialog(&RunFilterDialog);
    TwHookRegistry::Get().SetStyleDialog(&RunStyleDialog);
}

// Sets both hooks back to null, so that the registry no longer refers to the local functions
// above.
void UnregisterDialogs() {
    TwHookRegistry::Get().SetFilterDialog(nullptr);
    TwHookRegistry::Get().SetStyleDialog(nullptr);
}
