// Children stacked on one another, one shown at a time (page stacks). The
// first child added is shown until another is chosen.
#pragma once

#include <memory>
#include <vector>

#include "client/forms/FmxControl.h"

class FmxZOrderControl : public FmxControl {
public:
    static constexpr uint16_t kType = 427;

    FmxZOrderControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                     bool readNow);
    ~FmxZOrderControl() override;

    int32_t CalcPrefSize(bool vertical) override;
    int32_t CalcMinSize(bool vertical) override;
    int32_t CalcMaxSize(bool vertical) override;
    void PlaceWindow(bool vertical, int32_t pos, int32_t size) override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kZOrder; }
    bool IsKindOf(FmxTypeTag tag) const override { return tag == FmxTypeTag::kZOrder || FmxControl::IsKindOf(tag); }
    binding::UString GetClassName() const override { return u"FmxZOrderControl"; }
    void CreateWindows() override;
    int GetChildCount() const override { return static_cast<int>(children_.size()); }
    FmxControl* GetChild(int index) const override;

    void AddChild(std::unique_ptr<FmxControl> child);
    // Hides the current child and shows child in its place.
    void ShowChild(FmxControl* child);
    // Nothing when the current child has the name or none has it.
    void ShowChildByName(const binding::UString& name);
    FmxControl* GetCurrentChild() const { return current_; }

private:
    std::vector<std::unique_ptr<FmxControl>> children_;
    FmxControl* current_ = nullptr;
};
