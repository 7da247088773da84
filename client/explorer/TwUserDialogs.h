// The user property dialog as the server and user nodes run it: the new
// user's form (over the template, writing its values into collected) and
// the form of an existing user. The dialog installs them where it is built;
// while none is installed the nodes' commands that need it do nothing.
// Tests install fakes and reset them.
#pragma once

#include <cstdint>
#include <functional>

#include "client/options/TwCalendarServerPath.h"
#include "core/items/TwResource.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

struct TwUserDialogs {
    // The dialog's result; 1 when collected holds the user to insert.
    using NewUser = std::function<int16_t(const TwCalendarServerPath& server, const TwResource& templ,
                                          TwResource& collected)>;
    using ExistingUser =
        std::function<int16_t(const TwCalendarServerPath& server, const binding::UString& calendarUid,
                              const binding::Reference<binding::XPropertyAccessor>& node)>;

    NewUser newUser;
    ExistingUser existingUser;

    // The installed dialogs (both empty at first).
    static TwUserDialogs& Get();
    // Back to none.
    static void Reset() { Get() = TwUserDialogs(); }
};
