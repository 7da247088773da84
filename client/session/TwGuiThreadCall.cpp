#include "client/session/TwGuiThreadCall.h"

#include <memory>

#include "platform/gui/application.h"

// Travels inside the posted event's handler. The handler is destroyed after
// it ran, when the application drops it at quit, or at once when the post is
// refused; either way the sender is released then, so no sender waits for an
// event that never runs.
class TwGuiThreadCall::Dispatch {
public:
    explicit Dispatch(TwGuiThreadCall& call) : call_(call) {}
    ~Dispatch() {
        call_.ran_ = ran_;
        call_.completion_.Set();  // the last touch: the sender may return now
    }
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    void Run() {
        call_.Run();
        ran_ = true;
    }

private:
    TwGuiThreadCall& call_;
    bool ran_ = false;
};

bool CallOnGuiThread(TwGuiThreadCall& call) {
    if (gui::Application::IsGuiThread()) {
        call.Run();
        return true;
    }
    call.completion_.Reset();
    call.ran_ = false;
    auto dispatch = std::make_shared<TwGuiThreadCall::Dispatch>(call);
    const uint32_t id = gui::Application::PostUserEvent([dispatch](uint32_t) { dispatch->Run(); });
    dispatch.reset();
    if (id == 0) return false;
    call.completion_.Wait();
    return call.ran_;
}
