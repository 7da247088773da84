// The handheld synchronisation settings (form 313): what is synchronised,
// with which server and calendar, and which handheld to-do category goes
// with which calendar category. The mappings show as rows of "!Mappings";
// "!Add" maps the categories selected in "!Categories" and
// "!HandheldCategories", "!Remove" drops the cursor row. Mappings of
// categories the handheld no longer has are dropped at once.
//
// "ServerPathUid" lists the configured servers; choosing one lists its
// schedulable calendars in "!CalendarUid" (last row first), and choosing a
// calendar lists its categories in "!Categories". A server whose view
// cannot be had leaves both lists as they were, and says why in a box.
// Each calendar entry keeps the uid of its row, so two calendars of one name
// stay apart; the preferences change only on OK.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/forms/TwFormDialog.h"
#include "client/options/TwBrowserConfig.h"
#include "client/reminders/TwSyncMappingBrowserObject.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/items/TwSyncHHCategory.h"
#include "core/items/TwSyncPrefs.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwStructList.h"
#include "platform/gui/list_box.h"

class TwListBrowser;

class TwSyncMappingDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 313;
    static constexpr uint32_t kStyle = 0x40000500;

    // prefs and categories are not owned and must outlive the dialog.
    TwSyncMappingDialog(TwSyncPrefs& prefs, const TwStructList<TwSyncHHCategory>& categories);
    ~TwSyncMappingDialog() override;

    bool CheckValues() override { return true; }
    void LoadValues() override;
    void StoreValues() override;
    void HandleControl(const binding::UString& name) override;

    const TwStructList<TwSyncMappingBrowserObject>& GetRows() const { return rows_; }
    // The uid of each "!CalendarUid" entry, in entry order.
    const std::vector<binding::UString>& GetCalendarUids() const { return calendarUids_; }
    // Null until "!Mappings" has its window.
    TwListBrowser* GetBrowser() const { return browser_.get(); }

private:
    static gui::Window CreateMappingsWindow(const gui::Window& parent, uintptr_t self);
    gui::ListBox FindList(const char16_t* name);
    gui::Window FindWindow(const char16_t* name);
    // The browser's cursor row when it is a row of the list; -1 otherwise.
    int32_t CursorRow() const;
    void UpdateButtons();
    void AddRow();
    void RemoveRow();
    // The uid of the server "ServerPathUid" shows; the loaded one while it
    // shows none.
    binding::UString ChosenServer();
    // The calendar uid of the selected "!CalendarUid" entry when that list
    // shows the calendars of server; nullopt otherwise.
    std::optional<binding::UString> ChosenCalendar(const binding::UString& server);
    void ServerChanged();
    void CalendarChanged();
    // Makes the chosen calendar the form's, when view has it.
    void ShowCalendar(const binding::Reference<XRemoteScheduleDataView>& view);
    // Refills "!Categories" from the form's data view and calendar.
    void FillCategories();

    TwSyncPrefs& prefs_;
    const TwStructList<TwSyncHHCategory>& categories_;
    TwBrowserConfig config_;
    TwStructList<TwSyncMappingBrowserObject> rows_;
    TwValueListBrowserSource source_{&rows_};
    std::unique_ptr<TwListBrowser> browser_;  // destroyed before the rows it shows
    std::vector<binding::UString> calendarUids_;
    binding::UString calendarServer_;  // whose calendars "!CalendarUid" lists
    bool calendarsFilled_ = false;
};
