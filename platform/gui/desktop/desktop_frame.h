// The desktop's frames as the client library meets them. A frame is one
// place of the desktop window that shows a loaded component: a container
// window the component's window lives in, the component's window and its
// controller once a load finished, and the desktop's own dispatch objects:
// the bars ("_tool:_menubar", "_tool:_objectbar": a URL names the bar, the
// empty URL the desktop's own), closing (".rox:CloseFrame"), component
// URLs, which load in a new frame through the loader the host registered,
// and whatever is sent to the frame's beamer ("_beamer"), which the host
// shows when it gave the frame one.
// A frame also supplies progress indicators, shown in a status strip along
// the bottom of its container while a task runs.
// A frame is a component: disposing it tells its listeners. GUI thread;
// calls from the client hold the GUI's global lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/gui/desktop/desktop_dispatch.h"
#include "platform/gui/progress_bar.h"
#include "platform/gui/window.h"

namespace desktop {

class XController;
class XFrameLoader;

class XFrame : public virtual binding::XInterface {
public:
    // Where the component's window is made.
    virtual gui::Window getContainerWindow() = 0;
    // A dispatch object for url in the frame named target; empty when none.
    virtual binding::Reference<XDispatch> queryDispatch(const Url& url, const binding::UString& target,
                                                        int32_t searchFlags) = 0;
    // The loaded component: its window and its controller.
    virtual void setComponent(const gui::Window& window, const binding::Reference<XController>& controller) = 0;
    // The frame's command bindings are renewed.
    virtual void requestUpdate() = 0;
};

// What a frame holds of a loaded component; dispose comes through the
// component interface.
class XController : public virtual binding::XInterface {
public:
    virtual binding::Reference<XDispatch> queryDispatch(const Url& url, const binding::UString& target,
                                                        int32_t searchFlags) = 0;
    virtual binding::Reference<XFrame> getFrame() = 0;
};

// A progress display of a long task: started with a text and a range,
// moved by values within it, ended when the task is over.
class XProgressIndicator : public virtual binding::XInterface {
public:
    virtual void start(const binding::UString& text, int32_t range) = 0;
    virtual void setText(const binding::UString& text) = 0;
    virtual void setValue(int32_t value) = 0;
    virtual void end() = 0;
};

// What gives progress indicators; a frame answers it.
class XProgressSupplier : public virtual binding::XInterface {
public:
    virtual binding::Reference<XProgressIndicator> createProgressIndicator() = 0;
};

class XLoadListener : public virtual binding::XInterface {
public:
    virtual void loadFinished(const binding::Reference<binding::XInterface>& loader) = 0;
    virtual void loadCancelled(const binding::Reference<binding::XInterface>& loader) = 0;
};

class XFrameLoader : public virtual binding::XInterface {
public:
    // arguments are not read.
    virtual void load(const binding::Reference<XFrame>& frame, const binding::UString& url,
                      const binding::Sequence& arguments, const binding::Reference<XLoadListener>& listener) = 0;
    virtual void cancel() = 0;
};

binding::InterfaceKey FrameKey();
binding::InterfaceKey ControllerKey();
binding::InterfaceKey LoadListenerKey();
binding::InterfaceKey LoaderKey();
binding::InterfaceKey ProgressSupplierKey();
binding::InterfaceKey ProgressIndicatorKey();

// The loader of a component URL, or empty when the URL is refused.
using LoaderMaker = std::function<binding::Reference<XFrameLoader>(const std::string& url)>;
// The host registers the maker for ".component:tw/" URLs; empty removes it.
void SetLoaderMaker(LoaderMaker maker);
const LoaderMaker& GetLoaderMaker();

class Frame final : public binding::RemoteObject, public XFrame, public XProgressSupplier {
public:
    static constexpr char16_t kMenuBar[] = u"_tool:_menubar";
    static constexpr char16_t kObjectBar[] = u"_tool:_objectbar";
    static constexpr char16_t kCloseFrame[] = u".rox:CloseFrame";
    static constexpr char16_t kComponentPrefix[] = u".component:";
    static constexpr char16_t kBeamer[] = u"_beamer";

