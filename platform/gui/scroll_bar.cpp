/*
 * Implements a scroll bar whose own fields hold the range, sizes and thumb position, with the Qt
 * slider as a mirror of them. Setters change a field and call Sync, which clamps the position and
 * updates the slider without signals. User actions arrive through Qt's actionTriggered and
 * sliderReleased, record the kind of step, and go through MoveTo and End, which call the owner's
 * handlers. Step and DragTo lead into the same two methods, so they look like user input to the
 * owner.
 */
#include "platform/gui/scroll_bar.h"

#include <QScrollBar>

#include <algorithm>
#include <utility>

#include "platform/gui/scroll_bar_steps.h"
#include "platform/gui/window_slot.h"

namespace gui {

namespace {

// The kind of a slider action; a thumb move that is not held ends at once.
uint16_t KindOf(int action) {
    // Besides thumb moves, jumps to the start or end of the range also take the default.
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub: return kScrollLineUp;
        case QAbstractSlider::SliderSingleStepAdd: return kScrollLineDown;
        case QAbstractSlider::SliderPageStepSub: return kScrollPageUp;
        case QAbstractSlider::SliderPageStepAdd: return kScrollPageDown;
        default: return kScrollThumbMove;
    }
}

// The range and sizes are kept here (Qt's slider knows only the thumb's run).
class ScrollBarWidget : public QScrollBar {
public:
    ScrollBarWidget(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
            // The kind is recorded before MoveTo, because the scroll handler may ask for it
            // through GetScrollKind.
            kind = KindOf(action);
            // A thumb moved without being held (a wheel notch) is let go at once.
            if (kind == kScrollThumbMove && !isSliderDown()) kind = kScrollEnd;
            // At this signal Qt has already moved sliderPosition for the action but has not yet
            // changed its value, so the new place is read from the position.
            MoveTo(sliderPosition());
            // A drag ends when the thumb is let go; a step or a wheel notch at once.
            if (action != QAbstractSlider::SliderMove || !isSliderDown()) End();
        });
        // Letting go moves nothing further, so only the end handler runs and delta still holds the
        // last move of the drag.
        connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            kind = kScrollEnd;
            End();
        });
        Sync();
    }

    // The highest thumb position. A range of 0 to 100 with 30 visible ends at 70; with 150 visible
    // it stays at the minimum, 0.
    int32_t Last() const { return std::max(minimum_, maximum_ - visible); }
    void Sync() {
        // Signals stay blocked so that copying the fields into the slider is not announced as a
        // change.
        const QSignalBlocker quiet(this);
        // The range goes first and the value last, since Qt bounds a value by the range in force
        // when it is set.
        setRange(minimum_, Last());
        // A page size of 0 still steps by 1 here, while the field, and so GetPageSize, keeps the
        // 0.
        setPageStep(std::max(1, page));
        setSingleStep(line);
        pos = std::clamp(pos, minimum_, Last());
        setValue(pos);
    }
    void SetRange(int32_t minimum, int32_t maximum) {
        minimum_ = minimum;
        maximum_ = std::max(minimum, maximum);
        Sync();
    }
    // A user's move: the scroll handler learns how far it went.
    void MoveTo(int32_t to) {
        to = std::clamp(to, minimum_, Last());
        // Measured after clamping, so it is the distance really covered: from 65, a drag to 100
        // with the run ending at 70 gives 5.
        delta = to - pos;
        pos = to;
        // The slider and pos are up to date before the handler runs, so it can read the new thumb
        // position.
        Sync();
        // A step that moves nothing is not reported, but delta is still set to 0, which
        // SetEndStepHandler relies on to notice a line step at an end.
        if (delta != 0 && scroll) {
            // The copy keeps the running function alive if it calls SetScrollHandler and so
            // replaces the stored one.
            const std::function<void()> handler = scroll;
            handler();
        }
    }
    void End() {
        if (end) {
            const std::function<void()> handler = end;
            handler();
        }
    }

    int32_t minimum_ = 0;
    int32_t maximum_ = 0;
    int32_t page = 0;
    // Shortens the thumb's run through Last; the page size affects only how far a page step goes.
    int32_t visible = 0;
    int32_t line = 1;
    int32_t pos = 0;
    int32_t delta = 0;
    uint16_t kind = 0;  // scroll_bar_steps.h
    std::function<void()> scroll;
    std::function<void()> end;
};

// The cast is valid only because widgets of this kind are ScrollBarWidget objects, as
// MakeScrollBarWidget creates them.
ScrollBarWidget* BarOf(const Window& window) {
    return window.GetKind() == WindowKind::kScrollBar ? static_cast<ScrollBarWidget*>(WidgetOf(window)) : nullptr;
}

}  // namespace

