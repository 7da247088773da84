/*
 * Runs the search page of one frame and passes its conditions on to the frame being searched.
 * BindTarget comes first, since it settles the target, its options and the kind of page that
 * ShowSearchPage creates. Nearly every action then goes through ApplySearch, which carries the
 * conditions from page to options to target. The page's buttons call back through Guarded, so a
 * failure ends in a message box.
 */
#include "client/dialogs/TwItemSearch.h"

#include <exception>
#include <string>

#include "client/dialogs/TwEventSearchPage.h"
#include "client/dialogs/TwTaskSearchPage.h"
#include "client/frame/TwDispatchChain.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwFrame.h"
#include "client/options/TwFilterOptions.h"
#include "client/session/PostMessageBox.h"
#include "core/values/TwResId.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

TwItemSearch::TwItemSearch(TwFrame& frame, const gui::Window& pane) : frame_(frame), pane_(pane) {}

TwItemSearch::~TwItemSearch() {
    // The posted job captures this object, so a pending one must be withdrawn before the members
    // go.
    if (freeEvent_ != 0) (void)gui::Application::RemoveUserEvent(freeEvent_);
    if (page_) {
        page_.reset();
        HoldPage(gui::Window());
    }
    hidden_.clear();
}

std::unique_ptr<TwItemSearchForm> TwItemSearch::Make(TwFrame& frame, const gui::Window& pane) {
    return std::make_unique<TwItemSearch>(frame, pane);
}

void TwItemSearch::BindTarget(const UString& targetName, bool events) {
    targetName_ = targetName;
    eventSearch_ = events;
    target_ = frame_.FindFrame(UString(events ? kEventTarget : kTaskTarget),
                               TwFrame::kFindInAncestors | TwFrame::kFindInChildren);
    // Options of another type give null, as a missing target does; ApplySearch then skips storing.
    options_ = target_ != nullptr ? dynamic_cast<TwFilterOptions*>(target_->FindOptions(
                                        UString(events ? kEventOptions : kTaskOptions), TwFrame::OptionSlot::kSearch))
                                  : nullptr;
}

void TwItemSearch::ShowSearchPage(bool show, bool calendarButtons) {
    calendarButtons_ = calendarButtons;
    if (!show) {
        HidePage();
        return;
    }
    if (page_) return;
    if (eventSearch_) {
        // Kept in a variable of the concrete type until the forward and backward links are set;
        // task pages get no such links.
        auto page = std::make_unique<TwEventSearchPage>(pane_, frame_.GetLocalDataView(), targetName_);
        page->SetForwardLink([this] { return Guarded(&TwItemSearch::SearchForward); });
        page->SetBackwardLink([this] { return Guarded(&TwItemSearch::SearchBackward); });
        page_ = std::move(page);
    } else {
        page_ = std::make_unique<TwTaskSearchPage>(pane_, frame_.GetLocalDataView(), targetName_);
    }
    HoldPage(page_->GetWindow());
    page_->Activate();
    page_->SetEndLink([this] { return Guarded(&TwItemSearch::EndSearch); });
    page_->SetStartLink([this] { return Guarded(&TwItemSearch::StartSearch); });
    if (eventSearch_) page_->ShowStartButtons(calendarButtons_);
    // Loading must come before ApplySearch, which stores the page back into the options: a page
    // not yet loaded would overwrite the stored conditions.
    page_->LoadOptions(options_);
    ApplySearch(true, false);
}

void TwItemSearch::HidePage() {
    if (!page_) return;
    // Out of sight and out of the pane now; freed once the handler that
    // may be running on it returned.
    page_->GetWindow().Show(false);
    HoldPage(gui::Window());
    hidden_.push_back(std::move(page_));
    // One pending job is enough, as it frees all pages hidden by the time it runs.
    if (freeEvent_ == 0) {
        freeEvent_ = gui::Application::PostUserEvent([this](uint32_t) {
            // Reset first, so that the destructor does not try to remove a job that has already
            // run and the next hidden page posts a new one.
            freeEvent_ = 0;
            FreeHiddenPages();
        });
    }
    // Without an event loop to free it later, it stays until the search goes.
}

