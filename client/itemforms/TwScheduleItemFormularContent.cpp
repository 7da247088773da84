#include "client/itemforms/TwScheduleItemFormularContent.h"

#include <string_view>

#include "client/forms/FmxComboBoxControl.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxGenericControl.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwFrame.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwLinksListBox.h"
#include "client/itemforms/TwParticipantBrowser.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "client/options/TwTaskStyleOptions.h"
#include "core/items/TwScheduleItem.h"
#include "core/values/TwResId.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

TwScheduleItemFormularContent::TwScheduleItemFormularContent(TwFormular& form, UString typeName)
    : TwItemFormularContent(form, std::move(typeName)),
      openCall_([this](uint32_t argument) { OpenAttachment(reinterpret_cast<TwLinksListBox*>(argument)); }) {}

TwScheduleItemFormularContent::~TwScheduleItemFormularContent() {
    openCall_.Cancel();
    BeginClosing();
    links_.reset();
}

void TwScheduleItemFormularContent::InstallControlCreators() {
    FmxControl* control = FindControl(UString(kAttachments));
    if (control != nullptr && control->IsKindOf(FmxTypeTag::kGeneric)) {
        static_cast<FmxGenericControl*>(control)->SetWindowCreator(&CreateLinksWindow,
                                                                   reinterpret_cast<uintptr_t>(this));
    }
}

gui::Window TwScheduleItemFormularContent::CreateLinksWindow(const gui::Window& parent, uintptr_t self) {
    auto* content = reinterpret_cast<TwScheduleItemFormularContent*>(self);
    content->links_ = std::make_unique<TwLinksListBox>(parent);
    content->links_->SetOpenHandler([content] { content->OpenAttachment(content->links_.get()); });
    return content->links_->GetWindow();
}

void TwScheduleItemFormularContent::LoadPages(const TwPropertyNameList& names, bool full) {
    TwItemFormularContent::LoadPages(names, full);
    if (links_ == nullptr) return;
    bool linksChanged = full;
    for (uint16_t i = names.Count(); i-- > 0 && !linksChanged;) {
        linksChanged = names.At(i)->PropertyName == UString(kLinks);
    }
    if (linksChanged) {
        if (const auto* item = dynamic_cast<const TwScheduleItem*>(GetItem())) links_->SetLinks(item->Links);
    }
    if (full) links_->SetChangeCallback([this] { AttachmentsChanged(); });
}

void TwScheduleItemFormularContent::ControlChanged(FmxControl& control) {
    if (IsClosing()) return;
    if (control.GetName() == UString(kAttachments)) {
        auto* item = dynamic_cast<TwScheduleItem*>(GetItem());
        if (item != nullptr && links_ != nullptr) links_->GetLinks(item->Links);
        return;
    }
    TwItemFormularContent::ControlChanged(control);
}

void TwScheduleItemFormularContent::PageActivated(const UString& pageName) {
    UString participants;
    GetParticipantsPageName(participants);
    if (participants.IsEmpty() || pageName != participants) return;
    if (const auto* item = dynamic_cast<const TwScheduleItem*>(GetItem())) FillParticipantsPage(item->Participants);
}

void TwScheduleItemFormularContent::AttachmentsChanged() {
    if (FmxControl* control = FindControl(UString(kAttachments))) ControlChanged(*control);
    (void)GetForm().StoreItemOrTell();
}

bool TwScheduleItemFormularContent::IsCommandUrl(const UString& url) {
    std::u16string_view text = url.View();
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
    for (const std::u16string_view prefix : {std::u16string_view(u"macro:"), std::u16string_view(u".rox:")}) {
        if (text.size() < prefix.size()) continue;
        bool same = true;
        for (size_t i = 0; i < prefix.size() && same; ++i) {
            char16_t c = text[i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            same = c == prefix[i];
        }
        if (same) return true;
    }
    return false;
}

void TwScheduleItemFormularContent::OpenAttachment(TwLinksListBox* list) {
    if (list != nullptr) {
        openCall_.Post(0);
        return;
    }
    if (links_ == nullptr) return;
    const UString url = links_->GetSelectedUrl();
    if (url.IsEmpty()) return;
    if (IsCommandUrl(url)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "itemforms", "a link that runs a command was not opened");
        gui::MessageBox box(GetForm().GetWindow(), gui::kMessageOk | gui::kMessageWarning,
                            binding::Narrow(TwResId(kRefusedLinkText).LoadUString()), kRefusedLinkText);
        (void)box.Execute();
        return;
    }
    TwFrame& frame = GetForm().GetFrame();
    if (FindComponentFactory(url) != nullptr) {
        (void)DispatchCommand(&frame.GetWindowProvider(), url);
        return;
    }
    if (TwFrame* root = frame.GetRoot()) root->OpenComponent(url, UString(kBlankTarget), false);
}

void TwScheduleItemFormularContent::FillCategories() {
    FmxControl* control = FindControl(UString(kCategories));
    if (control != nullptr && control->IsKindOf(FmxTypeTag::kComboBox)) static_cast<FmxComboBoxControl*>(control)->FillEntries();
}

void TwScheduleItemFormularContent::TakeParticipantsBack() {
    TwParticipantBrowser* browser = GetParticipantBrowser();
    auto* item = dynamic_cast<TwScheduleItem*>(GetItem());
    if (participantsPending_ || browser == nullptr || item == nullptr) return;
    (void)item->Participants.Assign(browser->GetParticipants());
}

void TwScheduleItemFormularContent::FillParticipantList(const TwParticipantList& list) {
    TwParticipantBrowser* browser = GetParticipantBrowser();
    if (!participantsPending_ || browser == nullptr) return;
    // A copy: the item's list may change under the shown one.
    const TwParticipantList copy = list;
    browser->SetParticipants(copy);
    participantsPending_ = false;
}

TwParticipantBrowserConfig& TwScheduleItemFormularContent::FindParticipantBrowserConfig(const char16_t* kind) {
    TwFrame& frame = GetForm().GetFrame();
    const UString name = UString(kind) + UString(u"StyleOptions");
    TwObject* options = frame.FindOptions(name, TwFrame::OptionSlot::kHolder);
    if (auto* event = dynamic_cast<TwEventStyleOptions*>(options)) return event->EventParticipantBrowserConfig;
    if (auto* task = dynamic_cast<TwTaskStyleOptions*>(options)) return task->TaskParticipantBrowserConfig;
    if (ownParticipantConfig_ == nullptr) ownParticipantConfig_ = std::make_unique<TwParticipantBrowserConfig>();
    return *ownParticipantConfig_;
}
