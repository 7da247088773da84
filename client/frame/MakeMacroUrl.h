// Macro addresses ("macro://#Library.Module.Function(\"$(ARG1)\")") with
// their placeholders filled. A value goes in as the text of a quoted
// argument, '"' and '\' escaped, so that whatever a title or path holds it
// reaches the macro as that one text: never as code or a further argument.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/binding/ustring.h"

struct TwMacroPlaceholder {
    std::u16string_view name;  // "$(ARG1)", "$(FILENAME)", "$(NAME)"
    binding::UString value;
};

// pattern with every placeholder named in values replaced by its escaped
// value; the pattern itself quotes the places where they stand.
binding::UString MakeMacroUrl(std::u16string_view pattern, std::initializer_list<TwMacroPlaceholder> values);
