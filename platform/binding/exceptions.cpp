/*
 * Both forms of the message are set together in SetMessage, so what() can return a pointer without
 * converting or allocating.
 */
#include "platform/binding/exceptions.h"

namespace binding {

Exception::Exception(UString message, Reference<XInterface> context) : context_(std::move(context)) {
    SetMessage(std::move(message));
}

void Exception::SetMessage(UString message) {
    // Converted first, because the move below may empty message.
    what_ = std::make_shared<const std::string>(Narrow(message));
    message_ = std::move(message);
}

const char* Exception::what() const noexcept { return what_ ? what_->c_str() : ""; }

std::unique_ptr<Exception> Exception::Clone() const { return std::make_unique<Exception>(*this); }

void Exception::Raise() const { throw *this; }

}  // namespace binding
