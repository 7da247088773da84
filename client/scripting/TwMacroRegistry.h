// The macros "macro://#Library.Module.Function(args)" addresses start: C++
// functions registered by their full name. An address is only read, never
// run as code: its arguments are quoted texts ("\"" and "\\" escaped inside)
// handed to the function as values. A malformed address, an unknown name or
// a count of arguments the function does not take shows a message and runs
// nothing. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/binding/ustring.h"

class TwMacroRegistry {
public:
    using Macro = std::function<void(const std::vector<binding::UString>& args)>;

    // Longest address read, and most arguments.
    static constexpr size_t kMaxAddressLength = 65536;
    static constexpr size_t kMaxArguments = 16;

    static TwMacroRegistry& Get();

    // Registers macro under name ("Library.Module.Function") taking exactly
    // arity arguments, replacing one of the same name. False when the name is
    // not three dotted identifiers or macro is empty.
    bool Register(const binding::UString& name, uint16_t arity, Macro macro);
    void Unregister(const binding::UString& name);
    bool Has(const binding::UString& name) const;
    // Every macro goes (a library stop, a test's end).
    void Clear() { macros_.clear(); }

    // Reads address into the macro's name and its argument values; false
    // when it is not a well-formed macro address.
    static bool Parse(const binding::UString& address, binding::UString& name, std::vector<binding::UString>& args);

    // Runs the macro address names; true when it ran. Otherwise the user is
    // told why and nothing runs.
    bool Run(const binding::UString& address);

private:
    struct Entry {
        uint16_t arity;
        Macro macro;
    };
    TwMacroRegistry() = default;

    std::map<std::u16string, Entry> macros_;
};
