// What the login dialog edits: the login name and password to try and
// whether they replace the configured ones. Lives only while the dialog is
// open; never stored.
#pragma once

#include <cstdint>

#include "client/options/TwCalendarServerPath.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/ustring.h"

struct TwLoginObject : TwStruct<TwLoginObject> {
    static constexpr const char16_t* kClassName = u"TwLoginObject";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwLoginObject> Properties();

    TwLoginObject() = default;
    explicit TwLoginObject(const TwCalendarServerPath& path) : Password(path.Password), Login(path.Login) {}

    uint8_t SavePassword = 0;  // "BOOL"
    binding::UString Password;
    binding::UString Login;
};
