// The basic layout box of a form: at most one content control, placed
// inside margins, aligned, and grown by a share of the extra space. Top
// windows, group boxes, tab pages and the cells of tables are cells. A
// scrolled cell shows its content in a scroll window and reports minimum 0,
// so a dialog may be smaller than its content.
#pragma once

#include <memory>

#include "client/forms/FmxControl.h"

class TwScrollWindow;

class FmxCellControl : public FmxControl {
public:
    static constexpr uint16_t kType = 410;
    // Alignment codes.
    static constexpr uint16_t kAlignStart = 1;
    static constexpr uint16_t kAlignEnd = 2;
    static constexpr uint16_t kAlignCentre = 3;

    FmxCellControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                   bool readNow);
    // Without a record.
    FmxCellControl(FmxControl* parent, FmxControlList& list);
    ~FmxCellControl() override;

    int32_t CalcPrefSize(bool vertical) override;
    int32_t CalcMinSize(bool vertical) override;
    int32_t CalcMaxSize(bool vertical) override;
    void PlaceWindow(bool vertical, int32_t pos, int32_t size) override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kCell; }
    bool IsKindOf(FmxTypeTag tag) const override { return tag == FmxTypeTag::kCell || FmxControl::IsKindOf(tag); }
    binding::UString GetClassName() const override { return u"FmxCellControl"; }
    void CreateWindows() override;
    gui::Window CreateWindow() override;
    gui::Window GetParentWindow() override;
    int GetChildCount() const override { return content_ != nullptr ? 1 : 0; }
    FmxControl* GetChild(int /*index*/) const override { return content_.get(); }

    FmxControl* GetContent() const { return content_.get(); }
    // The cell becomes the content's parent.
    void SetContent(std::unique_ptr<FmxControl> content);
    uint16_t GetAlignment(bool vertical) const { return align_[vertical]; }
    void SetAlignment(bool vertical, uint16_t code) { align_[vertical] = code; }
    // Leading (left, top) and trailing (right, bottom) margins in pixels.
    int32_t GetLeadingMargin(bool vertical) const { return lead_[vertical]; }
    int32_t GetTrailingMargin(bool vertical) const { return trail_[vertical]; }
    void SetMargins(bool vertical, int32_t leading, int32_t trailing);
    uint16_t GetGrowth(bool vertical) const { return growth_[vertical]; }
    void SetGrowth(bool vertical, uint16_t percent) { growth_[vertical] = percent; }
    bool GetLimit(bool vertical) const { return limit_[vertical]; }
    void SetLimit(bool vertical, bool limit) { limit_[vertical] = limit; }
    uint16_t GetColumnSpan() const { return columnSpan_; }
    uint16_t GetRowSpan() const { return rowSpan_; }
    bool IsScrolled() const { return scrolled_; }
    void SetScrolled(bool scrolled);
    TwScrollWindow* GetScrollWindow() const { return scrollWindow_.get(); }

protected:
    FmxCellControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                   uint16_t defaultType);
    void ReadCellPart(FmxRecordReader& reader);
    // Places the content inside the margins (the placement of a cell that
    // is not scrolled).
    void PlaceContent(bool vertical, int32_t pos, int32_t size);
    // The content's minimum plus the margins, or the record's minimum.
    int32_t UnscrolledMinSize(bool vertical);
    // size plus both margins of the direction; kUnset stays kUnset.
    int32_t AddMargins(int32_t size, bool vertical) const;
    void DeleteContent() { content_.reset(); }

private:
    void OnScrolled();

    std::array<uint16_t, 2> align_{kAlignStart, kAlignCentre};
    std::array<int32_t, 2> lead_{0, 0};
    std::array<int32_t, 2> trail_{0, 0};
    std::array<uint16_t, 2> growth_{100, 100};
    std::array<bool, 2> limit_{false, false};
    bool cellReserved_ = false;
    uint16_t columnSpan_ = 1;
    uint16_t rowSpan_ = 1;
    bool scrolled_ = false;
    std::unique_ptr<TwScrollWindow> scrollWindow_;
    std::unique_ptr<FmxControl> content_;  // destroyed before the scroll window that holds its window
};
