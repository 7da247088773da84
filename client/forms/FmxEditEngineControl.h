// A scrolling multi-paragraph text editor bound to a UString property; the
// paragraphs are stored joined by "\n".
#pragma once

#include <memory>

#include "client/forms/FmxControlControl.h"

// A forward declaration is enough for the pointer member, as long as code that destroys the editor
// sees the full class.
class FmxEditEngineWindow;

// Owns the editor object behind its window and passes text to and from it; the rest of the class
// describes the control's type and size to the form.
class FmxEditEngineControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 424;

    FmxEditEngineControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                         bool readNow);
    // Defined in the source file, where FmxEditEngineWindow is complete and unique_ptr can delete
    // it.
    ~FmxEditEngineControl() override;

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kEditEngine; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kEditEngine || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxEditEngineControl"; }
    gui::Window CreateControlWindow() override;
    void SetValue(FmxValueBinding& binding, const TwValueHolder& value) override;
    TwValueHolder GetValue(FmxValueBinding& binding) override;

    // Null until the window is made.
    FmxEditEngineWindow* GetEditWindow() const { return editor_.get(); }

protected:
    // Prefers 64 units across by 24 high and may shrink to 20 by 12.
    int32_t DefaultPrefSize(bool vertical) override { return Units(vertical, vertical ? 24 : 64); }
    int32_t DefaultMinSize(bool vertical) override { return Units(vertical, vertical ? 12 : 20); }
    int32_t DefaultMaxSize(bool /*vertical*/) override { return kUnset; }

private:
    std::unique_ptr<FmxEditEngineWindow> editor_;
};
