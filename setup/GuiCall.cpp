#include "setup/GuiCall.h"

#include "platform/gui/application.h"

#include <condition_variable>
#include <memory>
#include <mutex>

void GuiCall::Run(const std::function<void()>& work) {
    if (!gui::Application::IsStarted() || gui::Application::IsGuiThread()) {
        work();
        return;
    }
    struct Wait {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;  // guarded by lock
    };
    auto wait = std::make_shared<Wait>();
    const uint32_t id = gui::Application::PostUserEvent([wait, &work](uint32_t) {
        work();
        std::lock_guard<std::mutex> hold(wait->lock);
        wait->done = true;
        wait->ended.notify_all();
    });
    if (id == 0) {
        work();
        return;
    }
    std::unique_lock<std::mutex> hold(wait->lock);
    wait->ended.wait(hold, [&] { return wait->done; });
}
