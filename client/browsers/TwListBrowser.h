// The base of every list browser: a browse box whose rows come from a row
// model over a data source (group rows included) and whose columns come
// from a browser configuration, one column per shown entry plus a narrow
// tree column while grouping is on. The browser follows the row model's
// notices, keeps the data window's size, carries context-menu requests to
// the GUI thread after the handler that made them, and offers two command
// dispatchers (the column commands and the concrete browser's commands).
//
// Column ids: id n (1-based) is entry n - 1 of the configuration's Columns;
// id 50 is the tree column. GUI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/browsers/TwBrowserColumnEntry.h"
#include "client/session/TwBrowserRowModel.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/session/TwMainThreadCall.h"
#include "platform/binding/ustring.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/image.h"
#include "platform/gui/region.h"
#include "platform/gui/window_handler.h"
#include "platform/tools/date_time.h"
#include "platform/tools/ref.h"

namespace gui {
class Menu;
class OutputDevice;
}
class TwBrowserDataSource;
class TwBrowserHeaderBar;
class TwBrowserWindowListener;
class TwObject;
class TwResourcePairTable;
class TwValueHolder;
class TwValueList;
struct TwBrowserColumnConfig;
struct TwBrowserConfig;

// A context-menu request: where (data-window pixels), and whether it came
// on the header bar or on a data cell.
struct TwBrowserContextMenuRecord {
    int32_t x = 0;
    int32_t y = 0;
    bool onHeader = false;
    bool onCell = false;
};

// Receives every row model a browser makes (before it is filled).
class TwBrowserRowModelHook {
public:
    virtual void RowModelMade(TwBrowserRowModel& model) = 0;

protected:
    ~TwBrowserRowModelHook() = default;
};

class TwListBrowser : protected gui::BrowseBoxOwner, private TwBrowserRowModelListener {
public:
    static constexpr uint16_t kFlagCellEditing = 0x0001;
    static constexpr uint16_t kFlagNewEntries = 0x0002;
    static constexpr uint16_t kFlagNoHeaderBar = 0x0010;
    static constexpr uint16_t kTreeColumn = 50;
    static constexpr int32_t kTreeColumnWidth = 20;  // per grouping key
    static constexpr uint16_t kHeaderBits = 1;
    static constexpr uint32_t kModeAutoSize = 0x61635;
    static constexpr uint32_t kModeOwnWidths = 0x63235;
    static constexpr int32_t kExtraRowHeight = 3;
    static constexpr uint16_t kCollapsedImage = 265;
    static constexpr uint16_t kExpandedImage = 266;
    static constexpr uint16_t kNone = 0xFFFF;

    // No rows and no columns until the owner calls RebuildColumns (or
    // Reinitialise). source and config are not owned and must outlive the
    // browser.
    TwListBrowser(const gui::Window& parent, uint32_t style, uint16_t flags, TwBrowserDataSource* source,
                  TwBrowserConfig* config);
    virtual ~TwListBrowser();
    TwListBrowser(const TwListBrowser&) = delete;
    TwListBrowser& operator=(const TwListBrowser&) = delete;

    gui::BrowseBox& GetBrowseBox() { return *box_; }
    const gui::BrowseBox& GetBrowseBox() const { return *box_; }
    // Null before the first RebuildColumns.
    TwBrowserRowModel* GetRowModel() const { return rowModel_.get(); }
    const std::vector<TwBrowserColumnEntry>& GetColumnEntries() const { return entries_; }
    TwBrowserConfig* GetConfiguration() const { return config_; }
    TwBrowserDataSource* GetDataSource() const { return source_; }
    TwDispatchProvider* GetColumnDispatchProvider() { return &columnDispatcher_; }
    TwDispatchProvider* GetBrowserDispatchProvider() { return &browserDispatcher_; }
    TwCommandDispatcher* GetColumnDispatcher() { return &columnDispatcher_; }
    const gui::Image& GetCollapsedImage() const { return collapsed_; }
    const gui::Image& GetExpandedImage() const { return expanded_; }
    uint16_t GetFlags() const { return flags_; }
    // Not owned; null for none.
    void SetRowModelHook(TwBrowserRowModelHook* hook) { rowModelHook_ = hook; }
    void SetHeaderNames(const TwResourcePairTable* names) { headerNames_ = names; }

