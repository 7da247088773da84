/*
 * Draws lines, shapes, text and images with Qt on a window, an image or a printer, in logical
 * coordinates that the map mode turns into pixels. Setters record font, raster mode, clip and
 * colours; a drawing call gets the painter through Active, which puts font, raster mode and clip
 * on it unless they are still set from the last call, and then passes the colours itself. Without
 * a painter, shapes drawn inverted on a window go to its feedback layer. Text sizes can be
 * measured without a painter and come back in logical units.
 */
#include "platform/gui/output_device.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/gui/feedback_layer.h"
#include "platform/gui/image.h"
#include "platform/gui/image_data.h"
#include "platform/gui/printer.h"
#include "platform/gui/window.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// What Active last set on a painter, and for which device: a device that
// draws again on the same painter with its state unchanged sets nothing.
struct AppliedState {
    const QPainter* painter = nullptr;
    uint64_t device = 0;
    uint64_t version = 0;
    MapMode mode;
};
thread_local AppliedState t_applied;
// Serials start at 1, so 0 in AppliedState means no device, and a new device at a destroyed one's
// address is not taken for it.
std::atomic<uint64_t> g_deviceSerial{0};

}  // namespace

struct OutputDevice::Impl {
    ~Impl() {
        if (t_applied.device == serial) t_applied = AppliedState();
    }

    const uint64_t serial = ++g_deviceSerial;
    // Colours and map mode are not counted: drawing calls pass the colours themselves, and Active
    // compares the map mode by value.
    uint64_t version = 1;  // counts changes of font, raster and clip
    Window window;                         // when on a window
    QImage* image = nullptr;               // when on an image
    Printer* printer = nullptr;            // when on a printer
    QPainter* painter = nullptr;           // while drawing is possible
    std::optional<QPainter> ownPainter;    // an image's painter
    MapMode mode;                          // an image's map mode
    QFont font;
    // The font as callers know it, taken from font once until it changes;
    // and the last two fonts set with what Qt made of them: a paint that
    // switches between two fonts for each box converts neither again.
    mutable std::optional<Font> asFont;
    std::optional<std::pair<Font, QFont>> converted[2];
    size_t nextConverted = 0;
    uint16_t raster = kRasterPaint;
    std::optional<Region> clip;  // logical
    std::vector<Point> clipPolygon;  // logical; when set, clip holds the pixels it takes
    Color line = 0x000000;
    Color fill = 0xFFFFFF;
    Color text = 0x000000;

    // A window's map mode lives in its slot, so devices on the same window share it and a change
    // made through one reaches the others; mode serves devices without a slot.
    MapMode GetMode() const {
        if (WindowSlot* slot = window.GetSlot()) return MapMode{slot->mapUnit, slot->mapOrigin};
        return mode;
    }
    void SetMode(const MapMode& m) {
        if (WindowSlot* slot = window.GetSlot()) {
            slot->mapUnit = m.unit;
            slot->mapOrigin = m.origin;
        } else {
            mode = m;
        }
    }
    // Pixels per unit as numerator / denominator, per axis.
    void Scale(bool across, double& num, double& den) const {
        switch (GetMode().unit) {
            case kMapFormUnit: {
                // A form unit is a quarter of the average character width and an eighth of the
                // font height: with 6 by 16 pixels, 8 units across make 8 * 6 / 4 = 12 pixels.
                const Size base = OutputDevice::GetFormUnitBase();
                num = across ? base.width : base.height;
                den = across ? 4 : 8;
                return;
            }
            // At 96 DPI 10 points make 10 * 96 / 72 = 13.33, rounded to 13 pixels; ToLogic turns
            // 13 into 9.75, rounded to 10.
            case kMapPoint:
                num = across ? Dpi().width : Dpi().height;
                den = 72;
                return;
            default: num = den = 1; return;
        }
    }
    int32_t ToPixel(int32_t v, bool across) const {
        double num = 1, den = 1;
        Scale(across, num, den);
        return static_cast<int32_t>(std::lround(v * num / den));
    }
    int32_t ToLogic(int32_t v, bool across) const {
        double num = 1, den = 1;
        Scale(across, num, den);
        // A scale of 0 pixels per unit cannot be reversed; 0 is returned instead of dividing by
        // it.
        return num == 0 ? 0 : static_cast<int32_t>(std::lround(v * den / num));
    }
    // The device's logical DPI: the widget's or the image's.
    Size Dpi() const {
        if (QWidget* w = WidgetOf(window)) return {w->logicalDpiX(), w->logicalDpiY()};
        if (image != nullptr) return {image->logicalDpiX(), image->logicalDpiY()};
        if (printer != nullptr) {
            if (const auto* device = static_cast<const QPaintDevice*>(printer->GetPaintDevice())) {
                return {device->logicalDpiX(), device->logicalDpiY()};
            }
        }
        return {96, 96};
    }
    QRect ToPixelRect(const Rect& r) const;
    // Font measures on this device: a printer's at its resolution.
    QFontMetrics Metrics() const {
        // Without the device Qt measures for the screen, and ascent and advance would not match
        // the printer's pixels that the drawing calls work in.
        if (printer != nullptr) {
            if (auto* device = static_cast<QPaintDevice*>(printer->GetPaintDevice())) return QFontMetrics(font, device);
        }
        return QFontMetrics(font);
    }
    QFontMetricsF MetricsF() const {
        if (printer != nullptr) {
            if (auto* device = static_cast<QPaintDevice*>(printer->GetPaintDevice())) return QFontMetricsF(font, device);
        }
        return QFontMetricsF(font);
    }
    // The painter with this device's state; null while it cannot draw.
    QPainter* Active();
    // Inverted drawing on a window outside its paint toggles the shape in
    // the window's feedback layer; false for any other drawing.
    bool ToFeedback(FeedbackShape::Kind kind, std::vector<QPoint> points, bool pen = true, bool brush = false);
};

