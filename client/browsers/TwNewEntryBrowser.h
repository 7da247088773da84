// The row above a list that takes a new item: a one-row browser in the band
// of the main browser's header bar, over one object of a copy of the main
// browser's row class whose defaults are the new item's defaults. Leaving
// the row (or Ctrl+Return) inserts the object into the main browser when it
// differs from the defaults, and the row returns to the defaults; Escape
// resets it. While the row has no focus it shows a placeholder text across
// its width. Its columns follow the main browser's ids and widths, with a
// tree column of the same width while the main browser groups.
//
// A click on the placeholder, wherever it lands, and a character typed
// while the cursor is on a column that takes no text, go to the column of
// the configuration's create field, so what is typed becomes the title.
//
// A refused insert is shown to the user and the row keeps what was typed.
// Return alone only ends the cell's edit: the typed item waits in the row
// until the row is left. A quit or a window's close stores it first
// (StoreBeforeQuit), so it is never lost with the window unasked.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/browsers/TwListBrowser.h"
#include "client/frame/TwFrameComponent.h"
#include "client/options/TwBrowserConfig.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueList.h"

class TwValueListBrowserSource;

// Holds the new-entry browser's configuration, which must exist before its
// list-browser base is built.
struct TwNewEntryConfigHolder {
    explicit TwNewEntryConfigHolder(const TwBrowserConfig& main);
    TwObject::Ptr ownObject;     // a copy of main, of main's class
    TwBrowserConfig* ownConfig;  // ownObject as a layout
};

class TwNewEntryBrowser : private TwNewEntryConfigHolder, public TwListBrowser {
public:
    static constexpr uint16_t kFlags = kFlagCellEditing | kFlagNoHeaderBar;

    // A child of main's window; main must outlive it.
    explicit TwNewEntryBrowser(TwListBrowser& main);
    ~TwNewEntryBrowser() override;

    void SetPlaceholderText(const binding::UString& text);
    const binding::UString& GetPlaceholderText() const { return placeholder_; }
    // Taken by the next rebuild.
    void SetDefaultValues(const TwPropertyValueList& values) { defaults_.Assign(values); }
    const TwPropertyValueList& GetDefaultValues() const { return defaults_; }
    // The row's object; null before the first rebuild.
    TwObject* GetRowObject() const;
    TwObjectClass* GetRowClass() const { return rowClass_.get(); }
    TwListBrowser& GetMainBrowser() const { return main_; }
    // The row or a window inside it has the focus.
    bool HasFocus() const;
    void GrabFocus();
    // The cursor goes to the column and Return starts editing its cell.
    void EditColumn(uint16_t columnId);
    // Inserts the row into the main browser when it differs from the
    // defaults; false when the main browser refused it.
    bool CommitNewEntry();
    // As CommitNewEntry, an edit still open taken first, for a quit or a
    // close: the failure is the caller's to ask about, with its reason, and
    // the row keeps what was typed.
    TwFrameComponent::StoreOutcome StoreBeforeQuit(std::string& reason);
    // The quit goes on without the row: its edit and values are dropped, so
    // leaving the row stores nothing.
    void DiscardUnstored();
    // Back to the default values.
    void ResetRow();

    // ---- the list browser's operations ----
    uint32_t GetBrowseMode() const override;
    void DestroyColumnWindows() override;
    void RebuildColumns() override;
    void Reinitialise() override;
    void Resize() override;
    void GetChoices(TwValueList& out, const binding::UString& property) override;
    void GetChoiceText(binding::UString& out, const binding::UString& property, uint16_t number) override;
    uint16_t GetChoiceIndex(const binding::UString& property, const binding::UString& text) override;

protected:
    bool DataEvent(const gui::Event& event) override;
    bool EditorKeyInput(const gui::Event& event) override;
    void PaintDataWindow(gui::OutputDevice& device, const gui::Rect& area) override;
    bool SeekRow(int32_t row) override;
    void ColumnsScrolled() override;
    bool RunInputHandler(const std::function<bool()>& handler) override;

private:
    // Inserts the row when it differs from the defaults and resets it; a
    // refusal is thrown and the row keeps what was typed.
    void InsertNewEntry();
    bool KeyInput(const gui::Event& event);
    // Focus changes and presses.
    bool OtherInput(const gui::Event& event);
    // Down: the main browser takes the focus (row 0 unless Ctrl is held).
    void MoveToMainBrowser(bool control);
    // The id of the shown column of the create field; 0 when none.
    uint16_t GetCreateColumnId();

    TwListBrowser& main_;
    std::unique_ptr<TwValueList> list_;
    std::unique_ptr<TwGenericObjectClass> rowClass_;
    std::unique_ptr<TwValueListBrowserSource> source_;
    TwPropertyValueList defaults_;
    binding::UString placeholder_;
    // The placeholder was shown when the row last took the focus: the next
    // press starts the title, whatever column it lands on.
    bool placeholderShown_ = true;
    // Set while a key is handled; one for every new-entry row.
    static bool keyGuard_;
};
