// The two filter pages a form shows (simple and advanced conditions) with
// the operations that load, store and describe a filter page by page. A
// filter dialog or search page embeds it and makes the handlers over its
// own form whenever the form is built.
#pragma once

#include <memory>

#include "client/dialogs/TwFilterConditionsPage.h"
#include "client/dialogs/TwFilterDetailsPage.h"
#include "platform/binding/ustring.h"
#include "platform/gui/list_box.h"

class FmxControl;
struct TwFilterOptions;

class TwFilterPages {
public:
    static constexpr char16_t kDetailsPage[] = u"!TabPage_Filter_Details";
    // Every simple conditions page's name holds it.
    static constexpr char16_t kConditionsPagePart[] = u"!TabPage_Filter2_";

    TwFilterPages() = default;
    virtual ~TwFilterPages() = default;
    TwFilterPages(const TwFilterPages&) = delete;
    TwFilterPages& operator=(const TwFilterPages&) = delete;

    // Makes the owner's two handlers anew, releasing the earlier ones.
    virtual void CreatePageHandlers() = 0;
    // Binds the handlers to the owner's two tab pages.
    virtual void AttachPages() = 0;

    void BindPages(FmxControl* conditionsPage, FmxControl* detailsPage);
    void LoadPages(const TwFilterOptions* options);
    bool StorePages(TwFilterOptions* options);
    // Enables the page's handler when there are options, and loads them.
    void LoadPage(const binding::UString& page, const TwFilterOptions* options);
    // Whether the page changed options.
    bool StorePage(const binding::UString& page, TwFilterOptions* options);
    void DescribeFilter(const TwFilterOptions* options, gui::ListBox* list);
    // False when the user stays on the details page to finish a condition.
    bool ConfirmDetailsPage(const binding::UString& page);

    TwFilterConditionsPage* GetConditionsPage() const { return conditionsPage_.get(); }
    TwFilterDetailsPage* GetDetailsPage() const { return detailsPage_.get(); }

protected:
    std::unique_ptr<TwFilterConditionsPage> conditionsPage_;
    std::unique_ptr<TwFilterDetailsPage> detailsPage_;
};
