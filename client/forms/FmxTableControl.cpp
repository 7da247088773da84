/*
 * Turns a list of cells into a grid and sizes it one direction at a time. Cells are added first,
 * then SetUpGrid gives each its slot and resets the weights, so weights must be set after it.
 * LineSizes gathers the limits of each column or row from the cells and caches them; the size
 * methods add these up, and PlaceWindow passes them to Distribute and hands each cell its position
 * and extent. Sums are kept in 64 bits and cut to 32 on the way out.
 */
#include "client/forms/FmxTableControl.h"

#include <algorithm>
#include <limits>

#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxRecordReader.h"

namespace {

constexpr int64_t kUnset = FmxControl::kUnset;
constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();

// Totals beyond the 32-bit range stop at its ends instead of wrapping: two lines with a maximum of
// 2147483647 each still give 2147483647.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), kLargest));
}

// a + b, where an unset or largest term makes the sum unset.
int64_t SumSizes(int64_t a, int64_t b) {
    if (a == kUnset || b == kUnset || a == kLargest || b == kLargest) return kUnset;
    return a + b;
}

}  // namespace

FmxTableControl::FmxTableControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                 const TwResId& id, bool readNow, uint16_t defaultType)
    : FmxControl(parent, list, handler, id, defaultType) {
    // The default gap is 3 form units in each direction; a record may replace either one at the
    // end of ReadTablePart.
    const gui::Point gap = FmxLogicToPixel({3, 3});
    spacing_ = {gap.x, gap.y};
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            ReadTablePart(r);
        });
    }
}

FmxTableControl::~FmxTableControl() {
    // Last first: each cell and its content then leave the control list at
    // its end, so a table of many cells goes in linear time.
    while (!cells_.empty()) cells_.pop_back();
}

// Fields follow one another without names, so they must be read in this order: column count,
// cells, two skipped bytes, column weights, row weights, gaps. The grid is set up between cells
// and weights because it supplies the line counts the weight lists are checked against and fills
// in the default weights they overwrite.
void FmxTableControl::ReadTablePart(FmxRecordReader& r) {
    const uint16_t flags = r.Flags();
    uint16_t columns = 0;
    if (flags & 0x0001) columns = r.Word();
    if (flags & 0x0002) {
        const uint16_t n = r.Count(FmxRecordReader::kHeaderSize);
        for (uint16_t i = 0; i < n && !r.Failed(); ++i) {
            std::unique_ptr<FmxControl> child = r.Child(this, GetControlList(), GetHandler());
            if (r.Failed()) return;
            if (child == nullptr) {
                r.Fail("a table cell record has a type no creator is registered for");
                return;
            }
            AddCell(std::move(child));
        }
    }
    if (r.Failed()) return;
    std::string why;
    if (!SetUpGrid(columns, why)) {
        r.Fail(why);
        return;
    }
    // These two bytes are not used, but must be stepped over for the weight lists to be read from
    // the right place.
    if (flags & 0x0004) r.Skip(2);
    for (bool vertical : {false, true}) {
        if ((flags & (vertical ? 0x0010 : 0x0008)) == 0) continue;
        const size_t lines = vertical ? rows_ : columns_;
        const uint16_t n = r.Count(2);
        // A shorter list is accepted and leaves the remaining lines at the default: weights 5 and
        // 0 for three columns give 5, 0 and 10. A longer one would write past the weights.
        if (n > lines) {
            r.Fail("a weight list holds " + std::to_string(n) + " weights for " + std::to_string(lines) + " lines");
            return;
        }
        for (uint16_t i = 0; i < n; ++i) weights_[vertical][i] = r.Word();
    }
    if (flags & 0x0020) spacing_[0] = r.Size16(false);
    if (flags & 0x0040) spacing_[1] = r.Size16(true);
}

void FmxTableControl::AddCell(std::unique_ptr<FmxControl> child) {
    std::unique_ptr<FmxCellControl> cell;
    if (child->GetTableCell() != nullptr) {
        // The cell is taken out of the child before the child becomes its content; otherwise each
        // would own the other.
        std::unique_ptr<FmxControl> own = child->TakeTableCell();
        cell.reset(static_cast<FmxCellControl*>(own.release()));  // a cell: checked when it was read
        cell->SetParent(this);
        cell->SetContent(std::move(child));
    } else if (child->IsKindOf(FmxTypeTag::kCell)) {
        cell.reset(static_cast<FmxCellControl*>(child.release()));
        cell->SetParent(this);
    } else {
        cell = std::make_unique<FmxCellControl>(this, GetControlList());
        cell->SetLimit(false, true);
        cell->SetLimit(true, true);
        cell->SetContent(std::move(child));
    }
    // Adds up the slots the cells need, from which SetUpGrid derives the row count. Widening to
    // size_t first keeps the product of two large spans from overflowing an int.
    slotCount_ += size_t{cell->GetColumnSpan()} * cell->GetRowSpan();
    cells_.push_back(std::move(cell));
}

