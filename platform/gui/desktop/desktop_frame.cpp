#include "platform/gui/desktop/desktop_frame.h"

#include <utility>

namespace desktop {

namespace {

binding::InterfaceKey KeyOfText(std::string_view text) {
    return binding::KeyOf(*binding::InterfaceId::Parse(text));
}

LoaderMaker& Maker() {
    static LoaderMaker maker;
    return maker;
}

bool BeginsWith(const binding::UString& text, const char16_t* prefix) {
    const binding::UString start(prefix);
    return text.Length() >= start.Length() && text.Copy(0, start.Length()) == start;
}

// A dispatch object of the desktop: runs its action; always enabled.
class ActionDispatch final : public binding::RemoteObject, public XDispatch {
public:
    explicit ActionDispatch(std::function<void(const Url&)> action) : action_(std::move(action)) {}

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
    void addStatusListener(const binding::Reference<XStatusListener>& listener, const Url& url) override {
        StatusEvent event;
        event.source = binding::Reference<binding::XInterface>(static_cast<XDispatch*>(this));
        event.FeatureURL = url;
        event.IsEnabled = true;
        listener->statusChanged(event);
    }
    void removeStatusListener(const binding::Reference<XStatusListener>&, const Url&) override {}

private:
    std::function<void(const Url&)> action_;
};

// Keeps what a load of a new frame ended in on that frame.
class LoadRecorder final : public binding::RemoteObject, public XLoadListener {
public:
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

}  // namespace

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

void SetLoaderMaker(LoaderMaker maker) { Maker() = std::move(maker); }

const LoaderMaker& GetLoaderMaker() { return Maker(); }

binding::Reference<Frame> Frame::Create(const gui::Window& parent) {
    return binding::Reference<Frame>(new Frame(parent));
}

Frame::Frame(const gui::Window& parent)
    : parent_(parent), container_(gui::Window::Create(gui::WindowKind::kChild, parent, 0)) {
    if (!parent.IsEmpty()) {
        const gui::Size size = parent.GetOutputSize();
        container_.SetPosSize(0, 0, size.width, size.height);
    }
    container_.Show();
}

Frame::~Frame() {
    container_.Destroy();
}

bool Frame::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == FrameKey()) {
        out = binding::Reference<binding::XInterface>(static_cast<XFrame*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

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
        return binding::Reference<XDispatch>(new ActionDispatch([self](const Url& shown) {
            if (self->beamer_) self->beamer_(shown.Complete);
        }));
    }
    if (url.Complete == binding::UString(kCloseFrame))
        return binding::Reference<XDispatch>(new ActionDispatch([self](const Url&) { self->Close(); }));
    if (BeginsWith(url.Complete, kComponentPrefix)) {
        const bool here = target.IsEmpty() || target == binding::UString(u"_self");
        return binding::Reference<XDispatch>(new ActionDispatch([self, here](const Url& component) {
            binding::Reference<Frame> frame = self;
            if (!here) {
                frame = self->opener_ ? self->opener_() : Create(self->parent_);
                if (!frame) return;
                self->opened_.push_back(frame);
            }
            (void)frame->Load(component.Complete, binding::Reference<XLoadListener>(new LoadRecorder(frame)));
        }));
    }
    return {};
}

void Frame::SetBar(binding::UString& bar, const binding::UString& url) {
    if (bar == url) return;
    bar = url;
    if (barsChanged_) barsChanged_();
}

void Frame::setComponent(const gui::Window& window, const binding::Reference<XController>& controller) {
    componentWindow_ = window;
    controller_ = controller;
    if (!window.IsEmpty()) {
        const gui::Size size = container_.GetOutputSize();
        componentWindow_.SetPosSize(0, 0, size.width, size.height);
    }
}

bool Frame::Load(const binding::UString& url, const binding::Reference<XLoadListener>& listener) {
    const LoaderMaker& maker = GetLoaderMaker();
    const binding::Reference<XFrameLoader> loader = maker ? maker(binding::Narrow(url)) : binding::Reference<XFrameLoader>();
    if (!loader) {
        loadState_ = 2;
        return false;
    }
    loader->load(binding::Reference<XFrame>(this), url, binding::Sequence(), listener);
    return true;
}

void Frame::Close() {
    const binding::Reference<Frame> keep(this);
    const binding::Reference<XController> controller = std::exchange(controller_, {});
    if (controller) {
        if (const auto component = binding::QueryInterfaceAs<binding::XComponent>(controller.get(), binding::keys::kXComponent))
            component->dispose();
    }
    // The component's owner hears its window go (a destroy notice).
    componentWindow_.Destroy();
    componentWindow_ = gui::Window();
    dispose();
}

}  // namespace desktop
