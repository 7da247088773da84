// A place for a window that the code building the form makes: it sets the
// window creator (found by name) before the form creates its windows.
// Without sizes in its record it asks for 100 x 100 pixels.
#pragma once

#include <cstdint>

#include "client/forms/FmxControlControl.h"

class FmxGenericControl : public FmxControlControl {
public:
    static constexpr uint16_t kType = 428;
    // The type a record id without one gets: none of a generic control's own.
    static constexpr uint16_t kDefaultType = 0;
    static constexpr int32_t kDefaultPixels = 100;

    using WindowCreator = gui::Window (*)(const gui::Window& parent, uintptr_t argument);

    FmxGenericControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                      bool readNow);
    // Without a record: the default sizes.
    FmxGenericControl(FmxControl* parent, FmxControlList& list);

    FmxTypeTag GetTypeId() const override { return FmxTypeTag::kGeneric; }
    bool IsKindOf(FmxTypeTag tag) const override {
        return tag == FmxTypeTag::kGeneric || FmxControlControl::IsKindOf(tag);
    }
    binding::UString GetClassName() const override { return u"FmxGenericControl"; }
    // No window (and a diagnostic) while no creator is set.
    gui::Window CreateControlWindow() override;

    void SetWindowCreator(WindowCreator creator, uintptr_t argument) {
        creator_ = creator;
        argument_ = argument;
    }

protected:
    // The record sizes (set to the defaults before reading) rule alone.
    int32_t DefaultPrefSize(bool /*vertical*/) override { return kUnset; }
    int32_t DefaultMinSize(bool /*vertical*/) override { return 0; }
    int32_t DefaultMaxSize(bool /*vertical*/) override { return kUnset; }

private:
    WindowCreator creator_ = nullptr;
    uintptr_t argument_ = 0;
    bool reported_ = false;
};
