#include "setup/GuiCall.h"

#include "platform/gui/application.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct Wait {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;  // guarded by lock
};

// Held only by the posted event: it goes when the work has run, has thrown,
// or was dropped unrun (the application quit), and in each case lets the
// caller go on.
struct Release {
    std::shared_ptr<Wait> wait;
    ~Release() {
        if (!wait) return;
        std::lock_guard<std::mutex> hold(wait->lock);
        wait->done = true;
        wait->ended.notify_all();
    }
};

}  // namespace

void GuiCall::Run(const std::function<void()>& work) {
    if (!gui::Application::IsStarted() || gui::Application::IsGuiThread()) {
        work();
        return;
    }
    auto wait = std::make_shared<Wait>();
    auto release = std::make_shared<Release>();
    release->wait = wait;
    const uint32_t id = gui::Application::PostUserEvent([release, &work](uint32_t) { work(); });
    release.reset();
    if (id == 0) {
        work();
        return;
    }
    std::unique_lock<std::mutex> hold(wait->lock);
    wait->ended.wait(hold, [&] { return wait->done; });
}
