/*
 * Stores owned pieces in slots and merges the chain heads of two lists. Callers get plain
 * pointers, which stay good when slots shift or swap but not once the slot is removed. The merge
 * hands out the same pointers, so its output must not be used after the pieces are deleted.
 */
#include "client/views/common/TwEventPieceList.h"

#include <algorithm>
#include <utility>

TwEventPiece* TwEventPieceList::Append(std::unique_ptr<TwEventPiece> piece) {
    return Insert(kNotFound, std::move(piece));
}

TwEventPiece* TwEventPieceList::Insert(uint16_t index, std::unique_ptr<TwEventPiece> piece) {
    if (piece == nullptr || pieces_.size() >= kMaxCount) return nullptr;
    // An index past the end appends; Append relies on this by passing kNotFound.
    const size_t at = std::min<size_t>(index, pieces_.size());
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(at), std::move(piece));
    return pieces_[at].get();
}

uint16_t TwEventPieceList::GetPos(const TwEventPiece* piece) const {
    for (size_t i = 0; i < pieces_.size(); ++i) {
        if (pieces_[i].get() == piece) return static_cast<uint16_t>(i);
    }
    return kNotFound;
}

void TwEventPieceList::Remove(uint16_t start, uint16_t count) {
    if (start >= pieces_.size() || count == 0) return;
    // The end is clipped: start 2 with count 10 in a list of five removes slots 2 to 4.
    const size_t end = std::min<size_t>(size_t{start} + count, pieces_.size());
    pieces_.erase(pieces_.begin() + start, pieces_.begin() + static_cast<std::ptrdiff_t>(end));
}

void TwEventPieceList::Swap(uint16_t i, uint16_t j) {
    if (i < pieces_.size() && j < pieces_.size()) std::swap(pieces_[i], pieces_[j]);
}

void MergeEventPiecesByStart(std::vector<TwEventPiece*>& out, const TwEventPieceList& a, const TwEventPieceList& b) {
    // The next first piece of a list from index on, or null.
    const auto next = [](const TwEventPieceList& list, uint16_t& index) -> TwEventPiece* {
        // The index stops on the piece found, so the head that loses the comparison is found again
        // next round.
        for (; index < list.Count(); ++index) {
            if (list.At(index)->Previous == nullptr) return list.At(index);
        }
        return nullptr;
    };
    uint16_t ia = 0;
    uint16_t ib = 0;
    for (;;) {
        TwEventPiece* pa = next(a, ia);
        TwEventPiece* pb = next(b, ib);
        if (pa == nullptr && pb == nullptr) return;
        if (pb == nullptr || (pa != nullptr && !(pb->StartDate < pa->StartDate))) {
            out.push_back(pa);
            ++ia;
        } else {
            out.push_back(pb);
            ++ib;
        }
    }
}
