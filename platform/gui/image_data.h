// Inside the layer: the pixels behind an Image.
#pragma once

#include <QImage>

namespace gui {

struct ImageData {
    QImage image;
};

}  // namespace gui
