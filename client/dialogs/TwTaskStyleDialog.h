// The style dialog of task folders (form 324): the task list's layout.
#pragma once

#include <cstdint>

#include "client/dialogs/TwStyleDialog.h"

class TwTaskStyleDialog final : public TwStyleDialog {
public:
    static constexpr uint16_t kForm = 324;
    static constexpr char16_t kKind[] = u"TaskStyle";
    static constexpr uint16_t kTitleText = 374;

    // Over the running options of a frame: the dialog keeps its own list.
    TwTaskStyleDialog(const gui::Window& parent, TwRunningOptionsState* state, const LocalDataViewRef& dataView,
                      const binding::UString& calendarUid);
    // Over a list its caller keeps and stores.
    TwTaskStyleDialog(const gui::Window& parent, TwOptionSetList& list, const LocalDataViewRef& dataView,
                      const binding::UString& calendarUid);

    TwBrowserConfig* GetBrowserConfig() const override;
};
