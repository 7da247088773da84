// A list browser bound to one container of a schedule server: it opens a
// client data view on the container with what its columns, sorting and
// grouping need (only items whose "AccessMode" is above 3), shows the view's
// items, keeps an item controller for the item under the cursor and answers
// the browser commands in its frame. Rows come and go only as the server's
// change records arrive; a change the server refuses is shown to the user
// and the rows stay as stored.
//
// The column dispatcher's provider sits on the frame's chain from
// construction to destruction and is taken off by identity, so browsers
// and controllers of one frame may go in any order. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/browsers/TwListBrowser.h"
#include "core/values/TwPropertyName.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwClientDataView;
class TwDataViewBrowserSource;
class TwFrame;
class TwItemController;
struct TwBrowserConfig;
namespace binding {
class Exception;
}
namespace gui {
struct CommandEvent;
}

class TwDataBrowser : public TwListBrowser {
public:
    using UString = binding::UString;

    // Shown when the server refused a change; ours.
    static constexpr uint16_t kRefusedText = 3670;

    // No rows until the owner calls Reinitialise. frame and config must
    // outlive the browser.
    TwDataBrowser(const gui::Window& parent, uint16_t flags, TwFrame& frame, const UString& containerName,
                  const UString& containerUid, TwBrowserConfig& config);
    ~TwDataBrowser() override;

    TwFrame& GetFrame() const { return frame_; }
    const UString& GetContainerName() const { return containerName_; }
    const UString& GetContainerUid() const { return containerUid_; }
    // "event", "task", or empty.
    const UString& GetItemTypeNameText() const { return itemTypeName_; }
    // Null before the first rebuild and after the columns went.
    TwClientDataView* GetClientDataView() const { return view_.get(); }
    TwItemController* GetItemController() const { return controller_.get(); }
    // The uid whose row gets the cursor once it is inserted; empty for none.
    const UString& GetReselectKey() const { return reselectKey_; }
    // True from Reinitialise until the view's reload ended.
    bool IsLoading() const { return loading_; }

    // The uids of the selected rows (several with multi-selection), else
    // of the cursor row; group rows give none.
    void GetSelectedItems(std::vector<UString>& out);
    // The cursor goes to the item row of key; with reveal, an item hidden
    // in closed groups is shown first.
    void SelectRowByKey(const UString& key, bool reveal);
    // The view's item whose "Uid" is uid; null when none.
    TwObject* FindViewItemByUid(const UString& uid) const;
    // The key of an item row; empty for a group row or none.
    UString GetRowKey(uint16_t row) const;

    // 71. Names the subclasses need beside the columns'.
    virtual void AddRequiredProperties(TwPropertyNameList& /*names*/) {}

    // ---- the list browser's operations ----
    bool ShowContextMenu(const TwBrowserContextMenuRecord& record) override;
    // A refusal of the server is shown; the rows stay.
    void RemoveRow(uint16_t row) override;
    void UpdateRow(uint16_t row, const TwObject& object) override;
    // A new uid for the object; the server's exceptions pass through (the
    // new-entry row keeps what was typed).
    void InsertRow(const TwObject& object, const TwValueList& names) override;
    void GetValueText(UString& out, const UString& property, const TwValueHolder& value) override;
    void OpenRow(uint16_t row, const UString& frame) override;
    void StartCellEdit(uint16_t columnIndex, uint16_t row, const TwObject* item) override;
    void DestroyColumnWindows() override;
    void RebuildColumns() override;
    void Reinitialise() override;
    void GetChoices(TwValueList& out, const UString& property) override;
    void GetChoiceText(UString& out, const UString& property, uint16_t number) override;
    uint16_t GetChoiceIndex(const UString& property, const UString& text) override;
    void ExecuteColumnCommand(const UString& url) override;

    // The user is told that the server refused a change.
    static void ShowRefusal(const binding::Exception& refusal);

protected:
    void SetItemTypeName(const UString& name) { itemTypeName_ = name; }
    void SetReselectKey(const UString& key) { reselectKey_ = key; }
    // After the view's reload ended and its rows are shown.
    virtual void ReloadEnded() {}
    // Whether the new-entry row holds the focus; none here.
    virtual bool IsNewEntryFocused() const { return false; }
    // The property names the view asks for.
    void CollectPropertyNames(TwPropertyNameList& names);

    void CursorMoved() override;
    void ColumnResized(uint16_t columnId) override;
    bool DataEvent(const gui::Event& event) override;
    void RowsChanged(uint16_t index, uint16_t count, uint16_t kind) override;
    void ColumnDispatcherActiveChanged(bool active, bool forced) override;
    bool RunInputHandler(const std::function<bool()>& handler) override;

private:
    // A drag from a data cell of an item row with a Title: the cursor goes
    // there and the item is offered as a schedule item.
    void StartItemDrag(const gui::CommandEvent& command);
    // The controller follows the item of row (model row; none, group or
    // new-entry rows drop it).
    void UpdateItemController(int32_t row);
    void DeleteItemController();
    // The model row of a box row while count rows from index are going.
    int32_t ModelRow(int32_t boxRow) const;

    TwFrame& frame_;
    UString itemTypeName_;
    std::unique_ptr<TwItemController> controller_;
    TwObject* controllerItem_ = nullptr;  // the item the controller is for
    UString reselectKey_;
    std::unique_ptr<TwDataViewBrowserSource> source_;
    UString containerName_;
    UString containerUid_;
    binding::Reference<TwClientDataView> view_;
    TwBrowserConfig& config_;
    uint16_t removingIndex_ = 0xFFFF;
    uint16_t removingCount_ = 0;
    bool loading_ = false;
    bool rebuilding_ = false;  // the base builds columns and an empty row model
    bool guarding_ = false;  // an input handler runs under the guard
};
