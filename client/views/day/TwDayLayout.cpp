/*
 * Cuts events into pieces for the shown days, sets overlapping pieces side by side in lanes, works
 * out their rectangles and paints them. The stages build on each other: cutting links the pieces
 * and marks their list dirty, the lane pass sorts the list and assigns lanes, and placing turns
 * dates, times and lanes into the Rect that painting reads. The pieces of one event form a chain
 * through Previous and Next and are owned by the same list. Timed boxes lie in document
 * coordinates, all-day bars in window coordinates. When the shown dates change, the chains are
 * joined again before they are cut anew.
 */
#include "client/views/day/TwDayLayout.h"

#include <algorithm>
#include <utility>

#include "client/views/common/DrawingTools.h"
#include "client/views/common/PieceOrders.h"
#include "platform/gui/settings.h"

namespace {

constexpr tools::Time kMidnight{0};
constexpr tools::Time kDayEnd{24, 0};

tools::DateTime StartOf(const TwEventPiece& p) {
    return {p.StartDate, p.StartTime};
}

tools::DateTime EndOf(const TwEventPiece& p) {
    return {p.EndDate, p.EndTime};
}

tools::Time PlusSeconds(tools::Time t, int32_t seconds) {
    // Past 24:00 on purpose: a step time is compared, not shown.
    const int32_t s = t.GetWholeSeconds() + seconds;
    // The hours may exceed 24: 23:45 plus 30 minutes gives 24:15, which still compares later than
    // 23:45, where 00:15 would not.
    return tools::Time(static_cast<uint32_t>(s / 3600), static_cast<uint32_t>(s / 60 % 60),
                       static_cast<uint32_t>(s % 60));
}

bool Overlaps(const gui::Rect& a, const gui::Rect& b) {
    // Works on a copy because Intersect changes the rectangle it is called on.
    gui::Rect r = a;
    return !r.Intersect(b).IsEmpty();
}

// Sets the device's clip to its current clip cut to area and puts the old
// one back when it goes.
class ClipScope {
public:
    // The old clip is read in the initializers, before the body sets the new one. On a device
    // without a clip the area itself is the starting region.
    ClipScope(gui::OutputDevice& device, const gui::Rect& area)
        : device_(device), wasClipped_(device.IsClipped()), old_(device.GetClipRegion()) {
        gui::Region clip = wasClipped_ ? old_ : gui::Region(area);
        clip.Intersect(area);
        device_.SetClipRegion(clip);
    }
    // A device that had no clip gets its clip cleared again. Setting old_ in that case would leave
    // it clipped to whatever region it returned.
    ~ClipScope() {
        if (wasClipped_)
            device_.SetClipRegion(old_);
        else
            device_.ClearClipRegion();
    }
    // A copy would restore the clip a second time, at a moment that no longer fits the nesting of
    // the scopes.
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    gui::OutputDevice& device_;
    bool wasClipped_;
    gui::Region old_;
};

// Puts the fill and line colors back at the end of a scope. Line leaves its color set on the
// device, so the painters below hold one of these while they draw.
class ColorScope {
public:
    explicit ColorScope(gui::OutputDevice& device)
        : device_(device), fill_(device.GetFillColor()), line_(device.GetLineColor()) {}
    ~ColorScope() {
        device_.SetFillColor(fill_);
        device_.SetLineColor(line_);
    }
    ColorScope(const ColorScope&) = delete;
    ColorScope& operator=(const ColorScope&) = delete;

private:
    gui::OutputDevice& device_;
    gui::Color fill_;
    gui::Color line_;
};

void Fill(gui::OutputDevice& device, const gui::Rect& r, gui::Color color) {
    if (r.IsEmpty()) return;
    FillSolidRect(device, r, color);
}

void Line(gui::OutputDevice& device, gui::Point a, gui::Point b, gui::Color color) {
    device.SetLineColor(color);
    DrawStraightLine(device, a, b);
}

}  // namespace

// The colors for one painting pass, fetched once and handed down, so that a box and its strip use
// the same set.
struct TwDayLayout::Colors {
    gui::Color face;
    gui::Color light;
    gui::Color dark;
    gui::Color selection;
};

TwDayLayout::Colors TwDayLayout::GetColors() const {
    // A style given in paintStyle is used as it is, and without one the settings are asked at each
    // call. The selection color also depends on whether the view has the focus.
    const gui::StyleSettings style = paintStyle != nullptr ? *paintStyle : gui::Settings::GetStyle();
    return {style.face, style.light, style.dark, hasFocus ? style.highlight : style.inactiveSelection};
}

// ---- cutting

void TwDayLayout::SplitIntoPieces(TwEventPiece* first, TwEventPieceList& list, bool perDay) {
    if (first == nullptr) return;
    // SplitChain leaves the dirty flags alone, which lets BuildOutline use it on a copy. Here the
    // flag is chosen by the list's address: dayEventPieces marks the all-day pieces, any other
    // list the timed ones.
    SplitChain(first, list, perDay);
    (&list == &dayEventPieces ? dayPiecesDirty : timedPiecesDirty) = 1;
}

