// Cells in a grid of columns and rows, with spans, weights that share out
// extra or missing room, and fixed gaps between lines. Cells fill the grid
// row by row, left to right, skipping the slots earlier spans cover.
//
// Invariant: a table read from a record has a grid its cells fill exactly
// (columns x rows slots, spans inside the grid, no slot covered twice);
// any other record is refused when read, so layout never divides by zero
// nor reaches past the grid.
#pragma once

#include <memory>
#include <vector>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxControl.h"

class FmxTableControl : public FmxControl {
public:
    static constexpr uint16_t kType = 405;
    static constexpr uint16_t kDefaultWeight = 10;

    // defaultType: the type a record id without one gets.
    FmxTableControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                    bool readNow, uint16_t defaultType = kType);
    ~FmxTableControl() override;

    int32_t CalcPrefSize(bool vertical) override;
    int32_t CalcMinSize(bool vertical) override;
    int32_t CalcMaxSize(bool vertical) override;
    void PlaceWindow(bool vertical, int32_t pos, int32_t size) override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kTable; }
    bool IsKindOf(FmxTypeTag tag) const override { return tag == FmxTypeTag::kTable || FmxControl::IsKindOf(tag); }
    binding::UString GetClassName() const override { return u"FmxTableControl"; }
    void CreateWindows() override;
    int GetChildCount() const override { return static_cast<int>(cells_.size()); }
    FmxControl* GetChild(int index) const override;

    // Places child in the table: in its own table cell, as a cell itself,
    // or in a new cell limited to the child's sizes.
    void AddCell(std::unique_ptr<FmxControl> child);
    // Lays the cells added so far into a grid of columns; false (with why)
    // when they do not fill it exactly.
    bool SetUpGrid(uint16_t columns, std::string& why);

    uint16_t GetColumnCount() const { return columns_; }
    uint16_t GetRowCount() const { return rows_; }
    // The cell whose top-left slot is slot; null for a covered slot.
    FmxCellControl* GetGridCell(size_t slot) const { return slot < grid_.size() ? grid_[slot] : nullptr; }
    void SetWeight(bool vertical, uint16_t line, uint16_t weight);
    void SetSpacing(bool vertical, int32_t pixels) { spacing_[vertical] = pixels; }

    // One line for the share-out: its sizes, weight and result.
    struct Share {
        int64_t minimum = 0;
        int64_t maximum = 0;
        int64_t preferred = 0;
        uint16_t weight = 0;
        int64_t result = 0;
    };
    // Shares available out over the lines: each starts at its preferred
    // size; free lines (weight > 0) give or take room by weight within
    // their minimum and maximum (a preferred size outside them counts as
    // the nearer one). The steps it took, each line visit and comparison
    // counted: in the order of n log n for n lines, never n squared.
    static size_t Distribute(std::vector<Share>& lines, int64_t available);

private:
    struct Line {
        int64_t maximum = 0;
        int64_t minimum = 0;
        int64_t preferred = 0;
    };
    void ReadTablePart(FmxRecordReader& reader);
    const std::vector<Line>& LineSizes(bool vertical);
    size_t LineOf(size_t slot, bool vertical) const { return vertical ? slot / columns_ : slot % columns_; }
    uint16_t SpanAt(size_t slot, bool vertical) const { return vertical ? rowSpans_[slot] : columnSpans_[slot]; }
    int64_t Gaps(bool vertical) const;

    std::vector<std::unique_ptr<FmxCellControl>> cells_;
    std::vector<FmxCellControl*> grid_;  // row-major; null where a span covers
    std::vector<uint16_t> columnSpans_;
    std::vector<uint16_t> rowSpans_;
    uint16_t columns_ = 0;
    uint16_t rows_ = 0;
    std::array<int32_t, 2> spacing_{0, 0};
    std::array<std::vector<Line>, 2> lines_;
    std::array<bool, 2> linesReady_{false, false};
    size_t slotCount_ = 0;
    std::array<std::vector<uint16_t>, 2> weights_;
};
