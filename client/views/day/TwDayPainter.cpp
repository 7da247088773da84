/*
 * Draws a calendar's day view onto an output device piece by piece: header with fitted dates, time
 * ruler, grid cells, busy strips, event titles and scroll marks. The painters take their geometry
 * from grid_, where the days are columns 1 to n - 1 and columnX[n] is the right edge of the last
 * one. Busy strips come from lists that RebuildBusyRects fills out of the event pieces, so it has
 * to run again when pieces or grid change, before PaintBusyStrips. An event's title goes from
 * LayOutBoxText, which makes room for icons, through FitTitleToBox to the text engine. Later
 * drawing covers earlier drawing, so the order of fills and lines matters.
 */
#include "client/views/day/TwDayPainter.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "client/views/common/DrawingTools.h"
#include "client/views/common/TimeAndDateTexts.h"
#include "client/views/day/TwDayRuler.h"
#include "platform/gui/region.h"

namespace {

// Keeps the device's line and fill colours over a painter.
class ColorKeeper {
public:
    // Reads the colours at construction, so it has to stand before a painter's first colour
    // change. Text colour, font and clip are not kept here: painters that change those put them
    // back themselves.
    explicit ColorKeeper(gui::OutputDevice& device)
        : device_(device), line_(device.GetLineColor()), fill_(device.GetFillColor()) {}
    // Runs on whichever way the painter returns, early returns after the keeper included.
    ~ColorKeeper() {
        device_.SetLineColor(line_);
        device_.SetFillColor(fill_);
    }
    // A copy would put the colours back a second time, at the end of its own life.
    ColorKeeper(const ColorKeeper&) = delete;
    ColorKeeper& operator=(const ColorKeeper&) = delete;

private:
    // Held by reference: the device has to outlive the keeper.
    gui::OutputDevice& device_;
    gui::Color line_;
    gui::Color fill_;
};

// Intersect narrows rect itself, which is why it is taken by value: the fill then covers only what
// lies in paint. The colour is the device's fill colour, so callers set that first.
void FillCut(gui::OutputDevice& device, gui::Rect rect, const gui::Rect& paint) {
    if (!rect.Intersect(paint).IsEmpty()) FillSolidRect(device, rect, device.GetFillColor());
}

// One colour's strips with those that overlap or touch in a column joined:
// the same pixels in a few fills where hundreds of events share a day.
std::vector<gui::Rect> JoinedStrips(const std::vector<gui::Rect>& rects) {
    std::vector<gui::Rect> sorted;
    sorted.reserve(rects.size());
    for (const gui::Rect& r : rects)
        if (!r.IsEmpty()) sorted.push_back(r);
    // Column first, then top: strips that can join end up next to each other, and the pass below
    // need only look at the last one it put out.
    const auto before = [](const gui::Rect& a, const gui::Rect& b) {
        return std::tie(a.left, a.right, a.top) < std::tie(b.left, b.right, b.top);
    };
    // Pieces come by day and start: most lists are in order already.
    if (!std::is_sorted(sorted.begin(), sorted.end(), before)) std::sort(sorted.begin(), sorted.end(), before);
    std::vector<gui::Rect> out;
    for (const gui::Rect& r : sorted) {
        // Taken anew for each strip, since push_back may move the vector's storage. Edges count as
        // part of a strip, hence the + 1 below: 10..20 and 21..30 join to 10..30, while one
        // starting at 22 stays apart. The larger bottom is kept, so 20..30 inside 10..50 does not
        // shorten it.
        gui::Rect* last = out.empty() ? nullptr : &out.back();
        if (last != nullptr && last->left == r.left && last->right == r.right && r.top <= last->bottom + 1)
            last->bottom = std::max(last->bottom, r.bottom);
        else
            out.push_back(r);
    }
    return out;
}

}  // namespace

void TwDayPainter::PaintSplitter(gui::OutputDevice& device, const Colors& colors) const {
    const int32_t n = grid_.columnCount;
    // columnX[n] is read below, so n + 1 entries are needed; a grid not laid out yet paints
    // nothing.
    if (n < 1 || grid_.columnX.size() <= static_cast<size_t>(n)) return;
    ColorKeeper keep(device);
    const int32_t x1 = grid_.columnX[1];
    const int32_t xn = grid_.columnX[static_cast<size_t>(n)];
    const int32_t hh = grid_.headerHeight;
    // Both edges belong to the splitter: with a header of 60 and a splitter of 5, top is 56 and
    // the rows are 56 to 60.
    const int32_t top = hh - grid_.splitterHeight + 1;
    const auto line = [&device](gui::Color color, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        device.SetLineColor(color);
        DrawStraightLine(device, {ax, ay}, {bx, by});
    };
    device.SetFillColor(colors.face);
    device.SetLineColor(colors.face);
    // The fill goes first because the lines lie on it. The short end lines come last, as they
    // share the columns x1 - 1 and xn + 1 with the long light line.
    FillSolidRect(device, {x1 - 1, top, xn + 1, hh}, colors.face);
    line(colors.dark, x1, hh, xn, hh);
    line(colors.shadow, x1, hh - 1, xn, hh - 1);
    line(colors.light, x1 - 1, top + 1, xn + 1, top + 1);
    line(colors.dark, x1, top, xn, top);
    line(colors.shadow, x1 - 1, top, x1 - 1, top + 1);
    line(colors.shadow, x1 - 1, hh, x1 - 1, hh - 1);
    line(colors.light, xn + 1, top, xn + 1, top + 1);
    line(colors.light, xn + 1, hh, xn + 1, hh - 1);
}

// Works out where the icons go and what is left for the text, without drawing. Icons stand one
// above the other where the height allows, with the text flowing round them; otherwise they stand
// side by side and the text starts to their right.
TwDayPainter::BoxTextLayout TwDayPainter::LayOutBoxText(const gui::Rect& lr, bool reminders, bool recurring,
                                                        gui::Size iconSize) {
    BoxTextLayout out;
    out.text = lr;
    const int32_t n = (reminders ? 1 : 0) + (recurring ? 1 : 0);
    if (n == 0) return out;
    const int32_t iw = iconSize.width;
    const int32_t ih = iconSize.height;
    const int32_t width = lr.right - lr.left;
    const int32_t height = lr.bottom - lr.top;
    // With two icons of 10 by 10, a box 25 high stacks them (20 <= 25) and one 15 high puts them
    // side by side.
    out.stacked = n * ih <= height;
    // Only stacked icons are left out for lack of width. Without icons the text keeps the whole
    // box and the contour stays empty.
    out.drawIcons = n * iw < width || !out.stacked;
    if (!out.drawIcons) return out;
    out.reminderAt = {lr.left, lr.top + 1};
    // A lone recurrence icon has n - 1 = 0 and takes the first place; after a reminder it moves on
    // by one icon, down or to the right.
    out.recurrenceAt = out.stacked ? gui::Point{lr.left, lr.top + 1 + (n - 1) * ih}
                                   : gui::Point{lr.left + (n - 1) * iw, lr.top + 1};
    if (out.stacked) {
        const int32_t right = width;
        const int32_t bottom = height + 2;
        // The outline is relative to the text box's corner and leaves out the icons' corner. For
        // two icons of 10 by 10 in a box 50 wide and 25 high it is (10,-2), (50,-2), (50,27),
        // (0,27), (0,21), (10,21): lines start at 10 beside the icons and at 0 from 21 down.
        out.contour = {{iw, -2}, {right, -2}, {right, bottom}, {0, bottom}, {0, n * ih + 1}, {iw, n * ih + 1}};
    } else {
        out.text.left += n * iw;
    }
    return out;
}

