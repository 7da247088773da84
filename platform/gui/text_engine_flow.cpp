// The text engine's text flowed line by line into its paper and outline,
// and drawn onto a device.
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/gui/text_document.h"
#include "platform/gui/text_engine.h"

namespace gui {

namespace {

// A paper that never wraps is this wide.
constexpr int32_t kUnbounded = INT32_MAX / 4;

// Columns in paper pixels: left is the first one and width counts from there. A width of 0 says
// that nothing was found.
struct Run {
    int32_t left = 0;
    int32_t width = 0;
};

// Where lines may go: the paper's width, cut by the outline when there is one.
class FlowArea {
public:
    // An outline with fewer than three points returns early, so hasOutline_ stays false and the
    // paper's width alone counts. A paper width of 0 or less becomes kUnbounded here.
    FlowArea(const Size& paper, const std::vector<Point>& contour) {
        width_ = paper.width > 0 ? paper.width : kUnbounded;
        if (contour.size() < 3) return;
        QPolygon polygon;
        for (const Point& p : contour) polygon << QPoint(p.x, p.y);
        outline_ = QRegion(polygon, Qt::OddEvenFill);
        hasOutline_ = true;
        // QRect's right and bottom are the last column and row inside, hence the + 1 to turn right
        // into a width. A region without area gives width_ 0 and the lowest possible bottom_, so
        // IsBelow holds at once and no search starts.
        const QRect bounds = outline_.boundingRect();
        bottom_ = bounds.isEmpty() ? INT32_MIN : bounds.bottom();
        // Lines start on the paper: no search below it.
        if (paper.height > 0) bottom_ = std::min(bottom_, paper.height);
        width_ = std::min(width_, std::max(0, bounds.right() + 1));
    }

    // Below this no line finds room; an outline without width has none.
    bool IsBelow(int32_t y) const { return hasOutline_ && (y > bottom_ || width_ <= 0); }

    // The widest run inside the area over the rows y to y + height - 1 (the
    // first of equally wide ones); width 0 when there is none.
    Run Widest(int32_t y, int32_t height) const {
        // Without an outline every row offers the whole width, so the region work below is
        // skipped.
        if (!hasOutline_) return {0, width_};
        if (width_ <= 0) return {};
        // At least one row is asked for: an empty band would leave nothing outside the outline,
        // and the full width would look free.
        const QRect band(0, y, width_, std::max(1, height));
        // Columns with any row outside the outline are blocked.
        const QRegion outside = QRegion(band).subtracted(outline_);
        std::vector<std::pair<int32_t, int32_t>> blocked;
        for (const QRect& r : outside) blocked.emplace_back(r.left(), r.right() + 1);
        // The region's rectangles come row by row, while the sweep below needs them from left to
        // right.
        std::sort(blocked.begin(), blocked.end());
        Run best;
        int32_t x = 0;
        const auto offer = [&best](int32_t from, int32_t to) {
            if (to - from > best.width) best = {from, to - from};
        };
        // x is the first column not yet known to be blocked; taking the larger of x and to copes
        // with spans that overlap or nest. With width_ 100 and blocked spans 0-20 and 60-70, the
        // offers are 20-60 and 70-100, and the result is left 20, width 40.
        for (const auto& [from, to] : blocked) {
            if (from > x) offer(x, from);
            x = std::max(x, to);
        }
        if (x < width_) offer(x, width_);
        return best;
    }

private:
    int32_t width_ = 0;
    bool hasOutline_ = false;
    QRegion outline_;
    int32_t bottom_ = 0;
};

// The engine's own text, paragraph by paragraph.
std::vector<QString> Paragraphs(const QTextDocument& document) {
    std::vector<QString> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) out.push_back(block.text());
    return out;
}

// Lays the engine's text out anew at each call, down to maxBottom. Its callers use the layouts
// once and drop them, so the shaped glyphs are not kept.
std::vector<std::unique_ptr<QTextLayout>> Flow(const TextEngine::Impl& impl, int32_t maxBottom) {
    if (!impl.canLayOut) return {};
    return FlowParagraphs(Paragraphs(impl.document), impl.document.defaultFont(), impl.paper, impl.contour, maxBottom,
                          false);
}

// Draws the flowed lines in the device's text colour with the paper's top
// left at rect's top left, cut to rect.
template <typename Lay>
void DrawFlowed(OutputDevice& device, const Rect& rect, Lay lay) {
    // These exits come before lay is called, so nothing is laid out when nothing can be drawn.
    if (rect.IsEmpty() || device.GetTextColor() == kTransparent) return;
    auto* painter = static_cast<QPainter*>(device.GetActivePainter());
    if (painter == nullptr) return;
    const Point a = device.LogicToPixel(Point{rect.left, rect.top});
    const Point b = device.LogicToPixel(Point{rect.right, rect.bottom});
    // Both corners belong to the rectangle: rows 0 and 9 give a height of 10.
    const QRect clip(QPoint(a.x, a.y), QPoint(b.x, b.y));
    // lay gets the visible height in pixels, counted from the paper's top, and may stop there. It
    // returns a reference, so the layouts must live outside it until the drawing is done.
    const std::vector<std::unique_ptr<QTextLayout>>& layouts = lay(clip.height());
    const Color c = device.GetTextColor();
    painter->save();
    // Intersecting keeps the clip the painter already had; replacing it could let text out of the
    // area being painted.
    painter->setClipRect(clip, Qt::IntersectClip);
    painter->setPen(QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                           static_cast<int>(c & 0xFF)));
    // Lines outside the clip are passed over, not drawn.
    for (const auto& layout : layouts) layout->draw(painter, QPointF(a.x, a.y), {}, QRectF(clip));
    painter->restore();
}

}  // namespace

