/*
 * Keeps a text engine, its view and a percent scroll bar in step inside one child window. Text
 * changes and view scrolling arrive through OnNotify, which updates the thumb and lays everything
 * out again; bar movements arrive through OnScroll, which moves the view. OnResize decides whether
 * the bar shows and sets the paper size at which the engine wraps. Events from the window go to
 * the view, apart from Tab and the wheel. The view refers to the engine, so it is made after it
 * and destroyed before it.
 */
#include "client/forms/FmxEditEngineWindow.h"

#include "platform/gui/event.h"

namespace {

constexpr uint32_t kBarStyle = 0x102000;
constexpr int32_t kPercent = 100;
// Placeholder paper width and height, replaced by the first OnResize.
constexpr int32_t kStartPaper = 10;
constexpr gui::Color kWhite = 0xFFFFFF;

}  // namespace

FmxEditEngineWindow::FmxEditEngineWindow(const gui::Window& parent)
    : window_(gui::Window::Create(gui::WindowKind::kChild, parent, 0)) {
    window_.SetPointer(gui::kPointerText);
    bar_ = gui::ScrollBar::Create(window_, kBarStyle);
    bar_.SetRange(0, kPercent);
    bar_.SetScrollHandler([this] { OnScroll(); });
    bar_.Show(false);
    engine_ = std::make_unique<gui::TextEngine>();
    engine_->SetNotifyHandler([this](uint16_t flags) { OnNotify(flags); });
    engine_->SetPaperSize({kStartPaper, kStartPaper});
    engine_->SetDefaultFont(window_.GetFont());
    engine_->SetText("");
    view_ = std::make_unique<gui::TextView>(*engine_, window_);
    view_->SetBackground(kWhite);
    const gui::Rect start = gui::Rect::FromPosSize({0, 0}, engine_->GetPaperSize());
    view_->SetWindowArea(start);
    view_->SetDocArea(start);
    view_->Refresh();
    window_.SetBackground(kWhite);
    const int32_t line = engine_->GetLineHeight(0, 0);
    bar_.SetLineSize(line);
    bar_.SetPageSize(VisibleHeight() - line);
    // Attached only now because the handler's methods use the bar, the engine and the view, which
    // must all exist by then.
    window_.SetHandler(this);
    window_.Show();
}

FmxEditEngineWindow::~FmxEditEngineWindow() {
    // Both handlers are removed first, so that tearing down the parts cannot call back into this
    // half-destroyed object.
    window_.SetHandler(nullptr);
    engine_->SetNotifyHandler(nullptr);
    bar_.Destroy();
    view_.reset();  // the view refers to the engine
    engine_.reset();
}

void FmxEditEngineWindow::SetText(const binding::UString& text) {
    engine_->SetText(text.ToBytes(binding::UString::kCharsetUtf8));
}

binding::UString FmxEditEngineWindow::GetText() const {
    return binding::UString::FromBytes(engine_->GetText(), binding::UString::kCharsetUtf8);
}

int32_t FmxEditEngineWindow::ThumbFor(int32_t top) const {
    const int64_t scrollable = int64_t{engine_->GetTotalHeight()} - VisibleHeight();
    // Text exactly as tall as the view, or shorter, has nothing to scroll.
    if (scrollable <= 0) return 0;
    // With text 500 high in a view of 100, 400 can scroll, so a top of 100 gives thumb 25. The
    // product is taken in 64 bits so that a large top cannot overflow.
    return static_cast<int32_t>(int64_t{top} * kPercent / scrollable);
}