// Leaves the handle strip and 2 pixels free on the left and the text margin on the other sides. In
// a small piece nothing may remain, so the caller checks for an empty result.
gui::Rect TwDayPainter::GetTextRect(const TwEventPiece& piece) const {
    const gui::Rect& r = piece.Rect;
    return {r.left + grid_.handleSize + 2, r.top + grid_.textMargin, r.right - grid_.textMargin,
            r.bottom - grid_.textMargin};
}

// Draws one piece's icons and title inside its visible part, then puts back the text colour, font
// and clip it found. Pieces that are unplaced, out of view or too low for one line of text are
// skipped before the device is touched.
void TwDayPainter::PaintPieceText(const TwEventPiece& piece, gui::OutputDevice& device) const {
    gui::TextEngine* engine = boxText.engine;
    if (engine == nullptr || piece.Rect == TwDayLayout::kNotPlaced) return;
    // A timed piece belongs to the column of its start date. A day event may start before the
    // shown dates and still reach into them, so it is tested against the day region instead.
    if (!piece.DayEvent && !grid_.IsDateShown(piece.StartDate)) return;
    const gui::Rect t = GetTextRect(piece);
    // Both edges count, so the height in rows is the difference plus one; less than one line draws
    // nothing.
    if (t.IsEmpty() || t.bottom - t.top + 1 < grid_.lineHeight) return;
    gui::Rect v = t;
    if (piece.DayEvent) {
        if (v.Intersect(grid_.GetDayRegionWindowRect()).IsEmpty()) return;
    } else {
        if (v.Intersect(boxText.visibleGrid).IsEmpty()) return;
        // Only the foot of the box shows, and it is lower than a line. With t at 100..180, the
        // view starting at 170 and lines of 14, rows 170..180 make 11 and nothing is drawn. A box
        // cut at its bottom is still drawn.
        if (v.bottom == t.bottom && v.bottom - v.top + 1 < grid_.lineHeight) return;
    }
    // The text starts at the first visible row, so a box scrolled partly away shows its title from
    // the beginning. The bottom stays the box's own: the view's lower edge cuts the drawing
    // through the clip and does not change how the title is fitted.
    gui::Rect lr = v;
    lr.bottom = t.bottom;

    // The engine draws in its own font: the device's stays as it is.
    const gui::Color text = device.GetTextColor();
    // Whether there was a clip is kept apart from the region, because having none is put back with
    // ClearClipRegion and not with a region.
    const bool wasClipped = device.IsClipped();
    const gui::Region clip = device.GetClipRegion();
    device.SetTextColor(boxText.textColor);
    // Inside the clip the paint already set: a box draws nothing outside
    // the area asked for.
    gui::Region cut = wasClipped ? clip : gui::Region(v);
    cut.Intersect(v);
    device.SetClipRegion(cut);

    // Both icons are spaced by the reminder image's size, also when only the recurrence icon is
    // shown.
    const gui::Size iconSize = boxText.reminderImage != nullptr ? boxText.reminderImage->GetSize() : gui::Size{};
    const BoxTextLayout placed = LayOutBoxText(lr, piece.HasReminders != 0, piece.IsRecurring != 0, iconSize);
    if (placed.drawIcons) {
        if (piece.HasReminders != 0 && boxText.reminderImage != nullptr)
            device.DrawImage(placed.reminderAt, *boxText.reminderImage);
        if (piece.IsRecurring != 0 && boxText.recurrenceImage != nullptr)
            device.DrawImage(placed.recurrenceAt, *boxText.recurrenceImage);
        lr = placed.text;
    }
    // The engine keeps each title's lines: a paint shapes only new ones.
    const gui::Font deviceFont = device.GetFont();
    // Fitting measures words on the device, so the device needs the font the engine will draw
    // with. The old font returns as soon as the title is fitted.
    device.SetFont(engine->GetDefaultFont());
    const gui::Size paper{lr.right - lr.left, lr.bottom - lr.top};
    // Fitting and drawing get the same paper and contour; with different ones the lines would
    // break elsewhere than where the title was measured to fit.
    const std::string title =
        FitTitleToBox(device, *engine, binding::Narrow(piece.Title), paper, placed.contour, boxText.wordWidths);
    device.SetFont(deviceFont);
    engine->DrawText(device, lr, title, paper, placed.contour);

    device.SetTextColor(text);
    if (wasClipped)
        device.SetClipRegion(clip);
    else
        device.ClearClipRegion();
}

namespace {

// Takes several bytes in UTF-8. The code below adds, finds and removes it by its byte length,
// never as one char.
constexpr std::string_view kEllipsis = "\u2026";

// The last character of a UTF-8 text, its continuation bytes with it.
void DropLastCharacter(std::string& text) {
    while (!text.empty()) {
        // Bytes of the form 10xxxxxx continue a character, so popping goes on until the lead byte
        // is gone: for C3 A9 first A9 goes, then C3, and the loop returns.
        const auto last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80) return;
    }
}

using Lines = std::vector<gui::TextEngine::PlacedLine>;
using Fits = std::function<bool(const std::string&)>;

// A word as FitTitleWords gives it: as it is where it fits, else its longest
// start that fits before an ellipsis. A start with one more character is
// never narrower, so the longest is searched for by halves rather than a
// character at a time: a cut word is measured a few times, not once for
// each character it loses.
std::string FitWord(std::string word, const Fits& fits) {
    if (fits(word)) return word;
    // For "abcdef" this becomes 0 to 5. The whole word is not listed, because it has already
    // failed even without an ellipsis.
    std::vector<size_t> ends{0};  // where each start may end: character boundaries
    for (size_t i = 1; i < word.size(); ++i)
        if ((static_cast<unsigned char>(word[i]) & 0xC0) != 0x80) ends.push_back(i);
    // ends[low] fits (the empty start is taken as fitting), ends[high] does not.
    size_t low = 0, high = ends.size();
    // Keeps low on a start that fits and high on one that does not. For "abcdef" with room for
    // three letters and the ellipsis: low 0 and high 6 try 3, which fits; 3 and 6 try 4, which
    // fails; low stays 3 and "abc" is kept after two measurings.
    while (high - low > 1) {
        const size_t mid = (low + high) / 2;
        if (fits(word.substr(0, ends[mid]) + std::string(kEllipsis))) {
            low = mid;
        } else {
            high = mid;
        }
    }
    // Where not even one character fits, low is still 0 and the ellipsis stands alone, whether or
    // not it fits itself.
    word.resize(ends[low]);
    return word + std::string(kEllipsis);
}

}  // namespace

