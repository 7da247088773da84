// Wildcard match of names against patterns: "*" stands for any run of
// characters (the empty one too); every other byte stands for itself, case
// counted. The match runs in time linear in pattern and text together: the
// pieces between stars are found leftmost, one after the other, by a
// prefix-table search that never steps back in the text.
#pragma once

#include <string_view>

namespace tools {

bool WildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace tools
