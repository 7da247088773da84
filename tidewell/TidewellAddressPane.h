// The beamer of one schedule tab of the desktop window: a table of the
// address book, shown read-only above the schedule. It shows only a table
// of a data source of the configuration's address-book folder; what it
// cannot show leaves it as it was, with one diagnostic and no message.
// Rows dragged from it travel as address-book rows (data source, table and
// their row numbers), which the item forms' drop targets take. GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/binding/ustring.h"
#include "platform/db/table_snapshot.h"
#include "platform/gui/browse_box.h"
#include "platform/gui/window.h"

class TidewellAddressPane final : public gui::BrowseBoxOwner {
public:
    static constexpr int32_t kHeight = 150;
    // A column fits its title and the texts of its first kMeasuredRows
    // rows, within these widths.
    static constexpr int32_t kMinColumnWidth = 60;
    static constexpr int32_t kMaxColumnWidth = 240;
    static constexpr size_t kMeasuredRows = 100;
    // Row numbers one drag carries at most.
    static constexpr size_t kMaxDraggedRows = 1000;

    // Hidden on parent until something is shown.
    explicit TidewellAddressPane(const gui::Window& parent);
    ~TidewellAddressPane();
    TidewellAddressPane(const TidewellAddressPane&) = delete;
    TidewellAddressPane& operator=(const TidewellAddressPane&) = delete;

    // Shows the table the address names ("file://PATH#db:Table;TABLE");
    // false, nothing changed, when it is refused or cannot be read.
    bool Open(const binding::UString& url);
    bool IsOpen() const { return open_; }
    gui::Window GetWindow() const { return box_->GetWindow(); }
    gui::BrowseBox& GetBrowseBox() { return *box_; }
    const std::string& GetDataSource() const { return source_; }
    const std::string& GetTable() const { return table_; }
    const db::TableSnapshot& GetSnapshot() const { return snapshot_; }

    // Drags the selected rows (the cursor's row when none is selected);
    // the action the drop was taken with, 0 when none or nothing to drag.
    uint8_t DragRows();

    bool SeekRow(int32_t row) override;
    void PaintField(gui::OutputDevice& device, const gui::Rect& rect, uint16_t columnId) override;
    bool DataEvent(const gui::Event& event) override;

private:
    std::unique_ptr<gui::BrowseBox> box_;
    bool open_ = false;
    std::string source_;
    std::string table_;
    db::TableSnapshot snapshot_;
    int32_t paintRow_ = -1;
};