// Returns the title as it should be drawn: long words cut to the width first, then, if not every
// line shows, the visible lines with an ellipsis at their end. If no line shows at all, the text
// comes back without being shortened to the height. Without widths, words are measured on the
// device each time.
std::string TwDayPainter::FitTitleToBox(const gui::OutputDevice& device, const gui::TextEngine& engine,
                                        std::string_view title, gui::Size paper,
                                        const std::vector<gui::Point>& contour, TwDayWordWidths* widths) {
    if (widths != nullptr) widths->Use(device);
    // Lines are placed top down: those that show are the first ones.
    const auto shown = [&paper](const Lines& placed) {
        // Stops at the first line that passes the paper's bottom; lines after it are not looked
        // at.
        size_t n = 0;
        while (n < placed.size() && placed[n].rect.bottom <= paper.height) ++n;
        return n;
    };
    // Every line shows, and none was dropped below an outline.
    const auto whole = [&shown](std::string_view text, const Lines& placed) {
        // Compares the bytes in the lines with those of the text, adding one for each change of
        // paragraph. For "ab\r\ncd" that is 2 + 2, one for the paragraph and one for the two-byte
        // break, 6 of 6. A text with bytes that no line holds counts as cut.
        if (shown(placed) != placed.size()) return false;
        size_t count = 0;
        for (size_t i = 0; i < placed.size(); ++i) {
            count += placed[i].text.size() + (i > 0 && placed[i].paragraph != placed[i - 1].paragraph ? 1 : 0);
        }
        size_t breaks = 0;  // "\r\n" is one break
        for (size_t i = 1; i < text.size(); ++i) breaks += text[i - 1] == '\r' && text[i] == '\n' ? 1 : 0;
        return count + breaks >= text.size();
    };
    std::string fitted;
    Lines lines;
    // Sets fitted and lines together, since the tests below need lines that belong to the same
    // text.
    const auto fit = [&](std::string_view text) {
        fitted = FitTitleWords(device, text, paper.width, widths);
        lines = engine.GetPlacedLines(fitted, paper, contour);
    };
    // What shows depends only on the text up to the first line that does
    // not: a long title in a small box is fitted and laid out only as far as
    // the box could show at two characters to an "n", and two words on (with
    // kept word widths, which know both). Where that all shows after all, or
    // none of it does, the whole title is.
    std::string_view start = title;
    // A title with line breaks is always fitted whole.
    if (widths != nullptr && title.find_first_of("\r\n") == std::string_view::npos) {
        const int32_t n = widths->Of(device, "n");
        const int32_t lineHeight = widths->GetLineHeight(device);
        if (n > 1 && lineHeight > 0) {
            // With an "n" of 8, a paper of 100 by 50 and lines of 14, perLine is 100 / 4 + 1 = 26
            // and most is (3 + 2) * 26 = 130 bytes. The max calls keep a negative paper size from
            // turning into a huge unsigned number.
            const size_t perLine = static_cast<size_t>(std::max(0, paper.width) / std::max(1, n / 2)) + 1;
            const size_t most = (static_cast<size_t>(std::max(0, paper.height) / lineHeight) + 2) * perLine;
            // Looks for the second space from there on. Ending at a space keeps words whole, so
            // each is fitted as it would be in the full title. Where there are not two more
            // spaces, start stays the whole title.
            size_t end = most < title.size() ? title.find(' ', most) : std::string_view::npos;
            if (end != std::string_view::npos) end = title.find(' ', end + 1);
            if (end != std::string_view::npos) start = title.substr(0, end);
        }
    }
    fit(start);
    // If all of the shortened text shows, the rest might show too, and if none shows, the text is
    // returned below as it is. Both cases need the full title; otherwise the cut lies inside what
    // was laid out.
    if (start.size() < title.size() && (shown(lines) == 0 || whole(fitted, lines))) fit(title);
    const size_t showing = shown(lines);
    if (showing == 0 || whole(fitted, lines)) return fitted;
    std::string kept;
    // Words are removed only from here on, so the lines above keep their text.
    size_t lastLine = 0;  // where the last line that shows starts in kept
    for (size_t i = 0; i < showing; ++i) {
        // A line's text does not carry the break that ended its paragraph, so it is added again.
        // Lines of one paragraph are joined without anything between them.
        if (i > 0 && lines[i].paragraph != lines[i - 1].paragraph) kept += '\n';
        lastLine = kept.size();
        kept += lines[i].text;
    }
    // Whole words go from the last line's end until the ellipsis fits; its
    // only word is cut instead.
    for (;;) {
        while (kept.size() > lastLine && (kept.back() == ' ' || kept.back() == '\n')) kept.pop_back();
        // Taken off before a new one is added, so the title never ends in two.
        if (kept.ends_with(kEllipsis)) kept.resize(kept.size() - kEllipsis.size());  // a word cut already
        // Nothing is left of the last line, so the ellipsis stands there alone. Each failed round
        // takes something off that line, so the loop gets here at the latest.
        if (kept.size() <= lastLine) return kept + std::string(kEllipsis);
        std::string candidate = kept + std::string(kEllipsis);
        // The candidate is laid out again because the added ellipsis can push the last word onto a
        // line that no longer shows.
        if (whole(candidate, engine.GetPlacedLines(candidate, paper, contour))) return candidate;
        // A last line "call the office" that is too long with the ellipsis is tried next as "call
        // the". A space at or before the line's start is no use: cutting there would take the
        // whole line, so its one word loses characters instead.
        const size_t space = kept.rfind(' ');
        if (space != std::string::npos && space > lastLine) {
            kept.resize(space);
        } else {
            DropLastCharacter(kept);
        }
    }
}

