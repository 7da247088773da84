/*
 * Remembers measured text widths for one pair of font and map unit; Use empties everything when
 * the device's pair differs, and has to run before Of and the two getters, which never check the
 * font themselves.
 */
#include "client/views/day/TwDayWordWidths.h"

#include <algorithm>

void TwDayWordWidths::Use(const gui::OutputDevice& device) {
    const gui::Font font = device.GetFont();
    const uint16_t unit = device.GetMapMode().unit;
    if (font == font_ && unit == unit_) return;
    widths_.clear();
    bytes_ = 0;
    lineHeight_ = 0;
    widest_ = 0;
    font_ = font;
    unit_ = unit;
}

int32_t TwDayWordWidths::Of(const gui::OutputDevice& device, const std::string& text) {
    if (const auto found = widths_.find(text); found != widths_.end()) return found->second;
    const int32_t width = device.GetTextSize(text).width;
    // A text longer than the whole byte budget is measured but not kept; storing it would first
    // throw away the other words and still exceed the limit.
    if (text.size() > kMaxBytes) return width;
    if (widths_.size() >= kMaxWords || bytes_ + text.size() > kMaxBytes) {
        widths_.clear();
        bytes_ = 0;
    }
    widths_.emplace(text, width);
    bytes_ += text.size();
    return width;
}

int32_t TwDayWordWidths::GetLineHeight(const gui::OutputDevice& device) {
    if (lineHeight_ == 0) lineHeight_ = device.GetTextSize("n").height;
    return lineHeight_;
}

int32_t TwDayWordWidths::GetWidestCharacter(const gui::OutputDevice& device) {
    if (widest_ == 0) {
        for (char c = 0x20; c < 0x7F; ++c) widest_ = std::max(widest_, device.GetTextSize(std::string(1, c)).width);
    }
    return widest_;
}