void TwDayLayout::SplitChain(TwEventPiece* first, TwEventPieceList& list, bool perDay) {
    // An end at 00:00 is turned into 24:00 of the day before, so 22:00 to midnight stays one piece
    // and puts no empty piece on the next day. An event that also starts at 00:00 is left
    // unchanged.
    if (first->EndTime == kMidnight && first->StartTime != kMidnight) {
        first->EndDate -= 1;
        first->EndTime = kDayEnd;
    }
    const std::vector<tools::Date>& shown = grid_.GetShownDates();
    TwEventPiece* p = first;
    // With Monday to Friday shown, a timed event from Saturday to Tuesday is cut per day into
    // Saturday to Sunday, Monday, and Tuesday. If it ran on past Friday, the part from Saturday on
    // would stay one piece. The loop ends when a piece starts and ends on the same date or no
    // further cut applies.
    while (p->StartDate != p->EndDate) {
        tools::Date splitDay;
        if (perDay) {
            // Dates in the wrong order, or no shown days, leave the piece uncut.
            if (!(p->StartDate < p->EndDate) || shown.empty()) break;
            // Per day over the shown span; the hidden days before it are one
            // piece and those after it stay in the last piece.
            if (p->StartDate < shown.front()) {
                if (p->EndDate < shown.front()) break;
                splitDay = shown.front() - 1;
            } else if (!(shown.back() < p->StartDate)) {
                splitDay = p->StartDate;
            } else {
                break;
            }
        } else {
            // An all-day bar can span several columns, so it is cut just once, where its start is
            // hidden. With Monday to Friday shown, Saturday to Wednesday becomes a hidden piece up
            // to Sunday and a bar from Monday. The search needs the shown dates in ascending
            // order.
            if (grid_.IsDateShown(p->StartDate)) break;
            const auto next = std::lower_bound(shown.begin(), shown.end(), p->StartDate);
            if (next == shown.end() || p->EndDate < *next) break;
            splitDay = *next - 1;
        }
        // The copy is taken before p is shortened, so it carries the event's real end on to the
        // next cut. The links and the rectangle are reset because they belong to p.
        auto q = std::make_unique<TwEventPiece>(*p);
        q->Previous = p;
        q->Next = nullptr;
        q->StartTime = kMidnight;
        q->StartDate = splitDay + 1;
        q->Rect = gui::Rect{};
        TwEventPiece* added = list.Append(std::move(q));
        // A full list keeps the rest of the event in the last piece.
        if (added == nullptr) break;
        // The piece is shortened only after the list has taken its successor. If it were cut
        // earlier, a full list would lose the rest of the event.
        p->Next = added;
        p->EndTime = kDayEnd;
        p->EndDate = splitDay;
        p = added;
    }
}

// ---- lanes

void TwDayLayout::LayoutTimedLanes() {
    timedPiecesDirty = 0;
    // An empty list must stop here, as Count() - 1 would otherwise wrap to the largest position.
    // The dirty flag is cleared in either case.
    if (timedEventPieces.Count() == 0) return;
    // LayoutLanes sweeps forward in time, so it needs the pieces in order of their start.
    SortTimedPieces(timedEventPieces, 0, static_cast<uint16_t>(timedEventPieces.Count() - 1));
    LayoutLanes(timedEventPieces, grid_, true);
}

void TwDayLayout::LayoutDayLanes() {
    dayPiecesDirty = 0;
    if (dayEventPieces.Count() == 0) return;
    SortDayPieces(dayEventPieces, 0, static_cast<uint16_t>(dayEventPieces.Count() - 1));
    LayoutLanes(dayEventPieces, grid_, false);
}

// Sweeps over the sorted pieces. open holds those still running, group those that have ended but
// wait for their lane count, and lanes marks which lanes are taken. Take A 9:00 to 11:00, B 9:30
// to 10:00 and C 10:00 to 11:00 with a step of 30 minutes: A gets lane 0, B lane 1, and C lane 1
// again once B has closed. When open runs empty, all three get a LaneCount of 2.
void TwDayLayout::LayoutLanes(TwEventPieceList& list, const TwDayGrid& grid, bool timed) {
    std::vector<TwEventPiece*> open;
    std::vector<TwEventPiece*> group;
    std::vector<uint8_t> lanes;
    const int32_t step = grid.rasterStep.GetWholeSeconds();
    const auto startKey = [&](const TwEventPiece& p) {
        return timed ? StartOf(p) : tools::DateTime(p.StartDate, kMidnight);
    };
    uint16_t i = 0;
    while (i < list.Count() || !group.empty() || !open.empty()) {
        tools::DateTime t;
        const bool allOpened = i >= list.Count();
        if (!allOpened) {
            // The start is rounded down to the raster because the boxes are rounded too. An event
            // ending at 9:15 and one starting at 9:20 do not overlap in time, but with a step of
            // 30 minutes both fill 9:00 to 9:30 on screen, so they need separate lanes.
            const TwEventPiece& next = *list.At(i);
            t = timed ? tools::DateTime(next.StartDate, grid.FloorToRaster(next.StartTime))
                      : tools::DateTime(next.StartDate, kMidnight);
        }
        // Once every piece is open, all of them close: the day after the
        // latest end would not be later than an end on the last date.
        std::erase_if(open, [&](TwEventPiece* p) {
            // An end equal to t closes the piece, so events that follow each other directly can
            // share a lane.
            if (!allOpened && EndOf(*p) > t) return false;
            group.push_back(p);
            return true;
        });
        if (open.empty()) {
            // Nothing is open any more, so no later piece can touch this group. Its members get a
            // common lane count and thus equal widths, and the next group starts without lanes.
            for (TwEventPiece* p : group) p->LaneCount = static_cast<int32_t>(lanes.size());
            group.clear();
            lanes.clear();
        }
        // The marks are rebuilt from the open pieces, but the number of lanes stays: a freed lane
        // still counts for the group's width and can be taken again.
        std::fill(lanes.begin(), lanes.end(), 0);
        for (const TwEventPiece* p : open) lanes[p->Lane] = 1;
        if (i < list.Count()) {
            const tools::DateTime slotEnd = timed ? tools::DateTime(t.GetDate(), PlusSeconds(t.GetTime(), step)) : t;
            // The piece at i opens at its own step time even when its start
            // lies past the last slot, so the pass always moves on.
            bool first = true;
            while (i < list.Count()) {
                TwEventPiece* p = list.At(i);
                const tools::DateTime start = startKey(*p);
                if (!first && !(timed ? start < slotEnd : start == t)) break;
                first = false;
                open.push_back(p);
                p->LaneSpan = 0;
                p->BusyLanesLeft = 0;
                // Takes the lowest free lane or adds one at the end. The index is worked out
                // before push_back, which can invalidate the iterator.
                const auto freeLane = std::find(lanes.begin(), lanes.end(), 0);
                const size_t lane = static_cast<size_t>(freeLane - lanes.begin());
                if (freeLane == lanes.end()) lanes.push_back(0);
                lanes[lane] = 1;
                p->Lane = static_cast<uint16_t>(lane);
                ++i;
            }
        }
        const size_t count = lanes.size();
        for (TwEventPiece* p : open) {
            const size_t lane = p->Lane;
            const auto busyLeft =
                static_cast<uint16_t>(std::count(lanes.begin(), lanes.begin() + static_cast<std::ptrdiff_t>(lane), 1));
            // Keeps the largest number seen over the steps, since lanes to the left can fill up
            // while the piece is still open.
            p->BusyLanesLeft = std::max(p->BusyLanesLeft, busyLeft);
            // LaneSpan settles how far a box may widen to the right. 0 means there was no lane
            // beyond it while it was open, -1 that its neighbor was taken at some step, and a
            // positive number how many lanes stayed free.
            if (lane + 1 >= count) {
                p->LaneSpan = 0;
            } else if (lanes[lane + 1] != 0) {
                p->LaneSpan = -1;
            } else {
                int32_t n = 0;
                for (size_t k = lane + 1; k < count && lanes[k] == 0; ++k) ++n;
                // The tightest step wins: 3 free lanes that later become 1 end as 1. A value of -1
                // passes neither test, so once the neighbor was taken the piece stays one lane
                // wide.
                if (p->LaneSpan == 0 || p->LaneSpan > n) p->LaneSpan = n;
            }
        }
    }
}

