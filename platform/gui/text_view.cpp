/*
 * Paints a part of the engine's Qt document into a window and edits it through the engine's text
 * cursor. Document and window pixels differ by the distance between the top left corners of
 * docArea_ and windowArea_, which painting and mouse input both use to convert. Keys and drags
 * change the cursor first, then ShowCursor moves docArea_ if needed, and Refresh asks for a paint.
 * While docArea_ is empty, nothing is painted or scrolled.
 */
#include "platform/gui/text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "platform/gui/text_document.h"
#include "platform/gui/text_engine.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// Right and bottom are the last pixels inside, so 0 to 9 is 10 wide. An empty Rect becomes a null
// QRect, as its corners might not describe an empty one to Qt.
QRect ToQRect(const Rect& r) {
    return r.IsEmpty() ? QRect() : QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

QColor ToQColor(Color c) {
    return QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF));
}

}  // namespace

TextView::TextView(TextEngine& engine, const Window& window) : engine_(engine), window_(window) {}

TextView::~TextView() = default;

void TextView::SetBackground(Color color) {
    background_ = color;
}

void TextView::SetWindowArea(const Rect& area) {
    windowArea_ = area;
}

Rect TextView::GetWindowArea() const {
    return windowArea_;
}

// Only stored: the change shows at the next paint, so a caller that wants it seen calls Refresh.
void TextView::SetDocArea(const Rect& area) {
    docArea_ = area;
}

Rect TextView::GetDocArea() const {
    return docArea_;
}

void TextView::Refresh() {
    window_.Invalidate(windowArea_);
}

void TextView::Scroll(int32_t dx, int32_t dy) {
    if (docArea_.IsEmpty()) return;
    const int32_t width = engine_.GetPaperSize().width;
    // The max with 0 covers a text smaller than the area; clamp needs its upper bound not to lie
    // below the lower one.
    const int32_t maxTop = std::max(0, engine_.GetTotalHeight() - docArea_.GetHeight());
    const int32_t maxLeft = std::max(0, width - docArea_.GetWidth());
    // With a text 500 high and an area 100 high, top can reach 400: from 390, a dy of -30 asks for
    // 420 and gets 400.
    const int32_t top = std::clamp(docArea_.top - dy, 0, maxTop);
    const int32_t left = std::clamp(docArea_.left - dx, 0, maxLeft);
    docArea_ = Rect::FromPosSize({left, top}, {docArea_.GetWidth(), docArea_.GetHeight()});
    Refresh();
}

void TextView::Paint(OutputDevice& device, const Rect& area) {
    auto* painter = static_cast<QPainter*>(device.GetActivePainter());
    Rect clip = windowArea_;
    clip.Intersect(area);
    if (painter == nullptr || clip.IsEmpty() || docArea_.IsEmpty()) return;
    TextEngine::Impl& text = *engine_.GetImpl();
    painter->save();
    // The clip and background are in window pixels, so both come before the painter is moved.
    painter->setClipRect(ToQRect(clip), Qt::IntersectClip);
    painter->fillRect(ToQRect(clip), ToQColor(background_));
    // Document pixels from here on.
    painter->translate(windowArea_.left - docArea_.left, windowArea_.top - docArea_.top);
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout expects its clip in document pixels, so the shift is the reverse of the
    // painter's.
    context.clip = QRectF(ToQRect(clip).translated(docArea_.left - windowArea_.left, docArea_.top - windowArea_.top));
    context.palette.setColor(QPalette::Text, Qt::black);
    // Without this the context keeps its default of -1, and no cursor is drawn.
    if (window_.HasFocus()) context.cursorPosition = text.cursor.position();
    if (text.cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = text.cursor;
        selection.format.setBackground(context.palette.highlight());
        selection.format.setForeground(context.palette.highlightedText());
        context.selections.append(selection);
    }
    text.document.documentLayout()->draw(painter, context);
    painter->restore();
}

