// A tab control: each page of its record (a tab page) becomes a tab whose
// text is the page's title, and the GUI tab control shows the page of the
// chosen tab in its page area. Page i is shown under tab id i + 1.
#pragma once

#include <memory>
#include <vector>

#include "client/forms/FmxControl.h"

class FmxTabControl : public FmxControl {
public:
    static constexpr uint16_t kType = 407;

    FmxTabControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                  bool readNow);
    ~FmxTabControl() override;

    int32_t CalcPrefSize(bool vertical) override;
    int32_t CalcMinSize(bool vertical) override;
    int32_t CalcMaxSize(bool vertical) override;
    void PlaceWindow(bool vertical, int32_t pos, int32_t size) override;
    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kTabControl; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kTabControl || FmxControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxTabControl"; }
    void CreateWindows() override;
    gui::Window CreateWindow() override;
    // Pages live inside the tab control's own window.
    gui::Window GetParentWindow() override;
    int GetChildCount() const override { return static_cast<int>(pages_.size()); }
    FmxControl* GetChild(int index) const override;

    // The name of the page showing; out is unchanged without a window or page.
    void GetCurrentPageName(binding::UString& out) const;
    // The name of the page whose window is window.
    void GetPageName(const gui::Window& window, binding::UString& out) const;

private:
    void ReadOwnPart(FmxRecordReader& reader);
    // What the tabs take beyond the page area in the direction.
    int32_t Decoration(bool vertical);
    void OnActivate();

    std::vector<std::unique_ptr<FmxControl>> pages_;
};
