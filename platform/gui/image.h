// A picture in memory: made blank, read from PNG bytes or from an image
// record of a resource file. A damaged picture loads empty, never fails hard.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/gui/geometry.h"

namespace tools {
class ResourceManager;
}

namespace gui {

struct ImageData;

class Image {
public:
    // An empty image.
    Image() = default;
    // A white image of size pixels.
    explicit Image(Size size);

    static Image FromPng(std::span<const uint8_t> bytes);
    // The image record id of resources; empty when missing or damaged.
    static Image FromResource(const tools::ResourceManager& resources, uint16_t id);

    bool IsEmpty() const;
    Size GetSize() const;
    // 0xRRGGBB of the pixel at p; 0xFF000000 outside the image.
    uint32_t GetPixel(Point p) const;
    [[nodiscard]] bool SavePng(const std::string& path) const;

    ImageData* GetData() const { return data_.get(); }

private:
    std::shared_ptr<ImageData> data_;
};

}  // namespace gui