    // Repaints the cursor row when the flag changes.
    void SetCursorHighlight(bool hidden);
    bool IsCursorHighlightHidden() const { return cursorHighlightHidden_; }
    // A row of the model that is an item row, in a configured column.
    bool IsCellEditable(uint16_t row, uint16_t columnId) const;
    // Adds the positions of window and of its parents below ancestor.
    static void AddWindowOffsets(const gui::Window& ancestor, const gui::Window& window, gui::Point& point);
    // ShowContextMenu runs with record on the GUI thread, after the caller
    // returned; a later request replaces one still waiting.
    void RequestContextMenu(const TwBrowserContextMenuRecord& record);
    // The window's size may have changed: a new data-window size resizes.
    void WindowResized();
    // Drags object with the allowed actions from the data window, on the GUI
    // thread after the caller returned; a later request replaces one still
    // waiting.
    void StartDragData(std::shared_ptr<gui::DataObject> object, uint8_t allowedActions);

    // ---- the browser's own virtual operations ----
    // 49. A drag over the data window: true when a drop there would be taken.
    virtual bool QueryDrop(gui::DropEvent& /*event*/) { return false; }
    // 50. A drop on the data window: true when something was taken.
    virtual bool ExecuteDrop(gui::DropEvent& /*event*/) { return false; }
    // 51. The mode word handed to the browse box.
    virtual uint32_t GetBrowseMode() const;
    // 52. True; subclasses show their menus.
    virtual bool ShowContextMenu(const TwBrowserContextMenuRecord& record);
    // 53, 54, 65: through the row model.
    virtual void RemoveRow(uint16_t row);
    virtual void UpdateRow(uint16_t row, const TwObject& object);
    virtual void InsertRow(const TwObject& object, const TwValueList& names);
    // 55. The group's key value at level, then " (n item)" or " (n items)".
    virtual void GetGroupRowText(binding::UString& out, uint16_t row, uint16_t level);
    // 56. The display text of a value of the named property.
    virtual void GetValueText(binding::UString& out, const binding::UString& property, const TwValueHolder& value);
    // 57. Nothing here.
    virtual void OpenRow(uint16_t /*row*/, const binding::UString& /*frame*/) {}
    // 59. The concrete browsers' commands; none here.
    virtual TwCommandDispatcher* QueryBrowserDispatch(const binding::UString& /*url*/) { return nullptr; }
    // The column dispatcher for the column commands; none for other URLs.
    virtual TwCommandDispatcher* QueryColumnDispatch(const binding::UString& url);
    // The column commands' states and effects.
    virtual void GetColumnCommandState(TwCommandState& state);
    virtual void ExecuteColumnCommand(const binding::UString& url);
    // The columns by title, each showing or hiding its entry; item ids from
    // the menus' shared counter.
    std::unique_ptr<gui::Menu> CreateColumnMenu();
    // A double click on a column title: the column fits its widest visible
    // text, a date column the widest date it can show (with AutoSize, the
    // column that fills the rest gives the room).
    void AutoSizeColumn(uint16_t columnId);
    // A context-menu request on the header bar at x, y (its pixels); one by
    // the mouse gives the browser the focus.
    bool HeaderContextMenu(int32_t x, int32_t y, bool byMouse);
    // A drag over the header bar or a drop on it, its position already
    // moved into data-window pixels: as on the data window.
    bool HeaderQueryDrop(gui::DropEvent& event) { return DataQueryDrop(event); }
    bool HeaderExecuteDrop(gui::DropEvent& event) { return DataExecuteDrop(event); }
    // A press on a group row's expander in the tree column toggles the group.
    bool ToggleGroupAtClick(int32_t row, const gui::MouseEvent& mouse);
    // Null with flag 0x0010.
    TwBrowserHeaderBar* GetHeaderBar() const { return headerBar_.get(); }
    // The column a context menu was asked for (0: none).
    uint16_t GetContextColumn() const { return contextColumn_; }
    // 60. Deletes the column entries with their windows.
    virtual void DestroyColumnWindows();
    // 61. A new row model, the columns from the configuration, then the rows.
    virtual void RebuildColumns();
    // 64.
    virtual void Reinitialise();
    // 66 to 70: the choices of a property; none here.
    virtual void GetChoices(TwValueList& out, const binding::UString& property);
    virtual void GetChoiceText(binding::UString& out, const binding::UString& property, uint16_t number);
    virtual uint16_t GetChoiceIndex(const binding::UString& property, const binding::UString& text);
    virtual void GetChoiceImage(gui::Image& out, const binding::UString& property, uint16_t number);
    // The images of a property's choices, by number; none here.
    virtual void GetChoiceImages(std::vector<gui::Image>& out, const binding::UString& property);
    // 10. The box lays itself out; widths follow the window in subclasses.
    virtual void Resize();
    // The row model takes the configuration's sorting and grouping and
    // rebuilds its rows.
    virtual void ApplyConfiguration();
    // A click on a column title: sort by it ascending, or flip the
    // direction when it is the first key already.
    void SortByColumn(uint16_t columnId);
    // With AutoSize, spreads difference pixels over the columns from
    // position start on that are not Fixed (shrinking only what they have
    // above the minimum width), all but the entry keep; without it only
    // repaints.
    void DistributeColumnWidth(uint16_t start, double difference, uint16_t keep = 0);
    // The data window's width less the tree column and the shown entries.
    int32_t GetFreeWidth() const;
    // What the shown columns that are not Fixed have above the least width.
    int32_t GetShrinkableWidth() const;
    // The width a date column of entry index needs for its shortest form
    // (no weekday) of the widest date and time the settings can give.
    int32_t GetLeastDateWidth(uint16_t index);
    // With AutoSize, shows each date column that is not Fixed at least
    // GetLeastDateWidth wide with room lent by the other columns (the
    // CreateField column first) down to the minimum width; the entries'
    // Width stays as it was, and the next layout or a width set by hand
    // ends the loan.
    void LendDatesRoom();
    static constexpr int32_t kMinColumnWidth = 20;
    // Room beside a cell's text: a text needs this much more than its width.
    static constexpr int32_t kCellTextMargin = 6;
    // 36. The header bar unless flag 0x0010 says none.
    virtual void CreateHeaderBar();

