/*
 * Wires a form's three search buttons to their actions and ties the filter pages to the life of
 * the form. Activate binds the buttons first, then makes and attaches the page handlers, and shows
 * the window last. A click looks up its link when it happens, so an owner may set or replace links
 * after Activate. The button handlers capture this, and the destructor clears them before it lets
 * the page handlers go.
 */
#include "client/dialogs/TwItemSearchPage.h"

#include "client/forms/FmxControl.h"
#include "client/forms/FmxZOrderControl.h"
#include "core/values/TwResId.h"

using binding::UString;

namespace {

FmxFormServices::DataView FormDataView(const LocalDataViewRef& dataView) {
    return dataView.ref ? FmxFormServices::DataView(dataView.ref.get()) : FmxFormServices::DataView();
}

}  // namespace

TwItemSearchPage::TwItemSearchPage(const gui::Window& parent, uint16_t form, bool events,
                                   const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwFormTabPage(parent, TwResId(form), nullptr, 0, 0, FormDataView(dataView), calendarUid),
      propertyTable_(std::make_unique<TwFilterPropertyTable>(events)) {}

TwItemSearchPage::~TwItemSearchPage() {
    // The buttons are the form's windows: their handlers point here.
    SetClick(startButton_, nullptr);
    SetClick(endButton_, nullptr);
    SetClick(clearButton_, nullptr);
    // The filter page handlers hold windows of the form: they go first.
    conditionsPage_.reset();
    detailsPage_.reset();
}

void TwItemSearchPage::Activate() {
    BindButtons();
    CreatePageHandlers();
    AttachPages();
    GetWindow().Show();
}

gui::Window TwItemSearchPage::FindWindow(const char16_t* name) {
    FmxControl* control = GetControlList().Find(UString(name), nullptr);
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

void TwItemSearchPage::SetClick(gui::Window& button, std::function<void()> handler) {
    // A form without the button gives an empty window, which is passed over, so all three buttons
    // are optional.
    if (!button.IsEmpty()) button.SetClickHandler(std::move(handler));
}

void TwItemSearchPage::BindButtons() {
    startButton_ = FindWindow(kStartButton);
    endButton_ = FindWindow(kEndButton);
    clearButton_ = FindWindow(kClearButton);
    SetClick(startButton_, [this] { Call(startLink_); });
    SetClick(endButton_, [this] { Call(endLink_); });
    SetClick(clearButton_, [this] { Clear(); });
}

void TwItemSearchPage::LoadOptions(const TwFilterOptions* options) {
    if (options != nullptr) {
        LoadPages(options);
    } else {
        Clear();
    }
}

void TwItemSearchPage::ShowStartButtons(bool calendar) {
    FmxControl* control = GetControlList().Find(UString(kStartButtons), nullptr);
    // The cast below needs this kind check; a form without the control, or with another kind under
    // that name, is left as it is.
    if (control == nullptr || !control->IsKindOf(FmxTypeTag::kZOrder)) return;
    static_cast<FmxZOrderControl*>(control)->ShowChildByName(UString(calendar ? kCalendarButtons : kListButtons));
}