// Cuts each word that is wider than the width on its own and leaves the rest of the title alone.
// Words end at a space only, and each space is copied, so runs of spaces keep their length. Line
// breaking is left to the engine.
std::string TwDayPainter::FitTitleWords(const gui::OutputDevice& device, std::string_view title, int32_t width,
                                        TwDayWordWidths* widths) {
    if (widths != nullptr) widths->Use(device);
    // The layout's advances are fractions, the device's whole pixels: a
    // pixel spare keeps a word that fits from breaking in two.
    // With kept widths a plain ASCII word narrower than width even were
    // each of its characters the font's widest fits unmeasured.
    const int32_t widest = widths != nullptr ? widths->GetWidestCharacter(device) : 0;
    const auto fits = [&device, width, widths, widest](const std::string& text) {
        // With a widest character of 11 and a width of 100, eight characters pass unmeasured (8 *
        // 12 = 96) and nine are measured. The product is 64 bits wide so a very long word cannot
        // overflow it. Without kept widths widest is 0 and every word is measured.
        if (widest > 0 && static_cast<int64_t>(text.size()) * (widest + 1) < width &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
            return true;
        }
        // Less than, not equal: this is the spare pixel.
        return (widths != nullptr ? widths->Of(device, text) : device.GetTextSize(text).width) < width;
    };
    std::string out;
    size_t at = 0;
    for (;;) {
        // The last word has no space after it, and min turns "not found" into the title's end. A
        // title ending in a space gives one last empty word, for which at equals the size, a
        // position substr allows.
        const size_t end = std::min(title.find(' ', at), title.size());
        out += FitWord(std::string(title.substr(at, end - at)), fits);
        if (end == title.size()) return out;
        out += ' ';
        at = end + 1;
    }
}

// Measures in whatever font the device has at the call; PaintHeader sets the event font before it
// asks for a form.
uint16_t TwDayPainter::ChooseTitleForm(const gui::OutputDevice& device) const {
    return ChooseTitleForm(device, gui::Settings::GetInternational());
}

// Finds one date form for all columns by passing each shown date on with the form the one before
// it ended with. Returns 0 where the grid has no columns laid out.
uint16_t TwDayPainter::ChooseTitleForm(const gui::OutputDevice& device, const gui::International& international) const {
    const int32_t n = grid_.columnCount;
    if (n < 1 || grid_.columnX.size() <= static_cast<size_t>(n)) return 0;
    const auto x = [this](int32_t i) { return grid_.columnX[static_cast<size_t>(i)]; };
    int32_t narrowest = x(n) - x(0);
    // The same room PaintHeader gives a title: for a column 100 wide (200 - 8) / 3 = 64 here and 2
    // * 96 / 3 = 64 there. If one formula changes, the other has to follow, or the form is chosen
    // for a width the titles do not get.
    for (int32_t i = 1; i < n; ++i) narrowest = std::min(narrowest, (2 * (x(i + 1) - x(i)) - 8) / 3);
    const std::vector<tools::Date>& dates = grid_.shownDates;
    uint16_t form = 5;
    // Column i shows dates[i - 1], as column 0 holds no day. Form 0 ends the search at once.
    for (int32_t i = 1; i < n && form != 0 && static_cast<size_t>(i - 1) < dates.size(); ++i)
        FormatDateFitted(form, dates[static_cast<size_t>(i - 1)], narrowest, device, form, international);
    return form;
}

// The corner left of the first day, in the row of the titles. PaintHeader places its mark by this
// same rect.
gui::Rect TwDayPainter::GetCornerButtonRect() const {
    const int32_t x1 = grid_.columnX.size() > 1 ? grid_.columnX[1] : 0;
    return {2, 3, x1 - 1, grid_.headerRowHeight - 2};
}