// Walks the cells in the order added, with the cursor on the next free slot. With 2 columns and
// cells A (two rows high), B and C, there are 4 slots and so 2 rows: A takes slot 0 and covers
// slot 2, B takes 1, the cursor skips 2, and C takes 3. On failure the grid may be partly filled
// and must not be used for layout.
bool FmxTableControl::SetUpGrid(uint16_t columns, std::string& why) {
    columns_ = columns;
    rows_ = 0;
    grid_.assign(slotCount_, nullptr);
    columnSpans_.assign(slotCount_, 1);
    rowSpans_.assign(slotCount_, 1);
    // Past this check, zero columns means no cells, so the loop with its divisions by the column
    // count is not entered and an empty table passes.
    if (!cells_.empty() && columns_ == 0) {
        why = "a table with cells has no column count";
        return false;
    }
    if (columns_ != 0) {
        if (slotCount_ % columns_ != 0 || slotCount_ / columns_ > 0xFFFF) {
            why = "the cells of a table do not fill whole rows of " + std::to_string(columns_) + " columns";
            return false;
        }
        rows_ = static_cast<uint16_t>(slotCount_ / columns_);
    }
    std::vector<bool> covered(slotCount_, false);
    size_t cursor = 0;
    for (const auto& cell : cells_) {
        if (cursor >= slotCount_) {
            why = "the cells of a table run past its grid";
            return false;
        }
        const size_t column = cursor % columns_, row = cursor / columns_;
        const size_t spanColumns = cell->GetColumnSpan(), spanRows = cell->GetRowSpan();
        // Checked before the slots are marked, since it keeps every index computed below inside
        // the grid.
        if (column + spanColumns > columns_ || row + spanRows > rows_) {
            why = "a cell's span runs past the last column or row of its table";
            return false;
        }
        grid_[cursor] = cell.get();
        columnSpans_[cursor] = cell->GetColumnSpan();
        rowSpans_[cursor] = cell->GetRowSpan();
        for (size_t r = row; r < row + spanRows; ++r) {
            for (size_t c = column; c < column + spanColumns; ++c) {
                const size_t slot = r * columns_ + c;
                if (slot == cursor) continue;
                // Looking at covered slots is enough: cells placed earlier have their top-left
                // slot before the cursor, and a span reaches only slots after it.
                if (covered[slot]) {
                    why = "two spans of a table cover one slot";
                    return false;
                }
                covered[slot] = true;
            }
        }
        ++cursor;
        while (cursor < slotCount_ && covered[cursor]) ++cursor;
    }
    if (cursor != slotCount_) {
        why = "the cells of a table do not fill its grid";
        return false;
    }
    // Weights set before this point are lost, and both directions must be measured again.
    weights_[0].assign(columns_, kDefaultWeight);
    weights_[1].assign(rows_, kDefaultWeight);
    linesReady_ = {false, false};
    return true;
}

// A line outside the grid is ignored. The direction is measured anew because a weight of zero
// changes the limits LineSizes gives a line.
void FmxTableControl::SetWeight(bool vertical, uint16_t line, uint16_t weight) {
    if (line < weights_[vertical].size()) weights_[vertical][line] = weight;
    linesReady_[vertical] = false;
}

