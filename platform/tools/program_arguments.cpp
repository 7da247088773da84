/*
 * Turns a program's option table into the two tables getopt wants, reads a copy of the command
 * line with them, and keeps the result as key and value pairs beside a list of operands. Parse and
 * FormatProgramHelp both append --help and --version to the program's own options, so the help
 * lists what is accepted. A refused option or operand count leaves Parse at once through
 * ReportUsageError, while help and version are written only after the whole line was read. getopt
 * keeps its position in globals, so two calls of Parse must not overlap.
 */
#include "platform/tools/program_arguments.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>

#include "platform/tools/diagnostics.h"

#ifndef TW_PROJECT_VERSION
#error "TW_PROJECT_VERSION comes from the build"
#endif

namespace tools {

namespace {

constexpr ProgramOption kHelp{"--help", 'h', {}, "show this text and end"};
constexpr ProgramOption kVersion{"--version", 0, {}, "show the program's name and version and end"};
// getopt's codes for long options start above every letter.
constexpr int kLongBase = 256;

// An option word without its dashes and any "=value".
std::string_view BareName(std::string_view word) {
    while (!word.empty() && word.front() == '-') word.remove_prefix(1);
    // Without a "=" find gives npos, and substr then keeps the whole word.
    return word.substr(0, word.find('='));
}

// The key an option is stored under: "--port" and "-port" both give "port". The letter is the key
// only when there is no name, so an option with both is found by its name even if the letter was
// typed.
std::string KeyOf(const ProgramOption& option) {
    return option.name.empty() ? std::string(1, option.letter) : std::string(BareName(option.name));
}

// How the help and the messages show an option.
std::string Spelling(const ProgramOption& option) {
    return option.name.empty() ? std::string("-") + option.letter : std::string(option.name);
}

}  // namespace

std::string GetProjectVersion() { return std::string("Tidewell ") + TW_PROJECT_VERSION; }

std::string FormatProgramHelp(const ProgramDescription& d) {
    std::string text = std::string(d.program) + ": " + std::string(d.summary) + "\n";
    const std::string program(d.program);
    for (size_t i = 0; i < d.usage.size(); ++i) {
        // Seven spaces are as wide as "usage: ", so further usage lines stand under the first.
        text += (i == 0 ? "usage: " : "       ") + program + (d.usage[i].empty() ? "" : " ") +
                std::string(d.usage[i]) + "\n";
    }
    std::vector<ProgramOption> all = d.options;
    all.push_back(kHelp);
    all.push_back(kVersion);
    std::vector<std::string> heads;
    size_t width = 0;
    for (const ProgramOption& option : all) {
        std::string head = Spelling(option);
        if (option.name == kHelp.name) head = "-h, " + head;
        if (!option.value.empty()) head += " " + std::string(option.value);
        width = std::max(width, head.size());
        heads.push_back(std::move(head));
    }
    text += "options:\n";
    for (size_t i = 0; i < all.size(); ++i) {
        // The widest head is followed by two spaces and shorter ones are filled up to the same
        // column.
        text += "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') + std::string(all[i].help) + "\n";
    }
    if (!d.notes.empty()) {
        text += std::string(d.notes);
        if (text.back() != '\n') text += '\n';
    }
    return text;
}

int ReportUsageError(std::string_view program, std::string_view text) {
    Diagnose(DiagnosticLevel::kError, program,
             std::string(text) + "; try " + std::string(program) + " --help");
    return kExitUsage;
}

std::optional<ProgramArguments> ProgramArguments::Parse(const ProgramDescription& d, int argc,
                                                        const char* const* argv, int& exitCode) {
    std::vector<ProgramOption> all = d.options;
    all.push_back(kHelp);
    all.push_back(kVersion);

    // "+" keeps options before operands when asked; ":" reports a missing value apart.
    std::string letters = d.optionsFirst ? "+:" : ":";
    std::vector<option> longs;
    for (size_t i = 0; i < all.size(); ++i) {
        const ProgramOption& o = all[i];
        if (o.letter != 0) {
            letters += o.letter;
            if (!o.value.empty()) letters += ':';
        }
    }
    // getopt wants terminated names without dashes; reserved, so none moves.
    std::vector<std::string> names;
    names.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].name.empty()) continue;
        names.push_back(KeyOf(all[i]));
        // The code carries the index into all, so the third option comes back as 258 and is found
        // again by subtracting kLongBase.
        longs.push_back({names.back().c_str(), all[i].value.empty() ? no_argument : required_argument, nullptr,
                         kLongBase + static_cast<int>(i)});
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    // getopt reorders what it reads: it reads a copy.
    std::vector<std::string> words(argv, argv + std::max(argc, 0));
    // getopt takes word 0 for the program's name and starts at 1, so an empty argv gets one.
    if (words.empty()) words.emplace_back(d.program);
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);

    const std::string program(d.program);
    auto usage = [&](const std::string& text) -> std::optional<ProgramArguments> {
        exitCode = ReportUsageError(program, text);
        return std::nullopt;
    };

    ProgramArguments out;
    bool help = false, version = false;
    const int count = static_cast<int>(pointers.size() - 1);
    // Silences getopt's own messages; the line from ReportUsageError is then the only one.
    opterr = 0;
    optind = 0;  // starts glibc's reading afresh
    for (;;) {
        const int code = getopt_long_only(count, pointers.data(), letters.c_str(), longs.data(), nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            const std::string word = optind > 0 && optind <= count ? pointers[optind - 1] : "";
            // For a letter optopt holds that letter, which matters in a group: an unknown x in
            // "-abx" is shown as "-x". For a long option optopt is 0 or a code from kLongBase up,
            // and the word is shown up to its "=", without the value.
            const std::string shown = optopt != 0 && optopt < kLongBase && (word.size() != 2 || word[1] != optopt)
                                          ? std::string("-") + static_cast<char>(optopt)
                                          : word.substr(0, word.find('='));
            return usage(code == ':' ? shown + " needs a value" : "unknown option " + shown);
        }
        // Both branches turn getopt's code into an index into all. The program's options stand
        // first there, so a letter of theirs is found before the same letter of --help.
        size_t index = 0;
        if (code >= kLongBase) {
            index = static_cast<size_t>(code - kLongBase);
            // The word getopt took; abbreviations are refused.
            const bool separate = optarg != nullptr && optind >= 2 && optarg == pointers[optind - 1];
            // After "--port 80" optarg is the word just before optind, so the option lies two
            // back; after "--port=80" optarg points into the option's own word, one back.
            const std::string_view word = pointers[optind - (separate ? 2 : 1)];
            // getopt accepts a unique beginning of a name: "--vers" would arrive here as
            // --version, but "vers" differs from the key "version".
            if (BareName(word) != KeyOf(all[index])) {
                return usage("unknown option " + std::string(word.substr(0, word.find('='))));
            }
        } else {
            while (index < all.size() && all[index].letter != code) ++index;
            if (index == all.size()) return usage("unknown option -" + std::string(1, static_cast<char>(code)));
        }
        const ProgramOption& o = all[index];
        const std::string key = KeyOf(o);
        if (o.name == kHelp.name) {
            // Only noted, so that a bad option further along still ends as a usage error.
            help = true;
            continue;
        }
        if (o.name == kVersion.name) {
            version = true;
            continue;
        }
        // The key is the same for letter and name, so giving one option once in each form also
        // counts as twice.
        if (out.Has(key)) return usage(Spelling(o) + " is given twice");
        std::string value;
        if (!o.value.empty()) {
            value = optarg != nullptr ? optarg : "";
            if (value.empty()) return usage(Spelling(o) + " needs a value that is not empty");
        }
        // An option without a value is stored with an empty text, which is how Has, built on Get,
        // can tell that it was given.
        out.options_.emplace_back(key, std::move(value));
    }
    // Help and version win over the other options and the operands.
    if (help || version) {
        // This comes before the operand counts are checked, so --help also works where operands
        // are required.
        const std::string text = help ? FormatProgramHelp(d) : program + " (" + GetProjectVersion() + ")\n";
        std::fputs(text.c_str(), stdout);
        // Flushed here so that a failed write to standard output shows in the exit code.
        exitCode = std::fflush(stdout) == 0 ? kExitSuccess : kExitFailure;
        return std::nullopt;
    }
    // getopt has either moved the operands behind the options or stopped at the first one; in both
    // cases they start at optind.
    for (int i = optind; i < count; ++i) out.operands_.emplace_back(pointers[i]);
    if (out.operands_.size() > d.maxOperands) {
        return usage(d.maxOperands == 0 ? "unexpected argument \"" + out.operands_.front() + "\""
                                        : "too many arguments");
    }
    if (out.operands_.size() < d.minOperands) return usage("too few arguments");
    exitCode = kExitSuccess;
    return out;
}

bool ProgramArguments::Has(std::string_view name) const { return Get(name).has_value(); }

std::optional<std::string> ProgramArguments::Get(std::string_view name) const {
    // A single character is looked up as it stands; longer names lose their dashes first, to match
    // what KeyOf stored.
    const std::string_view bare = name.size() > 1 ? BareName(name) : name;
    for (const auto& [key, value] : options_) {
        if (key == bare) return value;
    }
    return std::nullopt;
}

}  // namespace tools
