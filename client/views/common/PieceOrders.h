// The orders the calendar views sort their pieces by before laying out
// lanes: the list order decides which of overlapping events gets the lower
// lane. Compare functions answer -1 when a comes first, 1 when b does, 0
// when they are equal; the sorts are not stable.
#pragma once

#include <cstdint>

#include "client/views/common/TwEventPiece.h"
#include "client/views/common/TwEventPieceList.h"

// Start, continuation, the later end, the later end of the chain (where a
// piece goes on), then the title.
int32_t CompareTimedPieces(const TwEventPiece& a, const TwEventPiece& b);
// Start date, continuation, the later end date, then the times and title:
// longer all-day events come first.
int32_t CompareDayPieces(const TwEventPiece& a, const TwEventPiece& b);
// Sort the slots first to last (both included); nothing when first >= last
// or last is past the list.
void SortTimedPieces(TwEventPieceList& pieces, uint16_t first, uint16_t last);
void SortDayPieces(TwEventPieceList& pieces, uint16_t first, uint16_t last);
void SwapPieces(TwEventPieceList& pieces, uint16_t i, uint16_t j);
// Sorts the slots first to last by an order of the caller's (one of the
// above with rules of its own added); nothing when first >= last or last is
// past the list.
using PieceCompare = int32_t (*)(const TwEventPiece&, const TwEventPiece&);
void SortPieces(TwEventPieceList& pieces, uint16_t first, uint16_t last, PieceCompare compare);