QWidget* MakeScrollBarWidget(QWidget* parent, bool vertical) {
    return new ScrollBarWidget(vertical ? Qt::Vertical : Qt::Horizontal, parent);
}

ScrollBar ScrollBar::Create(const Window& parent, uint32_t style) {
    return From(Window::Create(WindowKind::kScrollBar, parent, style));
}

ScrollBar ScrollBar::From(const Window& window) {
    return BarOf(window) != nullptr ? ScrollBar(window) : ScrollBar();
}

void ScrollBar::SetRange(int32_t minimum, int32_t maximum) {
    if (ScrollBarWidget* bar = BarOf(*this)) bar->SetRange(minimum, maximum);
}

int32_t ScrollBar::GetRangeMin() const {
    const ScrollBarWidget* bar = BarOf(*this);
    return bar != nullptr ? bar->minimum_ : 0;
}

int32_t ScrollBar::GetRangeMax() const {
    const ScrollBarWidget* bar = BarOf(*this);
    return bar != nullptr ? bar->maximum_ : 0;
}

void ScrollBar::SetPageSize(int32_t size) {
    if (ScrollBarWidget* bar = BarOf(*this)) {
        bar->page = std::max(0, size);
        bar->Sync();
    }
}

int32_t ScrollBar::GetPageSize() const {
    const ScrollBarWidget* bar = BarOf(*this);
    return bar != nullptr ? bar->page : 0;
}

void ScrollBar::SetVisibleSize(int32_t size) {
    if (ScrollBarWidget* bar = BarOf(*this)) {
        bar->visible = std::max(0, size);
        bar->Sync();
    }
}

int32_t ScrollBar::GetVisibleSize() const {
    const ScrollBarWidget* bar = BarOf(*this);
    return bar != nullptr ? bar->visible : 0;
}

void ScrollBar::SetLineSize(int32_t size) {
    if (ScrollBarWidget* bar = BarOf(*this)) {
        bar->line = std::max(1, size);
        bar->Sync();
    }
}

int32_t ScrollBar::GetLineSize() const {
    const ScrollBarWidget* bar = BarOf(*this);
    return bar != nullptr ? bar->line : 0;
}

void ScrollBar::SetThumbPos(int32_t pos) {
    if (ScrollBarWidget* bar = BarOf(*this)) {
        // Clamped against the range and visible size already set, so set those first: on a new
        // bar, whose range is 0 to 0, a position of 50 becomes 0. The last user step's delta and
        // kind stay as they were.
        bar->pos = pos;
        bar->Sync();
    }
}

int32_t ScrollBar::GetThumbPos() const {
    const ScrollBarWidget* bar = BarOf(*this);
    return bar != nullptr ? bar->pos : 0;
}

int32_t ScrollBar::GetDelta() const {
    const ScrollBarWidget* bar = BarOf(*this);
    return bar != nullptr ? bar->delta : 0;
}

void ScrollBar::SetScrollHandler(std::function<void()> handler) {
    if (ScrollBarWidget* bar = BarOf(*this)) bar->scroll = std::move(handler);
}

void ScrollBar::SetEndScrollHandler(std::function<void()> handler) {
    if (ScrollBarWidget* bar = BarOf(*this)) bar->end = std::move(handler);
}

// Triggers the slider's own action, so the handlers run before this returns. The result is true
// even when the thumb was already at an end.
bool ScrollBar::Step(ScrollStep step) {
    ScrollBarWidget* bar = BarOf(*this);
    if (bar == nullptr || !bar->isEnabled()) return false;
    switch (step) {
        case ScrollStep::kLineUp: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case ScrollStep::kLineDown: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case ScrollStep::kPageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case ScrollStep::kPageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    }
    return true;
}

bool ScrollBar::DragTo(int32_t pos) {
    ScrollBarWidget* bar = BarOf(*this);
    if (bar == nullptr || !bar->isEnabled()) return false;
    // Bypasses Qt's slider state: the scroll handler sees a thumb move, then the end handler sees
    // kScrollEnd. The end handler runs even if the thumb did not move.
    bar->kind = kScrollThumbMove;
    bar->MoveTo(pos);
    bar->kind = kScrollEnd;
    bar->End();
    return true;
}

uint16_t GetScrollKind(const ScrollBar& bar) {
    const ScrollBarWidget* widget = BarOf(bar);
    return widget != nullptr ? widget->kind : 0;
}

}  // namespace gui
