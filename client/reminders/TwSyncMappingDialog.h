// The handheld synchronisation settings (form 313): what is synchronised
// and which handheld to-do category goes with which calendar category. The
// mappings show as rows of "!Mappings"; "!Add" maps the categories selected
// in "!Categories" and "!PilotCategories", "!Remove" drops the cursor row.
// Mappings of categories the handheld no longer has are dropped at once.
#pragma once

#include <cstdint>
#include <memory>

#include "client/forms/TwFormDialog.h"
#include "client/options/TwBrowserConfig.h"
#include "client/reminders/TwSyncMappingBrowserObject.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/items/TwSyncHHCategory.h"
#include "core/items/TwSyncPrefs.h"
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

    TwSyncPrefs& prefs_;
    const TwStructList<TwSyncHHCategory>& categories_;
    TwBrowserConfig config_;
    TwStructList<TwSyncMappingBrowserObject> rows_;
    TwValueListBrowserSource source_{&rows_};
    std::unique_ptr<TwListBrowser> browser_;  // destroyed before the rows it shows
};
