// The reader of separated, optionally quoted fields shared by both import
// families. CR LF, CR and LF each end a record, so a file saved on any
// system reads alike and a line ending in an empty field never swallows the
// next line; a quoted field may hold separators and line ends, and two
// quotes in it stand for one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/session/TwImportReader.h"

class TwImportDelimitedReader : public TwImportReader {
public:
    explicit TwImportDelimitedReader(tools::Stream& stream);

    // The bytes of the next field; the byte that ended it (separator or line
    // end) stays in the stream.
    std::string ReadField();
    bool ReadHeader() override;
    bool ReadRecord() override;
    Outcome ReadNext() override;
    // The line the stream stands on, counting from 1.
    uint32_t GetLine() const { return line_; }
    uint32_t GetPosition() const override { return Position(); }

private:
    // The file is read a block at a time: the stream asks the file's size
    // on every byte, which made a long line cost seconds.
    static constexpr size_t kBlockSize = 64 * 1024;

    bool Refill();
    // True when no byte is left.
    bool AtEnd();
    uint32_t Position() const { return bufferStart_ + static_cast<uint32_t>(bufferAt_); }
    void SeekTo(uint32_t position);
    bool NextByte(uint8_t& c);
    // Passes over the rest of a field past its cap, up to the next byte
    // that may end it.
    void SkipFieldBytes();
    // Returns the byte NextByte gave last to the stream.
    void PutBack();
    // After a field: true when its record goes on with another field.
    bool EndOfField();
    void SkipLineEnds();

    uint32_t line_ = 1;
    bool afterCr_ = false;
    uint32_t savedLine_ = 1;
    bool savedAfterCr_ = false;
    bool fieldTooLong_ = false;
    bool controlByte_ = false;  // the field holds a byte no text holds
    bool openQuoteAtEnd_ = false;
    bool crossedLine_ = false;  // a quoted field of the record ran over a line end
    uint32_t records_ = 0;
    std::vector<uint8_t> buffer_;
    size_t bufferAt_ = 0;
    uint32_t bufferStart_ = 0;  // where buffer_ starts in the stream
    bool atEnd_ = false;
};
