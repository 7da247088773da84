// A user's defaults for new items on the user's settings page: whether a
// reminder is set, how long before, and the access level. A name not in
// its code table leaves the stored code as it was.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/check_box.h"
#include "platform/gui/list_box.h"

class FmxControl;

class TwDefaultReminderBlock {
public:
    // Takes the three controls below page and selects the first entry of
    // both lists; read-only disables all three.
    void Bind(FmxControl* page, bool readOnly);
    void LoadAccessLevel(uint16_t code);
    void LoadReminderDistance(uint16_t code);
    void SetAlarmOn(bool on);

    bool IsAlarmOn() const;
    // The code of the entry selected; fallback when the list shows nothing
    // the code table holds.
    uint16_t GetReminderDistance(uint16_t fallback) const;
    uint16_t GetAccessLevel(uint16_t fallback) const;
    bool IsReadOnly() const { return readOnly_; }

    gui::CheckBox GetAlarmBox() const { return alarm_; }
    gui::ListBox GetDistanceList() const { return distance_; }
    gui::ListBox GetAccessList() const { return access_; }

private:
    gui::CheckBox alarm_;
    gui::ListBox distance_;
    gui::ListBox access_;
    bool readOnly_ = true;  // until bound
};

// The code whose name text is in the code table of property (of
// className, else any class); false, code unchanged, when the table does
// not hold the text or there is no table.
bool FindPropertyCode(const char16_t* className, const char16_t* property, const std::string& text, uint16_t& code);
// Selects in list the name of code in the code table of property; nothing
// when the table does not hold it.
void SelectPropertyCode(gui::ListBox& list, const char16_t* className, const char16_t* property, uint16_t code);
