// A modal dialog built from a top window record: its controls move values
// to and from a data object by their names. Execute loads the values, runs
// the dialog until OK is pressed with values CheckValues accepts, then
// stores them; Cancel stores nothing. Dialogs of the client derive from it
// and may replace the three value hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/forms/FmxControlHandler.h"
#include "client/forms/FmxControlList.h"
#include "client/forms/FmxTopWindowControl.h"
#include "client/forms/FmxValueBinding.h"
#include "core/values/TwResId.h"
#include "platform/gui/dialog.h"
#include "platform/gui/window_handler.h"

class TwObject;

class TwFormDialog : public FmxControlHandler, public FmxValueBinding {
public:
    // data may be null: the controls then show empty values and nothing is stored.
    TwFormDialog(const gui::Window& parent, const TwResId& id, TwObject* data, uint32_t style = 0);
    ~TwFormDialog() override;
    TwFormDialog(const TwFormDialog&) = delete;
    TwFormDialog& operator=(const TwFormDialog&) = delete;

    // 1 when closed with OK and the values were stored; otherwise the result
    // of the modal run (0 for Cancel, and for a form whose record was damaged).
    int16_t Execute();
    // Whether the last Execute ended by the person's answer (see gui::Dialog);
    // a damaged form is never answered. Its 0 is then no Cancel.
    bool WasAnswered() const { return IsSound() && dialog_.WasAnswered(); }
    // Why the last Execute ended without an answer; empty after an answer.
    std::string GetUnansweredReason() const;
    // The same without a modal loop: onEnd gets the result once the dialog
    // is closed, as a later event (it may destroy the dialog). False when
    // the form record was damaged or the dialog runs already.
    bool Show(std::function<void(int16_t result)> onEnd);

    // Ends the running dialog (modal or not) with result.
    void End(int16_t result) { dialog_.End(result); }

    // Refusing keeps the dialog open with what the user entered.
    virtual bool CheckValues() { return true; }
    virtual void LoadValues();
    virtual void StoreValues();

    // "!Ok" ends the modal run with 1, "!Cancel" with 0.
    void HandleControl(const binding::UString& name) override;
    void GetValue(const binding::UString& path, TwValueHolder& value) override;
    void SetValue(const binding::UString& path, const TwValueHolder& value) override;

    gui::Window GetWindow() const { return dialog_.GetWindow(); }
    FmxControlList& GetControlList() { return list_; }
    FmxTopWindowControl& GetTopControl() { return *top_; }
    TwObject* GetDataObject() const { return data_; }
    // False when the form record was damaged; Execute then shows nothing.
    bool IsSound() const { return top_->IsRecordSound(); }

private:
    class ResizeHandler : public gui::WindowHandler {
    public:
        explicit ResizeHandler(TwFormDialog& owner) : owner_(owner) {}
        void OnResize() override;

    private:
        TwFormDialog& owner_;
    };

    void PlaceRoot();
    // Creates the windows, loads the values and sizes the dialog.
    void Prepare();

    gui::Dialog dialog_;
    ResizeHandler resize_{*this};
    FmxControlList list_;
    TwObject* data_;  // not owned
    std::unique_ptr<FmxTopWindowControl> top_;  // destroyed before the list it is registered in
};
