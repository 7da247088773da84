/*
 * Keeps a list of inverted shapes per window slot and lays them over what the window paints.
 * ToggleFeedback adds a shape or removes its equal. A paint must run between BeginFeedbackPaint,
 * whose copy of the list has to be handed on, and EndFeedbackPaint, which inverts the shapes still
 * listed. The slot's painting flag, set between the two, makes toggles leave their repaint
 * requests to the end of the paint.
 */
#include "platform/gui/feedback.h"

#include <QPolygon>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "platform/gui/feedback_layer.h"
#include "platform/gui/image_data.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

void MarkForPaint(WindowSlot& slot, const FeedbackShape& shape) {
    if (QWidget* w = slot.widget.data()) w->update(shape.Bounds());
}

// Each shape of from that to does not hold as often.
void MarkChanged(WindowSlot& slot, const std::vector<FeedbackShape>& from, std::vector<FeedbackShape> to) {
    // The parameter to is a private copy that serves as a tally, so equal shapes are matched one
    // to one. From A, B to B, C: A is marked, B is struck off, and C, left over, is marked last.
    for (const FeedbackShape& shape : from) {
        const auto found = std::find(to.begin(), to.end(), shape);
        if (found != to.end()) to.erase(found);
        else MarkForPaint(slot, shape);
    }
    for (const FeedbackShape& shape : to) MarkForPaint(slot, shape);
}

}  // namespace

QRect FeedbackShape::Bounds() const {
    if (points.empty()) return QRect();
    int left = points.front().x(), right = left, top = points.front().y(), bottom = top;
    for (const QPoint& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    // A pen reaches one pixel beyond the corner points.
    QRect bounds(QPoint(left, top), QPoint(right + 1, bottom + 1));
    if (!clip.empty()) {
        QRect inside;
        for (const QRect& r : clip) inside |= r;
        bounds &= inside;
    }
    return bounds;
}

void FeedbackShape::Render(QPainter& painter, const QColor& color) const {
    switch (kind) {
        case kLine:
            if (points.size() != 2) return;
            painter.setPen(color);
            painter.drawLine(points[0], points[1]);
            return;
        case kFill:
            if (points.size() != 2) return;
            painter.fillRect(QRect(points[0], points[1]), color);
            return;
        case kOutline: {
            // Corners (0,0) and (4,2) make a rectangle 5 by 3; reduced to 4 by 2, its outline
            // covers columns 0 to 4 and rows 0 to 2. A side of one pixel would be reduced to zero,
            // so such a rectangle is filled instead.
            if (points.size() != 2) return;
            const QRect r(points[0], points[1]);
            painter.setPen(color);
            painter.setBrush(Qt::NoBrush);
            // Qt's outline covers right + 1 and bottom + 1; the edges are the rectangle's.
            if (r.width() == 1 || r.height() == 1) painter.fillRect(r, color);
            else painter.drawRect(r.adjusted(0, 0, -1, -1));
            return;
        }
        case kPolygon:
            if (points.empty()) return;
            painter.setPen(pen ? QPen(color) : QPen(Qt::NoPen));
            painter.setBrush(brush ? QBrush(color) : QBrush(Qt::NoBrush));
            painter.drawPolygon(QPolygon(QList<QPoint>(points.begin(), points.end())));
            return;
    }
}

void ToggleFeedback(WindowSlot& slot, FeedbackShape shape) {
    if (shape.points.empty()) return;
    // Equality takes in clip, pen and brush: the same points under another clip are a second shape
    // and take nothing away.
    const auto found = std::find(slot.feedback.begin(), slot.feedback.end(), shape);
    if (!slot.painting) MarkForPaint(slot, shape);
    if (found != slot.feedback.end()) slot.feedback.erase(found);
    else slot.feedback.push_back(std::move(shape));
}

std::vector<FeedbackShape> BeginFeedbackPaint(WindowSlot& slot) {
    slot.painting = true;
    return slot.feedback;
}

void EndFeedbackPaint(WindowSlot& slot, QPainter& painter, const std::vector<FeedbackShape>& before) {
    slot.painting = false;
    // The paint's own region bounds what this inverts.
    painter.save();
    // This mode inverts what is there and ignores the source colour, so the black passed below
    // only says which pixels are hit.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const FeedbackShape& shape : slot.feedback) {
        if (shape.clip.empty()) {
            painter.setClipping(false);
        } else {
            QRegion region;
            for (const QRect& r : shape.clip) region += r;
            painter.setClipRegion(region);
        }
        shape.Render(painter, Qt::black);
    }
    painter.restore();
    // Shapes toggled during the paint may lie outside the region being painted, so they need a
    // paint of their own.
    if (slot.feedback != before) MarkChanged(slot, before, slot.feedback);
}

size_t GetFeedbackCount(const Window& window) {
    WindowSlot* slot = window.GetSlot();
    return slot != nullptr ? slot->feedback.size() : 0;
}

namespace test {

Image GrabImage(const Window& window) {
    QWidget* w = WidgetOf(window);
    // A window without area gives an empty image too.
    if (w == nullptr || w->width() <= 0 || w->height() <= 0) return Image();
    Image image({w->width(), w->height()});
    image.GetData()->image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

}  // namespace test

}  // namespace gui
