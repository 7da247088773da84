#include "client/views/common/PieceOrders.h"

namespace {

template <typename T>
int32_t Earlier(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename T>
int32_t Later(T a, T b) {
    return -Earlier(a, b);
}

// A piece continued from an earlier day first; of two, the one whose event
// began earlier in its day.
int32_t CompareContinuation(const TwEventPiece& a, const TwEventPiece& b) {
    const bool aContinues = a.Previous != nullptr;
    const bool bContinues = b.Previous != nullptr;
    if (aContinues != bContinues) return aContinues ? -1 : 1;
    if (!aContinues) return 0;
    return Earlier(a.GetFirstPiece()->StartTime.GetTime(), b.GetFirstPiece()->StartTime.GetTime());
}

int32_t CompareTitles(const TwEventPiece& a, const TwEventPiece& b) {
    const int32_t c = a.Title.Compare(b.Title);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

using Compare = int32_t (*)(const TwEventPiece&, const TwEventPiece&);

// Quicksort with the middle entry as pivot. The smaller part is sorted by
// recursion and the larger by the loop, so the depth stays logarithmic.
void Sort(TwEventPieceList& pieces, int32_t first, int32_t last, Compare compare) {
    while (first < last) {
        SwapPieces(pieces, static_cast<uint16_t>(first), static_cast<uint16_t>((first + last) / 2));
        int32_t run = first;
        for (int32_t i = first + 1; i <= last; ++i) {
            if (compare(*pieces.At(static_cast<uint16_t>(i)), *pieces.At(static_cast<uint16_t>(first))) < 0) {
                ++run;
                SwapPieces(pieces, static_cast<uint16_t>(run), static_cast<uint16_t>(i));
            }
        }
        SwapPieces(pieces, static_cast<uint16_t>(first), static_cast<uint16_t>(run));
        if (run - first < last - run) {
            Sort(pieces, first, run - 1, compare);
            first = run + 1;
        } else {
            Sort(pieces, run + 1, last, compare);
            last = run - 1;
        }
    }
}

}  // namespace

int32_t CompareTimedPieces(const TwEventPiece& a, const TwEventPiece& b) {
    if (int32_t c = Earlier(a.StartDate.GetDate(), b.StartDate.GetDate())) return c;
    if (int32_t c = Earlier(a.StartTime.GetTime(), b.StartTime.GetTime())) return c;
    if (int32_t c = CompareContinuation(a, b)) return c;
    if (int32_t c = Later(a.EndDate.GetDate(), b.EndDate.GetDate())) return c;
    if (int32_t c = Later(a.EndTime.GetTime(), b.EndTime.GetTime())) return c;
    // The chain's end, for every piece (a piece that does not go on is its
    // own last): asked only of pieces that both go on, the order would be
    // no order where pieces ending at midnight meet, and the sort's result
    // would follow the load order.
    if (a.Next != nullptr || b.Next != nullptr) {
        const TwEventPiece& aLast = *a.GetLastPiece();
        const TwEventPiece& bLast = *b.GetLastPiece();
        if (int32_t c = Later(aLast.EndDate.GetDate(), bLast.EndDate.GetDate())) return c;
        if (int32_t c = Later(aLast.EndTime.GetTime(), bLast.EndTime.GetTime())) return c;
    }
    return CompareTitles(a, b);
}

int32_t CompareDayPieces(const TwEventPiece& a, const TwEventPiece& b) {
    if (int32_t c = Earlier(a.StartDate.GetDate(), b.StartDate.GetDate())) return c;
    if (int32_t c = CompareContinuation(a, b)) return c;
    if (int32_t c = Later(a.EndDate.GetDate(), b.EndDate.GetDate())) return c;
    if (int32_t c = Earlier(a.StartTime.GetTime(), b.StartTime.GetTime())) return c;
    if (int32_t c = Later(a.EndTime.GetTime(), b.EndTime.GetTime())) return c;
    return CompareTitles(a, b);
}

void SortTimedPieces(TwEventPieceList& pieces, uint16_t first, uint16_t last) {
    if (last < pieces.Count()) Sort(pieces, first, last, CompareTimedPieces);
}

void SortDayPieces(TwEventPieceList& pieces, uint16_t first, uint16_t last) {
    if (last < pieces.Count()) Sort(pieces, first, last, CompareDayPieces);
}

void SwapPieces(TwEventPieceList& pieces, uint16_t i, uint16_t j) {
    pieces.Swap(i, j);
}

void SortPieces(TwEventPieceList& pieces, uint16_t first, uint16_t last, PieceCompare compare) {
    if (last < pieces.Count() && compare != nullptr) Sort(pieces, first, last, compare);
}
