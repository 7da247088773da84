/*
 * Holds pixels behind a shared pointer and answers queries on them. A failed load leaves the
 * pointer null, so readers test IsEmpty before touching the data. Copies of an Image share one
 * ImageData, so a change made through GetData shows in each copy.
 */
#include "platform/gui/image.h"

#include <QImage>

#include "platform/gui/image_data.h"
#include "platform/tools/resource_manager.h"

namespace gui {

Image::Image(Size size) {
    if (size.width <= 0 || size.height <= 0) return;
    data_ = std::make_shared<ImageData>();
    data_->image = QImage(size.width, size.height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the fill is needed for a defined picture.
    data_->image.fill(Qt::white);
}

Image Image::FromPng(std::span<const uint8_t> bytes) {
    Image result;
    // The size is bounded here, before it is narrowed to int below.
    if (bytes.empty() || bytes.size() > tools::ResourceLimits::kMaxRecordSize) return result;
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG") || image.isNull()) return result;
    result.data_ = std::make_shared<ImageData>();
    result.data_->image = std::move(image);
    return result;
}

Image Image::FromResource(const tools::ResourceManager& resources, uint16_t id) {
    const auto body = resources.Find(tools::kResourceTypeImage, id);
    return body ? FromPng(*body) : Image();
}

bool Image::IsEmpty() const {
    return data_ == nullptr || data_->image.isNull();
}

Size Image::GetSize() const {
    return IsEmpty() ? Size{} : Size{data_->image.width(), data_->image.height()};
}

uint32_t Image::GetPixel(Point p) const {
    if (IsEmpty() || !data_->image.valid(p.x, p.y)) return 0xFF000000;
    // Masking out the alpha byte makes opaque black 0, distinct from the 0xFF000000 returned for a
    // point outside.
    return data_->image.pixel(p.x, p.y) & 0xFFFFFF;
}

bool Image::SavePng(const std::string& path) const {
    return !IsEmpty() && data_->image.save(QString::fromStdString(path), "PNG");
}

}  // namespace gui
