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

    TwScheduleItemFormularContent(TwFormular& form, UString typeName);
    ~TwScheduleItemFormularContent() override;

    void LoadPages(const TwPropertyNameList& names, bool full) override;
    // "!Attachments" puts the list's links into the item's "Links".
    void ControlChanged(FmxControl& control) override;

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
    void TakeParticipantsBack();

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

    std::unique_ptr<TwParticipantBrowserConfig> ownParticipantConfig_;

protected:
    bool participantsPending_ = true;
};
