#include "client/session/PostedMessageBox.h"

#include <utility>

#include "client/session/PostMessageBox.h"

void PostedMessageBox::Post(uint32_t style, std::string text, uint16_t resId) {
    if (*pending_) return;
    *pending_ = PostMessageBox(style, std::move(text), resId, [pending = pending_] { *pending = false; });
}
