#include "client/session/TwImportDelimitedReader.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint8_t kRecordCr = 13;
constexpr uint8_t kRecordLf = 10;

bool IsRecordLineEnd(uint8_t c) { return c == kRecordCr || c == kRecordLf; }

std::string_view TrimHeaderName(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

TwImportDelimitedReader::TwImportDelimitedReader(tools::Stream& stream) : TwImportReader(stream) {}

bool TwImportDelimitedReader::Refill() {
    if (atEnd_) return false;
    // The stream answers a short read with an error: a block at a time, and
    // what the file holds is what it gave.
    bufferStart_ = stream_.Tell();
    buffer_.resize(kBlockSize);
    const uint32_t got = stream_.Good() ? stream_.ReadBytes(buffer_.data(), kBlockSize) : 0;
    buffer_.resize(got);
    bufferAt_ = 0;
    atEnd_ = got == 0;
    return !atEnd_;
}

bool TwImportDelimitedReader::AtEnd() { return bufferAt_ == buffer_.size() && !Refill(); }

void TwImportDelimitedReader::SeekTo(uint32_t position) {
    if (position >= bufferStart_ && position - bufferStart_ <= buffer_.size()) {
        bufferAt_ = position - bufferStart_;
        return;
    }
    stream_.ResetError();
    (void)stream_.Seek(position);
    buffer_.clear();
    bufferAt_ = 0;
    bufferStart_ = position;
    atEnd_ = false;
}

bool TwImportDelimitedReader::NextByte(uint8_t& c) {
    if (AtEnd()) return false;
    c = buffer_[bufferAt_++];
    savedLine_ = line_;
    savedAfterCr_ = afterCr_;
    // CR LF is one line end; CR alone and LF alone are one each.
    if (c == kRecordCr || (c == kRecordLf && !afterCr_)) ++line_;
    afterCr_ = c == kRecordCr;
    return true;
}

void TwImportDelimitedReader::PutBack() {
    // NextByte took the byte from the buffer, so it is still there.
    --bufferAt_;
    line_ = savedLine_;
    afterCr_ = savedAfterCr_;
}

void TwImportDelimitedReader::SkipFieldBytes() {
    // Only a separator, a line end or a quote changes what comes next; the
    // bytes between them are passed over a block at a time.
    std::array<bool, 256> stops{};
    for (const char c : {char(kRecordCr), char(kRecordLf), separator_, quote_}) stops[static_cast<uint8_t>(c)] = true;
    while (!AtEnd()) {
        const size_t from = bufferAt_;
        const uint8_t* bytes = buffer_.data();
        size_t at = from;
        while (at < buffer_.size() && !stops[bytes[at]]) ++at;
        if (at != from) afterCr_ = false;
        bufferAt_ = at;
        if (at != buffer_.size()) return;
    }
}

std::string TwImportDelimitedReader::ReadField() {
    inQuotes_ = false;
    fieldTooLong_ = false;
    controlByte_ = false;
    openQuoteAtEnd_ = false;
    std::string field;
    uint8_t c = 0;
    while (NextByte(c)) {
        if (!inQuotes_ && (IsRecordLineEnd(c) || c == static_cast<uint8_t>(separator_))) {
            PutBack();
            break;
        }
        if (inQuotes_ && IsRecordLineEnd(c)) crossedLine_ = true;
        if (c == static_cast<uint8_t>(quote_)) {
            if (!inQuotes_) {
                inQuotes_ = true;
                continue;
            }
            uint8_t d = 0;
            if (!NextByte(d)) {
                inQuotes_ = false;  // closed at the end of the file
                break;
            }
            if (d != static_cast<uint8_t>(quote_)) {
                PutBack();
                inQuotes_ = false;
                break;
            }
        }
        // A byte no text holds makes the record unreadable.
        if ((c < 0x20 && c != '\t' && !IsRecordLineEnd(c)) || c == 0x7F) controlByte_ = true;
        if (field.size() < kMaxFieldBytes) {
            field.push_back(static_cast<char>(c));
        } else {
            fieldTooLong_ = true;
            SkipFieldBytes();
        }
    }
    openQuoteAtEnd_ = inQuotes_;
    inQuotes_ = false;
    return field;
}

bool TwImportDelimitedReader::EndOfField() {
    uint8_t c = 0;
    if (!NextByte(c)) return false;
    if (c == kRecordCr) {
        uint8_t d = 0;
        if (NextByte(d) && d != kRecordLf) PutBack();
        return false;
    }
    if (c == kRecordLf) return false;
    if (c != static_cast<uint8_t>(separator_)) PutBack();
    return true;
}

void TwImportDelimitedReader::SkipLineEnds() {
    uint8_t c = 0;
    while (NextByte(c)) {
        if (!IsRecordLineEnd(c)) {
            PutBack();
            return;
        }
    }
}

bool TwImportDelimitedReader::ReadHeader() {
    header_.clear();
    SkipLineEnds();
    bool more = true;
    while (more && !AtEnd()) {
        const std::string name = ReadField();
        if (header_.size() < kMaxFields) header_.push_back(DecodeField(TrimHeaderName(name)));
        more = EndOfField();
    }
    return !AtEnd();
}

bool TwImportDelimitedReader::ReadRecord() {
    for (;;) {
        const Outcome read = ReadNext();
        if (read != Outcome::kSkipped) return read == Outcome::kRecord;
    }
}

TwImportReader::Outcome TwImportDelimitedReader::ReadNext() {
    record_.clear();
    SkipLineEnds();
    if (AtEnd()) return Outcome::kEnd;
    if (records_ >= kMaxRecords) {
        // Reported once: the line where the import stopped.
        if (records_ == kMaxRecords && skippedLines_.size() < kMaxSkippedLines) skippedLines_.push_back(line_);
        records_ = kMaxRecords + 1;
        return Outcome::kEnd;
    }
    ++records_;
    const uint32_t startLine = line_;
    const bool startAfterCr = afterCr_;
    const uint32_t startPosition = Position();
    crossedLine_ = false;
    size_t count = 0;
    size_t bytes = 0;
    bool unreadable = false;
    bool more = true;
    while (more) {
        const std::string field = ReadField();
        ++count;
        bytes += field.size();
        if (fieldTooLong_ || controlByte_ || openQuoteAtEnd_ || count > kMaxFields || bytes > kMaxRecordBytes)
            unreadable = true;
        if (!unreadable) record_.push_back(DecodeField(field));
        more = EndOfField();
    }
    if (count > static_cast<size_t>(std::max<int16_t>(expectedCount_, 0)) && !acceptSurplus_) unreadable = true;
    if (!unreadable) {
        recordLine_ = startLine;
        return Outcome::kRecord;
    }
    if (skippedLines_.size() < kMaxSkippedLines) skippedLines_.push_back(startLine);
    if (crossedLine_) {
        // A quote left open ran over the line end: it ends there, so
        // only the record's first line is lost and the next is read.
        SeekTo(startPosition);
        line_ = startLine;
        afterCr_ = startAfterCr;
        uint8_t c = 0;
        while (NextByte(c) && !IsRecordLineEnd(c)) {
        }
    }
    record_.clear();
    return Outcome::kSkipped;
}