    // ---- cell windows and in-place editing ----
    // A window showing (or, with editing, editing) a cell of column, a child
    // of the data window, hidden; empty for a DisplayType without one.
    gui::Window CreateCellWindow(const TwBrowserColumnConfig& column, bool editing, uint32_t style);
    // 62, 63.
    virtual gui::Window CreateImageChoiceWindow(const TwBrowserColumnConfig& column, bool editing, uint32_t style);
    virtual gui::Window CreateCustomCellWindow(const TwBrowserColumnConfig& column);
    // Puts the value of item (null: none) in entry columnIndex into window.
    // width: that of the painted cell; a date and time too long for it drops
    // the weekday's long name, then the weekday. Without it the whole text.
    void LoadCellWindow(uint16_t columnIndex, const TwObject* item, const gui::Window& window, bool editing,
                        int32_t width = -1);
    // Stores the running editor's content into object.
    void StoreCellValue(TwObject& object);
    // 58. Commits and ends a running edit, then edits the cell (row equal to
    // the row count: the new-entry row, item null) when it is editable.
    virtual void StartCellEdit(uint16_t columnIndex, uint16_t row, const TwObject* item);
    // Stores the editor's content into its row (or inserts the new entry);
    // the editor stays.
    void CommitCellEdit();
    // The editor goes (deleted later on the GUI thread); nothing is stored.
    void EndCellEdit();
    const gui::Window& GetCellEditor() const { return cellEditor_; }
    uint16_t GetEditColumn() const { return editColumn_; }
    uint16_t GetEditRow() const { return editRow_; }
    // Weekday name, date and time in the application's settings; empty for
    // an invalid date.
    static std::string FormatDateTimeText(const tools::DateTime& dateTime);
    // The longest of the date and time's texts whose width in window's font
    // fits width; the shortest when none does.
    static std::string FitDateTimeText(const tools::DateTime& dateTime, const gui::Window& window, int32_t width);
    // The width of a cell that shows text whole in device's font.
    static int32_t CellTextNeed(const gui::OutputDevice& device, const std::string& text);
    // The text of the new-entry row's CreateField cell, in English as every
    // text the program shows.
    static constexpr const char* kNewEntryText = "<New entry>";
    // True when the header bar's new-entry browser (or a window in it)
    // holds the focus.
    bool IsNewEntryRowFocused() const;
    // The union of the row's visible fields, 2 pixels further left and 1
    // further down; empty for a row not shown.
    gui::Rect GetRowRect(int32_t row) const;
    // The cursor row less the cursor cell.
    gui::Region GetCursorRowRegion() const;
    // Marks the row, from its leftmost to its rightmost field widened by 5
    // pixels on both sides, or every rectangle of region, for repainting.
    void InvalidateRow(int32_t row);
    void InvalidateRegion(const gui::Region& region);

protected:
    // ---- the browse box's hooks ----
    bool SeekRow(int32_t row) override;
    // A data cell through its column's display window: a text cell as the
    // window's text in its font, inside the cell's margin and cut with
    // "..." when too long; any other as the window draws itself. The tree
    // column (and with it a group row's band) drawn directly.
    void PaintField(gui::OutputDevice& device, const gui::Rect& rect, uint16_t columnId) override;
    // The cursor row in the selection colour under its cells, the cursor
    // cell left out unless the row is a group row or the new-entry row has
    // the focus; nothing while the highlight is hidden.
    void PaintCursor(gui::OutputDevice& device, const gui::Rect& rect) override;
    bool PaintsCursorUnderFields() const override { return true; }
    void CursorMoved() override;
    // The new-entry row scrolls with the list, its cells under their headers.
    void ColumnsScrolled() override;
    // 46. Positions follow the box's order.
    void ColumnMoved(uint16_t columnId) override;
    // 47. The user sized a column: its right neighbours give or take it.
    void ColumnResized(uint16_t columnId) override;
    // 23, 24, 37: keys, focus, presses and context-menu requests of the data window.
    bool DataEvent(const gui::Event& event) override;
    void Resized() override;
    // Drops run as input handlers.
    bool DataQueryDrop(gui::DropEvent& event) override;
    bool DataExecuteDrop(gui::DropEvent& event) override;