// y runs on through all paragraphs as the top of the next line. Room is sought for the font's line
// height, but y then grows by the height the line really got. The result can be shorter than
// paragraphs, yet entry i is still paragraph i, which Placed relies on.
std::vector<std::unique_ptr<QTextLayout>> FlowParagraphs(const std::vector<QString>& paragraphs, const QFont& font,
                                                         Size paper, const std::vector<Point>& contour,
                                                         int32_t maxBottom, bool keepShapes) {
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    const FlowArea area(paper, contour);
    const int32_t lineHeight = QFontMetrics(font).height();
    QTextOption option;
    // A word wider than its run is broken inside rather than left to stick out of the outline.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int32_t y = 0;
    for (const QString& paragraph : paragraphs) {
        if (y > maxBottom || area.IsBelow(y)) break;
        auto layout = std::make_unique<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        // Otherwise the glyphs are dropped at endLayout and shaped again at every draw.
        layout->setCacheEnabled(keepShapes);
        layout->beginLayout();
        for (;;) {
            // Without room, y itself moves down one pixel at a time, so later lines start below
            // the gap too: with a box outline that begins at row 30, the first line goes from 0 to
            // 30. The search also runs once after a paragraph's last line; that does no harm, as
            // the next paragraph would look from the same y.
            Run run = area.Widest(y, lineHeight);
            while (run.width <= 0 && !area.IsBelow(y) && y <= maxBottom) run = area.Widest(++y, lineHeight);
            // This must come before createLine, so that no line without a width or place is left
            // in the layout. The rest of the paragraph's text gets no line.
            if (run.width <= 0 || y > maxBottom) break;
            QTextLine line = layout->createLine();
            // The normal end of a paragraph: an invalid line means that all its text is placed. An
            // empty paragraph still gets one line first and so takes up height.
            if (!line.isValid()) break;
            // The width decides which text the line takes and how high it is, so it is set before
            // the height is read.
            line.setLineWidth(run.width);
            line.setPosition(QPointF(run.left, y));
            // Rounded up to whole rows, as the area is searched in whole rows: a height of 17.2
            // moves y by 18. The minimum of 1 keeps lines from piling up on one row.
            y += std::max(1, static_cast<int32_t>(std::ceil(line.height())));
        }
        layout->endLayout();
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

// Every separator ends a paragraph and the rest after the last one is always added: "a\r\nb\n"
// gives "a", "b" and "", and an empty text gives one empty paragraph.
std::vector<QString> SplitParagraphs(const QString& text) {
    std::vector<QString> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch != u'\n' && ch != u'\r' && ch != QChar::ParagraphSeparator) continue;
        out.push_back(text.mid(start, i - start));
        // Steps over the "\n" of a pair, which would otherwise add an empty paragraph.
        if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    out.push_back(text.mid(start));
    return out;
}

// Only stores the outline: Flow reads it at the next Draw or GetPlacedLines, and the notify
// handler is not told.
void TextEngine::SetContour(std::vector<Point> outline) {
    impl_->contour = std::move(outline);
}

void TextEngine::ClearContour() {
    impl_->contour.clear();
}

const std::vector<Point>& TextEngine::GetContour() const {
    return impl_->contour;
}

namespace {

// Turns layouts into plain rectangles, in pixels from the paper's top left. Each covers the text's
// own extent, not the whole run it was given; the position is rounded to the nearest pixel and the
// size up, so a left of 10.4 and a width of 35.2 give 10 and 36.
std::vector<TextEngine::PlacedLine> Placed(const std::vector<std::unique_ptr<QTextLayout>>& layouts) {
    std::vector<TextEngine::PlacedLine> out;
    for (size_t p = 0; p < layouts.size(); ++p) {
        const QTextLayout& layout = *layouts[p];
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QRectF r = line.naturalTextRect();
            const Point at{static_cast<int32_t>(std::lround(r.left())), static_cast<int32_t>(std::lround(r.top()))};
            const Size size{static_cast<int32_t>(std::ceil(r.width())), static_cast<int32_t>(std::ceil(r.height()))};
            out.push_back({Rect::FromPosSize(at, size), static_cast<uint32_t>(p),
                           layout.text().mid(line.textStart(), line.textLength()).toStdString()});
        }
    }
    return out;
}

}  // namespace

// Without a limit on the height, so lines that a drawing would cut off are listed too.
std::vector<TextEngine::PlacedLine> TextEngine::GetPlacedLines() const { return Placed(Flow(*impl_, INT32_MAX)); }

// Goes through the same cache as DrawText, so drawing with the same text, paper and outline
// afterwards finds the lines ready.
std::vector<TextEngine::PlacedLine> TextEngine::GetPlacedLines(std::string_view text, Size paper,
                                                               const std::vector<Point>& outline) const {
    if (!impl_->canLayOut) return {};
    return Placed(impl_->layouts.Get(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                     impl_->document.defaultFont(), paper, outline));
}

void TextEngine::Draw(OutputDevice& device, const Rect& rect) const {
    // Declared outside the lambda because DrawFlowed keeps a reference to it while it draws.
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    DrawFlowed(device, rect, [&](int32_t height) -> const auto& { return layouts = Flow(*impl_, height); });
}

void TextEngine::DrawText(OutputDevice& device, const Rect& rect, std::string_view text, Size paper,
                          const std::vector<Point>& outline) const {
    if (!impl_->canLayOut) return;
    // The visible height is ignored: the kept lines must serve later drawings into a rect of any
    // height.
    DrawFlowed(device, rect, [&](int32_t) -> const auto& {
        return impl_->layouts.Get(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                  impl_->document.defaultFont(), paper, outline);
    });
}

}  // namespace gui