// ---- rectangles

void TwDayLayout::PlaceTimedPiece(TwEventPiece& piece, bool snap) const {
    // Only the start date counts, as a cut piece covers one shown day. ColumnOfDate below is
    // reached just for dates that have a column.
    if (!grid_.IsDateShown(piece.StartDate)) {
        piece.Rect = kNotPlaced;
        return;
    }
    // Snapping widens the box to whole slots: with a step of 30 minutes, 9:10 to 9:40 is drawn
    // from 9:00 to 10:00.
    const tools::Time start = snap ? grid_.FloorToRaster(piece.StartTime) : piece.StartTime;
    const tools::Time end = snap ? grid_.CeilToRaster(piece.EndTime) : piece.EndTime;
    gui::Rect r;
    r.top = grid_.TimeToY(start);
    r.bottom = grid_.TimeToY(end);
    // An event without length at a slot start would round to a box without height, so it gets one
    // slot: 9:00 to 9:00 is drawn to 9:30. At 9:10 the rounding already opens the slot. An event
    // at 24:00 is left out, as no slot follows.
    if (snap && piece.StartTime == piece.EndTime && grid_.IsSlotStart(piece.EndTime) && piece.EndTime != kDayEnd)
        r.bottom = grid_.TimeToY(PlusSeconds(piece.EndTime, grid_.rasterStep.GetWholeSeconds()));
    // The bottom is the last row inside the box, so a piece that starts at this time does not
    // share it.
    r.bottom -= 1;
    const size_t c = static_cast<size_t>(grid_.ColumnOfDate(piece.StartDate));
    const int32_t x = grid_.columnX[c];
    // A piece that has not been through the lane pass may have no count yet; 1 avoids a division
    // by zero.
    const int32_t laneCount = std::max(piece.LaneCount, 1);
    // With a column from x 50 to 200, a strip of 6 and 2 lanes, w is (150 - 6 - 2) / 2 = 71. Lane
    // 1 then starts at 50 + 6 + 71 + 3 = 130.
    const int32_t w = (grid_.columnX[c + 1] - x - grid_.busyStripWidth - 2) / laneCount;
    r.left = x + grid_.busyStripWidth + w * piece.Lane + 3;
    // The span from the lane pass decides the width: -1 keeps one lane, a positive span adds that
    // many lanes, and 0 takes all lanes up to the column's end.
    int32_t width = w;
    if (piece.LaneSpan > 0)
        width = w * (piece.LaneSpan + 1);
    else if (piece.LaneSpan == 0)
        width = w * (laneCount - piece.Lane);
    r.right = r.left + width - grid_.boxGap;
    piece.Rect = r;
}

void TwDayLayout::PlaceDayPiece(TwEventPiece& piece) const {
    // A bar is placed by its start column, so a piece with a hidden start gets no place. Cutting
    // has moved the visible part of such an event into a piece of its own.
    if (!grid_.IsDateShown(piece.StartDate) || piece.EndDate < piece.StartDate) {
        piece.Rect = kNotPlaced;
        return;
    }
    gui::Rect r;
    r.left = grid_.ColumnLeft(piece.StartDate) + grid_.dayPieceInset;
    // The bar ends at the last shown date up to its end, so an event that runs into hidden days
    // stops at the column before them.
    r.right = grid_.ColumnRight(grid_.LastShownOnOrBefore(piece.EndDate)) - grid_.dayPieceInset;
    // Lanes stack downwards below the headings. With headerRowHeight 20, dayLaneGap 2 and
    // rowHeight 18, lane 0 starts at y 22 and lane 1 at 42.
    r.top = grid_.dayLaneGap + grid_.headerRowHeight + piece.Lane * (grid_.dayLaneGap + grid_.rowHeight);
    r.bottom = r.top + grid_.rowHeight;
    piece.Rect = r;
}

void TwDayLayout::PlaceAllPieces() {
    for (uint16_t i = timedEventPieces.Count(); i-- > 0;) PlaceTimedPiece(*timedEventPieces.At(i), true);
    for (uint16_t i = 0; i < dayEventPieces.Count(); ++i) PlaceDayPiece(*dayEventPieces.At(i));
}

