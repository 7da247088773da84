// The line parser of the object text format: cuts 8-bit text into lines of
// a name, parameters and values, and hands each value to a handler.
//
//   NAME[;PARAM[=VALUE[,VALUE...]]...]:VALUE[,|;VALUE...]LF
//
// A CR directly before an LF is dropped; CR LF followed by a blank or tab is
// a fold and all three go. Backslash escapes ("\;", "\,", "\:", "\\", "\n")
// hold in parameters and values, except "\:" in values. Blanks after ":",
// ";" and "," are skipped. Text may come in blocks split anywhere.
//
// Every item (name, parameter name or value, value) is at most
// kMaxItemLength characters and a line has at most kMaxParams parameters of
// kMaxParamValues values each; a line that breaks a limit delivers nothing
// more, up to its end, and is counted as skipped. Memory stays bounded by
// these limits whatever the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One parameter of the current line.
struct TwPropertyParam {
    std::string name;
    std::vector<std::string> values;
};

// Receives the values of the parsed lines.
class TwPropertyLineHandler {
public:
    // value ended with ";" when complete is false. The texts live until the
    // call returns.
    virtual void HandleValue(std::string_view name, const std::vector<TwPropertyParam>& params,
                             std::string_view value, bool complete) = 0;

protected:
    ~TwPropertyLineHandler() = default;
};

class TwPropertyLineParser {
public:
    static constexpr size_t kMaxItemLength = 65535;
    static constexpr size_t kMaxParams = 64;
    static constexpr size_t kMaxParamValues = 64;

    explicit TwPropertyLineParser(TwPropertyLineHandler& handler) : handler_(handler) {}

    void Feed(const char* data, size_t length);
    // Ends the text: characters held back for a possible fold are parsed.
    // A last line without a line feed is not delivered.
    void Finish();

    // Lines that broke a limit.
    uint32_t GetSkippedLines() const { return skippedLines_; }

private:
    enum class State : uint8_t { kName, kParamName, kParamValue, kValue };
    // After a CR, and after CR LF: a fold needs the next character.
    enum class Pending : uint8_t { kNone, kCr, kCrLf };

    void Parse(char c);
    // Adds c to the current item unless the line is being skipped.
    void Append(char c);
    void EndParamName();
    void EndParamValue();
    void Deliver(bool complete);
    void EndLine();
    void SkipLine();

    TwPropertyLineHandler& handler_;
    State state_ = State::kName;
    Pending pending_ = Pending::kNone;
    bool skipBlanks_ = false;
    bool escape_ = false;
    bool skipping_ = false;  // the line broke a limit
    std::string item_;
    std::string name_;
    std::vector<TwPropertyParam> params_;
    uint32_t skippedLines_ = 0;
};
