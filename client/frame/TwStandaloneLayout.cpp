#include "client/frame/TwStandaloneLayout.h"

#include <algorithm>

TwStandaloneLayout LayoutStandaloneWindow(gui::Size output, int32_t toolBoxHeight, int32_t statusHeight) {
    const int32_t width = std::max(0, output.width);
    const int32_t height = std::max(0, output.height);
    const int32_t status = std::clamp(statusHeight, 0, height);
    const int32_t box = std::clamp(toolBoxHeight, 0, height - status);
    return TwStandaloneLayout{{{0, 0}, {width, box}},
                              {{0, box}, {width, height - box - status}},
                              {{0, height - status}, {width, status}}};
}