// Paints grounds first, then the day bands, then the lines over both and the date titles last.
// zoneTitles may be null; if the second zone is shown and it is not, it has to point at two
// strings.
void TwDayPainter::PaintHeader(gui::OutputDevice& device, int32_t width, const Colors& colors, tools::Date today,
                               const std::string* zoneTitles) const {
    const int32_t n = grid_.columnCount;
    if (n < 1 || grid_.columnX.size() <= static_cast<size_t>(n)) return;
    ColorKeeper keep(device);
    const gui::Color text = device.GetTextColor();
    const auto x = [this](int32_t i) { return grid_.columnX[static_cast<size_t>(i)]; };
    const int32_t h0 = grid_.headerRowHeight;
    const int32_t hh = grid_.headerHeight;
    const int32_t d = grid_.dayRegionHeight;
    const int32_t w = width;
    // Sets fill and line colour alike, so that a filled shape gets no edge in another colour.
    const auto fill = [&device](gui::Color color) {
        device.SetFillColor(color);
        device.SetLineColor(color);
    };
    const auto line = [&device](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
        DrawStraightLine(device, {ax, ay}, {bx, by});
    };

    fill(colors.face);
    device.SetTextColor(colors.dark);
    FillSolidRect(device, {0, 0, w, h0}, colors.face);
    FillSolidRect(device, {1, 0, x(1) - 1, h0}, colors.face);
    FillSolidRect(device, {x(n) + 1, 0, w - 1, h0}, colors.face);
    const gui::Rect mark = CornerMarkRect(GetCornerButtonRect());
    if (!mark.IsEmpty()) {
        // A triangle pointing down, filling the mark's square.
        fill(colors.dark);
        device.DrawPolygon({{mark.left, mark.top}, {mark.right, mark.top}, {(mark.left + mark.right) / 2, mark.bottom}});
        fill(colors.face);
    }
    FillSolidRect(device, {x(n) + 1, h0, w - 1, hh}, colors.face);
    FillSolidRect(device, {1, h0 + 1, x(1) - 1, hh}, colors.face);
    if (grid_.secondZoneShown && zoneTitles != nullptr) {
        // With x(0) at 0 and x(1) at 61, half is 30: title 0 is centred in 1..31 and title 1 in
        // 31..61.
        const int32_t half = (x(1) - x(0) - 1) / 2;
        for (int32_t k = 1; k >= 0; --k) {
            device.DrawText(gui::Rect{x(0) + 1 + k * half, 0, x(0) + 1 + (k + 1) * half, hh - 3},
                            zoneTitles[k], gui::kTextCenter | gui::kTextVCenter);
        }
    }
    // Reaches onto the next column's line at x(i + 1). That line is drawn after the bands, so the
    // order has to stay.
    const auto band = [&](int32_t i) { return gui::Rect{x(i) + 1, h0 + 1, x(i + 1), h0 + d}; };
    const auto fillBands = [&](gui::Color color, bool (*match)(int16_t)) {
        fill(color);
        for (int32_t i = n - 1; i >= 1; --i) {
            // dayKinds is indexed by column, not by date, so day i reads entry i. Columns beyond
            // its end are skipped.
            const size_t k = static_cast<size_t>(i);
            if (k < grid_.dayKinds.size() && match(grid_.dayKinds[k])) FillSolidRect(device, band(i), color);
        }
    };
    if (grid_.daySelectionActive) fillBands(colors.selection, [](int16_t k) { return k > 0; });
    fillBands(colors.face, [](int16_t k) { return k == TwDayGrid::kWeekend; });
    fillBands(colors.light, [](int16_t k) { return k == TwDayGrid::kWeekday; });

    // From here on lines only. Shadow and light ones lie a pixel apart in pairs, which gives the
    // separators their raised look; where lines cross, the later one shows.
    device.SetLineColor(colors.shadow);
    for (int32_t i = 1; i < n; ++i) line(x(i), h0 + 1, x(i), h0 + d);
    line(x(0) + 2, hh - 1, x(1) - 3, hh - 1);
    line(x(1), h0 - 1, x(n), h0 - 1);
    line(x(0) + 2, h0 - 1, x(1) - 3, h0 - 1);
    line(x(n) + 3, h0 - 1, w - 3, h0 - 1);
    device.SetLineColor(colors.light);
    line(x(n) + 3, h0, w - 3, h0);
    line(x(0) + 2, h0, x(1) - 3, h0);
    line(x(0), 1, w, 1);
    device.SetLineColor(colors.dark);
    line(x(1), h0, x(n), h0);
    device.SetLineColor(colors.shadow);
    line(x(1) - 1, 3, x(1) - 1, h0 - 3);
    for (int32_t i = 2; i <= n; ++i) line(x(i), 3, x(i), h0 - 3);
    device.SetLineColor(colors.light);
    line(x(0), 1, x(0), hh);
    line(x(1), 3, x(1), h0 - 3);
    for (int32_t i = 2; i <= n; ++i) line(x(i) + 1, 3, x(i) + 1, h0 - 3);
    device.SetLineColor(colors.dark);
    line(x(1), h0, x(1), hh);
    line(x(n), h0, x(n), hh);
    device.SetLineColor(colors.light);
    line(x(n) + 1, h0 - 1, x(n) + 1, hh);
    device.SetLineColor(colors.shadow);
    line(x(1) - 1, h0 - 1, x(1) - 1, hh);

    // One form for every title: the longest that fits the narrowest column.
    const gui::Font font = device.GetFont();
    // Has to come before ChooseTitleForm, which measures with the device's font.
    device.SetFont(grid_.eventFont);
    const std::vector<tools::Date>& dates = grid_.shownDates;
    // The locale's names are read once for all the titles.
    const gui::International international = gui::Settings::GetInternational();
    uint16_t form = ChooseTitleForm(device, international);
    gui::Font emphasised = grid_.eventFont;
    emphasised.underline = true;
    emphasised.weight = 8;
    for (int32_t i = 1; i < n && static_cast<size_t>(i - 1) < dates.size(); ++i) {
        const tools::Date date = dates[static_cast<size_t>(i - 1)];
        const int32_t left = x(i) + 2;
        const int32_t right = x(i + 1) - 2;
        const int32_t room = 2 * (right - left) / 3;
        const bool isToday = date == today;
        // Fitted in the plain event font for today as well; the emphasised font is set only
        // afterwards, for measuring and drawing.
        const std::string title = FormatDateFitted(form, date, room, device, form, international);
        // Keeps a title wider than its column out of the neighbouring ones.
        device.SetClipRegion(gui::Region(gui::Rect{left, 3, right, h0 - 2}));
        if (isToday) device.SetFont(emphasised);
        const int32_t tw = device.GetTextSize(title).width;
        // Room is two thirds of the column, so three quarters of it is the column's middle. With
        // left 102, right 198 and a title 40 wide: room 64, 102 + 48 - 20 - 1 = 129. A title too
        // wide to centre starts at left, so its beginning shows.
        device.DrawText(gui::Point{std::max(left, left + (3 * room) / 4 - tw / 2 - 1), 3}, title);
        if (isToday) device.SetFont(grid_.eventFont);
    }
    device.SetFont(font);
    device.ClearClipRegion();
    device.SetTextColor(text);
}

// Paints one ruler column, or two with the second zone shown. The last half, n - 1, has offset 0
// and the other is moved by the zones' difference; with one column its offset is 0 whatever
// offsetMinutes says.
void TwDayPainter::PaintRuler(gui::OutputDevice& device, const gui::Rect& paint, const Colors& colors, bool clock24,
                              int32_t offsetMinutes) const {
    const int32_t n = grid_.secondZoneShown ? 2 : 1;
    for (int32_t k = n - 1; k >= 0; --k) {
        const int32_t offset = k == n - 1 ? 0 : TwDayRuler::NormaliseOffset(offsetMinutes);
        // Turns the offset into pixels by way of a time of day: 90 minutes become 1:30 and then
        // its y. The casts to unsigned need an offset of zero or more, hence the normalising
        // before.
        const int32_t shift = grid_.TimeToY(tools::Time(static_cast<uint32_t>(offset / 60),
                                                        static_cast<uint32_t>(offset % 60)));
        PaintRulerColumn(device, k, shift, paint, colors, clock24);
    }
}