void TwItemSearch::FreeHiddenPages() {
    std::vector<std::unique_ptr<TwItemSearchPage>> hidden = std::move(hidden_);
    hidden_.clear();
}

// The order carries the data: the page goes into the options, SearchOn is set, and only then does
// the target receive them. With keep set, on has no effect. Without a page the options go out as
// last stored.
void TwItemSearch::ApplySearch(bool on, bool keep) {
    if (options_ != nullptr && page_) (void)page_->StorePages(options_);
    if (options_ != nullptr && !keep) options_->SearchOn = on ? 1 : 0;
    if (target_ != nullptr) target_->SetSearchOptions(options_);
}

void TwItemSearch::ClearSearch() {
    // This still stores an open page's conditions, so they are there when the page is next shown.
    ApplySearch(false, false);
}

int TwItemSearch::StartSearch() {
    ApplySearch(true, false);
    return 0;
}

int TwItemSearch::SearchForward() {
    // Applied first, so that the views have the current conditions before the command makes them
    // search.
    ApplySearch(true, false);
    DispatchToRoot(UString(kForwardCommand));
    return 0;
}

int TwItemSearch::SearchBackward() {
    ApplySearch(true, false);
    DispatchToRoot(UString(kBackwardCommand));
    return 0;
}

int TwItemSearch::EndSearch() {
    // Comes before closing the form, while the page is still there to be stored.
    ClearSearch();
    CloseSearchForm();
    return 0;
}

void TwItemSearch::CloseSearchForm() {
    // With the pane already out of sight, the command is not sent.
    if (!pane_.IsVisible()) return;
    TwFrame* parent = frame_.GetParent();
    if (parent == nullptr) return;
    const UString url(kFormCommand);
    if (TwCommandDispatcher* dispatcher = parent->GetWindowProvider().QueryDispatch(TwDispatchRequest(url))) {
        dispatcher->Execute(url);
    }
}

void TwItemSearch::DispatchToRoot(const UString& url) {
    TwFrame* root = frame_.GetRoot();
    TwDispatchChain* chain = root != nullptr ? root->GetWindowDispatchChain() : nullptr;
    if (chain == nullptr) return;
    TwDispatchRequest request(url);
    request.SearchFlags = TwDispatchRequest::kDefaultSearchFlags;
    // Nobody searching the views' events: the step is dropped.
    if (TwCommandDispatcher* dispatcher = chain->QueryDispatch(request)) dispatcher->Execute(url);
}

// A failure to apply the conditions does not stop the button update below. Mode 5, the event list,
// turns the forward and backward buttons off; any other mode turns them on.
void TwItemSearch::OnTargetViewChanged(uint16_t mode) {
    try {
        ApplySearch(true, true);
    } catch (const std::exception& failure) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "dialogs", std::string("the item search: ") + failure.what());
        // The view is being switched: the box comes once that is done.
        PostMessageBox(gui::kMessageOk | gui::kMessageError, binding::Narrow(TwResId(kSearchFailed).LoadUString()),
                       kSearchFailed);
    }
    if (eventSearch_ && page_) {
        calendarButtons_ = mode != kEventListMode;
        page_->ShowStartButtons(calendarButtons_);
    }
}

bool TwItemSearch::IsSearchActive() const {
    // An open page counts as active even with SearchOn at 0, and SearchOn counts without a page.
    return (options_ != nullptr && options_->SearchOn != 0) || page_ != nullptr;
}

// Catches what derives from std::exception and returns 0, the same value the button methods give
// on success, so the caller cannot tell a failure by the result.
int TwItemSearch::Guarded(int (TwItemSearch::*work)()) {
    try {
        return (this->*work)();
    } catch (const std::exception& failure) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "dialogs", std::string("the item search: ") + failure.what());
        (void)gui::MessageBox(pane_, gui::kMessageOk | gui::kMessageError,
                              binding::Narrow(TwResId(kSearchFailed).LoadUString()), kSearchFailed)
            .Execute();
        return 0;
    }
}
