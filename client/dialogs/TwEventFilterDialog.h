// The filter dialog of event folders (form 315).
#pragma once

#include <cstdint>

#include "client/dialogs/TwFilterDialog.h"

class TwEventFilterDialog final : public TwFilterDialog {
public:
    static constexpr uint16_t kForm = 315;
    static constexpr char16_t kKind[] = u"EventFilter";
    // Text resources loaded by SetUp: the first for the base title, the second for a label on the
    // form.
    static constexpr uint16_t kTitleText = 336;
    static constexpr uint16_t kConditionsTitleText = 338;

    // Works on option sets in a list supplied by the caller.
    TwEventFilterDialog(const gui::Window& parent, TwOptionSetList& list, const LocalDataViewRef& dataView,
                        const binding::UString& calendarUid);
    // Works on running options instead; kKind is passed to the base with them.
    TwEventFilterDialog(const gui::Window& parent, TwRunningOptionsState* state, const LocalDataViewRef& dataView,
                        const binding::UString& calendarUid);

    void CreatePageHandlers() override;
    void AttachPages() override;

private:
    // Shared by both constructors; creates the table that CreatePageHandlers needs.
    void SetUp();
};
