/*
 * Shows content larger than the window through an inner client window, with scroll bars only on
 * the axes that need them. origin_ is the content's position in the client and turns negative as
 * the content is scrolled, so a thumb stands at -origin_. Resize chooses the bars and corrects
 * origin_; bars, wheel and auto-scroll all go through ScrollBy, which clamps the move. The
 * distance scrolled adds up in delta_ until OnEndScroll offers it to the link and clears it.
 */
#include "client/forms/TwScrollWindow.h"

#include "platform/gui/event.h"
#include "platform/gui/output_device.h"
#include "platform/gui/scroll_input.h"
#include "platform/gui/settings.h"

TwScrollWindow::TwScrollWindow(const gui::Window& parent, uint32_t style, uint16_t options)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, style)),
      client_(gui::Window::Create(gui::WindowKind::kChild, window_, style | 0x1)),
      hBar_(gui::ScrollBar::Create(window_, gui::kStyleHorizontal)),
      vBar_(gui::ScrollBar::Create(window_, gui::kStyleVertical)),
      corner_(gui::Window::Create(gui::WindowKind::kScrollBarBox, window_, 0)),
      moveChildren_((options & kMoveChildren) != 0),
      centre_{(options & kCentreHorizontally) != 0, (options & kCentreVertically) != 0},
      barSize_(gui::Settings::GetScrollBarSize()) {
    hBar_.Show(false);
    vBar_.Show(false);
    corner_.Show(false);
    hBar_.SetScrollHandler([this] { OnBarScroll(false); });
    vBar_.SetScrollHandler([this] { OnBarScroll(true); });
    hBar_.SetEndScrollHandler([this] { OnEndScroll(); });
    vBar_.SetEndScrollHandler([this] { OnEndScroll(); });
    window_.SetHandler(this);
}

TwScrollWindow::~TwScrollWindow() {
    // The handler goes first, then the inner windows before the window that holds them.
    window_.SetHandler(nullptr);
    corner_.Destroy();
    vBar_.Destroy();
    hBar_.Destroy();
    client_.Destroy();
    window_.Destroy();
}

void TwScrollWindow::SetContentSize(gui::Size size, bool relayout) {
    content_ = size;
    // Without relayout the old bars and offset stay until the next Resize.
    if (relayout) Resize();
}

void TwScrollWindow::SetBarSize(int32_t size) {
    // Wheel and auto-scroll steps use the new size at once, the bars themselves only after the
    // next Resize.
    barSize_ = size;
}

void TwScrollWindow::OnResize() {
    Resize();
}

void TwScrollWindow::Resize() {
    const gui::Size out = window_.GetOutputSize();
    int32_t w = out.width, h = out.height;
    const int32_t c = barSize_;
    bool needH = false, needV = false;
    // A bar on one axis takes room from the other, so the test repeats until nothing changes. With
    // a 100 by 100 window, bars of 10 and content 95 by 105, the first pass adds the vertical bar
    // and leaves a width of 90; the second then needs the horizontal bar too. Each flag is set at
    // most once, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        if (w < content_.width && !needH) {
            needH = changed = true;
            h -= c;
        }
        if (h < content_.height && !needV) {
            needV = changed = true;
            w -= c;
        }
    }
    gui::Point o = origin_;
    // When the view has grown past the end of the content, the content is pulled back to the edge:
    // origin -50, content 200 and view 180 give -20.
    if (o.x < 0 && o.x + content_.width < w) o.x += w - content_.width - o.x;
    if (o.y < 0 && o.y + content_.height < h) o.y += h - content_.height - o.y;
    if (!(needH && needV)) {
        // An axis without a bar is centred or put at 0; content 60 in a view of 100 starts at 20
        // when centred.
        if (!needH) o.x = centre_[0] ? (w - content_.width) / 2 : 0;
        if (!needV) o.y = centre_[1] ? (h - content_.height) / 2 : 0;
    }
    // A bar that newly appears starts at the beginning, which also drops an offset left over from
    // centring.
    if (needH && !hShown_) o.x = 0;
    if (needV && !vShown_) o.y = 0;
    // Done before the thumbs are set, as they read origin_. It bypasses ScrollBy, so delta_ counts
    // scrolling only and not moves made by the layout.
    if (!(o == origin_)) SetOffset(o);

    vBar_.Show(needV);
    hBar_.Show(needH);
    vShown_ = needV;
    hShown_ = needH;
    if (needH && needV) {
        corner_.SetPosSize(w, h, c, c);
        corner_.Show(true);
    } else {
        corner_.Show(false);
    }
    if (needH) {
        hBar_.SetPosSize(0, h, w, c);
        hBar_.SetRange(0, content_.width);
        // Range is the whole content and page the view: with content 300 and view 100, origin_
        // runs from 0 to -200 and the thumb from 0 to 200.
        hBar_.SetPageSize(w);
        hBar_.SetVisibleSize(w);
        hBar_.SetLineSize(barSize_);
        hBar_.SetThumbPos(-origin_.x);
    }
    if (needV) {
        vBar_.SetPosSize(w, 0, c, h);
        vBar_.SetRange(0, content_.height);
        vBar_.SetPageSize(h);
        vBar_.SetVisibleSize(h);
        vBar_.SetLineSize(barSize_);
        vBar_.SetThumbPos(-origin_.y);
    }
    client_.Show(true);
    client_.SetPosSize(0, 0, w, h, gui::kPosSizeSize);
}

