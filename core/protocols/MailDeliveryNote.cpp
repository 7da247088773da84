/*
 * Turns the naming fields of a delivery problem into one tab-separated line and back, and turns
 * what the mail server did with such a mail into a kept or cleared problem. Formatting escapes
 * each text field so that tabs and line ends inside it cannot break the line, and parsing splits
 * at the tabs before it unescapes, so the two must agree on field order and count. The outcome
 * handler parses the note first and ignores an outcome whose note does not parse.
 */
#include "core/protocols/MailDeliveryNote.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/dataview/TwDeliveryProblems.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/mail/spool.h"

namespace {

constexpr std::string_view kMark = "tw-notification";
constexpr size_t kFields = 6;  // the mark, sender, item, recipient, method, title
// "note " and the line end leave this much of the spool's header line.
constexpr size_t kMaxNote = mail::kMaxSpoolHeaderLine - 8;

// Escapes the separator, line ends and the escape itself.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A tab becomes "%09" and a percent sign "%25", so a title "5%" is written as "5%25".
        if (c == '%' || c == '\t' || c == '\r' || c == '\n') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// False for a percent sign without two hex digits after it, such as "%4" at the end or "%4G"; out
// then holds the part decoded so far.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        if (i + 3 > text.size()) return false;
        const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc() || end != text.data() + i + 3) return false;
        out += static_cast<char>(value);
        i += 2;
    }
    return true;
}

// The longest start of text, at most limit bytes, that ends between
// characters of UTF-8.
std::string_view CutUtf8(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // Steps back from a continuation byte at the cut to its lead byte, which is dropped too: 61 C3
    // A9 cut at 2 finds A9 there, moves to C3 and keeps only 61.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::string FormatMailDeliveryNote(const TwDeliveryProblem& problem) {
    std::string head(kMark);
    for (const binding::UString* field : {&problem.SenderUrl, &problem.ItemUid, &problem.Recipient}) {
        head += '\t' + Escape(binding::Narrow(*field));
    }
    head += '\t' + std::to_string(problem.Method) + '\t';
    // The addresses and the item are not cut, since a shortened one would no longer match the
    // problem it belongs to.
    if (head.size() > kMaxNote) return {};
    const std::string title = binding::Narrow(problem.Title);
    std::string_view kept = title;
    for (;;) {
        const std::string escaped = Escape(kept);
        if (head.size() + escaped.size() <= kMaxNote) return head + escaped;
        // Each escape takes three bytes for one; cut by what is over.
        const size_t over = head.size() + escaped.size() - kMaxNote;
        // Dropping that many raw bytes drops at least as many escaped ones, so the second try
        // fits: ten tabs with room for 24 bytes are 6 over, and four tabs, 12 bytes, are kept.
        kept = CutUtf8(kept, kept.size() > over ? kept.size() - over : 0);
    }
}

bool ParseMailDeliveryNote(std::string_view note, TwDeliveryProblem& out) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = note.find('\t', start);
        fields.push_back(note.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos || fields.size() > kFields) break;
        start = tab + 1;
    }
    if (fields.size() != kFields || fields[0] != kMark) return false;
    // Filled apart from out, which stays untouched when a later field fails.
    TwDeliveryProblem problem;
    std::string text;
    binding::UString* targets[] = {&problem.SenderUrl, &problem.ItemUid, &problem.Recipient};
    for (size_t i = 0; i < 3; ++i) {
        if (!Unescape(fields[i + 1], text)) return false;
        *targets[i] = binding::Wide(text);
    }
    unsigned method = 0;
    const std::string_view number = fields[4];
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), method);
    if (error != std::errc() || end != number.data() + number.size() || method > UINT16_MAX) return false;
    problem.Method = static_cast<uint16_t>(method);
    if (!Unescape(fields[5], text)) return false;
    problem.Title = binding::Wide(text);
    out = std::move(problem);
    return true;
}

void KeepMailDeliveryOutcome(TwDeliveryProblems& problems, const mail::DeliveryOutcome& outcome) {
    TwDeliveryProblem problem;
    if (!ParseMailDeliveryNote(outcome.note, problem)) return;
    if (outcome.kind == mail::DeliveryOutcome::Kind::kSent) {
        problems.Clear(problem.SenderUrl, problem.ItemUid, problem.Recipient);
        return;
    }
    problem.Reason = binding::Wide("the mail server " + std::string(outcome.kind == mail::DeliveryOutcome::Kind::kRefused
                                                                        ? "refused the message: "
                                                                        : "could not take the message: ") +
                                   outcome.why);
    problem.GivenUp = outcome.kind == mail::DeliveryOutcome::Kind::kRefused;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(outcome.retry).count();
    // Held to 1 through 65535: a day, 86400 seconds, becomes 65535, and a wait under one second
    // becomes 1, as 0 goes with a refusal.
    problem.RetryTimeout = problem.GivenUp ? 0 : static_cast<uint16_t>(std::clamp<int64_t>(seconds, 1, UINT16_MAX));
    problem.Attempts = std::max<uint32_t>(outcome.attempts, 1);
    problems.Report(std::move(problem));
}
