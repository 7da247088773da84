// What a popup menu showed a person, from the picture and rows that
// gui::test::TypeInPopup kept: the rows that read as blank; and the item a
// person would pick for a command.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/test_hooks.h"

namespace test_support {

// The rows of the last grabbed popup (written to png) that a person would
// see no label in: an empty text, or no ink across the row. Each is
// named by its place and text; a popup that left no picture is one entry.
inline std::vector<std::string> BlankMenuRows(const std::string& png) {
    const std::vector<gui::test::ShownMenuRow> rows = gui::test::TakeShownMenuRows();
    std::ifstream in(png, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const gui::Image image = gui::Image::FromPng(bytes);
    if (rows.empty() || image.GetSize().width == 0) return {"no picture of the popup"};
    std::vector<std::string> blank;
    for (size_t i = 0; i < rows.size(); ++i) {
        const gui::test::ShownMenuRow& row = rows[i];
        if (row.separator) continue;
        // Ink: pixels well apart from the row's corner, its background; a
        // greyed label is ink too. Letters leave a few dozen at the least.
        const auto level = [](uint32_t p) { return static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)); };
        const int background = level(image.GetPixel({std::max(row.rect.left, 0), std::max(row.rect.top, 0)}));
        int ink = 0;
        for (int32_t y = std::max(row.rect.top, 0); y <= row.rect.bottom && y < image.GetSize().height; ++y) {
            for (int32_t x = std::max(row.rect.left, 0); x <= row.rect.right && x < image.GetSize().width; ++x) {
                if (std::abs(level(image.GetPixel({x, y})) - background) > 3 * 0x30) ++ink;
            }
        }
        if (row.label.empty() || ink < 12) blank.push_back("row " + std::to_string(i) + " \"" + row.label + "\"");
    }
    return blank;
}

// The id of the enabled item for command in the one popup logged; 0 when
// there was not exactly one popup or it offered no such enabled item.
inline uint16_t EnabledItemId(const std::vector<gui::test::PopupRecord>& log, const std::string& command) {
    if (log.size() != 1) return 0;
    for (const gui::test::MenuItemRecord& item : log[0].items)
        if (item.command == command && item.enabled) return item.id;
    return 0;
}

}  // namespace test_support
