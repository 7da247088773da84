// The users list's layout: administrator mark, name and login. It offers no
// password column: passwords are kept only as hashes, never shown, so a
// stored one is dropped whenever a layout is read or copied by name.
#pragma once

#include <cstdint>

#include "client/options/TwBrowserConfig.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"

struct TwUsersBrowserConfig : TwStruct<TwUsersBrowserConfig, TwBrowserConfig> {
    static constexpr const char16_t* kClassName = u"TwUsersBrowserConfig";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwUsersBrowserConfig> Properties();  // none of its own
    static TwObjectClass* StaticDescriptor();  // held by the option class registry

    static constexpr char16_t kPasswordField[] = u"Password";
    // String resources of the titles.
    static constexpr uint16_t kAdministratorTitle = 625;
    static constexpr uint16_t kNameTitle = 617;
    static constexpr uint16_t kLoginTitle = 618;

    TwUsersBrowserConfig();

    void AssignByName(const TwObject& other) override;
    // After every read of a whole record.
    void AfterRead() { DropPasswordColumns(); }
    // Removes every "Password" column and closes the gaps in Position.
    void DropPasswordColumns();
};

// The initialised class descriptor.
inline TwObjectClass* GetTwUsersBrowserConfigClass() { return TwUsersBrowserConfig::Class(); }