// Paints one half of the ruler moved down by shift pixels, with marks that leave the bottom coming
// back at the top. Marks go first, then the ground between them, then the hour labels with their
// own ground.
void TwDayPainter::PaintRulerColumn(gui::OutputDevice& device, int32_t half, int32_t shift, const gui::Rect& paint,
                                    const Colors& colors, bool clock24) const {
    if (paint.top == paint.bottom && paint.left == paint.right) return;
    const int32_t rows = grid_.rowCount;
    if (rows < 1 || grid_.rowY.size() <= static_cast<size_t>(rows)) return;
    ColorKeeper keep(device);
    const gui::Color text = device.GetTextColor();
    const gui::Font font = device.GetFont();
    int32_t l = 0;
    int32_t rt = 0;
    TwDayRuler::HalfSpan(grid_, half, l, rt);
    const int32_t g = grid_.rulerDigitsWidth;
    // At least 1, because the loops below step by it and would never end at 0.
    const int32_t sph = std::max(grid_.slotsPerHour, 1);
    // The height that marks wrap round. It is also a divisor, so the loops that use it run only
    // when it is above 0.
    const int32_t m = grid_.gridSize.height - 1;
    // Held at the last row, since a final hour may have fewer slots than the others.
    const auto y = [this, rows](int32_t j) { return grid_.rowY[static_cast<size_t>(std::min(j, rows))]; };
    const auto wrap = [m](int32_t v) { return TwDayRuler::Wrap(v, m); };
    const auto within = [&paint](int32_t v) { return paint.top <= v && v <= paint.bottom; };
    const auto hline = [&](gui::Color color, int32_t from, int32_t to, int32_t at) {
        if (!within(at)) return;
        device.SetLineColor(color);
        DrawStraightLine(device, {from, at}, {to, at});
    };
    device.SetTextColor(colors.dark);
    device.SetLineColor(colors.shadow);
    DrawStraightLine(device, {rt - 1, paint.top}, {rt - 1, paint.bottom});
    if (half == 0) {
        device.SetLineColor(colors.light);
        DrawStraightLine(device, {l - 1, paint.top}, {l - 1, paint.bottom});
    }
    if (m > 0) {
        // Each hour gets a shadow line with a light one right under it. With four slots an hour
        // these stand at rows 1, 5, 9 and so on; the shorter slot lines below, which start right
        // of the digits, stand at 2, 3, 4, 6 and so on.
        for (int32_t j = 1; j <= rows; j += sph) {
            hline(colors.shadow, l + 1, rt - 3, wrap(shift + y(j) - 1));
            hline(colors.light, l + 1, rt - 3, wrap(shift + y(j)));
        }
        for (int32_t h0 = 1; sph > 1 && h0 < rows; h0 += sph) {
            for (int32_t s = 1; s < sph; ++s) hline(colors.shadow, l + g, rt - 3, wrap(shift + y(h0 + s)));
        }
    }
    device.SetLineColor(colors.face);
    device.SetFillColor(colors.face);
    DrawStraightLine(device, {l, paint.top}, {l, paint.bottom});
    DrawStraightLine(device, {rt - 2, paint.top}, {rt - 2, paint.bottom});
    for (int32_t h0 = 1; m > 0 && sph > 1 && h0 < rows; h0 += sph) {
        for (int32_t s = 1; s < sph; ++s) {
            // Fills between two slot lines and spares both: lines at 20 and 40 give 21..39. The
            // hour's last slot ends one earlier, at 38, because the next hour's shadow line lies
            // at 39.
            gui::Rect r{l + g, (shift + y(h0 + s) + 1) % m, rt - 2, (shift + y(h0 + s + 1) - 1) % m};
            if (s == sph - 1) --r.bottom;
            if (r.bottom < r.top) {
                FillCut(device, {r.left, r.top, r.right, y(rows)}, paint);
                FillCut(device, {r.left, y(0), r.right, r.bottom}, paint);
            } else {
                FillCut(device, r, paint);
            }
        }
    }
    hline(colors.face, l + 1, rt - 2, y(rows) + 1);

    device.SetFont(grid_.eventFont);
    // Measured in the event font, which therefore has to be set before this line.
    const int32_t fullWidth = device.GetTextSize("12:00").width;
    const gui::Font hourFont = grid_.GetHourFont();
    for (const TwDayRuler::Label& label : TwDayRuler::Labels(grid_, half, shift, clock24, fullWidth)) {
        gui::Rect r = label.rect;
        // Only the ground and the clip are cut to the painted rows. The text keeps its own
        // textTop, so a label painted in parts joins up.
        r.top = std::max(r.top, paint.top);
        r.bottom = std::min(r.bottom, paint.bottom);
        // Tested on a copy, as Intersect changes its object and r is still needed for the fill.
        if (gui::Rect(r).Intersect(paint).IsEmpty()) continue;
        // The label before left its clip set, and this one's ground would be cut by it.
        device.ClearClipRegion();
        device.SetLineColor(colors.face);
        device.SetFillColor(colors.face);
        FillSolidRect(device, r, colors.face);
        device.SetClipRegion(gui::Region(r));
        if (label.hourFont) device.SetFont(hourFont);
        if (label.rightAligned) {
            device.DrawTextEndingAt(gui::Point{label.x, label.textTop}, label.text);
        } else {
            device.DrawText(gui::Point{label.x, label.textTop}, label.text);
        }
        if (label.hourFont) device.SetFont(grid_.eventFont);
    }
    device.ClearClipRegion();
    device.SetFont(font);
    device.SetTextColor(text);
}

// Draws the row lines, then the column lines over them, then fills the cells. Cells run over
// columns 1 to n - 1 and rows 1 to rows - 1, and the fill is cut to paint.
void TwDayPainter::PaintGridBody(gui::OutputDevice& device, const gui::Rect& paint, const Colors& colors) const {
    if (paint.top == paint.bottom && paint.left == paint.right) return;
    const int32_t n = grid_.columnCount;
    const int32_t rows = grid_.rowCount;
    if (n < 1 || grid_.columnX.size() <= static_cast<size_t>(n) || grid_.rowY.size() <= static_cast<size_t>(rows))
        return;
    ColorKeeper keep(device);
    const auto x = [this](int32_t i) { return grid_.columnX[static_cast<size_t>(i)]; };
    const auto y = [this](int32_t j) { return grid_.rowY[static_cast<size_t>(j)]; };
    const int32_t b = grid_.busyStripWidth;
    const auto within = [&paint](int32_t v) { return paint.top <= v && v <= paint.bottom; };

    device.SetLineColor(colors.shadow);
    for (int32_t j = 1; j <= rows; ++j) {
        if (within(y(j))) DrawStraightLine(device, {x(1) + b + 1, y(j)}, {x(n) - 1, y(j)});
    }
    if (within(y(rows) + 1)) {
        device.SetLineColor(colors.light);
        DrawStraightLine(device, {x(1), y(rows) + 1}, {x(n), y(rows) + 1});
    }
    const int32_t t = std::max(grid_.gridRect.top, paint.top);
    const int32_t bottom = std::min(grid_.gridRect.bottom, paint.bottom);
    device.SetLineColor(colors.dark);
    for (int32_t i = 1; i < n; ++i) {
        DrawStraightLine(device, {x(i), t}, {x(i), bottom});
        // A second line at x(i) + b closes off the busy strip. PaintBusyStrips fills from x + 1 to
        // x + b - 1, just between the two, so both must use the same width.
        DrawStraightLine(device, {x(i) + b, t}, {x(i) + b, bottom});
    }
    DrawStraightLine(device, {x(n), t}, {x(n), bottom});
    device.SetLineColor(colors.light);
    DrawStraightLine(device, {x(n) + 1, t}, {x(n) + 1, bottom});

    const auto fillCells = [&](gui::Color color, bool (*match)(int16_t)) {
        device.SetLineColor(color);
        device.SetFillColor(color);
        for (int32_t i = n - 1; i >= 1; --i) {
            for (int32_t j = rows - 1; j >= 1; --j) {
                if (match(grid_.GetCellState({i, j}))) FillCut(device, grid_.CellRect(i, j), paint);
            }
        }
    };
    // States above 0 count as selected only while a time selection is active; otherwise this pass
    // is left out.
    if (grid_.timeSelectionActive) fillCells(colors.selection, [](int16_t s) { return s > 0; });
    fillCells(colors.face, [](int16_t s) { return s == TwDayGrid::kFreeTime; });
    fillCells(colors.light, [](int16_t s) { return s == TwDayGrid::kWorkTime; });
}