void FmxEditEngineWindow::OnResize() {
    const gui::Size size = window_.GetOutputSize();
    const gui::Rect windowArea = view_->GetWindowArea();
    const gui::Rect docArea = view_->GetDocArea();
    // The areas are first set to the full window size; they are narrowed below only if the text is
    // too tall for it. Both keep their top left corner, so the scroll position survives a resize.
    view_->SetWindowArea(gui::Rect::FromPosSize({windowArea.left, windowArea.top}, size));
    view_->SetDocArea(gui::Rect::FromPosSize({docArea.left, docArea.top}, size));
    view_->Refresh();
    if (size.height < engine_->GetTotalHeight()) {
        const int32_t barWidth = bar_.GetSize().width;
        const gui::Size narrowed{size.width - barWidth, size.height};
        view_->SetWindowArea(gui::Rect::FromPosSize({windowArea.left, windowArea.top}, narrowed));
        view_->SetDocArea(gui::Rect::FromPosSize({docArea.left, docArea.top}, narrowed));
        view_->Refresh();
        bar_.SetPosSize(size.width - barWidth, 0, barWidth, size.height);
        bar_.SetThumbPos(ThumbFor(view_->GetDocArea().top));
        bar_.Show();
        // The paper leaves out the bar's width so that no text wraps beneath the bar. A change of
        // height caused by the new wrapping leads back here through OnNotify.
        engine_->SetPaperSize(narrowed);
    } else {
        bar_.Show(false);
        view_->SetDocArea(gui::Rect::FromPosSize({0, 0}, size));  // the text from its top
        view_->Refresh();
        engine_->SetPaperSize(size);
    }
}

void FmxEditEngineWindow::OnNotify(uint16_t flags) {
    // Notices about neither height nor scrolling cannot affect the bar, so they cause no new
    // layout.
    if ((flags & (gui::kTextHeightChanged | gui::kTextViewScrolled)) == 0) return;
    bar_.SetThumbPos(ThumbFor(view_->GetDocArea().top));
    OnResize();
}

void FmxEditEngineWindow::OnScroll() {
    const int64_t scrollable = int64_t{engine_->GetTotalHeight()} - VisibleHeight();
    // The reverse of ThumbFor: thumb 25 with 400 to scroll gives a target top of 100. Nothing to
    // scroll gives 0, which also avoids moving past the text.
    const int64_t target = scrollable > 0 ? scrollable * bar_.GetThumbPos() / kPercent : 0;
    // Scroll takes the distance the text moves, so going further down needs a negative value: from
    // top 40 to target 100 it is -60.
    view_->Scroll(0, static_cast<int32_t>(view_->GetDocArea().top - target));
}

void FmxEditEngineWindow::OnPaint(gui::OutputDevice& device, const gui::Rect& area) {
    view_->Paint(device, area);
    bar_.Invalidate(area);
}

bool FmxEditEngineWindow::OnEvent(const gui::Event& event) {
    switch (event.kind) {
        case gui::EventKind::kMouseMove: return view_->MouseMove(event.mouse);
        case gui::EventKind::kMouseButtonDown:
            // A click takes the focus so that the following key input comes to this window.
            window_.GrabFocus();
            return view_->MouseButtonDown(event.mouse);
        case gui::EventKind::kMouseButtonUp: return view_->MouseButtonUp(event.mouse);
        case gui::EventKind::kKeyInput:
            if ((event.key.code & gui::kKeyMask) == gui::kKeyTab) return false;  // moves the focus on
            return view_->KeyInput(event.key);
        case gui::EventKind::kCommand: return OnWheel(event.command);
        default: return false;
    }
}

bool FmxEditEngineWindow::OnWheel(const gui::CommandEvent& command) {
    // An upright scrolling wheel moves the text a line a step while the bar
    // shows; otherwise the turn goes on to the form around, which may scroll.
    if (command.code != gui::kCommandWheel || command.mode != gui::kWheelScroll ||
        (command.flags & gui::kWheelHorizontal) != 0 || !bar_.IsVisible()) {
        return false;
    }
    // A delta of 3 with a line height of 15 moves the text by 45. The thumb is computed afterwards
    // because it depends on the new top.
    view_->Scroll(0, command.delta * bar_.GetLineSize());
    bar_.SetThumbPos(ThumbFor(view_->GetDocArea().top));
    return true;
}
