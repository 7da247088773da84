/*
 * Keeps a main pane and an optional beamer pane in one split window, each holding a child frame of
 * the host. Showing and hiding the beamer goes through ShowBeamer, whether a command, the running
 * options or the constructor asks for it. Its height comes from BeamerHeight, and SplitMoved
 * writes a dragged height back to the options that BeamerHeight reads. lent_ records what
 * BottomEdgeMoved borrowed, so whatever sets a new height clears it. The constructor enters the
 * children and the set itself into the host, and the destructor must take them out again.
 */
#include "client/frame/TwStandardFrameSet.h"

#include <algorithm>

#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwRunningOptions.h"
#include "core/values/TwValueHolder.h"

using binding::UString;

TwStandardFrameSet::TwStandardFrameSet(TwFrame& host, const UString& /*url*/)
    : TwFrameComponent(host), TwRunningOptionsListener(host.GetRunningOptionsState()), host_(host) {
    split_ = gui::SplitWindow::Create(host.GetWindow(), 0);
    mainPane_ = gui::Window::Create(gui::WindowKind::kChild, split_, 0);
    beamerPane_ = gui::Window::Create(gui::WindowKind::kChild, split_, kBeamerPaneStyle);

    main_ = std::make_unique<TwChildFrame>(host, this, mainPane_, TwFrame::kMainFrame);
    beamer_ = std::make_unique<TwChildFrame>(host, this, beamerPane_, TwFrame::kBeamer);
    host.AppendChild(main_.get());
    host.AppendChild(beamer_.get());
    beamer_->SetKindFlags(1);  // activated transiently
    host.SetDefaultChild(main_.get());
    mainHandler_.Attach(mainPane_, main_.get());
    beamerHandler_.Attach(beamerPane_, beamer_.get());

    beamer_->OpenComponent(kNoSelection, TwFrame::kBeamer, true);

    split_.SetSplitHandler([this](uint16_t id, int32_t size) { SplitMoved(id, size); });
    (void)split_.InsertItem(kMainItem, mainPane_, 100, gui::kSplitItemShare);

    // May be null: the beamer then starts hidden, and its visibility and height are not stored.
    options_ = static_cast<TwRunningOptions*>(host.FindOptions(u"RunningOptions", TwFrame::OptionSlot::kHolder));
    if (options_ != nullptr && options_->InspectorVisible) ShowBeamer(*beamer_, true, true);

    split_.Show();
    mainPane_.Show();
    host.GetChain().Push(this);
}

TwStandardFrameSet::~TwStandardFrameSet() {
    // The panes hear nothing of the frames going out of them.
    mainPane_.SetHandler(nullptr);
    beamerPane_.SetHandler(nullptr);
    // Else a command looked up later in the window walks into this gone set.
    host_.GetChain().Remove(this);
    // The host is given raw pointers, so each child has to leave it before its frame is deleted
    // below.
    host_.RemoveChild(beamer_.get());
    host_.RemoveChild(main_.get());
    beamer_.reset();
    main_.reset();
    split_.Destroy();  // the panes go with it
}

std::unique_ptr<TwFrameComponent> TwStandardFrameSet::Create(TwFrame& frame, const UString& url) {
    return std::make_unique<TwStandardFrameSet>(frame, url);
}

void TwStandardFrameSet::ShowFrame(TwFrame& frame, bool visible) {
    ShowBeamer(frame, visible, false);
}

void TwStandardFrameSet::FitFrame(TwFrame& frame, int32_t height) {
    // The form's need is noted even while the beamer is hidden or has a kept height, for
    // BeamerHeight to use later.
    if (&frame != beamer_.get() || height <= 0) return;
    // The border around the form belongs to the pane.
    fitHeight_ = height + beamerPane_.GetSize().height - beamerPane_.GetOutputSize().height;
    if (beamerShown_ && !IsBeamerHeightKept()) {
        split_.SetItemSize(kBeamerItem, BeamerHeight());
        lent_ = 0;
    }
}

void TwStandardFrameSet::BottomEdgeMoved(int32_t by) {
    if (!beamerShown_) return;
    const int32_t size = split_.GetItemSize(kBeamerItem);
    // Taking stops at kLeastLentHeight, and giving back stops at what was lent, so lent_ never
    // goes below 0. With a size of 50, by 20 gives only 10 (size 40, lent_ 10); by -20 later
    // returns just those 10, and the size is 50 again.
    const int32_t given = by > 0 ? std::min(by, std::max(size - kLeastLentHeight, 0)) : std::max(by, -lent_);
    if (given == 0) return;
    lent_ += given;
    split_.SetItemSize(kBeamerItem, size - given);
}

