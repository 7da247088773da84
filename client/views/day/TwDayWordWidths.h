// How wide the words of box titles are in one font, each measured once:
// every paint fits every title to its box word by word, and the titles of
// a week share most of their words. The view keeps it between paints; past
// kMaxWords words or kMaxBytes bytes it forgets them all and measures again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/gui/output_device.h"

class TwDayWordWidths {
public:
    static constexpr size_t kMaxWords = 4096;
    static constexpr size_t kMaxBytes = 64 * 1024;

    // Before the words of a title: widths measured in another font or unit
    // are dropped.
    void Use(const gui::OutputDevice& device);
    // The width GetTextSize gives text in the device's font.
    int32_t Of(const gui::OutputDevice& device, const std::string& text);
    size_t GetCount() const { return widths_.size(); }
    // The device font's line height, and the widest of the printable ASCII
    // characters, each measured once per font and unit.
    int32_t GetLineHeight(const gui::OutputDevice& device);
    int32_t GetWidestCharacter(const gui::OutputDevice& device);

private:
    gui::Font font_;
    uint16_t unit_ = 0;
    std::unordered_map<std::string, int32_t> widths_;
    size_t bytes_ = 0;
    int32_t lineHeight_ = 0;  // 0: not measured yet
    int32_t widest_ = 0;      // 0: not measured yet
};
