/*
 * Implements a desktop frame: its windows, the dispatch objects it hands out and the progress
 * strip along its bottom. queryDispatch picks an action by target, then by URL, and binds it to a
 * reference to the frame; dispatching changes a bar, shows a URL in the beamer, closes the frame
 * or loads a component. A load goes through the host's loader maker, and a LoadRecorder passed as
 * listener writes the outcome back to the frame. Progress indicators pass their own address as
 * owner, and progressOwner_ decides which of them is heard and whether Layout leaves room for the
 * strip.
 */
#include "platform/gui/desktop/desktop_frame.h"

#include <algorithm>
#include <utility>

namespace desktop {

namespace {

// The parse result is used unchecked, so text must be a well-formed id.
binding::InterfaceKey KeyOfText(std::string_view text) {
    return binding::KeyOf(*binding::InterfaceId::Parse(text));
}

// A static inside the function is built on first use, so the maker can be set even while other
// static objects are still being initialised.
LoaderMaker& Maker() {
    static LoaderMaker maker;
    return maker;
}

// The length is tested first, so Copy is never asked for more than the text has: the 11 characters
// of ".component:" are not looked for in a text of 10.
bool BeginsWith(const binding::UString& text, const char16_t* prefix) {
    const binding::UString start(prefix);
    return text.Length() >= start.Length() && text.Copy(0, start.Length()) == start;
}

// A dispatch object of the desktop: runs its action; always enabled.
class ActionDispatch final : public binding::RemoteObject, public XDispatch {
public:
    explicit ActionDispatch(std::function<void(const Url&)> action) : action_(std::move(action)) {}

    // Forwarded so that a reference held through XDispatch and one held through RemoteObject use
    // the same count.
    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == DispatchKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<XDispatch*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    void dispatch(const Url& url, const binding::Sequence&) override { action_(url); }
    // The command stays enabled, so the listener is told once, within this call, and is not
    // stored. It is called unchecked and must not be empty.
    void addStatusListener(const binding::Reference<XStatusListener>& listener, const Url& url) override {
        StatusEvent event;
        event.source = binding::Reference<binding::XInterface>(static_cast<XDispatch*>(this));
        event.FeatureURL = url;
        event.IsEnabled = true;
        listener->statusChanged(event);
    }
    // addStatusListener stores nothing, so there is nothing to take out.
    void removeStatusListener(const binding::Reference<XStatusListener>&, const Url&) override {}

private:
    std::function<void(const Url&)> action_;
};

// Keeps what a load of a new frame ended in on that frame.
class LoadRecorder final : public binding::RemoteObject, public XLoadListener {
public:
    // The reference keeps the frame alive for as long as the recorder lives, so an outcome that
    // arrives late still has a frame to be written to.
    explicit LoadRecorder(binding::Reference<Frame> frame) : frame_(std::move(frame)) {}

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == LoadListenerKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<XLoadListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    void loadFinished(const binding::Reference<binding::XInterface>&) override { frame_->SetLoadState(1); }
    void loadCancelled(const binding::Reference<binding::XInterface>&) override { frame_->SetLoadState(2); }

private:
    binding::Reference<Frame> frame_;
};

// One indicator of a frame: it holds the frame, so a late call finds it,
// and ends its progress when it goes without ending it.
class FrameProgress final : public binding::RemoteObject, public XProgressIndicator {
public:
    explicit FrameProgress(binding::Reference<Frame> frame) : frame_(std::move(frame)) {}
    // Without this the frame would keep the address of a dead indicator as its owner, and the
    // strip would stay up. After an end(), or when another indicator has taken the strip, the call
    // does nothing.
    ~FrameProgress() override { frame_->EndProgress(this); }

