/*
 * Builds a child window from a cell record and sizes it to the form within the constructor. Later
 * resizes of the window are passed to the root cell, which fills the inside. Values move only when
 * the owner calls LoadValues or StoreValues, which go through list_ and use this page as the
 * binding to the data object.
 */
#include "client/forms/TwFormTabPage.h"

#include <string>

#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxRecordReader.h"
#include "core/values/TwObject.h"
#include "platform/tools/diagnostics.h"

TwFormTabPage::TwFormTabPage(const gui::Window& parent, const TwResId& id, TwObject* data, uint32_t style,
                             uint16_t margin, const FmxFormServices::DataView& dataView,
                             const binding::UString& userId)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, style)), data_(data) {
    root_ = std::make_unique<FmxCellControl>(nullptr, list_, this, id, true);
    if (!root_->IsRecordSound()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "forms",
                        "page " + std::to_string(id.number) + " cannot be shown: " + FmxRecordReader::GetLastError());
    }
    if (margin != 0) {
        // The margin is converted for each axis separately, so left and right can differ in pixels
        // from top and bottom.
        const gui::Point pixels = FmxLogicToPixel({margin, margin});
        root_->SetMargins(false, pixels.x, pixels.x);
        root_->SetMargins(true, pixels.y, pixels.y);
    }
    FmxFormServices* services = FmxFormServices::Get();
    window_.SetHelpId(services != nullptr ? services->LookupHelpId(root_->GetHelpPath()) : 0);
    root_->SetGivenParentWindow(window_);
    // An empty view leaves the translator's own in place, while the user id is set even when
    // empty. Both are set before CreateWindows, so controls that ask for texts during creation get
    // the right ones.
    if (!dataView.IsEmpty()) list_.GetTranslator().SetDataView(dataView);
    list_.GetTranslator().SetUserId(userId);
    // A damaged page keeps its empty window but gets no control windows and no resize handler.
    if (!root_->IsRecordSound()) return;
    root_->CreateWindows();
    const int32_t width = root_->GetPrefSize(false);
    root_->SetPosSize(false, 0, width);
    const int32_t height = root_->GetPrefSize(true);
    (void)root_->GetMinSize(false);  // measured now, as the layout caches them
    (void)root_->GetMinSize(true);
    const gui::Size outer = window_.GetSize();
    const gui::Size inner = window_.GetOutputSize();
    window_.SetPosSize(0, 0, width + outer.width - inner.width, height + outer.height - inner.height,
                       gui::kPosSizeSize);
    root_->SetPosSize(true, 0, height);
    // Attached only now, so the sizing above does not call OnResize halfway through the layout.
    window_.SetHandler(&resize_);
}

TwFormTabPage::~TwFormTabPage() {
    // OnResize uses root_ without a null test, so the handler must go before the root does.
    window_.SetHandler(nullptr);
    root_.reset();
    window_.Destroy();
}

void TwFormTabPage::LoadValues() {
    list_.LoadValues(*this);
}

void TwFormTabPage::StoreValues() {
    list_.StoreValues(*this);
}

void TwFormTabPage::GetValue(const binding::UString& path, TwValueHolder& value) {
    if (data_ != nullptr) data_->GetPropertyValueByPath(path, value);
}

void TwFormTabPage::SetValue(const binding::UString& path, const TwValueHolder& value) {
    if (data_ != nullptr) data_->SetPropertyValueByPath(path, value);
}

void TwFormTabPage::ResizeHandler::OnResize() {
    const gui::Size size = owner_.window_.GetOutputSize();
    owner_.root_->SetPosSize(false, 0, size.width);
    owner_.root_->SetPosSize(true, 0, size.height);
}
