// A message box posted as PostMessageBox does, at most once until it has
// been closed: a failure met again while its box is up (the box takes the
// focus from the field that failed to store, which stores again) adds no
// second box. The posted box needs nothing of its owner: a failure met
// while a view or form goes away is still shown after it has gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace gui {
class MessageBox;
}

class PostedMessageBox {
public:
    // style: gui::kMessage... bits; resId names the text for the test log.
    void Post(uint32_t style, std::string text, uint16_t resId = 0);
    // Posted and not yet closed.
    bool IsPending() const { return state_->pending; }
    // What the box told no longer holds (the change it names was stored):
    // a posted box does not show, a shown one is taken down.
    void Withdraw();

private:
    struct State {
        bool pending = false;
        bool withdrawn = false;
        gui::MessageBox* shown = nullptr;  // while it is up
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
