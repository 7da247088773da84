// A message box posted as PostMessageBox does, at most once until it has
// shown. The posted box needs nothing of its owner: a failure met while a
// view or form goes away is still shown after it has gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class PostedMessageBox {
public:
    // style: gui::kMessage... bits; resId names the text for the test log.
    void Post(uint32_t style, std::string text, uint16_t resId = 0);
    bool IsPending() const { return *pending_; }

private:
    std::shared_ptr<bool> pending_ = std::make_shared<bool>(false);
};
