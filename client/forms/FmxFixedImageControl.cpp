/*
 * Shows an image resource in an image window and takes the control's size from that image. The
 * record supplies only the image's id; loading waits until CreateControlWindow runs.
 */
#include "client/forms/FmxFixedImageControl.h"

#include "client/forms/FmxRecordReader.h"
#include "platform/gui/image.h"

FmxFixedImageControl::FmxFixedImageControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                           const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            if (r.Flags() & 0x0001) imageId_ = r.Word();
        });
    }
}

FmxFixedImageControl::FmxFixedImageControl(FmxControl* parent, FmxControlList& list)
    : FmxControlControl(parent, list) {}

gui::Window FmxFixedImageControl::CreateControlWindow() {
    gui::Window window = gui::Window::Create(gui::WindowKind::kImageControl, GetParentWindow(), 0);
    const TwResId id(imageId_);
    // The id object is built to find the resource manager; without one the window stays without an
    // image.
    if (id.manager != nullptr) window.SetImage(gui::Image::FromResource(*id.manager, imageId_));
    return window;
}

int32_t FmxFixedImageControl::DefaultMinSize(bool vertical) {
    // Measuring needs the loaded image, so asking for the size makes the window if necessary.
    const gui::Size size = GetWindow(true).GetImage().GetSize();
    return vertical ? size.height : size.width;
}
