/*
 * Shows a help text as a Qt tool tip placed against an area of a window, or, under the test hooks,
 * appends it to a shared list that TakeHelpBoxLog empties. RequestHelp sends the widget a
 * synthetic help event, so the window's own event handling runs.
 */
#include "platform/gui/help_box.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QToolTip>

#include <utility>

#include "platform/gui/event.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// GUI thread only.
std::vector<test::HelpBoxRecord>& Log() {
    static std::vector<test::HelpBoxRecord> log;
    return log;
}

}  // namespace

void ShowHelpBox(const Window& window, const Rect& area, std::string_view text, uint16_t style) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr) return;
    if (test::IsEnabled()) {
        // Logged before the empty-text check, so a request to hide also leaves a record, with
        // empty text.
        Log().push_back(test::HelpBoxRecord{std::string(text), area, style});
        return;
    }
    if (text.empty()) {
        QToolTip::hideText();
        return;
    }
    const QRect rect(area.left, area.top, area.GetWidth(), area.GetHeight());
    QPoint at = QCursor::pos();
    if (style == kHelpBoxTop) at = widget->mapToGlobal(rect.topLeft());
    // QRect::bottom() is top + height - 1, so top 10 and height 20 give 29, and the added 1 puts
    // the tip at 30, just below the area.
    if (style == kHelpBoxBottom) at = widget->mapToGlobal(QPoint(rect.left(), rect.bottom() + 1));
    QToolTip::showText(at, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), widget, rect);
}

namespace test {

std::vector<HelpBoxRecord> TakeHelpBoxLog() { return std::exchange(Log(), {}); }

void RequestHelp(const Window& window, Point at, uint16_t mode) {
    QWidget* widget = WidgetOf(window);
    if (widget == nullptr) return;
    const QPoint local(at.x, at.y);
    QHelpEvent event(mode == kHelpBalloon ? QEvent::WhatsThis : QEvent::ToolTip, local, widget->mapToGlobal(local));
    QCoreApplication::sendEvent(widget, &event);
}

}  // namespace test

}  // namespace gui
