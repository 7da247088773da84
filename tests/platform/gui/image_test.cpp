// Images from resource records: a good PNG loads, a damaged one loads empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/resource_manager.h"

namespace {

// A 2 x 1 PNG.
const char kPngHex[] =
    "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000f49444154789c63f8cfc0c0f09f0100"
    "07ff01ff017f89a70000000049454e44ae426082";

// Turns pairs of hex digits into bytes, so "89" becomes 0x89. The second digit is looked at only
// when the first is not the terminator, which keeps the loop inside the string; an odd last digit
// is dropped.
std::vector<uint8_t> Bytes(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

TEST(Image, LoadsByIdAndADamagedOneLoadsEmpty) {
    gui::test::Enable();
    const std::vector<uint8_t> png = Bytes(kPngHex);
    std::vector<uint8_t> damaged = png;
    damaged.resize(damaged.size() - 30);  // the pixels are cut off
    std::string why;
    auto file = tools::BuildResourceFile({{tools::kResourceTypeImage, 263, png},
                                          {tools::kResourceTypeImage, 264, damaged},
                                          {tools::kResourceTypeImage, 265, {0x89, 'P'}}},
                                         why);
    // Checked before the bytes are moved into the manager, with the builder's reason shown on
    // failure.
    ASSERT_FALSE(file.empty()) << why;
    auto resources = tools::ResourceManager::FromBytes(std::move(file), "images.res", 0);
    ASSERT_NE(resources, nullptr);

    gui::Image image = gui::Image::FromResource(*resources, 263);
    EXPECT_EQ(image.GetSize(), (gui::Size{2, 1}));
    // Three ways to have no image: a record cut short, one of two bytes only, and an id that was
    // never put in the file.
    for (uint16_t id : {264, 265, 266}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(gui::Image::FromResource(*resources, id).IsEmpty());
    }

    gui::Image canvas(gui::Size{4, 4});
    gui::OutputDevice device(canvas);
    // At {1, 1} the 2 x 1 image lies wholly inside the 4 x 4 canvas.
    device.DrawImage({1, 1}, image);
    device.DrawImage({0, 0}, gui::Image());  // draws nothing
}

}  // namespace