    void acquire() noexcept override { RemoteObject::acquire(); }
    void release() noexcept override { RemoteObject::release(); }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == ProgressIndicatorKey()) {
            out = binding::Reference<binding::XInterface>(static_cast<XProgressIndicator*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override { return RemoteObject::castTo(record); }

    // These calls and the destructor all pass the same FrameProgress pointer. The frame compares
    // plain addresses, so passing the address of a base part in one of them could make the owner
    // test fail.
    void start(const binding::UString& text, int32_t range) override { frame_->StartProgress(this, text, range); }
    void setText(const binding::UString& text) override { frame_->SetProgressText(this, text); }
    void setValue(int32_t value) override { frame_->SetProgressValue(this, value); }
    void end() override { frame_->EndProgress(this); }

private:
    binding::Reference<Frame> frame_;
};

constexpr int32_t kStripMargin = 2;  // pixels around the strip's text and bar

}  // namespace

// The ids of this group differ only in the last digit of their first part. They must stay
// distinct, because queryInterface chooses the part to answer by key alone.
binding::InterfaceKey FrameKey() {
    static const binding::InterfaceKey key = KeyOfText("{6C1F3A22-0B54-11D2-9E71-0060B0E4D310}");
    return key;
}

binding::InterfaceKey ControllerKey() {
    static const binding::InterfaceKey key = KeyOfText("{6C1F3A23-0B54-11D2-9E71-0060B0E4D310}");
    return key;
}

binding::InterfaceKey LoadListenerKey() {
    static const binding::InterfaceKey key = KeyOfText("{6C1F3A24-0B54-11D2-9E71-0060B0E4D310}");
    return key;
}

binding::InterfaceKey LoaderKey() {
    static const binding::InterfaceKey key = KeyOfText("{6C1F3A25-0B54-11D2-9E71-0060B0E4D310}");
    return key;
}

binding::InterfaceKey ProgressSupplierKey() {
    static const binding::InterfaceKey key = KeyOfText("{6C1F3A26-0B54-11D2-9E71-0060B0E4D310}");
    return key;
}

binding::InterfaceKey ProgressIndicatorKey() {
    static const binding::InterfaceKey key = KeyOfText("{6C1F3A27-0B54-11D2-9E71-0060B0E4D310}");
    return key;
}

// An empty maker makes later loads fail at once with load state 2.
void SetLoaderMaker(LoaderMaker maker) { Maker() = std::move(maker); }

const LoaderMaker& GetLoaderMaker() { return Maker(); }

binding::Reference<Frame> Frame::Create(const gui::Window& parent) {
    return binding::Reference<Frame>(new Frame(parent));
}

// Members are built in the order the header declares them, not in the order of this list.
// container_ has to stay declared before status_, and status_ before its text and bar, since each
// is the parent of the next.
Frame::Frame(const gui::Window& parent)
    : parent_(parent),
      container_(gui::Window::Create(gui::WindowKind::kChild, parent, 0)),
      status_(gui::Window::Create(gui::WindowKind::kChild, container_, gui::kStyleHidden)),
      statusText_(gui::Window::Create(gui::WindowKind::kFixedText, status_, 0)),
      progressBar_(gui::ProgressBar::Create(status_, 0)) {
    if (!parent.IsEmpty()) {
        const gui::Size size = parent.GetOutputSize();
        container_.SetPosSize(0, 0, size.width, size.height);
    }
    // The text and the bar are shown once, here, but their parent status_ starts hidden; from now
    // on Layout switches only status_.
    statusText_.Show();
    progressBar_.Show();
    container_.Show();
}

Frame::~Frame() {
    // Close leaves the container alone; it goes here, with the frame itself.
    container_.Destroy();
}

bool Frame::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == FrameKey()) {
        out = binding::Reference<binding::XInterface>(static_cast<XFrame*>(this));
        return true;
    }
    if (key == ProgressSupplierKey()) {
        out = binding::Reference<binding::XInterface>(static_cast<XProgressSupplier*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

// Targets are tested before URLs, so ".rox:CloseFrame" sent to "_tool:_menubar" becomes the menu
// bar's URL and closes nothing. The search flags are ignored, and a request that matches no case
// gets an empty reference.
binding::Reference<XDispatch> Frame::queryDispatch(const Url& url, const binding::UString& target, int32_t) {
    // Each dispatch object holds the frame, so a late dispatch finds it.
    const binding::Reference<Frame> self(this);
    if (target == binding::UString(kMenuBar))
        return binding::Reference<XDispatch>(
            new ActionDispatch([self](const Url& bar) { self->SetBar(self->menuBar_, bar.Complete); }));
    if (target == binding::UString(kObjectBar))
        return binding::Reference<XDispatch>(
            new ActionDispatch([self](const Url& bar) { self->SetBar(self->objectBar_, bar.Complete); }));
    if (target == binding::UString(kBeamer)) {
        if (!beamer_) return {};
        // The opener is tested again when the URL is sent, because the host may have taken it away
        // since the query.
        return binding::Reference<XDispatch>(new ActionDispatch([self](const Url& shown) {
            if (self->beamer_) self->beamer_(shown.Complete);
        }));
    }
    if (url.Complete == binding::UString(kCloseFrame))
        return binding::Reference<XDispatch>(new ActionDispatch([self](const Url&) { self->Close(); }));
    if (BeginsWith(url.Complete, kComponentPrefix)) {
        // Worked out now and copied into the action, since target belongs to the caller and may be
        // gone by the time of the dispatch.
        const bool here = target.IsEmpty() || target == binding::UString(u"_self");
        return binding::Reference<XDispatch>(new ActionDispatch([self, here](const Url& component) {
            binding::Reference<Frame> frame = self;
            if (!here) {
                // The opener is looked up at dispatch time, so one set after the query still
                // counts. Each dispatch of the same object makes another frame.
                frame = self->opener_ ? self->opener_() : Create(self->parent_);
                if (!frame) return;
                // Entered before the load starts, so the list holds the frame even when its load
                // is refused.
                self->opened_.push_back(frame);
            }
            (void)frame->Load(component.Complete, binding::Reference<XLoadListener>(new LoadRecorder(frame)));
        }));
    }
    return {};
}

void Frame::SetBar(binding::UString& bar, const binding::UString& url) {
    // Setting the same URL again does not run the callback. Otherwise the URL is stored first, so
    // the callback already reads the new one.
    if (bar == url) return;
    bar = url;
    if (barsChanged_) barsChanged_();
}

// The former window and controller are merely replaced: neither Destroy nor dispose is called on
// them here. Close does that for the pair held at that time.
void Frame::setComponent(const gui::Window& window, const binding::Reference<XController>& controller) {
    componentWindow_ = window;
    controller_ = controller;
    Layout();
}

// With a container of 400 by 300 and a preferred bar height of 16, the strip is 16 + 2 * 2 = 20
// high and starts at 280. The text begins at 4 and is 200 - 8 = 192 wide, the bar begins at 200
// and is 196 wide, and the component gets 400 by 280. Without an owner the strip is 0 and the
// component gets the full 300.
void Frame::Layout() {
    const gui::Size size = container_.GetOutputSize();
    int32_t strip = 0;
    if (progressOwner_ != nullptr) {
        strip = progressBar_.GetPreferredHeight() + 2 * kStripMargin;
        const int32_t half = size.width / 2;
        // The limits matter in tiny containers: at height 15 the 20 pixel strip starts at 0
        // instead of -5, and the component keeps a height of 1.
        status_.SetPosSize(0, std::max(size.height - strip, 0), size.width, strip);
        statusText_.SetPosSize(kStripMargin * 2, kStripMargin, std::max(half - kStripMargin * 4, 1),
                               strip - 2 * kStripMargin);
        progressBar_.SetPosSize(half, kStripMargin, std::max(size.width - half - kStripMargin * 2, 1),
                                strip - 2 * kStripMargin);
    }
    status_.Show(progressOwner_ != nullptr);
    if (!componentWindow_.IsEmpty())
        componentWindow_.SetPosSize(0, 0, size.width, std::max(size.height - strip, 1));
}

// A new indicator shows nothing until its start. It holds the frame, while the frame knows it only
// by address, so the two do not keep each other alive.
binding::Reference<XProgressIndicator> Frame::createProgressIndicator() {
    return binding::Reference<XProgressIndicator>(new FrameProgress(binding::Reference<Frame>(this)));
}

// The last start wins. If A starts and then B, A's texts, values and end are ignored from then on;
// B's end hides the strip and does not give it back to A.
void Frame::StartProgress(const void* owner, const binding::UString& text, int32_t range) {
    // Read before the owner is replaced: a takeover finds the strip already laid out and skips
    // Layout.
    const bool shown = progressOwner_ != nullptr;
    progressOwner_ = owner;
    statusText_.SetText(binding::Narrow(text));
    progressBar_.SetRange(range);
    progressBar_.SetValue(0);
    if (!shown) Layout();
    ProgressChanged();
}

void Frame::SetProgressText(const void* owner, const binding::UString& text) {
    if (owner != progressOwner_) return;
    statusText_.SetText(binding::Narrow(text));
    ProgressChanged();
}

void Frame::SetProgressValue(const void* owner, int32_t value) {
    // A value the bar already has returns here as well, so repeated reports do not run the
    // callback.
    if (owner != progressOwner_ || value == progressBar_.GetValue()) return;
    progressBar_.SetValue(value);
    ProgressChanged();
}

void Frame::EndProgress(const void* owner) {
    // While the strip is hidden progressOwner_ is null, so a null owner would match without the
    // first test.
    if (owner == nullptr || owner != progressOwner_) return;
    // Cleared before Layout, which reads it to hide the strip and give the component the full
    // height.
    progressOwner_ = nullptr;
    statusText_.SetText("");
    progressBar_.SetValue(0);
    Layout();
    ProgressChanged();
}

void Frame::ProgressChanged() {
    if (progressChanged_) progressChanged_();
}

// False means there is no maker or it refused the URL; the listener is not called then, and state
// 2 is set directly. True means only that the load was handed over: the state changes later if the
// listener reports back, as LoadRecorder does.
bool Frame::Load(const binding::UString& url, const binding::Reference<XLoadListener>& listener) {
    const LoaderMaker& maker = GetLoaderMaker();
    const binding::Reference<XFrameLoader> loader = maker ? maker(binding::Narrow(url)) : binding::Reference<XFrameLoader>();
    if (!loader) {
        loadState_ = 2;
        return false;
    }
    // The frame keeps no reference to the loader, so one that works on after load returns has to
    // be held elsewhere.
    loader->load(binding::Reference<XFrame>(this), url, binding::Sequence(), listener);
    return true;
}

void Frame::Close() {
    // Disposing the controller or telling the listeners may drop the last outside reference; this
    // one keeps the frame alive until the method returns.
    const binding::Reference<Frame> keep(this);
    // Emptied before the dispose call, so if that leads back into Close the controller is not
    // disposed twice.
    const binding::Reference<XController> controller = std::exchange(controller_, {});
    if (controller) {
        if (const auto component = binding::QueryInterfaceAs<binding::XComponent>(controller.get(), binding::keys::kXComponent))
            component->dispose();
    }
    // The component's owner hears its window go (a destroy notice).
    componentWindow_.Destroy();
    // With the handle emptied, a later Layout, such as from an indicator that ends late, skips the
    // component.
    componentWindow_ = gui::Window();
    // Comes last, so listeners that look at the frame already find it without controller and
    // component window.
    dispose();
}

}  // namespace desktop
