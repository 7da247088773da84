/*
 * Runs two state machines in a row: Feed settles whether a CR or CR LF is text, a line end or a
 * fold, and Parse cuts the remaining characters into items according to state_. item_ collects
 * text until a delimiter moves it to name_ or params_ or hands it to the handler. What is known so
 * far stays in members, so a block may end anywhere, and Finish must follow the last Feed to
 * release a held CR or CR LF.
 */
#include "core/values/TwPropertyLineParser.h"

void TwPropertyLineParser::Feed(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        switch (pending_) {
            case Pending::kNone:
                if (c == '\r') {
                    pending_ = Pending::kCr;
                } else {
                    Parse(c);
                }
                break;
            case Pending::kCr:
                if (c == '\n') {
                    pending_ = Pending::kCrLf;
                    break;
                }
                // A CR not before an LF is an ordinary character.
                pending_ = Pending::kNone;
                Parse('\r');
                // The current character only ruled out a CR LF pair and is still unhandled, so the
                // loop visits it again with nothing pending. At the start of a block i wraps
                // around and ++i brings it back to 0.
                --i;
                break;
            case Pending::kCrLf:
                pending_ = Pending::kNone;
                if (c == ' ' || c == '\t') break;  // a fold: CR, LF and the blank go
                Parse('\n');
                --i;
                break;
        }
    }
}

void TwPropertyLineParser::Finish() {
    const Pending pending = pending_;
    pending_ = Pending::kNone;
    if (pending == Pending::kCr) Parse('\r');
    if (pending == Pending::kCrLf) Parse('\n');
}

void TwPropertyLineParser::Append(char c) {
    if (skipping_) return;
    // An item of exactly 65535 characters passes; one more gives up the line.
    if (item_.size() >= kMaxItemLength) {
        SkipLine();
        return;
    }
    item_ += c;
}

void TwPropertyLineParser::SkipLine() {
    if (!skipping_) ++skippedLines_;
    // Stays set until EndLine, so a line counts once. Parse keeps following the states meanwhile,
    // since it must still find the line's end; values already delivered are not taken back.
    skipping_ = true;
    item_.clear();
    params_.clear();
}

void TwPropertyLineParser::EndParamName() {
    if (!skipping_) {
        if (params_.size() >= kMaxParams) {
            SkipLine();
        } else {
            params_.push_back({std::move(item_), {}});
        }
    }
    // A moved-from string has unspecified content, so it is emptied before the next item starts.
    item_.clear();
}

void TwPropertyLineParser::EndParamValue() {
    if (!skipping_) {
        // A parameter value always follows a parameter name.
        if (params_.empty() || params_.back().values.size() >= kMaxParamValues) {
            SkipLine();
        } else {
            params_.back().values.push_back(std::move(item_));
        }
    }
    item_.clear();
}

void TwPropertyLineParser::Deliver(bool complete) {
    if (!skipping_) handler_.HandleValue(name_, params_, item_, complete);
    item_.clear();
}

void TwPropertyLineParser::EndLine() {
    name_.clear();
    params_.clear();
    item_.clear();
    skipping_ = false;
    state_ = State::kName;
}

void TwPropertyLineParser::Parse(char c) {
    if (escape_) {
        escape_ = false;
        // A colon does not delimit values, so there "a\:b" keeps its backslash, while in a
        // parameter it gives "a:b".
        if (c == ';' || c == ',' || c == '\\' || (c == ':' && state_ != State::kValue)) {
            Append(c);
        } else if (c == 'n' || c == 'N') {
            Append('\n');
        } else {
            // Not an escape: both characters are plain text.
            Append('\\');
            Append(c);
        }
        return;
    }
    if (skipBlanks_) {
        if (c == ' ' || c == '\t') return;
        skipBlanks_ = false;
    }
    switch (state_) {
        case State::kName:
            if (c == ';' || c == ':') {
                name_ = std::move(item_);
                item_.clear();
                state_ = c == ';' ? State::kParamName : State::kValue;
                skipBlanks_ = true;
            } else {
                Append(c);
            }
            return;
        case State::kParamName:
            if (c == '\\') {
                escape_ = true;
            } else if (c == '=') {
                EndParamName();
                state_ = State::kParamValue;
            } else if (c == ';' || c == ':') {
                EndParamName();
                if (c == ':') state_ = State::kValue;
                skipBlanks_ = true;
            } else {
                Append(c);
            }
            return;
        case State::kParamValue:
            if (c == '\\') {
                escape_ = true;
            } else if (c == ',' || c == ';' || c == ':') {
                EndParamValue();
                if (c == ';') state_ = State::kParamName;
                if (c == ':') state_ = State::kValue;
                skipBlanks_ = true;
            } else {
                Append(c);
            }
            return;
        case State::kValue:
            if (c == '\\') {
                escape_ = true;
            } else if (c == '\n') {
                Deliver(true);
                EndLine();
            } else if (c == ',' || c == ';') {
                // "N:a,b;c" plus a line feed delivers a as complete, b as not complete and c as
                // complete.
                Deliver(c == ',');
                skipBlanks_ = true;
            } else {
                Append(c);
            }
            return;
    }
}