// ---- outlines

gui::Rect TwDayLayout::GetVisibleGridRect() const {
    // Column 0 lies before the days, so the grid starts at edge 1 if there are day columns. The
    // edge table must reach up to index columnCount, as these reads are not clamped.
    const int32_t left = grid_.columnX[grid_.columnCount > 1 ? 1 : 0];
    const int32_t right = grid_.columnX[static_cast<size_t>(grid_.columnCount)];
    if (visibleBottom < visibleTop || right < left) return kNotPlaced;
    return {left, visibleTop, right, visibleBottom};
}

// Cuts rect in place and returns whether anything is left. Without a visible grid, rect becomes an
// empty rectangle, so callers should not rely on its old value after false.
bool TwDayLayout::ClipToVisibleGrid(gui::Rect& rect) const {
    const gui::Rect grid = GetVisibleGridRect();
    if (grid == kNotPlaced) {
        rect = gui::Rect{};
        return false;
    }
    return !rect.Intersect(grid).IsEmpty();
}

gui::Rect TwDayLayout::GetDayRegionRect() const {
    // The region is given in document coordinates, directly above the visible top, so it moves
    // along as the view scrolls.
    return {grid_.columnX[grid_.columnCount > 1 ? 1 : 0], visibleTop - grid_.dayRegionHeight - grid_.splitterHeight,
            grid_.columnX[static_cast<size_t>(grid_.columnCount)], visibleTop - grid_.splitterHeight + 1};
}

gui::Rect TwDayLayout::GetBusyStripRect(int32_t column) const {
    const int32_t x = grid_.columnX[static_cast<size_t>(std::clamp(column, 0, grid_.columnCount))];
    return {x + 1, visibleTop, x + grid_.busyStripWidth, visibleBottom};
}

gui::Rect TwDayLayout::DayRect(tools::Date date, tools::Time start, tools::Time end) const {
    const gui::Rect extent = grid_.BoxExtent(date);
    gui::Rect r{extent.left + 1, grid_.TimeToY(start) + 2, extent.right + 3, grid_.TimeToY(end) - 2};
    ClipToVisibleGrid(r);
    return r;
}

// Builds the outline from the piece's dates and times alone, so it also fits a piece that is in no
// list and has no lanes yet. All-day events give one rectangle over their shown columns, timed
// events one for each shown day.
void TwDayLayout::BuildOutline(TwRectangleList& list, const TwEventPiece& piece, bool allDay) const {
    list.Remove(0, list.Count());
    if (allDay) {
        if (!AnyDayShown(piece)) return;
        const gui::Rect r{grid_.ColumnLeft(grid_.FirstShownOnOrAfter(piece.StartDate)),
                          visibleTop - grid_.splitterHeight - grid_.dayRegionHeight + 2,
                          grid_.ColumnRight(grid_.LastShownOnOrBefore(piece.EndDate)),
                          visibleTop - grid_.splitterHeight - 2};
        (void)list.Insert(r, list.Count());
        return;
    }
    TwEventPieceList copies;
    TwEventPiece* first = copies.Append(std::make_unique<TwEventPiece>(piece));
    if (first == nullptr) return;
    // The copy must stand alone: with its old links it would still point into the chain of the
    // original.
    first->Previous = first->Next = nullptr;
    // The outline's own cut, so this layout's lists stay as they are.
    TwDayLayout scratch(grid_);
    scratch.SplitChain(first, copies, true);
    for (uint16_t i = copies.Count(); i-- > 0;) {
        const TwEventPiece& p = *copies.At(i);
        // Cutting can leave a piece for the hidden days before or after the shown ones, and these
        // have no column to outline.
        if (!grid_.IsDateShown(p.StartDate)) continue;
        if (!list.Insert(DayRect(p.StartDate, p.StartTime, p.EndTime), list.Count())) return;
    }
}

// Unlike BuildOutline, this reads the rectangles already placed, lanes included. A hidden piece of
// a timed chain adds kNotPlaced, so the entries keep the order and positions of the chain.
void TwDayLayout::OutlineOfPlacedChain(TwRectangleList& list, const TwEventPiece& piece, bool allDay) const {
    list.Remove(0, list.Count());
    if (allDay) {
        gui::Rect r = kNotPlaced;
        if (grid_.IsDateShown(piece.StartDate)) {
            // The bar is in window coordinates: cut it to the region there,
            // then move it by the origin into the document.
            const int32_t originY = grid_.headerHeight - visibleTop;
            gui::Rect region = GetDayRegionRect();
            region.top += originY;
            region.bottom += originY;
            r = piece.Rect;
            r.top += 2;
            r.bottom -= 2;
            if (!r.Intersect(region).IsEmpty()) {
                r.top -= originY;
                r.bottom -= originY;
            }
        }
        (void)list.Insert(r, list.Count());
        return;
    }
    for (const TwEventPiece* p = &piece; p != nullptr; p = p->Next) {
        gui::Rect r = kNotPlaced;
        if (grid_.IsDateShown(p->StartDate)) {
            r = p->Rect;
            ClipToVisibleGrid(r);
        }
        if (!list.Insert(r, list.Count())) return;
    }
}

void TwDayLayout::CopyOutline(const TwRectangleList& from, TwRectangleList& to) {
    to.Remove(0, to.Count());
    for (uint16_t i = 0; i < from.Count(); ++i) {
        if (!to.Insert(from.At(i), to.Count())) return;
    }
}

// ---- drawing

void TwDayLayout::DrawBusyStrip(gui::OutputDevice& device, const TwEventPiece& piece, bool selected,
                                const int32_t* topLimit, const int32_t* bottomLimit) const {
    DrawStrip(device, piece, selected, topLimit, bottomLimit, GetColors());
}

