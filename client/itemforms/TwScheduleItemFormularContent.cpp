/*
 * Connects a schedule item with the controls of its form: attachments, participants, owner,
 * categories and the page chooser. Loading pushes item values into the controls, and control
 * changes are written back to the item. Participants are filled lazily: participantsPending_ marks
 * a list that the browser has not yet been given, and it controls copying in both directions.
 * Handlers can still fire while the form goes away, so much of the code checks IsClosing first.
 */
#include "client/itemforms/TwScheduleItemFormularContent.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

#include "client/forms/FmxComboBoxControl.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxGenericControl.h"
#include "client/forms/FmxTabControl.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwFrame.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwLinksListBox.h"
#include "client/itemforms/TwParticipantBrowser.h"
#include "client/itemforms/TwRecurringEventFormularContent.h"
#include "client/itemforms/TwSingleEventFormularContent.h"
#include "client/itemforms/TwTaskFormularContent.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwParticipantBrowserConfig.h"
#include "client/options/TwTaskStyleOptions.h"
#include "client/session/TwItemMail.h"
#include "client/session/TwKeyValueList.h"
#include "core/items/TwEvent.h"
#include "core/items/TwScheduleItem.h"
#include "core/values/TwResId.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/message_box.h"
#include "platform/gui/tab_control.h"
#include "platform/tools/diagnostics.h"

// The posted argument comes back as the list pointer. OpenAttachment posts 0, so the deferred call
// arrives with null and takes the branch that opens the link.
TwScheduleItemFormularContent::TwScheduleItemFormularContent(TwFormular& form, UString typeName)
    : TwItemFormularContent(form, std::move(typeName)),
      openCall_([this](uint32_t argument) { OpenAttachment(reinterpret_cast<TwLinksListBox*>(argument)); }) {}