bool TextView::MouseButtonDown(const MouseEvent& event) {
    if ((event.code & kMouseLeft) == 0 || !windowArea_.Contains({event.x, event.y})) return false;
    TextEngine::Impl& text = *engine_.GetImpl();
    const QPointF at(event.x - windowArea_.left + docArea_.left, event.y - windowArea_.top + docArea_.top);
    // A fuzzy hit takes the nearest position, so a click beside or below the text still places the
    // cursor.
    const int pos = text.document.documentLayout()->hitTest(at, Qt::FuzzyHit);
    if (pos < 0) return false;
    // With Shift the anchor stays, which extends the selection from where it began; otherwise the
    // selection is dropped.
    text.cursor.setPosition(pos, (event.code & kModShift) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    dragging_ = true;
    Refresh();
    return true;
}

// The pointer is not checked against the window area, so a drag may leave it: the nearest text
// position is selected, and ShowCursor scrolls to it.
bool TextView::MouseMove(const MouseEvent& event) {
    if (!dragging_) return false;
    TextEngine::Impl& text = *engine_.GetImpl();
    const QPointF at(event.x - windowArea_.left + docArea_.left, event.y - windowArea_.top + docArea_.top);
    const int pos = text.document.documentLayout()->hitTest(at, Qt::FuzzyHit);
    if (pos >= 0) text.cursor.setPosition(pos, QTextCursor::KeepAnchor);
    ShowCursor();
    Refresh();
    return true;
}

// Takes the release only if this view took the press; other releases are left to the owner.
bool TextView::MouseButtonUp(const MouseEvent&) {
    const bool was = dragging_;
    dragging_ = false;
    return was;
}

bool TextView::KeyInput(const KeyEvent& event) {
    TextEngine::Impl& text = *engine_.GetImpl();
    // Tested before the switch, so Control or Alt with a cursor key is refused as well.
    if (event.code & (kModControl | kModAlt)) return false;
    const auto mode = (event.code & kModShift) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    QTextCursor& cursor = text.cursor;
    switch (event.code & kKeyMask) {
        case kKeyLeft: cursor.movePosition(QTextCursor::Left, mode); break;
        case kKeyRight: cursor.movePosition(QTextCursor::Right, mode); break;
        case kKeyUp: cursor.movePosition(QTextCursor::Up, mode); break;
        case kKeyDown: cursor.movePosition(QTextCursor::Down, mode); break;
        case kKeyHome: cursor.movePosition(QTextCursor::StartOfLine, mode); break;
        case kKeyEnd: cursor.movePosition(QTextCursor::EndOfLine, mode); break;
        // With a selection, Backspace and Delete remove the selection instead of one character.
        case kKeyBackspace: cursor.deletePreviousChar(); break;
        case kKeyDelete: cursor.deleteChar(); break;
        case kKeyReturn: cursor.insertBlock(); break;
        case kKeyTab: return false;
        default:
            // Refuses control characters and keys that carry no character, before anything is
            // changed.
            if (event.character < 0x20 || event.character == 0x7F) return false;
            // The character is a whole code point: one above 0xFFFF becomes two QChars. Inserting
            // replaces any selection.
            cursor.insertText(QString::fromUcs4(&event.character, 1));
            break;
    }
    ShowCursor();
    Refresh();
    return true;
}

uint32_t TextView::GetCursor() const {
    return static_cast<uint32_t>(engine_.GetImpl()->cursor.position());
}

void TextView::MoveCursorToEnd() {
    // The default move mode takes the anchor along, which clears the selection.
    engine_.GetImpl()->cursor.movePosition(QTextCursor::End);
    ShowCursor();
    Refresh();
}

// Moves docArea_ up or down just far enough to hold the cursor's line; left stays as it is. The
// handler is told only if the top changed.
void TextView::ShowCursor() {
    if (docArea_.IsEmpty()) return;
    TextEngine::Impl& text = *engine_.GetImpl();
    const QRectF line = text.document.documentLayout()->blockBoundingRect(text.cursor.block());
    const QTextLayout* layout = text.cursor.block().layout();
    // The whole paragraph stands in until its lines are laid out. A line's y counts from its
    // paragraph's top, so the two are added.
    QRectF at = line;
    if (layout != nullptr && layout->lineCount() > 0) {
        const QTextLine l = layout->lineForTextPosition(text.cursor.positionInBlock());
        if (l.isValid()) at = QRectF(line.left(), line.top() + l.y(), line.width(), l.height());
    }
    int32_t top = docArea_.top;
    if (at.top() < top) top = static_cast<int32_t>(at.top());
    // bottom is the last row inside, hence the + 1. With rows 0 to 99 shown and a line ending at
    // 112.5, the new top is 113 - 100 = 13. For a line taller than the area this overrides the
    // step above, and its lower end is shown.
    if (at.bottom() > docArea_.bottom + 1) top = static_cast<int32_t>(std::ceil(at.bottom())) - docArea_.GetHeight();
    if (top == docArea_.top) return;
    docArea_ = Rect::FromPosSize({docArea_.left, std::max(0, top)}, {docArea_.GetWidth(), docArea_.GetHeight()});
    text.Tell(kTextViewScrolled);
}

}  // namespace gui