FmxControl* FmxTableControl::GetChild(int index) const {
    return index >= 0 && static_cast<size_t>(index) < cells_.size() ? cells_[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

void FmxTableControl::CreateWindows() {
    for (const auto& cell : cells_) cell->CreateWindows();
}

int64_t FmxTableControl::Gaps(bool vertical) const {
    const size_t n = vertical ? rows_ : columns_;
    // Zero lines are handled apart because n is unsigned and n - 1 would wrap to a huge count.
    return n == 0 ? 0 : int64_t{spacing_[vertical]} * static_cast<int64_t>(n - 1);
}

// Measures the lines once per direction and keeps the result until SetUpGrid or SetWeight clears
// the ready flag. The reference points into that cache, so callers copy what they want to alter.
const std::vector<FmxTableControl::Line>& FmxTableControl::LineSizes(bool vertical) {
    if (linesReady_[vertical]) return lines_[vertical];
    std::vector<Line>& lines = lines_[vertical];
    lines.assign(vertical ? rows_ : columns_, Line{});
    // Cells of one line first.
    for (size_t slot = 0; slot < grid_.size(); ++slot) {
        FmxCellControl* cell = grid_[slot];
        if (cell == nullptr) continue;
        if (FmxControl* content = cell->GetContent()) content->GetWindow(true);  // so that texts can be measured
        if (SpanAt(slot, vertical) != 1) continue;
        Line& line = lines[LineOf(slot, vertical)];
        const int64_t minimum = cell->GetMinSize(vertical);
        const int64_t maximum = cell->CalcMaxSize(vertical);
        const int64_t preferred = cell->GetPrefSize(vertical);
        if (minimum != kUnset) line.minimum = std::max(line.minimum, minimum);
        // A line is as large as its most demanding cell, so the largest maximum counts: 50 and 80
        // give 80. One cell without a maximum leaves the whole line without one.
        line.maximum = maximum == kUnset || line.maximum == kUnset ? kUnset : std::max(line.maximum, maximum);
        if (preferred != kUnset) line.preferred = std::max(line.preferred, preferred);
    }
    // Then cells spanning several lines hand their shortfall to those lines
    // in proportion to what the lines have.
    for (size_t slot = grid_.size(); slot-- > 0;) {
        FmxCellControl* cell = grid_[slot];
        const size_t span = cell != nullptr ? SpanAt(slot, vertical) : 1;
        if (span <= 1) continue;
        const size_t first = LineOf(slot, vertical);
        // The sums are taken afresh for each spanning cell, so room already added for a cell later
        // in the grid counts here and is not added twice.
        int64_t minSum = 0, maxSum = 0, prefSum = 0;
        for (size_t i = first; i < first + span; ++i) {
            minSum = SumSizes(minSum, lines[i].minimum);
            maxSum = SumSizes(maxSum, lines[i].maximum);
            prefSum = SumSizes(prefSum, lines[i].preferred);
        }
        // All shortfalls are fixed before a line grows. A cell with minimum 90 over lines with
        // minimums 20 and 40 is short by 30; the lines get 10 and 20 and end at 30 and 60.
        const int64_t minShort = int64_t{cell->GetMinSize(vertical)} - minSum;
        const int64_t maxShort = maxSum == kUnset ? 0 : int64_t{cell->CalcMaxSize(vertical)} - maxSum;
        const int64_t prefShort = int64_t{cell->GetPrefSize(vertical)} - prefSum;
        for (size_t i = first; i < first + span; ++i) {
            // Line sizes stay within 32 bits, so the products below stay within 64.
            const auto grow = [](int64_t& value, int64_t shortfall, int64_t sum) {
                if (shortfall <= 0) return;
                shortfall = std::min(shortfall, kLargest);
                value = sum == 0 ? shortfall : value + (sum == kUnset ? 0 : shortfall * value / sum);
                value = std::min(value, kLargest);
            };
            grow(lines[i].minimum, minShort, minSum);
            grow(lines[i].maximum, maxShort, maxSum);
            grow(lines[i].preferred, prefShort, prefSum);
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        // Weight zero pins a line to its preferred size: limits 10 and 80 with preferred 40 become
        // 40 and 40.
        if (weights_[vertical][i] == 0) line.minimum = line.maximum = line.preferred;
        // The maximum is applied last and so wins over a larger minimum: minimum 50 with maximum
        // 30 gives a preferred size of 30.
        line.preferred = std::min(std::max(line.preferred, line.minimum), line.maximum);
    }
    linesReady_[vertical] = true;
    return lines;
}

int32_t FmxTableControl::CalcPrefSize(bool vertical) {
    if (GetRecordPref(vertical) != kUnset) return GetRecordPref(vertical);
    int64_t sum = Gaps(vertical);
    for (const Line& line : LineSizes(vertical)) sum += line.preferred;
    return Clamp32(sum);
}

int32_t FmxTableControl::CalcMinSize(bool vertical) {
    if (GetRecordMin(vertical) != kUnset) return GetRecordMin(vertical);
    const std::vector<Line>& lines = LineSizes(vertical);
    int64_t sum = Gaps(vertical);
    for (size_t i = 0; i < lines.size(); ++i) sum += weights_[vertical][i] != 0 ? lines[i].minimum : lines[i].preferred;
    return Clamp32(sum);
}

int32_t FmxTableControl::CalcMaxSize(bool vertical) {
    if (GetRecordMax(vertical) != kUnset) return GetRecordMax(vertical);
    int64_t sum = Gaps(vertical);
    for (const Line& line : LineSizes(vertical)) sum += line.maximum;
    return Clamp32(sum);
}

// Take A with minimum 20 and B with minimum 45, both preferring 50 at weight 10, and C fixed at 50
// by weight 0, with 120 available. C leaves 70 for A and B, so d is 30. An equal share of 15 is
// more than B can give, so B is held at 45; the 25 still missing come from A, which ends at 25.
// The results add up to 120.
size_t FmxTableControl::Distribute(std::vector<Share>& lines, int64_t available) {
    using Wide = __int128;  // products may pass 64 bits with sizes near the 32-bit limit
    size_t steps = 0;
    std::vector<size_t> free;
    int64_t preferred = 0, weights = 0, rest = available;
    for (size_t i = 0; i < lines.size(); ++i, ++steps) {
        Share& line = lines[i];
        line.result = line.preferred;
        // A line whose limits contradict each other cannot give or take.
        if (line.weight == 0 || line.minimum > line.maximum) {
            rest -= line.preferred;
            continue;
        }
        line.preferred = std::clamp(line.preferred, line.minimum, line.maximum);
        line.result = line.preferred;
        preferred += line.preferred;
        weights += line.weight;
        free.push_back(i);
    }
    int64_t d = preferred - rest;  // > 0: too little room; < 0: room to spare
    // Either the preferred sizes fit exactly or no line is free to change; in the second case the
    // lines keep their sizes even if these miss the available room.
    if (d == 0 || weights == 0) return steps;
    // Each free line gives (or takes) d * weight / weights. The room a line
    // has per weight before it meets its minimum (or maximum) says in which
    // order lines meet their limits; every line met makes the share of the
    // others larger, so the lines held at a limit are the first ones of
    // that order, found in one walk.
    const bool shrinking = d > 0;
    const auto room = [&](size_t i) {
        const Share& line = lines[i];
        return shrinking ? line.preferred - line.minimum : line.maximum - line.preferred;
    };
    std::sort(free.begin(), free.end(), [&](size_t a, size_t b) {
        ++steps;
        // Compares room per weight by cross-multiplying, which avoids rounding: room 10 at weight
        // 3 comes before room 7 at weight 2, as 20 is less than 21.
        return Wide{room(a)} * lines[b].weight < Wide{room(b)} * lines[a].weight;
    });
    Wide need = shrinking ? d : -d;
    size_t held = 0;
    for (; held < free.size(); ++held, ++steps) {
        Share& line = lines[free[held]];
        // Once a line can bear its share, the later ones can too, because they have at least as
        // much room per weight. Stopping here also leaves weights above zero for the division
        // below.
        if (Wide{room(free[held])} * weights >= need * line.weight) break;
        line.result = shrinking ? line.minimum : line.maximum;
        need -= room(free[held]);
        weights -= line.weight;
        // d keeps its sign while need is its size; both move toward zero by what the held line
        // gave or took.
        d += line.result - line.preferred;
    }
    for (size_t k = held; k < free.size(); ++k, ++steps) {
        Share& line = lines[free[k]];
        // With d signed, one formula serves shrinking and growing. The fraction is cut off: three
        // equal lines of 20 sharing 70 get 23 each, and one pixel stays unused.
        line.result = static_cast<int64_t>((Wide{line.preferred} * weights - Wide{d} * line.weight) / weights);
    }
    return steps;
}

void FmxTableControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    const std::vector<Line>& lines = LineSizes(vertical);
    if (lines.empty()) return;
    std::vector<Share> shares(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // Distribute changes the entries it is given, so it works on copies and the cached line
        // sizes stay as measured.
        shares[i] = {lines[i].minimum, lines[i].maximum, lines[i].preferred, weights_[vertical][i], 0};
    }
    const int64_t gap = spacing_[vertical];
    Distribute(shares, int64_t{size} - Gaps(vertical));
    std::vector<int64_t> start(lines.size());
    int64_t at = pos;
    for (size_t i = 0; i < lines.size(); ++i) {
        start[i] = at;
        at += shares[i].result + gap;
    }
    for (size_t slot = grid_.size(); slot-- > 0;) {
        FmxCellControl* cell = grid_[slot];
        if (cell == nullptr) continue;
        const size_t first = LineOf(slot, vertical), span = SpanAt(slot, vertical);
        // A spanning cell also takes the gaps between its lines: lines of 40 and 60 with a gap of
        // 3 give it 103, while the second line starts 43 after the first.
        int64_t extent = gap * static_cast<int64_t>(span - 1);
        for (size_t i = first; i < first + span; ++i) extent += shares[i].result;
        cell->SetPosSize(vertical, Clamp32(start[first]), Clamp32(extent));
    }
}
