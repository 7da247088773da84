/*
 * Checks that a sync options record takes its port and rate from PILOTPORT and PILOTRATE whenever
 * one is constructed. An unset variable gives the built-in default, while a variable set to empty
 * text gives an empty field.
 */
#include "client/options/TwHandheldSyncOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using binding::UString;

// Sets or clears one variable for the test's lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied into a string because a later setenv or unsetenv may invalidate
        // the pointer from getenv.
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedVariable() { Set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Holds just the pointer, so the name must outlive the object; the test passes literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(TwHandheldSyncOptions, PortAndRateComeFromTheEnvironmentAtEachConstruction) {
    const struct {
        std::optional<std::string> port, rate;
        const char16_t* wantPort;
        const char16_t* wantRate;
    } kCases[] = {
        {std::nullopt, std::nullopt, u"com1", u"19200"},
        {std::nullopt, "38400", u"com1", u"38400"},
        {"", std::nullopt, u"", u"19200"},
        {"/run/handheld", "", u"/run/handheld", u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(binding::Narrow(UString(c.wantPort)) + " " + binding::Narrow(UString(c.wantRate)));
        // Must come before the options object, whose constructor reads the environment. Both
        // variables are restored at the end of the pass, so no row affects the next.
        ScopedVariable port("PILOTPORT", c.port), rate("PILOTRATE", c.rate);
        const TwHandheldSyncOptions options;
        EXPECT_EQ(options.Port, UString(c.wantPort));
        EXPECT_EQ(options.Baudrate, UString(c.wantRate));
        EXPECT_EQ(options.SyncType, 1);
        EXPECT_EQ(options.MonitorPort, 0);
    }
}

}  // namespace
