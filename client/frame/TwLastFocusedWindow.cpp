#include "client/frame/TwLastFocusedWindow.h"

#include "client/frame/TwFrame.h"

namespace {

// The frame's own link: the frame clears it as it dies.
tools::Ref<TwFrame::SelfLink>& Link() {
    static tools::Ref<TwFrame::SelfLink> link;
    return link;
}

}  // namespace

void TwLastFocusedWindow::Set(TwFrame& root) {
    Link() = root.GetSelfLink();
}

TwFrame* TwLastFocusedWindow::Get() {
    const tools::Ref<TwFrame::SelfLink>& link = Link();
    return link ? link->Get() : nullptr;
}

void TwLastFocusedWindow::Clear() {
    Link().Clear();
}
