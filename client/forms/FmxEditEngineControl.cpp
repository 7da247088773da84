/*
 * Connects a UString property to an owned FmxEditEngineWindow, which does the editing. The editor
 * is made together with the control's window, so both value methods ask for the window first.
 */
#include "client/forms/FmxEditEngineControl.h"

#include "client/forms/FmxEditEngineWindow.h"
#include "client/forms/FmxRecordReader.h"

FmxEditEngineControl::FmxEditEngineControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                           const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (readNow) ReadRecord([this](FmxRecordReader& r) { ReadControlPart(r); });
}

FmxEditEngineControl::~FmxEditEngineControl() = default;

gui::Window FmxEditEngineControl::CreateControlWindow() {
    editor_ = std::make_unique<FmxEditEngineWindow>(GetParentWindow());
    return editor_->GetWindow();
}

void FmxEditEngineControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& value) {
    GetWindow(true);
    // GetWindow(true) has to come before this test, because editor_ is filled by
    // CreateControlWindow.
    if (editor_ != nullptr) editor_->SetText(TextOf(value));
}

TwValueHolder FmxEditEngineControl::GetValue(FmxValueBinding& /*binding*/) {
    GetWindow(true);
    TwValueHolder out;
    if (editor_ != nullptr) InsertUString(out, editor_->GetText());
    return out;
}
