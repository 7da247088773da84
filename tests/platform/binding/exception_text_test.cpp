// The reason told for an exception: its message where it has one, else a
// text for its class, never empty.
#include "platform/binding/exception_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using binding::UString;

// One table covers both branches: the first row has a message, which must come back unchanged, and
// the other rows have none and get the text of their class.
TEST(ExceptionText, TheMessageWinsElseTheClassSpeaks) {
    const struct {
        const char* what;
        // Held through a base pointer, so the text has to follow from the object's dynamic class;
        // ReasonText is handed no more than an Exception reference.
        std::unique_ptr<binding::Exception> error;
        std::string reason;
    } cases[] = {
        {"with a message", std::make_unique<binding::AccessDeniedException>(UString(u"the server is full")),
         "the server is full"},
        {"a refusal without one", std::make_unique<binding::AccessDeniedException>(), "access denied"},
        {"a missing container", std::make_unique<binding::ContainerNotExistsException>(),
         "the calendar or list does not exist"},
        {"a broken call", std::make_unique<binding::RbSystemException>(), "the call failed, or the connection broke"},
        {"a bare exception", std::make_unique<binding::Exception>(), "an error without a description"},
    };
    // Taken by reference because a row owns its exception through a unique_ptr and cannot be
    // copied.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(binding::ReasonText(*c.error), c.reason);
    }
}

}  // namespace
