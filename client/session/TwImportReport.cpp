#include "client/session/TwImportReport.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "core/vcal/TwVCObjects.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/window.h"

namespace {

constexpr char kStored[] = "Imported: ";
constexpr char kRemoved[] = "Removed: ";
constexpr char kSkippedHead[] = "Left out:";
// Named as the program's windows are.
std::string Title() { return std::string("Import - ") + gui::MessageBox::kDefaultTitle; }

uint32_t Style(bool skipped) { return gui::kMessageOk | (skipped ? gui::kMessageWarning : gui::kMessageInfo); }

// The nouns reports count, each with its one.
struct Noun {
    std::string_view plural;
    std::string_view singular;
};
constexpr Noun kNouns[] = {{"events", "event"},     {"tasks", "task"},       {"items", "item"},
                           {"addresses", "address"}, {"holidays", "holiday"}, {"entries", "entry"},
                           {"records", "record"},    {"lines", "line"},       {"people", "person"}};

// The noun of plural that count takes.
std::string_view NounFor(uint64_t count, std::string_view plural) {
    if (count == 1) {
        for (const Noun& row : kNouns) {
            if (row.plural == plural) return row.singular;
        }
    }
    return plural;
}

}  // namespace

std::string TwImportReport::Counted(uint64_t count, std::string_view plural) {
    return std::to_string(count) + " " + std::string(NounFor(count, plural));
}

TwImportReport::TwImportReport(std::string what) : what_(std::move(what)) {}

void TwImportReport::Add(const std::string& line) {
    if (lines_.size() < kMaxListed) {
        lines_.push_back(line);
        ++listed_;
    } else {
        ++unlisted_;
    }
}

void TwImportReport::AddSkippedLine(uint32_t line, const std::string& why) {
    Add("line " + std::to_string(line) + (why.empty() ? std::string() : ": " + why));
}

void TwImportReport::AddNote(const std::string& text) { Add(text); }

void TwImportReport::AddParseProblems(const TwVCObjects& parsed) {
    // An object is reported when it ends, after lines inside it: listed in
    // line order.
    std::vector<TwVParser::Problem> problems = parsed.GetParseProblems();
    std::stable_sort(problems.begin(), problems.end(),
                     [](const TwVParser::Problem& a, const TwVParser::Problem& b) { return a.line < b.line; });
    for (const TwVParser::Problem& problem : problems) {
        AddSkippedLine(static_cast<uint32_t>(problem.line), problem.text);
    }
    // Problems past the parser's own list are only counted.
    const size_t counted = parsed.GetSkippedLines() + parsed.GetSkippedObjects() + parsed.GetParseNotes();
    if (counted > parsed.GetParseProblems().size()) unlisted_ += counted - parsed.GetParseProblems().size();
}

void TwImportReport::AddImportProblems(const TwVCalendar& exchange) {
    AddParseProblems(exchange);
    AddRefused(exchange.GetRefusedCount(), "the file");
    for (const std::string& note : exchange.GetLeftOut()) AddNote(note);
}

void TwImportReport::AddRefused(uint32_t count, std::string_view source) {
    if (count == 0) return;
    AddNote(Counted(count, "entries") + " of " + std::string(source) + (count == 1 ? " was" : " were") +
            " not imported: the calendar refused " + (count == 1 ? "it" : "them"));
}

std::string TwImportReport::GetSkippedText() const {
    if (!HasSkipped()) return {};
    std::string text = kSkippedHead;
    for (const std::string& line : lines_) text += "\n" + line;
    if (unlisted_ > 0) text += "\n... and " + std::to_string(unlisted_) + " more";
    return text;
}

std::string TwImportReport::GetText() const {
    std::string text = kStored;
    if (replaced_ == 0) {
        text += Counted(stored_, what_) + ".";
    } else {
        // Importing one's own items again replaces them: "0 new events,
        // 5 replaced." says that nothing was added twice.
        const uint32_t added = stored_ - std::min(replaced_, stored_);
        text += std::to_string(added) + " new " + std::string(NounFor(added, what_)) + ", " +
                std::to_string(replaced_) + " replaced.";
    }
    if (removed_ > 0) text += std::string(" ") + kRemoved + Counted(removed_, what_) + ".";
    if (HasSkipped()) text += "\n\n" + GetSkippedText();
    return text;
}

void TwImportReport::Show(const gui::Window& parent) const {
    gui::MessageBox box(parent, Style(HasSkipped()), GetText());
    box.SetTitle(Title());
    (void)box.Execute();
}

void TwImportReport::Post() const {
    (void)gui::Application::PostUserEvent([text = GetText(), style = Style(HasSkipped())](uint32_t) {
        gui::MessageBox box(gui::Window(), style, text);
        box.SetTitle(Title());
        (void)box.Execute();
    });
}
