// A vertical bar of text buttons, one per item, one below the other: the
// page selector of the horizontal tab control. Its owner fills the items
// and the selection handler; it is never created from a record alone.
#pragma once

#include <functional>
#include <vector>

#include "client/forms/FmxControl.h"

class FmxVToolBoxControl : public FmxControl {
public:
    static constexpr uint16_t kType = 426;

    FmxVToolBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                       bool readNow);
    // Without a record.
    FmxVToolBoxControl(FmxControl* parent, FmxControlList& list);
    ~FmxVToolBoxControl() override;

    int32_t CalcPrefSize(bool vertical) override;
    int32_t CalcMinSize(bool vertical) override;
    int32_t CalcMaxSize(bool vertical) override;
    gui::Window CreateWindow() override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kVToolBox; }
    bool IsKindOf(FmxTypeTag tag) const override { return tag == FmxTypeTag::kVToolBox || FmxControl::IsKindOf(tag); }
    binding::UString GetClassName() const override { return u"FmxVToolBoxControl"; }

    // Set before the window is made.
    void SetItems(std::vector<binding::UString> texts) { items_ = std::move(texts); }
    const std::vector<binding::UString>& GetItems() const { return items_; }
    // Runs when the user presses a button; the window's current item is its id.
    void SetSelectHandler(std::function<void()> handler) { select_ = std::move(handler); }

private:
    // What the tool box window needs for its items, made to measure it.
    int32_t Needed(bool vertical);

    std::vector<binding::UString> items_;
    std::function<void()> select_;
};
