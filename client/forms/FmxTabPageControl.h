// One page of a tab control or of a page stack: a cell whose content lives
// in a page window of its own. With the standard-size flag it prefers 260 by
// 135 form units whatever its content, unless its record gives sizes.
#pragma once

#include "client/forms/FmxCellControl.h"

class FmxTabPageControl : public FmxCellControl {
public:
    static constexpr uint16_t kType = 406;

    FmxTabPageControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                      bool readNow);
    ~FmxTabPageControl() override;

    int32_t CalcPrefSize(bool vertical) override;
    void PlaceWindow(bool vertical, int32_t pos, int32_t size) override;
    gui::Window CreateWindow() override;
    gui::Window GetParentWindow() override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kTabPage; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kTabPage || FmxCellControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxTabPageControl"; }

    const binding::UString& GetTitle() const { return title_; }
    bool HasStandardSize() const { return standardSize_; }

private:
    bool InTabControl() const;

    binding::UString title_;
    bool standardSize_ = true;
};
