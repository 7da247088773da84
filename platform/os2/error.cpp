/*
 * Turns the layer's Error values into std::error_code by pairing each number with one shared
 * category object, whose message() later maps the number back to text.
 */
#include "platform/os2/error.h"

#include <string>

namespace os2 {

namespace {

class Category final : public std::error_category {
public:
    const char* name() const noexcept override { return "os2"; }
    std::string message(int code) const override {
        switch (static_cast<Error>(code)) {
        case Error::kBadName: return "the name cannot be held in a profile (empty, CR, LF, NUL, '=', or a leading '[' or ';')";
        case Error::kBadValue: return "the value holds CR, LF or NUL";
        case Error::kLockTimeout: return "the profile is locked by another process";
        case Error::kFileTooLarge: return "the profile file is too large";
        case Error::kBadProgram: return "the program is not an absolute file name";
        case Error::kBadEnvironment: return "an environment entry is not name=value or names a loader variable (LD_*)";
        case Error::kCannotSwitchUser: return "users cannot be switched: starting a program as another user needs root";
        case Error::kUnknownUser: return "no such user";
        case Error::kRunAsHelperMissing: return "the helper that starts programs as another user is missing";
        }
        // Reached for a number outside the enum, such as 0, since a std::error_code can pair any
        // int with this category.
        return "unknown error";
    }
};

}  // namespace

const std::error_category& GetErrorCategory() noexcept {
    // Error codes compare their categories by address, so every code must refer to this one
    // object. Building it on first use also lets static initializers elsewhere call in.
    static const Category category;
    return category;
}

std::error_code MakeError(Error error) noexcept {
    return {static_cast<int>(error), GetErrorCategory()};
}

}  // namespace os2