TwScheduleItemFormularContent::~TwScheduleItemFormularContent() {
    // A pending open call is cancelled first, as it would use this object. BeginClosing then makes
    // the chooser and categories handlers return early before the links list is destroyed.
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

// The creator is a plain function, so the content travels as an integer and is cast back here. The
// content owns the list box; the caller gets only its window.
gui::Window TwScheduleItemFormularContent::CreateLinksWindow(const gui::Window& parent, uintptr_t self) {
    auto* content = reinterpret_cast<TwScheduleItemFormularContent*>(self);
    content->links_ = std::make_unique<TwLinksListBox>(parent);
    content->links_->SetOpenHandler([content] { content->OpenAttachment(content->links_.get()); });
    return content->links_->GetWindow();
}

void TwScheduleItemFormularContent::LoadPages(const TwPropertyNameList& names, bool full) {
    TwItemFormularContent::LoadPages(names, full);
    auto* item = dynamic_cast<TwScheduleItem*>(GetItem());
    auto* chooser = dynamic_cast<FmxTabControl*>(FindControl(UString(kChooser)));
    gui::TabControl tabs = chooser != nullptr ? gui::TabControl::From(chooser->GetWindow(true)) : gui::TabControl();
    // Pages count from 0 and tab ids from 1, so initial page 0 activates tab 1.
    if (!tabs.IsEmpty()) {
        // A page without a tab (or past the last) keeps the page shown.
        if (full) (void)tabs.ActivatePage(static_cast<uint16_t>(GetInitialPage() + 1));
        // Hooked once only: each further hook would wrap the one before and report a page change
        // several times. The handler already in place runs first, and closing is checked after it.
        if (!chooserHooked_) {
            chooserHooked_ = true;
            tabs.SetActivateHandler([this, chooser, placed = tabs.GetActivateHandler()] {
                if (placed) placed();
                if (IsClosing()) return;
                UString name;
                chooser->GetCurrentPageName(name);
                PageActivated(name);
            });
        }
    }
    bool linksChanged = full;
    bool participantsChanged = full;
    // A full load skips the scan, as everything counts as changed. Otherwise the names are visited
    // from the last to the first; an empty list ends the loop at once.
    for (uint16_t i = names.Count(); i-- > 0 && !full;) {
        const UString& name = names.At(i)->PropertyName;
        linksChanged = linksChanged || name == UString(kLinks);
        participantsChanged = participantsChanged || name == UString(kParticipants);
    }
    if (linksChanged && links_ != nullptr && item != nullptr) links_->SetLinks(item->Extra().Links);
    // The mark stays until the browser has been given the list, so a change that arrives while
    // another page is shown waits for PageActivated.
    if (participantsChanged) participantsPending_ = true;
    ShowParticipantsPage(full);
    if (participantsPending_ && item != nullptr && chooser != nullptr) {
        UString shown;
        UString page;
        chooser->GetCurrentPageName(shown);
        GetParticipantsPageName(page);
        if (!page.IsEmpty() && shown == page) FillParticipantsPage(item->Participants);
    }
    if (FmxControl* owner = FindControl(UString(kOwner)); owner != nullptr && item != nullptr) {
        owner->GetWindow(true).SetText(binding::Narrow(item->Owner.Name));
    }
    // Set after SetLinks above, so the form's first fill cannot reach AttachmentsChanged, which
    // would store the item.
    if (full && links_ != nullptr) links_->SetChangeCallback([this] { AttachmentsChanged(); });
    FmxControl* categories = full ? FindControl(UString(kCategories)) : nullptr;
    if (categories != nullptr && categories->IsKindOf(FmxTypeTag::kComboBox)) {
        // Categories added since the form opened are offered as well.
        gui::ComboBox::From(categories->GetWindow(true)).SetOpenHandler([this] {
            if (!IsClosing()) FillCategories();
        });
    }
}

// The reverse of the step in LoadPages: tab id 3 is page 2. Without a chooser window or a current
// tab the answer is page 0.
uint16_t TwScheduleItemFormularContent::GetShownPage() const {
    const FmxControl* chooser = FindControl(UString(kChooser));
    const gui::TabControl tabs = chooser != nullptr ? gui::TabControl::From(chooser->PeekWindow()) : gui::TabControl();
    const uint16_t id = tabs.IsEmpty() ? 0 : tabs.GetCurPageId();
    return id > 0 ? static_cast<uint16_t>(id - 1) : 0;
}

// Takes the tallest page out of the base height and puts the shown page in. With a base height of
// 500, pages of 200 and 300 and the first one shown, the result is 500 - 300 + 200 = 400.
int32_t TwScheduleItemFormularContent::GetShownPageHeight() {
    int32_t height = TwItemFormularContent::GetShownPageHeight();
    FmxControl* chooser = FindControl(UString(kChooser));
    if (height == 0 || chooser == nullptr || chooser->GetChildCount() == 0) return height;
    int32_t tallest = 0;
    for (int i = 0; i < chooser->GetChildCount(); ++i) {
        if (FmxControl* page = chooser->GetChild(i)) tallest = std::max(tallest, page->GetPrefSize(true));
    }
    // The index is limited to the last child, so shown page 5 of 3 children reads child 2.
    FmxControl* shown = chooser->GetChild(std::min<int>(GetShownPage(), chooser->GetChildCount() - 1));
    return shown != nullptr ? height - tallest + shown->GetPrefSize(true) : height;
}

void TwScheduleItemFormularContent::ItemChanged(const TwPropertyNameList& names, bool isNew) {
    TwItemFormularContent::ItemChanged(names, isNew);
    if (!isNew || IsClosing()) return;
    const UString& type = GetTypeName();
    const bool event = type == UString(TwRecurringEventFormularContent::kTypeName) ||
                       type == UString(TwSingleEventFormularContent::kTypeName);
    if (!event && type != UString(TwTaskFormularContent::kTypeName)) return;
    TwFrame* main = GetForm().GetFrame().FindFrame(UString(TwFrame::kMainFrame),
                                                   TwFrame::kFindInAncestors | TwFrame::kFindInChildren);
    // The combined view is opened only in an empty main frame; a component already there is left
    // alone.
    if (main == nullptr || main->GetComponent() != nullptr) return;
    UString url(kCombinedView);
    const auto* item = dynamic_cast<const TwEvent*>(GetItem());
    // Only events carry a start date in the URL; a task opens the view without one.
    if (event && item != nullptr) {
        // YYYYMMDD, eight digits also for early years.
        std::string date = std::to_string(item->StartDate.GetDate().GetDate());
        // A date of 9990101 has seven digits, so one zero is put in front: 09990101.
        if (date.size() < 8) date.insert(0, 8 - date.size(), '0');
        url = url + UString(u"?") + UString(kStartDateArgument) + UString(u"=") +
              UString::FromBytes(date, UString::kCharsetUtf8);
    }
    main->OpenComponent(url, UString(), false);
}

void TwScheduleItemFormularContent::SendAsMail() {
    if (IsClosing()) return;
    // The pages are written to the item and the item is stored before the mail is composed,
    // because the mail finds the item by uid, container path and calendar. A failed store ends the
    // command here.
    StorePages();
    if (!GetForm().StoreItemOrTell()) return;
    TwFrame& frame = GetForm().GetFrame();
    LocalDataView* view = frame.GetLocalDataView().object;
    if (view == nullptr) return;
    const TwKeyValueList& arguments = GetForm().GetArguments();
    UString path;
    GetContainerPath(path);
    // A failure is logged and shown to the user; the caller does not learn of it.
    try {
        ComposeItemMail(*view, arguments.GetValue(UString(TwFormular::kUidArgument)), path,
                        arguments.GetValue(UString(TwFormular::kCalendarArgument)));
    } catch (const std::exception& error) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "itemforms", std::string("no mail about the item: ") + error.what());
        gui::MessageBox box(GetForm().GetWindow(), gui::kMessageOk | gui::kMessageError,
                            binding::Narrow(TwResId(kComposeFailedText).LoadUString()) + "\n\n" + error.what(),
                            kComposeFailedText);
        (void)box.Execute();
    }
}