    // Subclasses that make their source in RebuildColumns set it before the
    // base rebuild; not owned.
    void SetDataSource(TwBrowserDataSource* source) { source_ = source; }
    // What the column menu's commands carry between the command and the
    // '?' ("/event"); empty by default.
    void SetItemPath(std::string path) { itemPath_ = std::move(path); }
    // The row model goes (and with it every row of the box), so the source
    // may be freed before the browser.
    void DropRowModel();
    // The frame activated or deactivated the column dispatcher.
    virtual void ColumnDispatcherActiveChanged(bool /*active*/, bool /*forced*/) {}
    // Every input handler of the browser runs through here (the data
    // window's and the cell editor's events, the editors' click and select
    // handlers), so subclasses can stand between the GUI and what fails.
    virtual bool RunInputHandler(const std::function<bool()>& handler) { return handler(); }
    // A key in the cell editor before the browser's own handling; true
    // takes it.
    virtual bool EditorKeyInput(const gui::Event& /*event*/) { return false; }
    // The row model's notices; subclasses put their handling in front.
    void RowsChanged(uint16_t index, uint16_t count, uint16_t kind) override;
    int32_t GetPaintRow() const { return paintRow_; }
    bool IsInResize() const { return inResize_; }
    bool IsReloading() const { return reloading_; }

private:
    // The two embedded dispatchers: each is its own provider and asks the
    // browser which dispatcher serves a URL.
    class ColumnDispatcher final : public TwCommandDispatcher {
    public:
        explicit ColumnDispatcher(TwListBrowser& browser) : browser_(browser) {}
        TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
            return browser_.QueryColumnDispatch(request.URL);
        }
        void Execute(const binding::UString& url) override { browser_.ExecuteColumnCommand(url); }
        void GetState(TwCommandState& state) override { browser_.GetColumnCommandState(state); }

    protected:
        void ActiveChanged(bool active, bool forced) override { browser_.ColumnDispatcherActiveChanged(active, forced); }

