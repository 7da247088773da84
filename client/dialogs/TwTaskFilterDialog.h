// The filter dialog of task folders (form 316).
#pragma once

#include <cstdint>

#include "client/dialogs/TwFilterDialog.h"

// Fixes the form, kind and titles of the filter dialog for task folders and supplies its page
// handlers, with one constructor over a list the caller passes in and one over a running options
// state, which alone needs the kind.
class TwTaskFilterDialog final : public TwFilterDialog {
public:
    static constexpr uint16_t kForm = 316;
    static constexpr char16_t kKind[] = u"TaskFilter";
    static constexpr uint16_t kTitleText = 337;
    static constexpr uint16_t kConditionsTitleText = 339;

    TwTaskFilterDialog(const gui::Window& parent, TwOptionSetList& list, const LocalDataViewRef& dataView,
                       const binding::UString& calendarUid);
    TwTaskFilterDialog(const gui::Window& parent, TwRunningOptionsState* state, const LocalDataViewRef& dataView,
                       const binding::UString& calendarUid);

    void CreatePageHandlers() override;
    void AttachPages() override;

private:
    void SetUp();
};
