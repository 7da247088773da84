/*
 * Holds one link to the root frame of the window last set; Get reads through it, so a deleted
 * frame comes back as null.
 */
#include "client/frame/TwFocusedScheduleWindow.h"

namespace {

tools::Ref<TwFrame::SelfLink>& Link() {
    static tools::Ref<TwFrame::SelfLink> link;  // GUI thread only
    return link;
}

}  // namespace

void TwFocusedScheduleWindow::Set(TwFrame& frame) {
    Link() = frame.GetRoot()->GetSelfLink();
}

TwFrame* TwFocusedScheduleWindow::Get() {
    const tools::Ref<TwFrame::SelfLink>& link = Link();
    return link ? link->Get() : nullptr;
}

void TwFocusedScheduleWindow::Clear() {
    Link() = {};
}