    private:
        TwListBrowser& browser_;
    };
    class BrowserDispatcher final : public TwCommandDispatcher {
    public:
        explicit BrowserDispatcher(TwListBrowser& browser) : browser_(browser) {}
        void Execute(const binding::UString&) override {}
        TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override {
            return browser_.QueryBrowserDispatch(request.URL);
        }

    protected:
        void ActiveChanged(bool, bool) override {}

    private:
        TwListBrowser& browser_;
    };

    // Hears the cell editor: focus leaving it commits and ends the edit,
    // Return hands the focus back, Escape ends without storing.
    class EditorHandler final : public gui::WindowHandler {
    public:
        explicit EditorHandler(TwListBrowser& browser) : browser_(browser) {}
        bool OnEvent(const gui::Event& event) override {
            return browser_.RunInputHandler([&] { return browser_.EditorEvent(event); });
        }

    private:
        TwListBrowser& browser_;
    };

    void ContextMenuCalled();
    void DragCalled();
    bool EditorEvent(const gui::Event& event);
    bool KeyInput(const gui::Event& event);
    // The highlight hidden, the focus and this cursor column given to the
    // new-entry row; false without one.
    bool EnterNewEntryRow();
    bool MouseButtonDown(const gui::Event& event);
    void DataContextMenu(const gui::Event& event);
    // Starts an edit on the cursor cell and hands key to the editor.
    bool EditWithKey(const gui::KeyEvent& key);
    // A second press soon after the one that started an edit opens the row.
    bool OpenOnSecondClick(const gui::Window& window, const gui::MouseEvent& mouse);
    void CommitAndEndCellEdit();
    // The columns' Widths as given by the configuration or by hand, which
    // automatic layouts start from; and back to them.
    void KeepGivenWidths();
    void RestoreGivenWidths();
    // The open editor over its cell where the columns now lie.
    void PlaceCellEditor();
    // The edited row went (removed, or all rows reset): its edit ends
    // unstored; the data window takes the focus the editor held.
    void EndEditOfGoneRow();
    // An editor's click or select handler stores the edit.
    void CommitFromHandler();
    void FillChoices(const gui::Window& window, const binding::UString& field);
    // The dialogs' commands: the copy of the configuration they changed.
    void RunConfigurationDialog(const binding::UString& url);
    void PaintTreeCell(gui::OutputDevice& device, const gui::Rect& rect, uint16_t row);
    // Display types whose cell window only shows a text.
    static bool IsTextCell(uint16_t displayType);
    void PaintCellText(gui::OutputDevice& device, const gui::Rect& rect, const gui::Window& window,
                       gui::Color background, gui::Color text, bool rightAligned);
    void PaintNewEntryCell(gui::OutputDevice& device, const gui::Rect& rect, const TwBrowserColumnConfig& column,
                           uint16_t columnId);

    // In the order the browser lets them go (the box last).
    std::unique_ptr<gui::BrowseBox> box_;
    std::unique_ptr<TwBrowserHeaderBar> headerBar_;
    ColumnDispatcher columnDispatcher_{*this};
    tools::Ref<TwBrowserWindowListener> windowListener_;
    std::unique_ptr<TwMainThreadCall> contextMenuCall_;
    std::optional<TwBrowserContextMenuRecord> pendingMenu_;
    std::unique_ptr<TwMainThreadCall> dragCall_;
    std::shared_ptr<gui::DataObject> pendingDrag_;
    uint8_t pendingDragActions_ = 0;
    gui::Image collapsed_;
    gui::Image expanded_;
    std::string itemPath_;
    BrowserDispatcher browserDispatcher_{*this};
    std::unique_ptr<TwBrowserRowModel> rowModel_;
    std::vector<TwBrowserColumnEntry> entries_;
    gui::Window cellEditor_;
    EditorHandler editorHandler_{*this};

    TwBrowserDataSource* source_;  // not owned
    TwBrowserConfig* config_;      // not owned
    TwBrowserRowModelHook* rowModelHook_ = nullptr;  // not owned
    const TwResourcePairTable* headerNames_ = nullptr;  // not owned
    gui::Size lastDataSize_;
    int32_t paintRow_ = 0;
    uint16_t flags_;
    uint16_t lastCursorRow_ = kNone;
    uint16_t lastCursorColumn_ = kNone;
    uint16_t contextColumn_ = 0;
    uint16_t removalStart_ = kNone;
    uint16_t removalCount_ = 0;
    uint16_t editColumn_ = 0;
    uint16_t editRow_ = 0;
    bool cursorHighlightHidden_ = true;
    bool inResize_ = false;
    bool reloading_ = false;
    bool committing_ = false;
    bool destroying_ = false;  // from the destructor on: windows going may still tell
    bool editorLoadedChecked_ = false;  // a check-box editor's state as loaded
    // The press that last started an edit: when and where (data window).
    std::chrono::steady_clock::time_point lastClickTime_;
    gui::Point lastClickPos_;
    bool hasLastClick_ = false;
    // Set while a key handed to an editor may come back; one for all browsers.
    static bool keyGuard_;
};
