// The common content of event and task forms: the links list of the
// "!Attachments" control (filled from the item's "Links" on a full load and
// whenever "Links" changed, taken back when the list loses the focus or
// changes), opening a link, and refilling "Categories".
//
// Opening a link never runs code, whoever put the link into the item: the
// command URLs ".rox:" and "macro:" are refused with a message; component
// URLs go through the frame's dispatch, everything else to the desktop's
// loader in a new window ("_blank"). GUI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "client/itemforms/TwItemFormularContent.h"
#include "client/session/TwMainThreadCall.h"
#include "core/items/TwParticipant.h"

class TwLinksListBox;
class TwParticipantBrowser;
struct TwParticipantBrowserConfig;

class TwScheduleItemFormularContent : public TwItemFormularContent {
public:
    static constexpr const char16_t* kAttachments = u"!Attachments";
    static constexpr const char16_t* kCategories = u"Categories";
    static constexpr const char16_t* kLinks = u"Links";
    static constexpr const char16_t* kBlankTarget = u"_blank";
    // Shown when a link would run a command.
    static constexpr uint16_t kRefusedLinkText = 3681;
    static constexpr const char16_t* kChooser = u"!Chooser";
    static constexpr const char16_t* kOwner = u"!Owner";
    static constexpr const char16_t* kParticipants = u"Participants";
    static constexpr const char16_t* kCombinedView = u".component:tw/cmbview";
    static constexpr const char16_t* kStartDateArgument = u"startdate";
    // Shown when the mail about the item could not be made.
    static constexpr uint16_t kComposeFailedText = 3860;

    TwScheduleItemFormularContent(TwFormular& form, UString typeName);
    ~TwScheduleItemFormularContent() override;

    // The base, then: on a full load "!Chooser" opens GetInitialPage; the
    // links list follows "Links"; a full load or a "Participants" change
    // leaves the participants pending, filled at once while their page
    // shows; "!Owner" shows the owner's name; the "Categories" list is
    // filled each time it opens.
    void LoadPages(const TwPropertyNameList& names, bool full) override;
    // "!Attachments" puts the list's links into the item's "Links".
    void ControlChanged(FmxControl& control) override;
    // The base; then an item new to the form in a window whose main frame
    // shows nothing opens the combined view there, for events at the
    // event's start date.
    void ItemChanged(const TwPropertyNameList& names, bool isNew) override;
    // The participants typed by name while the server could not be asked,
    // each with the calendar found now, taken into the item.
    bool LookUpNames(std::string& waiting) override;
    // Stores the pages and the item, then composes a mail about the item in
    // the out-box (not without a data view). A failure is shown and the
    // item keeps its values for the next store.
    void SendAsMail();
    // The page "!Chooser" shows, from 0; 0 without it.
    uint16_t GetShownPage() const;
    // The form's preferred height with the page shown in place of the
    // tallest page, which sets the chooser's.
    int32_t GetShownPageHeight() override;

    // The links list changed: its links go into the item, which is stored.
    void AttachmentsChanged();
    // With a list (the double click) the opening is posted and runs later,
    // when called without one: the selected link opens; nothing without a
    // selection.
    void OpenAttachment(TwLinksListBox* list);
    void FillCategories();

    // The name of the page that lists the participants; empty without one.
    virtual void GetParticipantsPageName(UString& out) const { out = UString(); }
    // The participants page is shown (reload: read the item again).
    virtual void ShowParticipantsPage(bool /*reload*/) {}
    // Fills the participants page from list.
    virtual void FillParticipantsPage(const TwParticipantList& /*list*/) {}
    // A page of the form was shown: the participants page is filled from
    // the item's participants.
    void PageActivated(const UString& pageName);
    // The page a new form opens on.
    virtual uint16_t GetInitialPage() const { return 0; }
    // Set until the participants page was filled for the item shown.
    bool IsParticipantsPagePending() const { return participantsPending_; }

    // The participant list of the participants page; null until the page's
    // window was made.
    virtual TwParticipantBrowser* GetParticipantBrowser() { return nullptr; }
    // The item's "Participants" become a copy of the list's, unless the list
    // still waits for the item's (an unseen list never overwrites them).
    virtual void TakeBackParticipants();

    TwLinksListBox* GetLinksWindow() const { return links_.get(); }
    TwMainThreadCall& GetOpenCall() { return openCall_; }

protected:
    void InstallControlCreators() override;
    // Only while the list waits for the item's participants: it shows a
    // copy of list, and waits no more.
    void FillParticipantList(const TwParticipantList& list);
    // The participant list layout "<kind>ParticipantBrowserConfig" of the
    // frame's "<kind>StyleOptions" (kind "Event" or "Task"); without those
    // options one of the content's own.
    TwParticipantBrowserConfig& FindParticipantBrowserConfig(const char16_t* kind);

private:
    static gui::Window CreateLinksWindow(const gui::Window& parent, uintptr_t self);
    // True when a link of url may run code.
    static bool IsCommandUrl(const UString& url);

    std::unique_ptr<TwLinksListBox> links_;
    TwMainThreadCall openCall_;
    bool chooserHooked_ = false;

    std::unique_ptr<TwParticipantBrowserConfig> ownParticipantConfig_;

protected:
    bool participantsPending_ = true;
};