    // A frame whose container window is a child of parent, filling it.
    static binding::Reference<Frame> Create(const gui::Window& parent);

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    gui::Window getContainerWindow() override { return container_; }
    binding::Reference<XDispatch> queryDispatch(const Url& url, const binding::UString& target,
                                                int32_t searchFlags) override;
    void setComponent(const gui::Window& window, const binding::Reference<XController>& controller) override;
    void requestUpdate() override { ++updateRequests_; }
    // The strip shows the indicator started last, until that one ends.
    binding::Reference<XProgressIndicator> createProgressIndicator() override;

    // Closes the frame: disposes the controller, destroys the component's
    // window and the container, then disposes the frame (listeners told).
    void Close();

    // What the frame shows; for the desktop window and tests.
    const gui::Window& GetComponentWindow() const { return componentWindow_; }
    const binding::Reference<XController>& GetController() const { return controller_; }
    // The bars' URLs; empty: the desktop's own.
    const binding::UString& GetMenuBar() const { return menuBar_; }
    const binding::UString& GetObjectBar() const { return objectBar_; }
    int GetUpdateRequests() const { return updateRequests_; }
    // Makes the frames that component URLs open in ("_blank" or another
    // frame's name); without one they are made beside this frame.
    using FrameOpener = std::function<binding::Reference<Frame>()>;
    void SetFrameOpener(FrameOpener opener) { opener_ = std::move(opener); }
    // Shows a URL sent to "_beamer"; without one such URLs find no dispatch.
    using BeamerOpener = std::function<void(const binding::UString& url)>;
    void SetBeamerOpener(BeamerOpener opener) { beamer_ = std::move(opener); }
    // Runs after a bar's URL changed (the desktop window shows the bars).
    void SetBarsChanged(std::function<void()> changed) { barsChanged_ = std::move(changed); }
    // Frames made by component URLs dispatched here, in order.
    const std::vector<binding::Reference<Frame>>& GetOpenedFrames() const { return opened_; }
    // What the last load of this frame ended in: 0 none yet, 1 finished, 2 cancelled.
    int GetLoadState() const { return loadState_; }
    void SetLoadState(int state) { loadState_ = state; }

    // The status strip: shown while an indicator runs.
    bool IsProgressShown() const { return progressOwner_ != nullptr; }
    std::string GetProgressText() const { return statusText_.GetText(); }
    const gui::ProgressBar& GetProgressBar() const { return progressBar_; }
    const gui::Window& GetStatusStrip() const { return status_; }
    // Runs after the progress shown changed (for the desktop window and grabs).
    void SetProgressChanged(std::function<void()> changed) { progressChanged_ = std::move(changed); }

    // The indicators' operations; owner is the indicator that asks.
    void StartProgress(const void* owner, const binding::UString& text, int32_t range);
    void SetProgressText(const void* owner, const binding::UString& text);
    void SetProgressValue(const void* owner, int32_t value);
    void EndProgress(const void* owner);

    // Loads url here through the registered maker; false when it made no loader.
    bool Load(const binding::UString& url, const binding::Reference<XLoadListener>& listener);

private:
    explicit Frame(const gui::Window& parent);
    void SetBar(binding::UString& bar, const binding::UString& url);
    // The component fills the container above the status strip, when shown.
    void Layout();
    void ProgressChanged();
    ~Frame() override;

    gui::Window parent_;
    gui::Window container_;
    gui::Window componentWindow_;
    binding::Reference<XController> controller_;
    binding::UString menuBar_;
    binding::UString objectBar_;
    int updateRequests_ = 0;
    int loadState_ = 0;
    std::vector<binding::Reference<Frame>> opened_;
    std::function<void()> barsChanged_;
    FrameOpener opener_;
    BeamerOpener beamer_;
    gui::Window status_;  // the strip: the text left, the bar right
    gui::Window statusText_;
    gui::ProgressBar progressBar_;
    const void* progressOwner_ = nullptr;  // the indicator shown; null: strip hidden
    std::function<void()> progressChanged_;
};

}  // namespace desktop
