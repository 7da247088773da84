/*
 * Makes an image button from an image id and a tip text, and derives its default sizes from the
 * image that the window then holds.
 */
#include "client/forms/FmxImageButtonControl.h"

#include <algorithm>

#include "client/forms/FmxRecordReader.h"
#include "platform/gui/image.h"

namespace {

constexpr uint32_t kStyle = 0x80000100;

}  // namespace

FmxImageButtonControl::FmxImageButtonControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                             const TwResId& id, bool readNow)
    : FmxControlControl(parent, list, handler, id, kType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            const uint16_t flags = r.Flags();
            if (flags & 0x0001) imageId_ = r.Word();
            if (flags & 0x0002) helpText_ = r.Text();
        });
    }
}

FmxImageButtonControl::FmxImageButtonControl(FmxControl* parent, FmxControlList& list)
    : FmxControlControl(parent, list) {}

gui::Window FmxImageButtonControl::CreateControlWindow() {
    gui::Window button = gui::Window::Create(gui::WindowKind::kImageButton, GetParentWindow(), kStyle);
    const TwResId id(imageId_);
    // Without a resource manager the button gets no image, but the window and its tip text are
    // still made.
    if (id.manager != nullptr) button.SetImage(gui::Image::FromResource(*id.manager, imageId_));
    button.SetHelpText(ToWindowText(helpText_));
    return button;
}

int32_t FmxImageButtonControl::DefaultMinSize(bool vertical) {
    // The image is read back from the window, so asking for this size needs the window to exist.
    const gui::Size image = GetWindow(true).GetImage().GetSize();
    const int32_t height = std::max(image.height, Units(true, 14));
    // The width never falls below the height. If 14 units are 28 pixels, a 16 x 16 image gives 28
    // x 28 and a 60 x 20 image gives 60 x 28.
    return vertical ? height : std::max(image.width, height);
}