// Adds one step for each row after the first and starts again past midnight. From 8:00 with
// half-hour steps and 49 rows, 32 steps reach 24:00, the next gives 0:30 and the last 8:00.
tools::Time TwDayPainter::GetLastSlotEnd(const TwDayGrid& grid) {
    const int32_t step = grid.rasterStep.GetWholeSeconds();
    int32_t seconds = grid.firstSlotTime.GetWholeSeconds();
    for (int32_t i = 1; i < grid.rowCount; ++i) {
        seconds += step;
        // Greater, not equal: an end at exactly midnight stays 24:00. As 0:00 it would stand at
        // the start of the day.
        if (seconds > 24 * 3600) seconds -= 24 * 3600;
    }
    // Reached when the first slot is at 0:00 and no step was added.
    if (seconds == 0) seconds = 24 * 3600;
    return tools::Time(static_cast<uint32_t>(seconds / 3600), static_cast<uint32_t>(seconds / 60 % 60),
                       static_cast<uint32_t>(seconds % 60));
}

namespace {

// The strip rectangles of the pieces (see CollectBusyRects), each added to
// the list listOf gives for its busy type (null: none).
template <typename ListOf>
void CollectStrips(const TwDayGrid& grid, const TwEventPieceList& timedPieces, const TwEventPieceList& dayPieces,
                   ListOf listOf) {
    const int32_t b = grid.busyStripWidth;
    for (uint16_t i = 0; i < timedPieces.Count(); ++i) {
        const TwEventPiece& p = *timedPieces.At(i);
        // A null list leaves the piece out before its date or position is looked at.
        std::vector<gui::Rect>* list = listOf(p.BusyType);
        if (list == nullptr || !grid.IsDateShown(p.StartDate)) continue;
        const int32_t x = grid.ColumnLeft(p.StartDate);
        list->push_back({x + 1, grid.TimeToY(p.StartTime), x + b - 1, grid.TimeToY(p.EndTime)});
    }
    // Day events have no times of their own here: their strips run from the first slot to the end
    // of the last one.
    const int32_t top = grid.TimeToY(grid.firstSlotTime);
    const int32_t bottom = grid.TimeToY(TwDayPainter::GetLastSlotEnd(grid));
    for (uint16_t i = 0; i < dayPieces.Count(); ++i) {
        const TwEventPiece& p = *dayPieces.At(i);
        std::vector<gui::Rect>* list = listOf(p.BusyType);
        if (list == nullptr) continue;
        // Only the shown dates of the range: an event running for years
        // costs no more than the shown week.
        for (const tools::Date date : grid.shownDates) {
            // Both ends count: a piece from the 3rd to the 5th gives a strip in each of the three
            // columns that is shown.
            if (date < p.StartDate || date > p.EndDate) continue;
            const int32_t x = grid.ColumnLeft(date);
            list->push_back({x + 1, top, x + b - 1, bottom});
        }
    }
}

}  // namespace

// Gives the strips of a single busy type and replaces what the list held. RebuildBusyRects does
// the same for the painter's own lists.
void TwDayPainter::CollectBusyRects(std::vector<gui::Rect>& list, uint16_t busyType, const TwDayGrid& grid,
                                    const TwEventPieceList& timedPieces, const TwEventPieceList& dayPieces) {
    list.clear();
    CollectStrips(grid, timedPieces, dayPieces,
                  [&list, busyType](uint16_t type) { return type == busyType ? &list : nullptr; });
}

// Keeps the strips as rectangles in pixels, so they are out of date once a piece moves or the
// grid's columns or rows change.
void TwDayPainter::RebuildBusyRects(const TwEventPieceList& timedPieces, const TwEventPieceList& dayPieces) {
    // One pass over the pieces for the three types: a week holds thousands.
    std::vector<gui::Rect>* const lists[] = {&busyRects2, &busyRects3, &busyRects4};
    for (std::vector<gui::Rect>* list : lists) list->clear();
    CollectStrips(grid_, timedPieces, dayPieces, [&lists](uint16_t type) {
        // Types 2, 3 and 4 map to entries 0, 1 and 2. Pieces of another type get no strip, and the
        // ground colour shows in their place.
        return type >= 2 && type <= 4 ? lists[type - 2] : nullptr;
    });
}

// Lays the ground colour over each day's strip and the busy types on top of it. Types are painted
// in the order 2, 3, 4, so where events overlap the higher one shows.
void TwDayPainter::PaintBusyStrips(gui::OutputDevice& device, const gui::Rect& paint) const {
    ColorKeeper keep(device);
    const int32_t b = grid_.busyStripWidth;
    const int32_t top = grid_.TimeToY(grid_.firstSlotTime);
    const int32_t bottom = grid_.TimeToY(GetLastSlotEnd(grid_));
    device.SetFillColor(busyStripColor);
    device.SetLineColor(busyStripColor);
    // The smaller of the two bounds: columnCount may be larger than what columnX holds.
    const int32_t last = std::min<int32_t>(grid_.columnCount - 1, static_cast<int32_t>(grid_.columnX.size()) - 1);
    for (int32_t i = last; i >= 1; --i) {
        const int32_t x = grid_.columnX[static_cast<size_t>(i)];
        FillCut(device, {x + 1, top, x + b - 1, bottom}, paint);
    }
    const std::pair<const std::vector<gui::Rect>*, uint16_t> lists[] = {
        {&busyRects2, 2}, {&busyRects3, 3}, {&busyRects4, 4}};
    for (const auto& [rects, type] : lists) {
        device.SetFillColor(GetBusyTypeColor(type));
        device.SetLineColor(GetBusyTypeColor(type));
        for (const gui::Rect& r : JoinedStrips(*rects)) FillCut(device, r, paint);
    }
    if (grid_.rowY.size() > 1 && static_cast<size_t>(grid_.columnCount) < grid_.columnX.size() &&
        grid_.rowY[1] >= paint.top) {
        // Drawn last, so that no strip covers the line along the first row.
        const int32_t y = grid_.rowY[1];
        device.SetLineColor(darkColor);
        DrawStraightLine(device, {grid_.columnX[1], y}, {grid_.columnX[static_cast<size_t>(grid_.columnCount)], y});
    }
}

// Only the first name of a comma-separated list counts: "Work,Home" is looked up as "Work". The
// match is exact, spaces and case included.
gui::Color TwDayPainter::GetCategoryColor(const TwViewCategoryColorObjectList& colors,
                                          const binding::UString& categories, gui::Color fallback) {
    const std::u16string_view text = categories.View();
    // Without a comma find gives npos, and substr then takes the whole text.
    const std::u16string_view first = text.substr(0, text.find(u','));
    // No categories, no colour entry: an entry named by nothing colours nothing.
    if (first.empty()) return fallback;
    // Goes from the end, so of two entries with the same name the later one wins. The counter
    // stays one above the index because an unsigned one could not go below 0 to end the loop.
    for (uint16_t i = colors.Count(); i > 0; --i) {
        const TwViewCategoryColorObject* entry = colors.At(static_cast<uint16_t>(i - 1));
        if (entry != nullptr && entry->Category.View() == first)
            return entry->Color;
    }
    return fallback;
}