bool TwStandardFrameSet::IsBeamerHeightKept() const {
    return options_ != nullptr && options_->InspectorHeight != 0;
}

int32_t TwStandardFrameSet::BeamerHeight() const {
    if (IsBeamerHeightKept()) return options_->InspectorHeight;
    // No height chosen yet (0): the form's own height, never an empty pane.
    const int32_t wanted = fitHeight_ > 0 ? fitHeight_ : kUnfittedHeight;
    // The view above keeps a usable part of a small window.
    const int32_t total = split_.GetOutputSize().height;
    // A total of 600 reserves 240 for the view (40 percent); a total of 300 reserves 160, as 120
    // would be less.
    const int32_t view = std::max(kLeastViewHeight, total * kLeastViewPercent / 100);
    const int32_t room = total - gui::kSplitBarHeight - view;
    // The floor wins over the view's share: if 200 is wanted and the room is below 140, the result
    // is still 140. A form that wants only 100 gets 100, never more than it asked for.
    return std::max(std::min(wanted, room), std::min(kUnfittedHeight, wanted));
}

void TwStandardFrameSet::ShowBeamer(TwFrame& frame, bool show, bool apply) {
    if (&frame != beamer_.get()) return;
    if (apply && show && !beamerShown_) {
        // The flag takes the result of the insertion, so a refused one still counts as hidden and
        // can be tried again.
        beamerShown_ = split_.InsertItem(kBeamerItem, beamerPane_, BeamerHeight(), 0);
        lent_ = 0;
    } else if (apply && !show && beamerShown_) {
        split_.RemoveItem(kBeamerItem);
        beamerShown_ = false;
    }
    // Sent even when nothing changed, which is all that ShowFrame's call without apply is for.
    Invalidate(kBeamerCommand);
}

TwCommandDispatcher* TwStandardFrameSet::QueryDispatch(const TwDispatchRequest& request) {
    const UString& url = request.URL;
    return IsCommand(url, kBeamerCommand) || IsCommand(url, kOpenDetails) || IsCommand(url, kAutoOpen) ? this : nullptr;
}

void TwStandardFrameSet::GetState(TwCommandState& state) {
    TwCommandDispatcher::GetState(state);
    if (IsCommand(state.URL, kBeamerCommand)) InsertBool(state.Value, beamerShown_);
}

void TwStandardFrameSet::Execute(const UString& url) {
    if (IsCommand(url, kBeamerCommand)) {
        if (options_ != nullptr) options_->InspectorVisible = options_->InspectorVisible ? 0 : 1;
        ShowBeamer(*beamer_, !beamerShown_, true);
    } else if (IsCommand(url, kOpenDetails)) {
        if (options_ != nullptr) options_->InspectorVisible = 1;
        ShowBeamer(*beamer_, true, true);
    }
    // ".rox:tw/autoopen" is answered so that it shows enabled; it does nothing.
}

// Only visibility is applied here: a beamer already shown keeps its present size, whatever
// InspectorHeight now says.
void TwStandardFrameSet::OptionsChanged() {
    if (options_ != nullptr) ShowBeamer(*beamer_, options_->InspectorVisible != 0, true);
}

// Once a height is stored, IsBeamerHeightKept holds and FitFrame no longer resizes the beamer. The
// clamp fits the 16-bit field: 0 becomes 1, and 70000 becomes 65535.
void TwStandardFrameSet::SplitMoved(uint16_t id, int32_t size) {
    // The height the user drags to is his from then on.
    if (id == kBeamerItem) lent_ = 0;
    // 0 would read as no height chosen.
    if (id == kBeamerItem && options_ != nullptr) options_->InspectorHeight = static_cast<uint16_t>(std::clamp(size, 1, 0xFFFF));
}

void TwStandardFrameSet::Pane::Attach(gui::Window window, TwFrame* frame) {
    window_ = window;
    frame_ = frame;
    window_.SetHandler(this);
}

void TwStandardFrameSet::Pane::OnResize() {
    const TwFrameComponent* component = frame_ != nullptr ? frame_->GetComponent() : nullptr;
    if (component == nullptr) return;
    const gui::Size size = window_.GetOutputSize();
    component->GetWindow().SetPosSize(0, 0, size.width, size.height);
}

bool TwStandardFrameSet::Pane::OnEvent(const gui::Event& event) {
    // Only focus landing on the pane itself is passed on; focus reported from another window is
    // left where it is.
    if (event.kind == gui::EventKind::kFocusIn && event.source == window_) {
        if (const TwFrameComponent* component = frame_ != nullptr ? frame_->GetComponent() : nullptr) {
            component->GetWindow().GrabFocus();
        }
    }
    return false;
}