void TwDayLayout::DrawStrip(gui::OutputDevice& device, const TwEventPiece& piece, bool selected,
                            const int32_t* topLimit, const int32_t* bottomLimit, const Colors& colors) const {
    const gui::Rect& box = piece.Rect;
    const int32_t shift = piece.DayEvent ? 1 : 0;
    gui::Rect strip{box.left + 1 + shift, box.top + 1, box.left + grid_.handleSize + shift, box.bottom - 1};
    // Keeps the strip inside a narrow box. If nothing is left of it, the next line uses the whole
    // box as the strip.
    strip.right = std::min(strip.right, box.right - 2);
    if (strip.right < strip.left || strip.bottom < strip.top) strip = box;
    const gui::Color color = selected ? colors.selection : piece.Color;
    ColorScope keep(device);
    if (piece.DayEvent) {
        Fill(device, strip, color);
    } else {
        if (!ClipToVisibleGrid(strip)) return;
        // The box is snapped to slots, but the color shows the real times. For 9:10 to 9:20 in a
        // box from 9:00 to 9:30 only the middle third is colored and the rest stays light.
        Fill(device, strip, colors.light);
        gui::Rect busy{strip.left, grid_.TimeToY(piece.StartTime), strip.right, grid_.TimeToY(piece.EndTime)};
        if (!busy.Intersect(strip).IsEmpty()) Fill(device, busy, color);
    }
    if (marks == nullptr) return;
    const bool colorDiffers = color != 0x808080;
    // The marks show that an event goes on, either past the visible part by more than 3 pixels or
    // into another piece of its chain. All-day bars pass no limits, so for them the chain alone
    // decides.
    if ((topLimit != nullptr && box.top < *topLimit - 3) || piece.Previous != nullptr)
        marks->DrawContinuesAbove(device, strip, colorDiffers);
    if ((bottomLimit != nullptr && box.bottom > *bottomLimit + 3) || piece.Next != nullptr)
        marks->DrawContinuesBelow(device, strip, colorDiffers);
}

void TwDayLayout::DrawTimedPiece(gui::OutputDevice& device, const TwEventPiece& piece, bool selected,
                                 bool overlayOnly) const {
    selected = selected && showSelection;
    // The overlay mode applies to a selected piece only. For any other piece the flag is dropped
    // and the whole box is painted.
    overlayOnly = overlayOnly && selected;
    if (!grid_.IsDateShown(piece.StartDate) || piece.Rect == kNotPlaced) return;
    const gui::Rect& r = piece.Rect;
    gui::Rect visible = r;
    // The handles lie outside the box, so the clip is widened by their height, or they would be
    // cut off.
    if (selected) {
        visible.top -= grid_.handleSize;
        visible.bottom += grid_.handleSize;
    }
    if (!ClipToVisibleGrid(visible)) return;
    const Colors colors = GetColors();
    ColorScope keepColors(device);
    ClipScope keepClip(device, visible);
    const int32_t innerLeft = r.left + grid_.handleSize + 2;
    // Where the strip stands inside the box and the face lines cover the
    // rest, the box filled dark with strip and face over it gives the
    // pixels of its five dark lines in one fill; with room inside its
    // margins the face is one fill too (painted, not inverted, where
    // overlaps would toggle).
    const bool framed = !overlayOnly && &piece != editedPiece && grid_.textMargin == 2 &&
                        r.right >= r.left + 3 && r.bottom >= r.top + 2 &&
                        device.GetRasterMode() != gui::kRasterInvert;
    // Needs room left inside the margins. Otherwise the face is put together line by line further
    // down.
    const bool tiled = framed && innerLeft <= r.right - 2 && r.top + 2 <= r.bottom - 2;
    if (framed) Fill(device, r, colors.dark);
    // The strip comes after the dark fill, which would cover it, and before the single edge lines,
    // which must lie on top when the strip falls back to the whole box.
    DrawStrip(device, piece, selected, &visibleTop, &visibleBottom, colors);
    if (!framed && r.right - r.left <= 1 && !r.IsEmpty() && device.GetRasterMode() != gui::kRasterInvert) {
        // A box one or two pixels wide is all edge.
        Fill(device, r, colors.dark);
    } else if (!framed) {
        Line(device, {r.right, r.top}, {r.right, r.bottom}, colors.dark);
        Line(device, {r.left, r.top}, {r.left, r.bottom}, colors.dark);
        Line(device, {r.left, r.top}, {r.right, r.top}, colors.dark);
        Line(device, {r.left, r.bottom}, {r.right, r.bottom}, colors.dark);
        const int32_t closeX = r.left + grid_.handleSize + 1;
        Line(device, {closeX, r.top}, {closeX, r.bottom}, colors.dark);
    }
    if (selected) {
        device.SetFillColor(colors.selection);
        device.SetLineColor(colors.dark);
        // Handles stand at the real start and end of the event, so a piece in the middle of a
        // chain gets none and a single piece gets both.
        if (piece.Previous == nullptr) {
            gui::Rect handle{r.left, r.top - grid_.handleSize, r.right, r.top - 1};
            if (ClipToVisibleGrid(handle)) device.DrawRect(handle);
        }
        if (piece.Next == nullptr) {
            gui::Rect handle{r.left, r.bottom + 1, r.right, r.bottom + grid_.handleSize};
            if (ClipToVisibleGrid(handle)) device.DrawRect(handle);
        }
    }
    if (tiled) {
        Fill(device, {innerLeft, r.top + 1, r.right - 1, r.bottom - 1}, selected ? colors.light : colors.face);
        // The text follows the fill, which would paint over it.
        if (marks != nullptr) marks->DrawBoxText(device, piece, r);
    } else if (!overlayOnly) {
        const gui::Color inner = selected ? colors.light : colors.face;
        Line(device, {innerLeft, r.top + 1}, {r.right - 1, r.top + 1}, inner);
        if (device.GetRasterMode() != gui::kRasterInvert) {
            // The two lines at the bottom and the two at the right, each
            // pair side by side, in a fill each.
            Fill(device,
                 {std::min(innerLeft, r.right - 1), r.bottom - 2, std::max(innerLeft, r.right - 1), r.bottom - 1},
                 inner);
            Fill(device, {r.right - 2, std::min(r.top + 1, r.bottom - 1), r.right - 1, std::max(r.top + 1, r.bottom - 1)},
                 inner);
        } else {
            Line(device, {innerLeft, r.bottom - 1}, {r.right - 1, r.bottom - 1}, inner);
            Line(device, {innerLeft, r.bottom - 2}, {r.right - 1, r.bottom - 2}, inner);
            Line(device, {r.right - 1, r.top + 1}, {r.right - 1, r.bottom - 1}, inner);
            Line(device, {r.right - 2, r.top + 1}, {r.right - 2, r.bottom - 1}, inner);
        }
        // The edited piece gets its margins from the lines above but neither body nor text, so
        // what stands inside it is not painted over.
        if (&piece != editedPiece) {
            gui::Rect body{innerLeft, r.top + grid_.textMargin, r.right - grid_.textMargin, r.bottom - grid_.textMargin};
            if (body.IsEmpty()) body = kNotPlaced;
            Fill(device, body, inner);
            if (marks != nullptr) marks->DrawBoxText(device, piece, r);
        }
    }
}

