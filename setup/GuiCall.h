// Runs work on the GUI thread and waits for it: at once when called there,
// else posted as a user event. Work that cannot be posted (no application,
// or it has quit) runs on the calling thread; work dropped unrun because the
// application quit meanwhile, or work that throws, ends the wait too. The
// setup program quits the application only after its worker made its last
// call.
#pragma once

#include <functional>

class GuiCall {
public:
    GuiCall() = delete;
    static void Run(const std::function<void()>& work);
};