// Attachments bypass the base class: the links are copied from the list box straight into the
// item, through EditExtra rather than the Extra used for reading.
void TwScheduleItemFormularContent::ControlChanged(FmxControl& control) {
    if (IsClosing()) return;
    if (control.GetName() == UString(kAttachments)) {
        auto* item = dynamic_cast<TwScheduleItem*>(GetItem());
        if (item != nullptr && links_ != nullptr) links_->GetLinks(item->EditExtra().Links);
        return;
    }
    TwItemFormularContent::ControlChanged(control);
}

// Runs on each page change, yet switching back and forth does not reload the browser:
// FillParticipantList returns unless a list is pending.
void TwScheduleItemFormularContent::PageActivated(const UString& pageName) {
    UString participants;
    GetParticipantsPageName(participants);
    if (participants.IsEmpty() || pageName != participants) return;
    if (const auto* item = dynamic_cast<const TwScheduleItem*>(GetItem())) FillParticipantsPage(item->Participants);
}

// The links must reach the item through ControlChanged before it is stored, or the store would
// keep the old ones.
void TwScheduleItemFormularContent::AttachmentsChanged() {
    if (FmxControl* control = FindControl(UString(kAttachments))) ControlChanged(*control);
    (void)GetForm().StoreItemOrTell();
}

// Skips leading spaces and tabs and ignores the case of ASCII letters. " MACRO:x" matches, while
// "macros:x" does not, as its sixth character is s and not a colon.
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

// Runs in two passes. The list's open handler passes its pointer, which only posts a call; the
// posted call passes null and does the work outside that handler. The selection is read in the
// second pass, so what is selected then is what opens.
void TwScheduleItemFormularContent::OpenAttachment(TwLinksListBox* list) {
    if (list != nullptr) {
        openCall_.Post(0);
        return;
    }
    if (links_ == nullptr) return;
    const UString url = links_->GetSelectedUrl();
    if (url.IsEmpty()) return;
    // Checked before the factory lookup and the dispatch, so a command link reaches neither of
    // them.
    if (IsCommandUrl(url)) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "itemforms", "a link that runs a command was not opened");
        gui::MessageBox box(GetForm().GetWindow(), gui::kMessageOk | gui::kMessageWarning,
                            binding::Narrow(TwResId(kRefusedLinkText).LoadUString()), kRefusedLinkText);
        (void)box.Execute();
        return;
    }
    TwFrame& frame = GetForm().GetFrame();
    // A URL with a component factory is dispatched through this form's frame. Any other goes to
    // the root frame with the blank target, and nothing happens without a root.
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

// True also when there is no browser, the form is closing or no name needs a lookup. waiting is
// cleared first, so no text from an earlier call remains.
bool TwScheduleItemFormularContent::LookUpNames(std::string& waiting) {
    waiting.clear();
    TwParticipantBrowser* browser = GetParticipantBrowser();
    if (browser == nullptr || IsClosing() || !browser->HasNamesToLookUp()) return true;
    const bool done = browser->LookUpNames(waiting);
    // Done even when the lookup is unfinished, so the item gets the browser's list as it stands.
    TakeBackParticipants();
    return done;
}

// While a list is pending, the browser still shows older participants or none; copying them back
// would overwrite the item's newer list.
void TwScheduleItemFormularContent::TakeBackParticipants() {
    TwParticipantBrowser* browser = GetParticipantBrowser();
    auto* item = dynamic_cast<TwScheduleItem*>(GetItem());
    if (participantsPending_ || browser == nullptr || item == nullptr) return;
    (void)item->Participants.Assign(browser->GetParticipants());
}

// Without a pending list the browser is left as it is, so edits made there are not replaced when
// the page is shown again.
void TwScheduleItemFormularContent::FillParticipantList(const TwParticipantList& list) {
    TwParticipantBrowser* browser = GetParticipantBrowser();
    if (!participantsPending_ || browser == nullptr) return;
    // A copy: the item's list may change under the shown one.
    const TwParticipantList copy = list;
    browser->SetParticipants(copy);
    // Cleared only after the browser has the list, so a TakeBackParticipants call during
    // SetParticipants changes nothing.
    participantsPending_ = false;
}

// The options are looked up by name, so the kind "Event" asks for "EventStyleOptions". The type of
// the object found decides which configuration is returned, as a reference into those options. If
// neither type fits, this content makes one configuration of its own and returns the same one on
// later calls.
TwParticipantBrowserConfig& TwScheduleItemFormularContent::FindParticipantBrowserConfig(const char16_t* kind) {
    TwFrame& frame = GetForm().GetFrame();
    const UString name = UString(kind) + UString(u"StyleOptions");
    TwObject* options = frame.FindOptions(name, TwFrame::OptionSlot::kHolder);
    if (auto* event = dynamic_cast<TwEventStyleOptions*>(options)) return event->EventParticipantBrowserConfig;
    if (auto* task = dynamic_cast<TwTaskStyleOptions*>(options)) return task->TaskParticipantBrowserConfig;
    if (ownParticipantConfig_ == nullptr) ownParticipantConfig_ = std::make_unique<TwParticipantBrowserConfig>();
    return *ownParticipantConfig_;
}
