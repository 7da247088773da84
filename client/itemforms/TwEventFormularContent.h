// The content of event forms (form 300): a TwClientEvent edited under the
// frame's "Event" options; the "!AlarmDetails" button shows the reminder
// window (form 312) and changes nothing; "!Sound" offers the sounds of the
// installation. The two item types "event" (an occurrence, through the
// recurring layer) and "event_norecur" (the stored event) differ in their
// container path only.
#pragma once

#include <cstdint>
#include <string>

#include "client/itemforms/TwScheduleItemFormularContent.h"

class TwEventFormularContent : public TwScheduleItemFormularContent {
public:
    static constexpr uint16_t kFormId = 300;
    static constexpr uint16_t kAlarmDetailsForm = 312;
    static constexpr uint32_t kAlarmDetailsStyle = 0x500;
    static constexpr const char16_t* kAlarmDetails = u"!AlarmDetails";
    static constexpr const char16_t* kSound = u"!Sound";
    static constexpr const char16_t* kOptionsPrefix = u"Event";

    TwEventFormularContent(TwFormular& form, UString typeName);

    static constexpr const char16_t* kParticipantsPage = u"!TabPage_Details_Participants_Busy";

    void HandleControl(const UString& name) override;
    void GetParticipantsPageName(UString& out) const override { out = kParticipantsPage; }
    // The "!Sound" entries: the WAV files of the installation's sounds
    // folder by name; none without the desktop.
    void FillSounds();
    // Where the sounds are: "sounds" in the installation's share folder.
    static std::string GetSoundsFolder();

protected:
    TwObject::Ptr CreateItem() const override;
    uint16_t GetFormId() const override { return kFormId; }
};
