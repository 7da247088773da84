// The settings of the schedule as a whole on the root dialog's page: the
// time zone of the views, the first day of the week and the start of the
// week count (shown only with a data view, which names the zones), the
// mail in-trays watched for invitations, and the desktop shortcut.
//
// Each in-tray entry keeps its folder's URL, so what is stored names the
// folders the user chose even when the folders changed meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/session/LocalDataView.h"
#include "platform/binding/ustring.h"
#include "platform/gui/check_box.h"
#include "platform/gui/list_box.h"

class FmxControl;

class TwGlobalSettingsBlock {
public:
    // The title of the invitation receiver's own working folders.
    static constexpr char16_t kReceiverTitle[] = u"TwMurkReceiver";

    TwGlobalSettingsBlock() = default;
    ~TwGlobalSettingsBlock();
    TwGlobalSettingsBlock(const TwGlobalSettingsBlock&) = delete;
    TwGlobalSettingsBlock& operator=(const TwGlobalSettingsBlock&) = delete;

    // Takes the controls below page and shows the configuration; dataView
    // may be empty.
    void Load(FmxControl* page, const LocalDataViewRef& dataView);
    // Writes what changed into the configuration: a new time zone re-applies
    // the connections, new week settings tell every environment once; the
    // in-trays go to the session, the shortcut to the desktop.
    void Store();
    // pickFirst selects the first in-tray when none is: only a user's
    // switch may choose one, a load shows what is stored.
    void EnableInTrays(bool on, bool pickFirst);
    void InTraysToggled();
    // True when mail in is switched on but no in-tray is chosen: stored so,
    // nothing would be read and nothing said.
    bool MailInWithoutInTray() const;

    gui::ListBox GetTimeZoneList() const { return timeZone_; }
    gui::ListBox GetFirstWeekDayList() const { return firstWeekDay_; }
    gui::ListBox GetWeekCountStartList() const { return weekCountStart_; }
    gui::ListBox GetInTrayList() const { return inTrays_; }
    gui::CheckBox GetShortcutBox() const { return shortcut_; }
    gui::CheckBox GetEnableInTraysBox() const { return enableInTrays_; }

private:
    gui::ListBox timeZone_;
    gui::ListBox firstWeekDay_;
    gui::ListBox weekCountStart_;
    gui::ListBox inTrays_;
    gui::CheckBox shortcut_;
    gui::CheckBox enableInTrays_;
    LocalDataViewRef dataView_;
    FmxControl* page_ = nullptr;  // a control of the dialog's form
};

// The mail in-trays the messaging system lists, in its order, as {URL,
// title}; the invitation receiver's own folders and folders whose anchor
// cannot be bound are left out. Empty without the messaging system.
std::vector<std::pair<binding::UString, binding::UString>> ListInTrayFolders();
// Makes the Maildirs named by the client settings ("MailInTrays", paths
// separated by ";") known to the messaging system, each titled by its
// folder's name.
void PublishConfiguredInTrays();
