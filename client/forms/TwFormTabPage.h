// A page window built from a cell record, for tab dialogs and embedded
// panels: its controls move values to and from a data object by their
// names. The page neither loads nor stores by itself; whoever shows it
// calls LoadValues and StoreValues.
#pragma once

#include <cstdint>
#include <memory>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxControlHandler.h"
#include "client/forms/FmxControlList.h"
#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxValueBinding.h"
#include "core/values/TwResId.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

class TwObject;

class TwFormTabPage : public FmxControlHandler, public FmxValueBinding {
public:
    // A margin other than 0 (form units) replaces the four margins of the
    // record's cell. dataView and userId go to the form's value translator.
    TwFormTabPage(const gui::Window& parent, const TwResId& id, TwObject* data, uint32_t style, uint16_t margin,
                  const FmxFormServices::DataView& dataView, const binding::UString& userId);
    ~TwFormTabPage() override;
    TwFormTabPage(const TwFormTabPage&) = delete;
    TwFormTabPage& operator=(const TwFormTabPage&) = delete;

    virtual void LoadValues();
    virtual void StoreValues();

    void HandleControl(const binding::UString& /*name*/) override {}
    void GetValue(const binding::UString& path, TwValueHolder& value) override;
    void SetValue(const binding::UString& path, const TwValueHolder& value) override;

    gui::Window GetWindow() const { return window_; }
    FmxControlList& GetControlList() { return list_; }
    FmxCellControl& GetRoot() { return *root_; }
    bool IsSound() const { return root_->IsRecordSound(); }

private:
    class ResizeHandler : public gui::WindowHandler {
    public:
        explicit ResizeHandler(TwFormTabPage& owner) : owner_(owner) {}
        void OnResize() override;

    private:
        TwFormTabPage& owner_;
    };

    gui::Window window_;
    ResizeHandler resize_{*this};
    FmxControlList list_;
    TwObject* data_;  // not owned
    std::unique_ptr<FmxCellControl> root_;
};
