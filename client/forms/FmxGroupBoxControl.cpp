/*
 * Places a cell's content inside a titled frame window: the constructor sets pixel margins
 * converted from form units and reads the title, and CreateWindow puts that title on the frame.
 */
#include "client/forms/FmxGroupBoxControl.h"

#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxRecordReader.h"

FmxGroupBoxControl::FmxGroupBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                       const TwResId& id, bool readNow)
    : FmxCellControl(parent, list, handler, id, kType) {
    const gui::Point side = FmxLogicToPixel({6, 6});
    SetMargins(false, side.x, side.x);
    SetMargins(true, FmxLogicToPixel({0, 8}).y, side.y);
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            ReadCellPart(r);
            if (r.Flags() & 0x0001) title_ = r.Text();
        });
    }
}

FmxGroupBoxControl::~FmxGroupBoxControl() {
    DeleteContent();
    GetWindow(false).Destroy();
}

gui::Window FmxGroupBoxControl::CreateWindow() {
    gui::Window frame = gui::Window::Create(gui::WindowKind::kGroupBox, GetParentWindow(), 0);
    frame.SetText(title_.ToBytes(binding::UString::kCharsetUtf8));
    return frame;
}

void FmxGroupBoxControl::CreateWindows() {
    (void)GetWindow(true);
    FmxCellControl::CreateWindows();
}

void FmxGroupBoxControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    FmxCellControl::PlaceWindow(vertical, pos, size);
    // This second call goes past the cell class to FmxControl, so it moves the frame alone. A cell
    // at 20 with height 50 gets a frame at 17 with height 53, and the bottom edge stays at 70.
    if (vertical) FmxControl::PlaceWindow(true, pos - kFrameRise, size + kFrameRise);
}
