/*
 * A pixel size above zero is returned unchanged; otherwise QFontInfo reports the resolved one.
 */
#include "platform/gui/font_size.h"

#include <QFontInfo>

#include "platform/gui/window_slot.h"

namespace gui {

int32_t GetFontPixelSize(const Font& font) {
    if (font.pixelSize > 0) return font.pixelSize;
    return QFontInfo(ToQFont(font)).pixelSize();
}

}  // namespace gui
