// Text made safe inside HTML: in element content "&", "<" and ">" become
// entities; in a quoted attribute value '"' does too. Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tools {

void AppendHtmlText(std::string& out, std::string_view text);
void AppendHtmlAttribute(std::string& out, std::string_view value);

}  // namespace tools