void TwDayLayout::DrawDayPiece(gui::OutputDevice& device, const TwEventPiece& piece, const gui::Rect& update,
                               bool selected, bool overlayOnly) const {
    selected = selected && showSelection;
    overlayOnly = overlayOnly && selected;
    if (piece.Rect == kNotPlaced || !Overlaps(piece.Rect, update)) return;
    gui::Rect visible = piece.Rect;
    // Painting is clipped to the part that needs it, so neighboring bars outside the update area
    // are left as they are.
    visible.Intersect(update);
    const gui::Rect& r = piece.Rect;
    const Colors colors = GetColors();
    ColorScope keepColors(device);
    ClipScope keepClip(device, visible);
    const bool left = piece.Previous != nullptr;
    // The right end also counts as open when the event goes on into days that are not shown,
    // though no further piece exists.
    const bool right = PieceContinues(piece);
    const gui::Color band = selected ? colors.selection : colors.face;
    const int32_t h = grid_.handleSize;
    // A bar closed at both ends with room inside is bands, strip and body
    // of one face all over: one fill before the edges and the strip gives
    // the same pixels (painted, not inverted, where overlaps would toggle).
    const bool whole = !selected && !left && !right && &piece != editedPiece && grid_.textMargin == 2 &&
                       r.left + h + 2 <= r.right - 2 && r.top + 2 <= r.bottom - 2 &&
                       device.GetRasterMode() != gui::kRasterInvert;
    if (whole) {
        Fill(device, r, band);
    } else {
        // Bands first: the busy strip lies inside the left band and stays seen.
        Fill(device, {r.left, r.top, r.right, r.top + h - 1}, band);
        Fill(device, {r.left, r.bottom - h + 1, r.right, r.bottom}, band);
        // An end where the event goes on gets no upright band, and further down its edge line is
        // drawn in the face color, so the bar looks open on that side.
        if (!left) Fill(device, {r.left, r.top, r.left + h - 1, r.bottom}, band);
        if (!right) Fill(device, {r.right - h + 1, r.top, r.right, r.bottom}, band);
    }
    if (!selected) {
        Line(device, {r.left, r.top}, {r.right, r.top}, colors.dark);
        Line(device, {r.left, r.bottom}, {r.right, r.bottom}, colors.dark);
        Line(device, {r.left, r.top}, {r.left, r.bottom}, left ? colors.face : colors.dark);
        Line(device, {r.right, r.top}, {r.right, r.bottom}, right ? colors.face : colors.dark);
    }
    DrawStrip(device, piece, selected, nullptr, nullptr, colors);
    if (&piece == editedPiece) return;
    gui::Rect body{r.left + h + 2, r.top + grid_.textMargin, r.right - grid_.textMargin, r.bottom - grid_.textMargin};
    if (body.IsEmpty()) body = kNotPlaced;
    if (!whole) Fill(device, body, selected ? colors.light : colors.face);
    // In overlay mode the text is left to the caller, while bands, strip and body are still
    // painted.
    if (!overlayOnly && marks != nullptr) marks->DrawBoxText(device, piece, r);
}

void TwDayLayout::RedrawScrollIndicators(gui::OutputDevice& device) const {
    if (marks == nullptr) return;
    // One entry more than the column count, so a column number serves directly as an index. Index
    // 0 is no day and is passed over when the marks are drawn.
    const size_t columns = static_cast<size_t>(grid_.columnCount) + 1;
    std::vector<uint8_t> above(columns, 0);
    std::vector<uint8_t> below(columns, 0);
    for (uint16_t i = 0; i < timedEventPieces.Count(); ++i) {
        const TwEventPiece& p = *timedEventPieces.At(i);
        if (!grid_.IsDateShown(p.StartDate)) continue;
        const size_t c = static_cast<size_t>(grid_.ColumnOfDate(p.StartDate));
        // A piece with less than 3 pixels in view counts as hidden: with visibleTop 100, a bottom
        // of 102 sets the mark and 103 does not. Several hidden pieces in one column still give a
        // single mark on each side.
        if (p.Rect.bottom < visibleTop + 3)
            above[c] = 1;
        else if (p.Rect.top > visibleBottom - 3)
            below[c] = 1;
    }
    for (size_t c = 1; c < columns; ++c) {
        const gui::Rect strip = GetBusyStripRect(static_cast<int32_t>(c));
        if (above[c]) marks->DrawMoreAboveMark(device, visibleTop, strip);
        if (below[c]) marks->DrawMoreBelowMark(device, visibleBottom, strip);
    }
}

