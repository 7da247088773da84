#include "platform/gui/output_device.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <optional>

#include "platform/gui/image.h"
#include "platform/gui/image_data.h"
#include "platform/gui/window.h"
#include "platform/gui/window_slot.h"

namespace gui {

struct OutputDevice::Impl {
    Window window;                         // when on a window
    QImage* image = nullptr;               // when on an image
    QPainter* painter = nullptr;           // while drawing is possible
    std::optional<QPainter> ownPainter;    // an image's painter
    MapMode mode;                          // an image's map mode
    QFont font;
    Color line = 0x000000;
    Color fill = 0xFFFFFF;
    Color text = 0x000000;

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
                const Size base = OutputDevice::GetFormUnitBase();
                num = across ? base.width : base.height;
                den = across ? 4 : 8;
                return;
            }
            case kMapPoint:
                num = 96;  // the fixed logical DPI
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
        return num == 0 ? 0 : static_cast<int32_t>(std::lround(v * den / num));
    }
    QPainter* Active() {
        if (painter != nullptr) painter->setFont(font);
        return painter;
    }
};

namespace {

QColor ToQColor(Color c) {
    return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

OutputDevice::OutputDevice(const Window& window) : impl_(std::make_unique<Impl>()) {
    impl_->window = window;
    if (QWidget* w = WidgetOf(window)) impl_->font = w->font();
}

OutputDevice::OutputDevice(const Window& window, void* painter) : OutputDevice(window) {
    impl_->painter = static_cast<QPainter*>(painter);
}

OutputDevice::OutputDevice(Image& image) : impl_(std::make_unique<Impl>()) {
    impl_->font = QApplication::font();
    if (ImageData* data = image.GetData(); data != nullptr && !data->image.isNull()) {
        impl_->image = &data->image;
        impl_->ownPainter.emplace(impl_->image);
        impl_->painter = &*impl_->ownPainter;
    }
}

OutputDevice::~OutputDevice() = default;

void OutputDevice::SetMapMode(const MapMode& mode) {
    impl_->SetMode(mode);
}

MapMode OutputDevice::GetMapMode() const {
    return impl_->GetMode();
}

Point OutputDevice::LogicToPixel(Point p) const {
    const Point o = impl_->GetMode().origin;
    return {impl_->ToPixel(p.x + o.x, true), impl_->ToPixel(p.y + o.y, false)};
}

Size OutputDevice::LogicToPixel(Size s) const {
    return {impl_->ToPixel(s.width, true), impl_->ToPixel(s.height, false)};
}

Point OutputDevice::PixelToLogic(Point p) const {
    const Point o = impl_->GetMode().origin;
    return {impl_->ToLogic(p.x, true) - o.x, impl_->ToLogic(p.y, false) - o.y};
}

Size OutputDevice::PixelToLogic(Size s) const {
    return {impl_->ToLogic(s.width, true), impl_->ToLogic(s.height, false)};
}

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

void OutputDevice::SetFont(std::string_view family, int32_t pointSize, uint16_t weight) {
    QFont font(ToQString(family), pointSize > 0 ? pointSize : 9);
    // 1..9 onto Qt's 100..900.
    font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(weight, 1, 9) * 100));
    impl_->font = font;
}

void OutputDevice::DrawLine(Point from, Point to) {
    QPainter* p = impl_->Active();
    if (p == nullptr || impl_->line == kTransparent) return;
    p->setPen(ToQColor(impl_->line));
    const Point a = LogicToPixel(from);
    const Point b = LogicToPixel(to);
    p->drawLine(a.x, a.y, b.x, b.y);
}

void OutputDevice::DrawRect(const Rect& rect) {
    QPainter* p = impl_->Active();
    if (p == nullptr || rect.IsEmpty()) return;
    const Point a = LogicToPixel(Point{rect.left, rect.top});
    const Point b = LogicToPixel(Point{rect.right, rect.bottom});
    const QRect r(QPoint(a.x, a.y), QPoint(b.x, b.y));
    if (impl_->fill != kTransparent) p->fillRect(r, ToQColor(impl_->fill));
    if (impl_->line != kTransparent) {
        p->setPen(ToQColor(impl_->line));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void OutputDevice::DrawText(Point topLeft, std::string_view text) {
    QPainter* p = impl_->Active();
    if (p == nullptr || impl_->text == kTransparent) return;
    p->setPen(ToQColor(impl_->text));
    const Point a = LogicToPixel(topLeft);
    const QFontMetrics metrics(impl_->font);
    p->drawText(a.x, a.y + metrics.ascent(), ToQString(text));
}

void OutputDevice::DrawImage(Point topLeft, const Image& image) {
    QPainter* p = impl_->Active();
    if (p == nullptr || image.IsEmpty()) return;
    const Point a = LogicToPixel(topLeft);
    p->drawImage(a.x, a.y, image.GetData()->image);
}

Size OutputDevice::GetTextSize(std::string_view text) const {
    const QFontMetrics metrics(impl_->font);
    return PixelToLogic(Size{metrics.horizontalAdvance(ToQString(text)), metrics.height()});
}

}  // namespace gui
