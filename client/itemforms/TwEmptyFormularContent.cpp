/*
 * Puts a form bound to no object into a child window and stretches it to that window's output
 * size. Control windows are created only for a sound form record, and resizing makes the same
 * check.
 */
#include "client/itemforms/TwEmptyFormularContent.h"

#include "client/forms/FmxLogicToPixel.h"
#include "client/frame/TwFrame.h"
#include "core/values/TwResId.h"

TwEmptyFormularContent::TwEmptyFormularContent(TwFrame& frame, const binding::UString& /*url*/)
    : TwFrameComponent(frame), window_(gui::Window::Create(gui::WindowKind::kChild, frame.GetWindow(), 0)) {
    top_ = std::make_unique<FmxCellControl>(nullptr, list_, nullptr, TwResId(kFormId), true);
    const gui::Point pixels = FmxLogicToPixel({3, 3});
    for (const bool vertical : {false, true}) {
        // One logical distance of 3 gives different pixel counts across and down, so each
        // direction takes its own.
        const int32_t size = vertical ? pixels.y : pixels.x;
        top_->SetRecordSizes(vertical, size, FmxControl::kUnset, size);
    }
    top_->SetGivenParentWindow(window_);
    if (top_->IsRecordSound()) top_->CreateWindows();
    // Attached last, because OnResize dereferences top_.
    window_.SetHandler(&resize_);
    window_.Show();
}

TwEmptyFormularContent::~TwEmptyFormularContent() {
    window_.SetHandler(nullptr);
    // The controls go while the window they were given as parent still exists.
    top_.reset();
    window_.Destroy();
}

std::unique_ptr<TwFrameComponent> TwEmptyFormularContent::Create(TwFrame& frame, const binding::UString& url) {
    return std::make_unique<TwEmptyFormularContent>(frame, url);
}

void TwEmptyFormularContent::ResizeHandler::OnResize() {
    const gui::Size size = owner_.window_.GetOutputSize();
    if (size.width == 0 || size.height == 0 || !owner_.top_->IsRecordSound()) return;
    owner_.top_->SetPosSize(false, 0, size.width);
    owner_.top_->SetPosSize(true, 0, size.height);
}