std::vector<const TwEventPiece*> TwDayLayout::BoxesAtEdges(int32_t oldTop, int32_t newTop) const {
    // hi and lo bound the part that was visible both before and after the scroll. From top 100 to
    // 140 with a height of 400 they are 140 and 500, so a box from 150 to 490 was whole both times
    // and can be skipped.
    const int32_t hi = std::max(oldTop, newTop);
    const int32_t lo = std::min(oldTop, newTop) + (visibleBottom - visibleTop);
    std::vector<const TwEventPiece*> out;
    for (uint16_t i = 0; i < timedEventPieces.Count(); ++i) {
        const TwEventPiece* p = timedEventPieces.At(i);
        // The shown selection is left out here; RedrawBoxesAtEdges draws its pieces as unselected.
        if (showSelection && IsInSelectedChain(p)) continue;
        if (!grid_.IsDateShown(p->StartDate)) continue;
        if (p->Rect.bottom < visibleTop || p->Rect.top > visibleBottom) continue;
        const bool inside = p->Rect.top > hi && p->Rect.bottom < lo;
        // A piece in a chain is taken even when it lies well inside, because its strip carries
        // marks for the pieces before and after it.
        if (inside && p->Previous == nullptr && p->Next == nullptr) continue;
        out.push_back(p);
    }
    return out;
}

void TwDayLayout::RedrawBoxesAtEdges(gui::OutputDevice& device, int32_t oldTop, int32_t newTop) const {
    const Colors colors = GetColors();
    for (const TwEventPiece* p : BoxesAtEdges(oldTop, newTop)) {
        DrawStrip(device, *p, false, &visibleTop, &visibleBottom, colors);
        const gui::Rect& r = p->Rect;
        gui::Rect body{r.left + grid_.handleSize + 2, r.top + grid_.textMargin, r.right - grid_.textMargin,
                       r.bottom - grid_.textMargin};
        if (!ClipToVisibleGrid(body)) continue;
        {
            // The inner scope puts the colors back before the text is drawn.
            ColorScope keep(device);
            Fill(device, body, colors.face);
        }
        if (marks != nullptr && p != editedPiece) marks->DrawBoxText(device, *p, r);
    }
}

std::vector<gui::Rect> TwDayLayout::InvalidateBusyStrips(const TwEventPiece& piece) const {
    std::vector<gui::Rect> out;
    // The dates come from GetStart and GetEnd, as the piece's own fields may cover just one cut of
    // the event. The strips are returned over the full height of the grid, one for each shown day
    // in that span.
    const tools::Date start = piece.GetStart().GetDate();
    const tools::Date end = piece.GetEnd().GetDate();
    const int32_t top = grid_.TimeToY(grid_.firstSlotTime);
    const int32_t bottom = grid_.TimeToY(grid_.GetRowTime(grid_.rowCount));
    for (tools::Date d : grid_.GetShownDates()) {
        if (d < start || end < d) continue;
        const int32_t x = grid_.ColumnLeft(d);
        out.push_back({x + 1, top, x + grid_.busyStripWidth - 1, bottom});
    }
    return out;
}

// ---- queries

gui::Rect TwDayLayout::EventBounds(const TwEventPiece& piece, bool regionOnly) const {
    if (regionOnly) return GetDayRegionRect();
    // A copy gets the dates from GetStart and GetEnd, so the piece itself stays unchanged and the
    // bounds do not stop at its own cut.
    TwEventPiece whole = piece;
    whole.StartDate = piece.GetStart().GetDate();
    whole.EndDate = piece.GetEnd().GetDate();
    if (!AnyDayShown(whole)) return kNotPlaced;
    return {grid_.ColumnLeft(grid_.FirstShownOnOrAfter(whole.StartDate)), visibleTop,
            grid_.ColumnRight(grid_.LastShownOnOrBefore(whole.EndDate)), visibleBottom};
}

bool TwDayLayout::IsEventShown(const TwEventPiece& piece) const {
    // Starts from the first piece, so the answer is the same whichever piece of the chain is
    // passed.
    for (const TwEventPiece* p = piece.GetFirstPiece(); p != nullptr; p = p->Next) {
        if (grid_.IsDateShown(p->StartDate)) return true;
    }
    return false;
}

bool TwDayLayout::AnyDayShown(const TwEventPiece& piece) const {
    // The first shown date not before the piece's date settles it.
    const std::vector<tools::Date>& shown = grid_.GetShownDates();
    // With Monday to Friday shown, an event on the Saturday and Sunday before finds Monday, and
    // its end lies earlier, so no day is shown. An event after Friday finds no date at all. The
    // shown dates must be in ascending order.
    const auto it = std::lower_bound(shown.begin(), shown.end(), piece.StartDate);
    return it != shown.end() && !(piece.EndDate < *it);
}

void TwDayLayout::GetAllPieces(std::vector<TwEventPiece*>& out) const {
    MergeEventPiecesByStart(out, dayEventPieces, timedEventPieces);
}

tools::DateTime TwDayLayout::FirstTimedStart() const {
    if (timedEventPieces.Count() == 0) return {};
    // Reads just the first entry, so the list must be in the start order that LayoutTimedLanes
    // leaves. An empty list gives a default DateTime.
    const TwEventPiece& p = *timedEventPieces.At(0);
    const tools::Time t = grid_.IsSlotStart(p.StartTime) ? p.StartTime : grid_.FloorToRaster(p.StartTime);
    return {p.StartDate, t};
}

bool TwDayLayout::PieceContinues(const TwEventPiece& piece) const {
    return piece.Next != nullptr || !grid_.IsDateShown(piece.EndDate);
}

bool TwDayLayout::IsInSelectedChain(const TwEventPiece* piece) const {
    // Follows Next only, so the whole chain is covered when selectedPiece is its first piece.
    for (const TwEventPiece* p = selectedPiece; p != nullptr; p = p->Next) {
        if (p == piece) return true;
    }
    return false;
}