namespace {

QColor ToQColor(Color c) {
    return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Qt's weight of each of ours, 1..9: 5 is Qt's normal, 7 its bold.
constexpr int kQtWeights[] = {100, 200, 300, 350, 400, 500, 700, 800, 900};

// Brings values into range: a point size of 0 or less becomes 9, weight 0 counts as 1 and 12 as 9.
// A positive pixel size replaces the point size, as a QFont holds just one of them.
QFont ToQFont(const Font& f) {
    QFont font(ToQString(f.family), f.pointSize > 0 ? f.pointSize : 9);
    if (f.pixelSize > 0) font.setPixelSize(f.pixelSize);
    font.setWeight(static_cast<QFont::Weight>(kQtWeights[std::clamp<int>(f.weight, 1, 9) - 1]));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    return font;
}

Font FromQFont(const QFont& q) {
    Font f;
    f.family = q.family().toStdString();
    f.pointSize = q.pointSize();
    if (q.pixelSize() > 0) {
        f.pixelSize = q.pixelSize();
        // A QFont set in pixels reports -1 as its point size, so the size of the font Qt matched
        // is taken.
        f.pointSize = QFontInfo(q).pointSize();
    }
    // The nearest of ours.
    const int qt = static_cast<int>(q.weight());
    for (int i = 0; i < 9; ++i) {
        // f.weight is the best match so far and indexes the table, so a new Font must start within
        // 1..9. A Qt weight of 650 ends as 7: 50 from 700, but 150 from 500.
        if (std::abs(kQtWeights[i] - qt) < std::abs(kQtWeights[f.weight - 1] - qt)) f.weight = static_cast<uint16_t>(i + 1);
    }
    f.italic = q.italic();
    f.underline = q.underline();
    f.strikeOut = q.strikeOut();
    return f;
}


QRect OutputDevice::Impl::ToPixelRect(const Rect& r) const {
    if (r.IsEmpty()) return QRect();
    const MapMode m = GetMode();
    const Point o = m.origin;
    // Pixels (and units counted as pixels) only move: the common case, per
    // line and fill of a paint, skips the scale.
    if (m.unit != kMapFormUnit && m.unit != kMapPoint)
        return QRect(QPoint(r.left + o.x, r.top + o.y), QPoint(r.right + o.x, r.bottom + o.y));
    const QPoint a(ToPixel(r.left + o.x, true), ToPixel(r.top + o.y, false));
    const QPoint b(ToPixel(r.right + o.x, true), ToPixel(r.bottom + o.y, false));
    return QRect(a, b);
}

bool OutputDevice::Impl::ToFeedback(FeedbackShape::Kind kind, std::vector<QPoint> points, bool pen, bool brush) {
    WindowSlot* slot = window.GetSlot();
    // A device that has a painter draws inverted shapes directly with it. The points come in as
    // pixels; only the clip is converted here.
    if (slot == nullptr || painter != nullptr || raster != kRasterInvert) return false;
    FeedbackShape shape{kind, std::move(points), pen, brush, {}};
    // A device without a clip also leaves shape.clip empty, so a clip that takes nothing must end
    // here to stay distinct from it. True then means the drawing is dealt with.
    if (clip) {
        for (const Rect& r : clip->GetRects()) shape.clip.push_back(ToPixelRect(r));
        // Clipped to nothing: nothing to draw.
        if (shape.clip.empty()) return true;
    }
    ToggleFeedback(*slot, std::move(shape));
    return true;
}

// Prepares the painter for a drawing call and returns it. What it sets must stay on the painter
// between calls, because a match with t_applied skips the setting; a printer's painter is fetched
// and set up at each call.
QPainter* OutputDevice::Impl::Active() {
    if (printer != nullptr) painter = static_cast<QPainter*>(printer->GetPainter());
    if (painter == nullptr) return nullptr;
    // The map mode counts as state because the clip is set in pixels: a moved origin moves the
    // clip. It is compared by value, since another device on the same window can change it without
    // touching this version.
    const MapMode now = GetMode();
    if (printer == nullptr && t_applied.painter == painter && t_applied.device == serial &&
        t_applied.version == version && t_applied.mode.unit == now.unit && t_applied.mode.origin == now.origin) {
        return painter;
    }
    t_applied = AppliedState{painter, serial, version, now};
    painter->setFont(font);
    // RasterOp_NotDestination flips the pixels already there whatever the pen's or brush's colour,
    // so drawing the same shape twice restores them.
    painter->setCompositionMode(raster == kRasterInvert ? QPainter::RasterOp_NotDestination
                                                        : QPainter::CompositionMode_SourceOver);
    // The polygon goes before clip, which then holds only its approximation in whole logical
    // units; converting the corners keeps the edge exact after scaling.
    if (!clipPolygon.empty()) {
        QPainterPath path;
        QPolygonF polygon;
        for (const Point& point : clipPolygon) {
            const Point o = GetMode().origin;
            polygon << QPointF(ToPixel(point.x + o.x, true), ToPixel(point.y + o.y, false));
        }
        path.addPolygon(polygon);
        path.closeSubpath();
        painter->setClipPath(path);
    } else if (clip) {
        QRegion region;
        for (const Rect& r : clip->GetRects()) region += ToPixelRect(r);
        painter->setClipRegion(region);
    } else {
        painter->setClipping(false);
    }
    return painter;
}

// Leaves painter null: such a device can measure, but draws only inverted shapes, through the
// feedback layer.
OutputDevice::OutputDevice(const Window& window) : impl_(std::make_unique<Impl>()) {
    impl_->window = window;
    if (QWidget* w = WidgetOf(window)) impl_->font = w->font();
}

// The painter is borrowed: the caller must keep it alive while this device draws.
OutputDevice::OutputDevice(const Window& window, void* painter) : OutputDevice(window) {
    impl_->painter = static_cast<QPainter*>(painter);
}

OutputDevice::OutputDevice(Image& image) : impl_(std::make_unique<Impl>()) {
    impl_->font = QApplication::font();
    if (ImageData* data = image.GetData(); data != nullptr && !data->image.isNull()) {
        impl_->image = &data->image;
        // The painter stays open on the image as long as the device lives, so the image must
        // outlive the device, and no second painter can begin on it meanwhile.
        impl_->ownPainter.emplace(impl_->image);
        impl_->painter = &*impl_->ownPainter;
    }
}

// Coordinates are in points from the start. The printer is kept by address and must outlive the
// device.
OutputDevice::OutputDevice(Printer& printer) : impl_(std::make_unique<Impl>()) {
    impl_->printer = &printer;
    impl_->font = QApplication::font();
    impl_->mode.unit = kMapPoint;
}

OutputDevice::~OutputDevice() = default;

// Hands out the painter with this device's state set. Whoever changes its font, clip or
// composition mode must restore them, since Active takes them as still set.
void* OutputDevice::GetActivePainter() {
    return impl_->Active();
}

void OutputDevice::SetMapMode(const MapMode& mode) {
    impl_->SetMode(mode);
}

MapMode OutputDevice::GetMapMode() const {
    return impl_->GetMode();
}

// The origin is in logical units and is added before scaling: in points at 96 DPI, x 26 with
// origin 10 gives 36 * 96 / 72 = 48.
Point OutputDevice::LogicToPixel(Point p) const {
    const Point o = impl_->GetMode().origin;
    return {impl_->ToPixel(p.x + o.x, true), impl_->ToPixel(p.y + o.y, false)};
}

Size OutputDevice::LogicToPixel(Size s) const {
    return {impl_->ToPixel(s.width, true), impl_->ToPixel(s.height, false)};
}

// Reverses LogicToPixel, so the origin comes off after scaling: 48 gives 36 - 10 = 26.
Point OutputDevice::PixelToLogic(Point p) const {
    const Point o = impl_->GetMode().origin;
    return {impl_->ToLogic(p.x, true) - o.x, impl_->ToLogic(p.y, false) - o.y};
}

Size OutputDevice::PixelToLogic(Size s) const {
    return {impl_->ToLogic(s.width, true), impl_->ToLogic(s.height, false)};
}

// Taken from the application's font and not the device's, so SetFont does not change the size of a
// form unit.
Size OutputDevice::GetFormUnitBase() {
    const QFontMetrics metrics(QApplication::font());
    return {metrics.averageCharWidth(), metrics.height()};
}

void OutputDevice::SetLineColor(Color color) {
    impl_->line = color;
}

void OutputDevice::SetFillColor(Color color) {
    impl_->fill = color;
}

void OutputDevice::SetTextColor(Color color) {
    impl_->text = color;
}

Color OutputDevice::GetLineColor() const {
    return impl_->line;
}

Color OutputDevice::GetFillColor() const {
    return impl_->fill;
}

Color OutputDevice::GetTextColor() const {
    return impl_->text;
}

void OutputDevice::SetFont(const Font& font) {
    const QFont* q = nullptr;
    for (const auto& known : impl_->converted)
        if (known && known->first == font) q = &known->second;
    if (q == nullptr) {
        // The slots are refilled in turn: after A and B, a third font C replaces A, the older
        // entry, even if A was used last.
        auto& slot = impl_->converted[impl_->nextConverted];
        impl_->nextConverted = 1 - impl_->nextConverted;
        slot.emplace(font, ToQFont(font));
        q = &slot->second;
    }
    // The same font again leaves the painter's state as it is: a new
    // version would set font and clip on it again at the next drawing.
    if (*q == impl_->font) return;
    impl_->font = *q;
    impl_->asFont.reset();
    ++impl_->version;
}

void OutputDevice::SetFont(std::string_view family, int32_t pointSize, uint16_t weight) {
    Font font;
    font.family = std::string(family);
    font.pointSize = pointSize;
    font.weight = weight;
    SetFont(font);
}

// Read back from the QFont, so it shows ToQFont's corrections: a point size of 0 set without a
// pixel size comes back as 9.
Font OutputDevice::GetFont() const {
    if (!impl_->asFont) impl_->asFont = FromQFont(impl_->font);
    return *impl_->asFont;
}

void OutputDevice::SetRasterMode(uint16_t mode) {
    impl_->raster = mode == kRasterInvert ? kRasterInvert : kRasterPaint;
    ++impl_->version;
}

uint16_t OutputDevice::GetRasterMode() const {
    return impl_->raster;
}

// Drops a clip polygon as well, since Active would prefer it to the region. An empty region takes
// nothing, unlike ClearClipRegion, which lifts the clip.
void OutputDevice::SetClipRegion(const Region& region) {
    impl_->clip = region;
    impl_->clipPolygon.clear();
    ++impl_->version;
}

void OutputDevice::ClearClipRegion() {
    impl_->clip.reset();
    impl_->clipPolygon.clear();
    ++impl_->version;
}

// Keeps the corners for the painter's exact clip, and the covered units as rectangles for
// GetClipRegion and the feedback layer. Fewer than three points, or a polygon covering no unit,
// leave an empty clip, not an unclipped device.
void OutputDevice::SetClipPolygon(const std::vector<Point>& points) {
    Region taken;
    impl_->clipPolygon.clear();
    if (points.size() >= 3) {
        QPolygon polygon;
        for (const Point& point : points) polygon << QPoint(point.x, point.y);
        // The same pixel rule as the painter's path: centres inside.
        for (const QRect& r : QRegion(polygon, Qt::OddEvenFill))
            taken.Union(Rect{r.left(), r.top(), r.right(), r.bottom()});
        if (!taken.IsEmpty()) impl_->clipPolygon = points;
    }
    impl_->clip = taken;
    ++impl_->version;
}

bool OutputDevice::IsClipped() const {
    return impl_->clip.has_value();
}

// Empty both without a clip and with one that takes nothing; IsClipped tells the two apart.
Region OutputDevice::GetClipRegion() const {
    return impl_->clip.value_or(Region());
}

void OutputDevice::DrawLine(Point from, Point to) {
    QPainter* p = impl_->Active();
    if (impl_->line == kTransparent) return;
    const Point a = LogicToPixel(from);
    const Point b = LogicToPixel(to);
    if (p == nullptr) {
        (void)impl_->ToFeedback(FeedbackShape::kLine, {QPoint(a.x, a.y), QPoint(b.x, b.y)});
        return;
    }
    p->setPen(ToQColor(impl_->line));
    p->drawLine(a.x, a.y, b.x, b.y);
}

void OutputDevice::DrawRect(const Rect& rect) {
    FillRect(rect);
    OutlineRect(rect);
}

void OutputDevice::FillRect(const Rect& rect) {
    QPainter* p = impl_->Active();
    if (rect.IsEmpty() || impl_->fill == kTransparent) return;
    if (p == nullptr) {
        const QRect r = impl_->ToPixelRect(rect);
        (void)impl_->ToFeedback(FeedbackShape::kFill, {r.topLeft(), r.bottomRight()});
        return;
    }
    p->fillRect(impl_->ToPixelRect(rect), ToQColor(impl_->fill));
}

void OutputDevice::OutlineRect(const Rect& rect) {
    QPainter* p = impl_->Active();
    if (rect.IsEmpty() || impl_->line == kTransparent) return;
    const QRect r = impl_->ToPixelRect(rect);
    if (p == nullptr) {
        (void)impl_->ToFeedback(FeedbackShape::kOutline, {r.topLeft(), r.bottomRight()});
        return;
    }
    p->setPen(ToQColor(impl_->line));
    // DrawPolygon may have left its brush on the painter, and drawRect would fill the inside with
    // it.
    p->setBrush(Qt::NoBrush);
    // Qt's outline covers right + 1 and bottom + 1; the edges are the rectangle's.
    if (r.width() == 1 || r.height() == 1) {
        // One pixel thick, the rectangle would shrink to a width or height of 0 below, so it is
        // filled in the line colour.
        p->fillRect(r, ToQColor(impl_->line));
    } else {
        // Edges 0..9 are 10 pixels wide; drawRect gets 9 and covers 0..9 again.
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void OutputDevice::DrawPolygon(const std::vector<Point>& points) {
    QPainter* p = impl_->Active();
    if (points.empty()) return;
    QPolygon polygon;
    for (const Point& point : points) {
        const Point a = LogicToPixel(point);
        polygon << QPoint(a.x, a.y);
    }
    // The feedback shape learns only whether to draw line and fill, not their colours.
    if (p == nullptr) {
        (void)impl_->ToFeedback(FeedbackShape::kPolygon, std::vector<QPoint>(polygon.begin(), polygon.end()),
                                impl_->line != kTransparent, impl_->fill != kTransparent);
        return;
    }
    p->setPen(impl_->line == kTransparent ? QPen(Qt::NoPen) : QPen(ToQColor(impl_->line)));
    p->setBrush(impl_->fill == kTransparent ? QBrush(Qt::NoBrush) : QBrush(ToQColor(impl_->fill)));
    p->drawPolygon(polygon);
}

void OutputDevice::DrawText(Point topLeft, std::string_view text) {
    QPainter* p = impl_->Active();
    if (p == nullptr || impl_->text == kTransparent) return;
    p->setPen(ToQColor(impl_->text));
    const Point a = LogicToPixel(topLeft);
    const QFontMetrics metrics = impl_->Metrics();
    // Qt places text by its baseline, so the ascent leads from the given top down to it.
    p->drawText(a.x, a.y + metrics.ascent(), ToQString(text));
}

void OutputDevice::DrawTextEndingAt(Point topRight, std::string_view text) {
    QPainter* p = impl_->Active();
    if (p == nullptr || impl_->text == kTransparent) return;
    p->setPen(ToQColor(impl_->text));
    // topRight is the last position the text may cover: in pixels, 99 makes the edge 100, and a
    // text 30.4 wide starts at 69.6.
    const Point a = LogicToPixel(Point{topRight.x + 1, topRight.y});
    const QString shown = ToQString(text);
    // The exact advance: a rounded width would shift the ink of texts of
    // different lengths by a pixel against each other.
    const qreal left = a.x - impl_->MetricsF().horizontalAdvance(shown);
    p->drawText(QPointF(left, a.y + impl_->Metrics().ascent()), shown);
}

void OutputDevice::DrawText(const Rect& rect, std::string_view text, uint16_t style) {
    QPainter* p = impl_->Active();
    if (p == nullptr || rect.IsEmpty() || impl_->text == kTransparent) return;
    const QRect r = impl_->ToPixelRect(rect);
    // Right wins over centre and bottom over vertical centre when both bits are set; word break
    // likewise wins over ellipsis.
    int flags = (style & kTextRight) ? Qt::AlignRight : (style & kTextCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    flags |= (style & kTextBottom) ? Qt::AlignBottom : (style & kTextVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    QString shown = ToQString(text);
    if (style & kTextWordBreak) {
        flags |= Qt::TextWordWrap;
    } else if (style & kTextEllipsis) {
        shown = impl_->Metrics().elidedText(shown, Qt::ElideRight, r.width());
    }
    // The extra clip must not outlast this call: t_applied still vouches for the device's own
    // clip, and the next Active would not set it again.
    p->save();
    p->setClipRect(r, Qt::IntersectClip);
    p->setPen(ToQColor(impl_->text));
    p->drawText(r, flags, shown);
    p->restore();
}

void OutputDevice::DrawImage(Point topLeft, const Image& image) {
    QPainter* p = impl_->Active();
    if (p == nullptr || image.IsEmpty()) return;
    // The map mode places the corner, but does not scale the image.
    const Point a = LogicToPixel(topLeft);
    p->drawImage(a.x, a.y, image.GetData()->image);
}

Size OutputDevice::GetTextSize(std::string_view text) const {
    const QFontMetrics metrics = impl_->Metrics();
    return PixelToLogic(Size{metrics.horizontalAdvance(ToQString(text)), metrics.height()});
}

Size OutputDevice::GetCtrlTextSize(std::string_view text) const {
    const QFontMetrics metrics = impl_->Metrics();
    QString shown;
    const QString label = ToQString(text);
    // A single ~ takes no room and a double one shows as one: "a~~b~c" is measured as "a~bc".
    for (qsizetype i = 0; i < label.size(); ++i) {
        if (label[i] != u'~') shown += label[i];
        else if (i + 1 < label.size() && label[i + 1] == u'~') shown += label[++i];
    }
    int32_t width = 0;
    // The split keeps empty parts, so an empty text still has one line's height and a trailing
    // line break adds a line.
    const QStringList lines = shown.split(u'\n');
    for (const QString& line : lines) width = std::max<int32_t>(width, metrics.horizontalAdvance(line));
    return PixelToLogic(Size{width, static_cast<int32_t>(lines.size()) * metrics.height()});
}

// Returns the byte count of the longest start of text that fits width, cut at whole characters, or
// kTextFits when all of it fits. The widths are compared in pixels.
size_t OutputDevice::GetTextBreak(std::string_view text, int32_t width) const {
    const QFontMetrics metrics = impl_->Metrics();
    const int32_t pixels = LogicToPixel(Size{width, 0}).width;
    const auto fits = [&](size_t bytes) { return metrics.horizontalAdvance(ToQString(text.substr(0, bytes))) <= pixels; };
    bool cut = false;
    if (text.size() >= kTextFits) {
        // kTextFits doubles as the answer for a full fit, so a text that long is shortened first;
        // the count returned for it then stays below kTextFits.
        size_t end = kTextFits - 1;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // a character's start
        text = text.substr(0, end);
        cut = true;
    }
    if (fits(text.size())) return cut ? text.size() : kTextFits;
    // Character starts, read from the lead bytes (a stray byte counts as one
    // character), so the answer always lies within text.
    std::vector<size_t> ends;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const size_t length = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        at = std::min(text.size(), at + length);
        ends.push_back(at);
    }
    // The longest prefix of whole characters that fits; prefixes only grow.
    size_t low = 0;
    size_t high = ends.size();  // ends[high - 1], the whole text, does not fit
    // low characters fit, high do not. With 5 characters of which 3 fit, mid runs 2, 3, 4 and
    // leaves low at 3, so ends[2] is returned.
    while (low + 1 < high) {
        const size_t mid = (low + high) / 2;
        if (fits(ends[mid - 1])) low = mid;
        else high = mid;
    }
    // 0 means that not even the first character fits; a caller breaking text in a loop gets no
    // progress from it.
    return low == 0 ? 0 : ends[low - 1];
}

}  // namespace gui
