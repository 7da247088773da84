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

class TwLinksListBox;

class TwScheduleItemFormularContent : public TwItemFormularContent {
public:
    static constexpr const char16_t* kAttachments = u"!Attachments";
    static constexpr const char16_t* kCategories = u"Categories";
    static constexpr const char16_t* kLinks = u"Links";
    static constexpr const char16_t* kBlankTarget = u"_blank";
    // Shown when a link would run a command.
    static constexpr uint16_t kRefusedLinkText = 3651;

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

    TwLinksListBox* GetLinksWindow() const { return links_.get(); }
    TwMainThreadCall& GetOpenCall() { return openCall_; }

protected:
    void InstallControlCreators() override;

private:
    static gui::Window CreateLinksWindow(const gui::Window& parent, uintptr_t self);
    // True when a link of url may run code.
    static bool IsCommandUrl(const UString& url);

    std::unique_ptr<TwLinksListBox> links_;
    TwMainThreadCall openCall_;
};
