// The root cell of a dialog: lays out like a cell inside margins of 6 form
// units and carries the dialog's title. Its window is the dialog's.
#pragma once

#include "client/forms/FmxCellControl.h"

class FmxTopWindowControl : public FmxCellControl {
public:
    static constexpr uint16_t kType = 421;

    FmxTopWindowControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                        bool readNow);
    ~FmxTopWindowControl() override;

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kTopWindow; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kTopWindow || FmxCellControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxTopWindowControl"; }

    const binding::UString& GetTitle() const { return title_; }

private:
    binding::UString title_;
};
