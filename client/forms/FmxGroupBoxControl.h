// A cell drawn in a titled frame: the content is placed like a cell's, and
// the frame window stands 3 pixels higher and taller than the cell so that
// its caption sits in the top margin.
#pragma once

#include "client/forms/FmxCellControl.h"

class FmxGroupBoxControl : public FmxCellControl {
public:
    static constexpr uint16_t kType = 411;
    // How far the frame reaches above the cell.
    static constexpr int32_t kFrameRise = 3;

    FmxGroupBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                       bool readNow);
    ~FmxGroupBoxControl() override;

    void PlaceWindow(bool vertical, int32_t pos, int32_t size) override;
    gui::Window CreateWindow() override;
    // The frame first: made after the controls it holds, it would lie over
    // them and take their clicks.
    void CreateWindows() override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kGroupBox; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kGroupBox || FmxCellControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxGroupBoxControl"; }

    const binding::UString& GetTitle() const { return title_; }

private:
    binding::UString title_;
};