void TwScrollWindow::SetOffset(gui::Point origin) {
    const gui::Point old = origin_;
    origin_ = origin;
    gui::OutputDevice device(client_);
    gui::MapMode mode = device.GetMapMode();
    // The map origin shifts what is painted in the client; child windows do not follow it and are
    // moved one by one below if the option asks for it.
    mode.origin = origin;
    device.SetMapMode(mode);
    if (!moveChildren_) return;
    const int32_t dx = origin.x - old.x, dy = origin.y - old.y;
    // Testing before the decrement lets the unsigned index reach 0 without wrapping and skips the
    // loop when there are no children.
    for (uint16_t i = client_.GetChildCount(); i-- > 0;) {
        gui::Window child = client_.GetChild(i);
        const gui::Point at = child.GetPos();
        child.SetPosSize(at.x + dx, at.y + dy, 0, 0, gui::kPosSizePos);
    }
}

void TwScrollWindow::ScrollBy(int32_t dx, int32_t dy) {
    const gui::Size view = client_.GetOutputSize();
    gui::Point n = origin_;
    // Content that fits on an axis does not scroll on it (the end clamp
    // below would push it to the far edge).
    if (content_.width <= view.width) dx = 0;
    if (content_.height <= view.height) dy = 0;
    if (dx != 0) {
        // A positive dx moves the content left. With content 300, view 100 and origin -150, a dx
        // of 80 gives -230, which the clamp turns into -200.
        n.x = origin_.x - dx;
        if (content_.width < view.width - n.x) n.x = view.width - content_.width;
        else if (n.x > 0) n.x = 0;
    }
    if (dy != 0) {
        n.y = origin_.y - dy;
        if (content_.height < view.height - n.y) n.y = view.height - content_.height;
        else if (n.y > 0) n.y = 0;
    }
    if (n == origin_) return;
    // Adds the distance really moved after clamping, with the sign of dx: 50 in the example above,
    // not 80.
    delta_[0] += origin_.x - n.x;
    delta_[1] += origin_.y - n.y;
    const int32_t mx = n.x - origin_.x, my = n.y - origin_.y;
    const int32_t ax = mx < 0 ? -mx : mx, ay = my < 0 ? -my : my;
    // Only a jump of a full view on both axes repaints everything here. A long jump on one axis
    // takes the other branch, where the uncovered strip then spans the whole view.
    if (ay >= view.height && ax >= view.width) {
        SetOffset(n);
        window_.Invalidate();
    } else {
        // SetOffset moves the children (so they move on a hidden window too);
        // the area scroll moves the pixels beneath them and leaves the
        // children be, so only the strips the scroll uncovered need painting.
        client_.Update();
        SetOffset(n);
        client_.Scroll(mx, my, gui::Rect::FromPosSize({0, 0}, view));
        // The strips the scroll uncovered, on the side the content moved away from.
        if (mx != 0) {
            // With mx -30 and a view 100 wide, the strip runs from 70 to 100, at the right edge.
            const int32_t left = mx > 0 ? 0 : view.width - ax;
            client_.Invalidate(gui::Rect::FromPosSize({left, 0}, {ax, view.height}));
        }
        if (my != 0) {
            const int32_t top = my > 0 ? 0 : view.height - ay;
            client_.Invalidate(gui::Rect::FromPosSize({0, top}, {view.width, ay}));
        }
    }
    // Needed for wheel and auto-scroll, which move the content without touching a bar.
    if (hShown_) hBar_.SetThumbPos(-origin_.x);
    if (vShown_) vBar_.SetThumbPos(-origin_.y);
}

void TwScrollWindow::OnBarScroll(bool vertical) {
    if (vertical) ScrollBy(0, vBar_.GetDelta());
    else ScrollBy(hBar_.GetDelta(), 0);
}

void TwScrollWindow::OnEndScroll() {
    // The receiver moves its content by the deltas; they are then spent, so
    // an earlier scroll of the other bar is never applied twice.
    if (link_) link_(*this);
    delta_[0] = delta_[1] = 0;
}

bool TwScrollWindow::OnEvent(const gui::Event& event) {
    if (event.kind != gui::EventKind::kCommand) return false;
    const gui::CommandEvent& command = event.command;
    switch (command.code) {
        case gui::kCommandWheel: {
            // Only the scrolling wheel moves a bar: a sideways one the
            // horizontal bar, an upright one the vertical bar, each only while
            // shown. Zoom and view-step turns are taken and do nothing here.
            if (command.mode != gui::kWheelScroll || command.delta == 0) return true;
            // A positive wheel delta scrolls towards the start: delta 1 with bar size 16 gives
            // step -16, which raises origin_ by 16.
            const int32_t step = -command.delta * barSize_;
            if ((command.flags & gui::kWheelHorizontal) != 0) {
                if (!hShown_) return true;
                ScrollBy(step, 0);
            } else {
                if (!vShown_) return true;
                ScrollBy(0, step);
            }
            // A wheel turn has no separate end, so the link is called at once, even when the clamp
            // allowed no movement and the deltas are 0.
            OnEndScroll();
            return true;
        }
        case gui::kCommandStartAutoScroll: {
            // The middle button pans along every shown bar.
            const uint16_t directions = static_cast<uint16_t>((hShown_ ? gui::kAutoScrollHorizontal : 0) |
                                                              (vShown_ ? gui::kAutoScrollVertical : 0));
            if (directions != 0) (void)gui::StartAutoScroll(window_, {command.x, command.y}, directions);
            return true;
        }
        case gui::kCommandAutoScroll: {
            // An axis counts only when its bar is shown and the event names it. The deltas are in
            // units of the bar size, as for the wheel.
            const int32_t dx = hShown_ && (command.flags & gui::kAutoScrollHorizontal) != 0 ? command.deltaX : 0;
            const int32_t dy = vShown_ && (command.flags & gui::kAutoScrollVertical) != 0 ? command.deltaY : 0;
            if (dx == 0 && dy == 0) return true;
            ScrollBy(dx * barSize_, dy * barSize_);
            OnEndScroll();
            return true;
        }
        default: return false;
    }
}
