// What one import stored and what it left out, told to the user in one box:
// the count of items stored (new ones and replaced ones apart when any
// replaced a stored item) and of those it removed, then each skipped line
// with its number (the first kMaxListed; the rest counted) and notes on
// whole objects left out.
// Every import of items or addresses ends with one, so nothing a file held
// vanishes without a word.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TwVCObjects;
class TwVCalendar;

namespace gui {
class Window;
}

class TwImportReport {
public:
    // Lines named in the box; more are counted.
    static constexpr size_t kMaxListed = 20;
    // The note of an import the user said no to when asked.
    static constexpr char kDeclinedNote[] = "nothing of the file was imported: you said no";

    // what names the items in the text ("events", "addresses").
    explicit TwImportReport(std::string what);
    // "1 event", "2 events": a count with its noun, one of those reports
    // use, given in the plural.
    static std::string Counted(uint64_t count, std::string_view plural);

    void SetStored(uint32_t count) { stored_ = count; }
    // Of the stored, those that replaced (or, a reply, changed) an item the
    // calendar held: the text then tells new ones and replaced ones apart.
    void SetReplaced(uint32_t count) { replaced_ = count; }
    // Items the import removed from the calendar (cancels), told apart.
    void SetRemoved(uint32_t count) { removed_ = count; }
    void AddSkippedLine(uint32_t line, const std::string& why);
    // Something left out that has no line of its own.
    void AddNote(const std::string& text);
    // The parse's skipped lines, broken objects and notes.
    void AddParseProblems(const TwVCObjects& parsed);
    // The parse's problems, the rows refused and the list entries left out.
    void AddImportProblems(const TwVCalendar& exchange);
    // "N entries of source were not imported: the calendar refused them";
    // nothing for 0.
    void AddRefused(uint32_t count, std::string_view source);

    bool HasSkipped() const { return listed_ + unlisted_ > 0; }
    std::string GetText() const;
    // "Left out:" and the list; empty when nothing was skipped.
    std::string GetSkippedText() const;

    // A box over parent, a warning when anything was skipped.
    void Show(const gui::Window& parent) const;
    // The same box on a later turn, for drop and paste handlers.
    void Post() const;

private:
    void Add(const std::string& line);

    std::string what_;
    uint32_t stored_ = 0;
    uint32_t replaced_ = 0;
    uint32_t removed_ = 0;
    std::vector<std::string> lines_;
    size_t listed_ = 0;
    size_t unlisted_ = 0;
};
