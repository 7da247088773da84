// The item search form of the event views (form 360): the event filter's
// conditions, with a start button for the event list and a forward and a
// backward search for the calendar views, one set shown at a time.
#pragma once

#include <cstdint>

#include "client/dialogs/TwItemSearchPage.h"

class TwEventSearchPage final : public TwItemSearchPage {
public:
    static constexpr uint16_t kForm = 360;
    static constexpr char16_t kForwardButton[] = u"!itemsearch_forward";
    static constexpr char16_t kBackwardButton[] = u"!itemsearch_backward";

    TwEventSearchPage(const gui::Window& parent, const LocalDataViewRef& dataView, const binding::UString& calendarUid);
    ~TwEventSearchPage() override;

    void BindButtons() override;
    void CreatePageHandlers() override;
    void AttachPages() override;
    void Clear() override;

    void SetForwardLink(Link link) { forwardLink_ = std::move(link); }
    void SetBackwardLink(Link link) { backwardLink_ = std::move(link); }

private:
    gui::Window forwardButton_;
    gui::Window backwardButton_;
    Link forwardLink_;
    Link backwardLink_;
};