tools::Date TwDayLayout::LatestEndDate(const TwEventPieceList& list) {
    tools::Date latest;
    for (uint16_t i = 0; i < list.Count(); ++i) latest = std::max(latest, list.At(i)->EndDate);
    return latest;
}

// ---- piece lists

void TwDayLayout::InsertPiece(TwEventPiece* piece) {
    if (piece == nullptr) return;
    TwEventPieceList& list = ListOf(*piece);
    // The piece must already be in its list: this call cuts it and appends the followers but does
    // not add the piece itself. The list's insert flag decides whether the cut is made per day.
    SplitIntoPieces(piece, list, piece->DayEvent ? dayPiecesInsertFlag : timedPiecesInsertFlag);
}

TwEventPiece* TwDayLayout::AppendPiece(std::unique_ptr<TwEventPiece> piece) {
    if (piece == nullptr) return nullptr;
    // The list is looked up before the move, because the pointer is empty afterwards.
    TwEventPieceList& list = ListOf(*piece);
    TwEventPiece* added = list.Append(std::move(piece));
    if (added == nullptr) return nullptr;
    // Marks the piece as without a place, so painting passes over it until it has gone through the
    // lanes and placing.
    added->Rect = kNotPlaced;
    InsertPiece(added);
    return added;
}

// Searches both lists by address. When it returns false, isAllDay keeps the value it had.
bool TwDayLayout::FindPieceList(const TwEventPiece* piece, bool& isAllDay) const {
    if (dayEventPieces.GetPos(piece) != TwEventPieceList::kNotFound) {
        isAllDay = true;
        return true;
    }
    if (timedEventPieces.GetPos(piece) != TwEventPieceList::kNotFound) {
        isAllDay = false;
        return true;
    }
    return false;
}

// Hands the piece over to the caller, or deletes it when remove is set. Null therefore means
// either not found or deleted. It takes out this one piece and does not change the links of the
// others in its chain.
std::unique_ptr<TwEventPiece> TwDayLayout::RemovePieceFromList(TwEventPiece* piece, bool remove) {
    bool allDay = false;
    if (!FindPieceList(piece, allDay)) return nullptr;
    TwEventPieceList& list = allDay ? dayEventPieces : timedEventPieces;
    (allDay ? dayPiecesDirty : timedPiecesDirty) = 1;
    std::unique_ptr<TwEventPiece> taken = list.Take(list.GetPos(piece));
    if (remove) taken.reset();
    return taken;
}

void TwDayLayout::CollapsePieceChain(TwEventPiece* piece) {
    if (piece == nullptr) return;
    TwEventPiece* first = piece->GetFirstPiece();
    const TwEventPiece* last = first->GetLastPiece();
    if (first == last) return;
    // The end of the event is held by the last piece, so it is copied before that piece is
    // removed.
    first->EndDate = last->EndDate;
    first->EndTime = last->EndTime;
    std::vector<TwEventPiece*> followers;
    // The followers are collected first, since removing a piece destroys the Next link that leads
    // to the one after it.
    for (TwEventPiece* p = first->Next; p != nullptr; p = p->Next) followers.push_back(p);
    first->Next = nullptr;
    TwEventPieceList& list = ListOf(*first);
    for (TwEventPiece* p : followers) {
        const uint16_t pos = list.GetPos(p);
        if (pos != TwEventPieceList::kNotFound) list.Remove(pos, 1);
    }
    (first->DayEvent ? dayPiecesDirty : timedPiecesDirty) = 1;
}

void TwDayLayout::RemoveFollowers(TwEventPieceList& list) {
    for (uint16_t i = 0; i < list.Count(); ++i) {
        TwEventPiece* p = list.At(i);
        // The first pass brings each event's end back to its first piece. It needs the chains
        // whole, so it must be finished before any follower is removed.
        if (p->Previous != nullptr) continue;
        const TwEventPiece* last = p->GetLastPiece();
        p->EndDate = last->EndDate;
        p->EndTime = last->EndTime;
    }
    // Runs of followers from the back, so each removal moves few slots.
    for (uint16_t end = list.Count(); end > 0;) {
        if (list.At(static_cast<uint16_t>(end - 1))->Previous == nullptr) {
            --end;
            continue;
        }
        // With a list of A, A2, A3 and B, B is kept, then start moves back from 2 to 1 and both
        // followers go in one call. Working from the back leaves the positions still to be visited
        // unchanged.
        uint16_t start = static_cast<uint16_t>(end - 1);
        while (start > 0 && list.At(static_cast<uint16_t>(start - 1))->Previous != nullptr) --start;
        list.Remove(start, static_cast<uint16_t>(end - start));
        end = start;
    }
    // Cleared last, because the first pass still needs the links. From here on they would point to
    // pieces that are gone.
    for (uint16_t i = 0; i < list.Count(); ++i) list.At(i)->Next = nullptr;
}

void TwDayLayout::CollapseAllChains() {
    RemoveFollowers(dayEventPieces);
    RemoveFollowers(timedEventPieces);
    dayPiecesDirty = timedPiecesDirty = 1;
}

void TwDayLayout::ReinsertAllPieces() {
    for (TwEventPieceList* list : {&dayEventPieces, &timedEventPieces}) {
        // New pieces go behind the old count and are cut already.
        const uint16_t count = list->Count();
        for (uint16_t i = 0; i < count; ++i) {
            TwEventPiece* p = list->At(i);
            // Followers are passed over because the first piece stands for the whole event.
            if (p->Previous == nullptr) InsertPiece(p);
        }
    }
}

// Joins the chains first, so the cut starts from whole events and follows the dates shown now.
// Both lists are left dirty: lanes and rectangles are not worked out here and must follow before
// painting.
void TwDayLayout::RelayoutAllPieces() {
    CollapseAllChains();
    ReinsertAllPieces();
}
