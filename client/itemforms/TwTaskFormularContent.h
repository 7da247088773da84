// The content of task forms (form 303): a TwClientTask of the user's
// tasks, edited under the frame's "Task" options.
#pragma once

#include <cstdint>
#include <memory>

#include "client/itemforms/TwScheduleItemFormularContent.h"

class TwTaskParticipantsWindow;

class TwTaskFormularContent final : public TwScheduleItemFormularContent {
public:
    static constexpr const char16_t* kTypeName = u"task";
    static constexpr const char16_t* kContainerPath = u"Client.Rights.Tasks";
    static constexpr uint16_t kFormId = 303;
    static constexpr const char16_t* kOptionsPrefix = u"Task";

    TwTaskFormularContent(TwFormular& form, UString typeName);
    static void Create(TwFormular& form, const UString& typeName);

    static constexpr const char16_t* kParticipantsPage = u"!TabPage_Details_Participants";

    static constexpr const char16_t* kParticipantsControl = u"!Participants";
    static constexpr const char16_t* kStyleOptions = u"TaskStyleOptions";

    void GetContainerPath(UString& out) const override { out = kContainerPath; }
    void GetParticipantsPageName(UString& out) const override { out = kParticipantsPage; }
    // "!Participants" takes the participants back; others go into the item.
    void ControlChanged(FmxControl& control) override;
    // The base, then the page shown becomes "DetailsPage" of the frame's
    // "TaskStyleOptions", so the next task form opens on it.
    void StorePages() override;
    // "DetailsPage" of the frame's "TaskStyleOptions"; 0 without them.
    uint16_t GetInitialPage() const override;

    ~TwTaskFormularContent() override;
    void FillParticipantsPage(const TwParticipantList& list) override;
    TwParticipantBrowser* GetParticipantBrowser() override;
    // Null until "!Participants" made its window.
    TwTaskParticipantsWindow* GetParticipantsWindow() const { return participants_.get(); }

protected:
    TwObject::Ptr CreateItem() const override;
    uint16_t GetFormId() const override { return kFormId; }
    // "!Attachments", then "!Participants".
    void InstallControlCreators() override;

private:
    static gui::Window CreateParticipantsWindow(const gui::Window& parent, uintptr_t self);
    std::unique_ptr<TwTaskParticipantsWindow> participants_;
};