// Gives each piece the colour of its category now and reports the bounds of those that changed, so
// the caller can repaint just them. The invalidate function may be empty.
void TwDayPainter::UpdatePieceColors(TwDayLayout& layout, const TwViewCategoryColorObjectList& colors,
                                     gui::Color fallback, const std::function<void(const gui::Rect&)>& invalidate) {
    for (TwEventPieceList* list : {&layout.timedEventPieces, &layout.dayEventPieces}) {
        for (uint16_t i = list->Count(); i > 0; --i) {
            TwEventPiece& piece = *list->At(static_cast<uint16_t>(i - 1));
            const gui::Color color = GetCategoryColor(colors, piece.Categories, fallback);
            if (color == piece.Color) continue;
            piece.Color = color;
            if (invalidate) invalidate(layout.EventBounds(piece, piece.DayEvent != 0));
        }
    }
}

// Places a square of 30 percent of the button's height. For a button from (2,3) to (60,22), w is
// 59 and h is 20: s is 6, left 29 - 3 = 26 and top 3 + 7 + 1 = 11, so the mark is 26..31 by
// 11..16.
gui::Rect TwDayPainter::CornerMarkRect(const gui::Rect& button) {
    const int32_t w = button.IsEmpty() ? 0 : button.right - button.left + 1;
    const int32_t h = button.IsEmpty() ? 0 : button.bottom - button.top + 1;
    const int32_t s = (30 * h) / 100;
    gui::Rect mark{w / 2 - (30 * h) / 200, button.top + (70 * h) / 200 + 1, gui::Rect::kEmpty, gui::Rect::kEmpty};
    // A button lower than 4 rows gives s = 0. Right and bottom then stay at kEmpty, and
    // PaintHeader draws no mark.
    if (s > 0) {
        mark.right = mark.left + s - 1;
        mark.bottom = mark.top + s - 1;
    }
    return mark;
}

// Fills what lies between the end of the rows and the bottom of the area, under a light line along
// the edge. Nothing is done when the rows reach down to lastRow.
void TwDayPainter::PaintBelowGrid(gui::OutputDevice& device, const gui::Rect& paint, int32_t width, int32_t lastRow,
                                  int32_t visibleBottom, gui::Color light, gui::Color face) {
    if (visibleBottom >= lastRow) return;
    ColorKeeper keep(device);
    device.SetLineColor(light);
    DrawStraightLine(device, {0, visibleBottom}, {width - 1, visibleBottom});
    device.SetLineColor(face);
    device.SetFillColor(face);
    FillCut(device, {0, visibleBottom + 1, width - 1, lastRow}, paint);
}

// Draws a mark's lines clipped to its strip and puts the clip back afterwards. With invert the
// pixels under the lines are reversed, so a pixel hit by two lines would turn back: the lines of
// one mark must not overlap.
void TwDayPainter::DrawMarkLines(gui::OutputDevice& device, const gui::Rect& strip, bool invert,
                                 const std::vector<std::pair<gui::Point, gui::Point>>& lines) const {
    const bool hadClip = device.IsClipped();
    const gui::Region savedClip = device.GetClipRegion();
    ColorKeeper keep(device);
    device.SetClipRegion(gui::Region(strip));
    if (invert) {
        device.SetRasterMode(gui::kRasterInvert);
    } else {
        device.SetLineColor(darkColor);
        device.SetFillColor(darkColor);
    }
    for (const auto& [from, to] : lines) DrawStraightLine(device, from, to);
    // The raster mode is not read beforehand: the device is in paint mode afterwards whatever it
    // had.
    device.SetRasterMode(gui::kRasterPaint);
    if (hadClip)
        device.SetClipRegion(savedClip);
    else
        device.ClearClipRegion();
}

// Builds an arrowhead of three lines, 1, 3 and 5 pixels wide, from its tip. With handleSize 8,
// strip.right 50 and y 100, cx is 46; the one for above has its tip at 103 and widens down to 105,
// the one for below has its tip at 95 and widens up to 93.
void TwDayPainter::DrawContinuesMark(gui::OutputDevice& device, int32_t y, const gui::Rect& strip, bool invert,
                                     bool below) {
    const int32_t cx = strip.right - (grid_.handleSize - 2) / 2 - 1;
    const int32_t d = below ? -1 : 1;
    const int32_t tip = below ? y - 5 : y + 3;
    DrawMarkLines(device, strip, invert,
                  {{{cx, tip}, {cx, tip}},
                   {{cx - 1, tip + d}, {cx + 1, tip + d}},
                   {{cx - 2, tip + 2 * d}, {cx + 2, tip + 2 * d}}});
}

void TwDayPainter::DrawContinuesAbove(gui::OutputDevice& device, const gui::Rect& strip, bool colorDiffers) {
    DrawContinuesMark(device, strip.top, strip, colorDiffers, false);
}

void TwDayPainter::DrawContinuesBelow(gui::OutputDevice& device, const gui::Rect& strip, bool colorDiffers) {
    DrawContinuesMark(device, strip.bottom, strip, colorDiffers, true);
}

// An arrow pointing up on the busy strip: the head takes y + 3 to y + 5 and the stem starts at y +
// 6. The two must stay apart, as the mark is always inverted.
void TwDayPainter::DrawMoreAboveMark(gui::OutputDevice& device, int32_t y, const gui::Rect& strip) {
    const int32_t cx = strip.right - (grid_.busyStripWidth - 2) / 2 - 1;
    DrawMarkLines(device, strip, true,
                  {{{cx, y + 11}, {cx, y + 6}},
                   {{cx, y + 3}, {cx, y + 3}},
                   {{cx - 1, y + 4}, {cx + 1, y + 4}},
                   {{cx - 2, y + 5}, {cx + 2, y + 5}}});
}

// The same arrow pointing down, measured up from y: the tip is at y - 5, the head ends at y - 7
// and the stem goes from y - 8 to y - 13, again with no row shared.
void TwDayPainter::DrawMoreBelowMark(gui::OutputDevice& device, int32_t y, const gui::Rect& strip) {
    const int32_t cx = strip.right - (grid_.busyStripWidth - 2) / 2 - 1;
    DrawMarkLines(device, strip, true,
                  {{{cx, y - 13}, {cx, y - 8}},
                   {{cx, y - 5}, {cx, y - 5}},
                   {{cx - 1, y - 6}, {cx + 1, y - 6}},
                   {{cx - 2, y - 7}, {cx + 2, y - 7}}});
}
