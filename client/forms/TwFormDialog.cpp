/*
 * Runs a form as a dialog, modally through Execute or without a loop through Show. The constructor
 * builds the control tree from the record, and both ways refuse to start when that record was
 * damaged. Prepare then creates the windows, loads the values and fits the dialog to the form.
 * Result 1 is accepted only once CheckValues agrees, and the values are stored before the result
 * is passed on.
 */
#include "client/forms/TwFormDialog.h"

#include <memory>
#include <string>

#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxRecordReader.h"
#include "core/values/TwObject.h"
#include "platform/tools/diagnostics.h"

namespace {

const char16_t kOk[] = u"!Ok";
const char16_t kCancel[] = u"!Cancel";
// Why a dialog on a damaged form record shows nothing.
const char kDamagedText[] = "its form cannot be read";

}  // namespace

TwFormDialog::TwFormDialog(const gui::Window& parent, const TwResId& id, TwObject* data, uint32_t style)
    : dialog_(parent, style), data_(data) {
    // top_ is set even for a damaged record, so IsSound can ask it without a null test.
    top_ = std::make_unique<FmxTopWindowControl>(nullptr, list_, this, id, true);
    gui::Window window = dialog_.GetWindow();
    if (!top_->IsRecordSound()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "forms",
                        "form " + std::to_string(id.number) + " cannot be shown: " + FmxRecordReader::GetLastError());
    }
    FmxFormServices* services = FmxFormServices::Get();
    window.SetHelpId(services != nullptr ? services->LookupHelpId(top_->GetHelpPath()) : 0);
    window.SetText(top_->GetTitle().ToBytes(binding::UString::kCharsetUtf8));
    top_->SetGivenParentWindow(window);
    window.SetHandler(&resize_);
}

TwFormDialog::~TwFormDialog() {
    // Detached first, so no resize reaches PlaceRoot while the controls are being destroyed.
    dialog_.GetWindow().SetHandler(nullptr);
    top_.reset();
}

void TwFormDialog::Prepare() {
    top_->CreateWindows();
    LoadValues();
    const int32_t width = top_->GetPrefSize(false);
    // The width is placed before the preferred height is asked for, so the height is measured for
    // the width the form really gets.
    top_->SetPosSize(false, 0, width);
    const int32_t height = top_->GetPrefSize(true);
    gui::Window window = dialog_.GetWindow();
    window.SetMinOutputSize({top_->GetMinSize(false), top_->GetMinSize(true)});
    const gui::Size outer = window.GetSize();
    const gui::Size inner = window.GetOutputSize();
    // The form's size is that of the inside, so the frame is added: a preferred width of 400 with
    // outer 120 and inner 112 gives 408.
    window.SetPosSize(0, 0, width + outer.width - inner.width, height + outer.height - inner.height,
                      gui::kPosSizeSize);
    top_->SetPosSize(true, 0, height);
}

int16_t TwFormDialog::Execute() {
    if (!IsSound()) return 0;
    // Stays outside the loop, as a second call would load the values again over what the user
    // entered.
    Prepare();
    while (true) {
        const int16_t result = dialog_.Execute();
        if (result != 1) return result;
        if (CheckValues()) break;  // refused: run again with what the user entered
    }
    StoreValues();
    return 1;
}

std::string TwFormDialog::GetUnansweredReason() const {
    return IsSound() ? dialog_.GetUnansweredReason() : std::string(kDamagedText);
}

bool TwFormDialog::Show(std::function<void(int16_t result)> onEnd) {
    // Refusing a dialog that already runs also keeps Prepare from reloading values over the user's
    // entries.
    if (!IsSound() || dialog_.IsShown() || dialog_.IsExecuting()) return false;
    Prepare();
    // The handler captures the shared pointer to itself so that it can hand itself to Show again
    // after a refusal.
    auto ended = std::make_shared<gui::Dialog::EndHandler>();
    *ended = [this, onEnd = std::move(onEnd), ended](int16_t result) {
        if (result == 1 && !CheckValues()) {
            // Refused: open again with what the user entered.
            (void)dialog_.Show(*ended);
            return;
        }
        if (result == 1) StoreValues();
        // Copied to the stack first, because clearing *ended can destroy the captured onEnd.
        const std::function<void(int16_t)> tell = onEnd;
        *ended = nullptr;  // breaks the cycle; tell may destroy this dialog
        if (tell) tell(result);
    };
    return dialog_.Show(*ended);
}

void TwFormDialog::LoadValues() {
    list_.LoadValues(*this);
}

void TwFormDialog::StoreValues() {
    list_.StoreValues(*this);
}

void TwFormDialog::HandleControl(const binding::UString& name) {
    if (name == binding::UString(kOk)) dialog_.End(1);
    if (name == binding::UString(kCancel)) dialog_.End(0);
}

void TwFormDialog::GetValue(const binding::UString& path, TwValueHolder& value) {
    // Without a data object the holder keeps whatever the caller put in it.
    if (data_ != nullptr) data_->GetPropertyValueByPath(path, value);
}

void TwFormDialog::SetValue(const binding::UString& path, const TwValueHolder& value) {
    if (data_ != nullptr) data_->SetPropertyValueByPath(path, value);
}

void TwFormDialog::PlaceRoot() {
    if (top_ == nullptr) return;
    const gui::Size size = dialog_.GetWindow().GetOutputSize();
    top_->SetPosSize(false, 0, size.width);
    top_->SetPosSize(true, 0, size.height);
}

void TwFormDialog::ResizeHandler::OnResize() {
    owner_.PlaceRoot();
}
