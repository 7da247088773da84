// The stream form of 16-bit texts: a big-endian byte count, then each code
// unit encoded on its own in one to three bytes (NUL as C0 80, surrogates one
// by one). Streams of format version 5020 or older hold 8-bit texts instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/binding/ustring.h"

namespace binding {
class UStringPool;
class UStringShareTable;
}
namespace tools {
class Stream;
}

// Format versions that stream readers consult.
constexpr uint32_t kTwStreamVersionOld = 5020;
constexpr uint32_t kTwStreamVersionCurrent = 5170;

// The encoded form may hold at most 65,535 bytes: a longer text is refused
// (WriteFailed on the stream, nothing written). True when written.
constexpr size_t kMaxEncodedUStringBytes = 0xFFFF;
bool WriteUString(tools::Stream& stream, const binding::UString& text);
// The bytes of the encoded form of text, its count left out.
size_t EncodedUStringSize(const binding::UString& text);

// Above version 5020 the form above; otherwise the tools 8-bit text read as
// Windows-1252. Malformed bytes (a lead byte 10xxxxxx or 1111xxxx, or a
// character running past the byte count) and short data set the stream's
// error and give the text read so far. True when the whole text was read.
bool ReadUString(tools::Stream& stream, binding::UString& text);

// While a pool is set on a thread, ReadUString there makes its texts in that
// pool (binding::UStringPool); null turns pooling off. Returns the pool that
// was set before.
binding::UStringPool* SetUStringReadPool(binding::UStringPool* pool);
// While a share table is set on a thread as well, texts read into that
// thread's pool that the table met before are the table's shared texts
// (binding::UStringShareTable); null turns sharing off. Returns the table
// that was set before.
binding::UStringShareTable* SetUStringShareTable(binding::UStringShareTable* table);
