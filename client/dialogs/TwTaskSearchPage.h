// The item search form of the task list (form 361): the task filter's
// conditions, one start button.
#pragma once

#include <cstdint>

#include "client/dialogs/TwItemSearchPage.h"

class TwTaskSearchPage final : public TwItemSearchPage {
public:
    static constexpr uint16_t kForm = 361;

    TwTaskSearchPage(const gui::Window& parent, const LocalDataViewRef& dataView, const binding::UString& calendarUid);

    void CreatePageHandlers() override;
    void AttachPages() override;
    void Clear() override;
};
