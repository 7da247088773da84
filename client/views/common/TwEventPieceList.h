// The pieces a view laid out, owned: removing a slot deletes its piece. One
// list may hold the pieces of many chains. Its count is 16-bit: it holds at
// most kMaxCount (65,535) pieces and refuses more.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/views/common/TwEventPiece.h"

class TwEventPieceList {
public:
    static constexpr uint16_t kMaxCount = 0xFFFF;
    static constexpr uint16_t kNotFound = 0xFFFF;

    TwEventPieceList() = default;
    TwEventPieceList(const TwEventPieceList&) = delete;
    TwEventPieceList& operator=(const TwEventPieceList&) = delete;

    uint16_t Count() const { return static_cast<uint16_t>(pieces_.size()); }
    TwEventPiece* At(uint16_t index) const { return index < pieces_.size() ? pieces_[index].get() : nullptr; }
    // Takes the piece and returns it; null (and the piece deleted) when full.
    TwEventPiece* Append(std::unique_ptr<TwEventPiece> piece);
    TwEventPiece* Insert(uint16_t index, std::unique_ptr<TwEventPiece> piece);
    uint16_t GetPos(const TwEventPiece* piece) const;
    // Deletes the pieces of slots [start, start + count) and drops the slots.
    void Remove(uint16_t start, uint16_t count);
    void Clear() { pieces_.clear(); }
    // Exchanges two slots; nothing when either is past the list.
    void Swap(uint16_t i, uint16_t j);

private:
    std::vector<std::unique_ptr<TwEventPiece>> pieces_;
};

// Appends to out the first pieces of a and b ordered by start date (times
// are not compared; on a tie a's comes first). Pieces that are not first in
// their chain are skipped. Both lists must be in start order already.
void MergeEventPiecesByStart(std::vector<TwEventPiece*>& out, const TwEventPieceList& a, const TwEventPieceList& b);
