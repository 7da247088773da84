/*
 * Makes a separator line window whose direction comes from the record or from the caller. The
 * direction must be settled before the window is made, since it is passed as a creation style.
 */
#include "client/forms/FmxFixedLineControl.h"

#include "client/forms/FmxRecordReader.h"

namespace {

constexpr uint32_t kVerticalStyle = 0x2000;

}  // namespace

FmxFixedLineControl::FmxFixedLineControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                         const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    // A line asks for no help id; both constructors have to switch this off themselves.
    SetWantsHelpId(false);
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            if (r.Flags() & 0x0001) vertical_ = r.Flag();
        });
    }
}

FmxFixedLineControl::FmxFixedLineControl(FmxControl* parent, FmxControlList& list, bool vertical)
    : FmxControlControl(parent, list), vertical_(vertical) {
    SetWantsHelpId(false);
}

gui::Window FmxFixedLineControl::CreateControlWindow() {
    return gui::Window::Create(gui::WindowKind::kFixedLine, GetParentWindow(), vertical_ ? kVerticalStyle : 0);
}
