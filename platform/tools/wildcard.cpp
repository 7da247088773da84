#include "platform/tools/wildcard.h"

#include <vector>

namespace tools {

namespace {

// The first place at or after from where piece occurs in text; npos when none.
// Knuth-Morris-Pratt, so every text byte is looked at a bounded number of times.
size_t FindPiece(std::string_view text, size_t from, std::string_view piece) {
    if (piece.empty()) return from;
    std::vector<size_t> border(piece.size(), 0);
    for (size_t i = 1, k = 0; i < piece.size(); ++i) {
        while (k > 0 && piece[i] != piece[k]) k = border[k - 1];
        if (piece[i] == piece[k]) ++k;
        border[i] = k;
    }
    for (size_t i = from, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != piece[k]) k = border[k - 1];
        if (text[i] == piece[k]) ++k;
        if (k == piece.size()) return i + 1 - piece.size();
    }
    return std::string_view::npos;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view text) {
    const size_t firstStar = pattern.find('*');
    if (firstStar == std::string_view::npos) return pattern == text;
    // The text must start with what comes before the first star and end with
    // what follows the last; the pieces between are found leftmost in order,
    // which leaves the most room for the rest.
    const std::string_view head = pattern.substr(0, firstStar);
    const size_t lastStar = pattern.rfind('*');
    const std::string_view tail = pattern.substr(lastStar + 1);
    if (text.size() < head.size() + tail.size()) return false;
    if (text.substr(0, head.size()) != head || text.substr(text.size() - tail.size()) != tail) return false;
    const std::string_view middle = text.substr(0, text.size() - tail.size());
    size_t at = head.size();
    size_t pos = firstStar + 1;
    while (pos <= lastStar) {
        const size_t next = pattern.find('*', pos);
        const std::string_view piece = pattern.substr(pos, next - pos);
        const size_t found = FindPiece(middle, at, piece);
        if (found == std::string_view::npos) return false;
        at = found + piece.size();
        pos = next + 1;
    }
    return true;
}

}  // namespace tools
