/*
 * Builds the task form's content on top of the schedule base. New items are clones of the class's
 * default task, so edits leave the shared default alone. The "!Participants" control makes its
 * window through a callback that stores it in participants_, so GetParticipantBrowser gives null
 * until then. The page shown travels through the frame's style options: StorePages writes it and
 * GetInitialPage reads it for a later form.
 */
#include "client/itemforms/TwTaskFormularContent.h"

#include <memory>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxGenericControl.h"
#include "client/frame/TwFrame.h"
#include "client/itemforms/TwClientTask.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwParticipantBrowser.h"
#include "client/itemforms/TwTaskParticipantsWindow.h"
#include "client/options/TwTaskStyleOptions.h"

TwTaskFormularContent::TwTaskFormularContent(TwFormular& form, UString typeName)
    : TwScheduleItemFormularContent(form, std::move(typeName)) {
    form.GetFrame().SetOptionsPrefix(UString(kOptionsPrefix));
}

void TwTaskFormularContent::Create(TwFormular& form, const UString& typeName) {
    form.AdoptContent(std::make_unique<TwTaskFormularContent>(form, typeName));
}

TwObject::Ptr TwTaskFormularContent::CreateItem() const {
    return TwClientTask::Class()->GetDefaultObject()->Clone();
}

void TwTaskFormularContent::ControlChanged(FmxControl& control) {
    if (IsClosing()) return;
    // Handled here and not passed to the base: the participants come from the list window, and
    // TakeBackParticipants leaves the item's own alone while that list still waits to be filled.
    if (control.GetName() == UString(kParticipantsControl)) {
        TakeBackParticipants();
        return;
    }
    TwScheduleItemFormularContent::ControlChanged(control);
}

void TwTaskFormularContent::StorePages() {
    TwScheduleItemFormularContent::StorePages();
    // Without this test a form that has no controls would store page 0 over a remembered page such
    // as 2.
    if (IsClosing() || GetTopControl() == nullptr) return;
    if (auto* style = dynamic_cast<TwTaskStyleOptions*>(
            GetForm().GetFrame().FindOptions(UString(kStyleOptions), TwFrame::OptionSlot::kHolder))) {
        style->DetailsPage = GetShownPage();
    }
}

uint16_t TwTaskFormularContent::GetInitialPage() const {
    const auto* style = dynamic_cast<const TwTaskStyleOptions*>(
        GetForm().GetFrame().FindOptions(UString(kStyleOptions), TwFrame::OptionSlot::kHolder));
    return style != nullptr ? style->DetailsPage : 0;
}

TwTaskFormularContent::~TwTaskFormularContent() {
    // The page's windows go before the controls that hold them.
    participants_.reset();
}

void TwTaskFormularContent::InstallControlCreators() {
    TwScheduleItemFormularContent::InstallControlCreators();
    FmxControl* control = FindControl(UString(kParticipantsControl));
    // The cast below is unchecked, so the kind is tested first; a form without the control gets no
    // participants window.
    if (control != nullptr && control->IsKindOf(FmxTypeTag::kGeneric)) {
        static_cast<FmxGenericControl*>(control)->SetWindowCreator(&CreateParticipantsWindow,
                                                                   reinterpret_cast<uintptr_t>(this));
    }
}

gui::Window TwTaskFormularContent::CreateParticipantsWindow(const gui::Window& parent, uintptr_t self) {
    // Must be the same pointer type that InstallControlCreators turned into the number.
    auto* content = reinterpret_cast<TwTaskFormularContent*>(self);
    TwFrame& frame = content->GetForm().GetFrame();
    content->participants_ = std::make_unique<TwTaskParticipantsWindow>(
        parent, frame.GetLocalDataView(), &frame, content->FindParticipantBrowserConfig(kOptionsPrefix));
    // The hook keeps a bare pointer to the content, which owns the window and resets it in its
    // destructor.
    content->participants_->GetBrowser().SetSendAsMailHook([content] { content->SendAsMail(); });
    return content->participants_->GetWindow();
}

TwParticipantBrowser* TwTaskFormularContent::GetParticipantBrowser() {
    return participants_ != nullptr ? &participants_->GetBrowser() : nullptr;
}

void TwTaskFormularContent::FillParticipantsPage(const TwParticipantList& list) { FillParticipantList(list); }
