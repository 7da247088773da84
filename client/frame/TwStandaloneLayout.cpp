#include "client/frame/TwStandaloneLayout.h"

#include <algorithm>

TwStandaloneLayout LayoutStandaloneWindow(gui::Size output, int32_t toolBoxHeight) {
    const int32_t width = std::max(0, output.width);
    const int32_t height = std::max(0, output.height);
    const int32_t box = std::clamp(toolBoxHeight, 0, height);
    return TwStandaloneLayout{{{0, 0}, {width, box}}, {{0, box}, {width, height - box}}};
}
