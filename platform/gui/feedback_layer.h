// Inside the layer: a window's feedback layer. Inverted drawing on a window
// outside its paint cannot reach the pixels at once; each shape is toggled
// in the window's layer instead (a shape drawn again goes, as inverting
// twice restores), its area is repainted, and every paint inverts the
// layer's shapes last, over what the handler drew.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

namespace gui {

struct WindowSlot;

// One inverted drawing in window pixels, kept as the device drew it.
struct FeedbackShape {
    enum Kind : uint8_t { kLine, kFill, kOutline, kPolygon };
    Kind kind = kLine;
    std::vector<QPoint> points;  // line ends, rectangle corners or polygon
    bool pen = true;             // a polygon's outline
    bool brush = false;          // a polygon's inside
    std::vector<QRect> clip;     // none when empty
    bool operator==(const FeedbackShape&) const = default;

    // The pixels it may touch.
    QRect Bounds() const;
    // Draws it with painter as it is set up (composition and clip left to
    // the caller), in color.
    void Render(QPainter& painter, const QColor& color) const;
};

// Toggles shape in the slot's layer. Outside a paint its area is marked
// for repainting; inside one the end of the paint does that.
void ToggleFeedback(WindowSlot& slot, FeedbackShape shape);
// Around the handler's paint: Begin keeps the layer as it was; End inverts
// the layer's shapes with painter and marks the shapes the paint changed.
std::vector<FeedbackShape> BeginFeedbackPaint(WindowSlot& slot);
void EndFeedbackPaint(WindowSlot& slot, QPainter& painter, const std::vector<FeedbackShape>& before);

}  // namespace gui
