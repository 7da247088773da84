// The wire form of every runtime value: a one-byte tag (the typecode, or 16
// for a type header), then the value big-endian; 64-bit values high word
// first. Writers append at the stream's position; readers consume from it,
// check each tag, type header and array kind, and throw ORoxSystemException
// "Error while marshaling arguments" on a mismatch or when the bytes run
// out, leaving the position where the fault was found.
//
// Bytes from a peer are untrusted: every length and count is checked
// against the bytes left before anything is allocated, an array count must
// equal the count of its sequence, and sequences nest at most
// kRoxMaxSequenceDepth deep.
#pragma once

#include "rox/RoxContextId.h"
#include "rox/RoxMarshalStream.h"
#include "rox/RoxTypeInfo.h"
#include "rox/RoxValueContext.h"

#include <cstdint>

struct RoxRequest;
struct RoxSequence;

// Longest text a runtime string carries; a longer one is refused, not cut:
// a length cut to 16 bits would deliver another, shorter text as if whole.
constexpr uint32_t kRoxMaxStringLength = 0xFFFF;

// Tag 16 and a 16-bit number: type headers, array kinds, typecode-16 values.
void marshalTypeHeader(RoxMarshalStream& stream, uint16_t value);
uint16_t unmarshalTypeHeader(RoxMarshalStream& stream);

// Tag 15 and 1 for any nonzero value, else 0; read back as 1 or 0.
void marshalBoolean(RoxMarshalStream& stream, uint32_t value);
uint32_t unmarshalBoolean(RoxMarshalStream& stream);

// The small scalars: tags 2, 3, 4, 7, 8, 9 (long and int), 10 (unsigned
// long and unsigned int).
void marshalOneByte(RoxMarshalStream& stream, uint8_t value);
uint8_t unmarshalOneByte(RoxMarshalStream& stream);
void marshalByte(RoxMarshalStream& stream, uint8_t value);
uint8_t unmarshalByte(RoxMarshalStream& stream);
// n bytes each written by marshalByte, read in one pass; refuses what n
// calls of unmarshalByte refuse.
void unmarshalBytes(RoxMarshalStream& stream, uint8_t* out, uint32_t n);
void marshalChar(RoxMarshalStream& stream, char value);
char unmarshalChar(RoxMarshalStream& stream);
void marshalShort(RoxMarshalStream& stream, int16_t value);
int16_t unmarshalShort(RoxMarshalStream& stream);
void marshalUShort(RoxMarshalStream& stream, uint16_t value);
uint16_t unmarshalUShort(RoxMarshalStream& stream);
void marshalLong(RoxMarshalStream& stream, int32_t value);
int32_t unmarshalLong(RoxMarshalStream& stream);
void marshalULong(RoxMarshalStream& stream, uint32_t value);
uint32_t unmarshalULong(RoxMarshalStream& stream);
void marshalInt(RoxMarshalStream& stream, int32_t value);
int32_t unmarshalInt(RoxMarshalStream& stream);
void marshalUInt(RoxMarshalStream& stream, uint32_t value);
uint32_t unmarshalUInt(RoxMarshalStream& stream);

// Tags 11 to 14.
void marshalHyper(RoxMarshalStream& stream, int64_t value);
int64_t unmarshalHyper(RoxMarshalStream& stream);
void marshalUHyper(RoxMarshalStream& stream, uint64_t value);
uint64_t unmarshalUHyper(RoxMarshalStream& stream);
void marshalFloat(RoxMarshalStream& stream, float value);
float unmarshalFloat(RoxMarshalStream& stream);
void marshalDouble(RoxMarshalStream& stream, double value);
double unmarshalDouble(RoxMarshalStream& stream);

// Tag 18, a 16-bit length and two bytes (0, character) per character. A null
// text goes as the empty one; a text longer than kRoxMaxStringLength is a
// marshalling error. The reader gives a malloc'ed text the caller frees, or
// null for length 0.
void marshalString(RoxMarshalStream& stream, const char* text);
char* unmarshalString(RoxMarshalStream& stream);

// Tag 21, the id, the word count, then the data word (translated by the
// context) or the words as an unsigned-long array. The reader allocates the
// words of a count other than 1 with malloc; the caller owns them.
void marshalContextId(RoxMarshalStream& stream, const RoxContextId& id, RoxValueContext* context);
RoxContextId unmarshalContextId(RoxMarshalStream& stream, RoxValueContext* context);

// The array kind of a run of elements of typecode (127 plus its wire tag),
// or 0 when such elements do not travel as an array.
uint8_t RoxArrayKind(uint8_t typeCode);
// Array header, count, and the elements untagged. Memory holds one cell of
// the element type per element (4-byte booleans and typecode-16 values,
// ROX_String handles for kind 145). The reader requires the count it finds
// to equal count and reads into count prepared cells.
void marshalArray(RoxMarshalStream& stream, uint8_t kind, const void* elements, uint32_t count);
void unmarshalArray(RoxMarshalStream& stream, uint8_t kind, void* elements, uint32_t count);

// Type header 19, then the body: element typecode, count, and the elements
// (an array, or each through elementFunction for structs, interfaces and
// anys, or nested bodies, or context ids). The reader resizes sequence to
// the count it finds; its element type must match the one on the wire.
void marshalSequence(RoxRequest& request, const RoxSequence* sequence, RoxMarshalFunction elementFunction);
void unmarshalSequence(RoxRequest& request, RoxSequence* sequence, RoxMarshalFunction elementFunction);
// A sequence of bytes as marshalSequence writes one, read where it lies:
// the bytes stay in the stream (valid until it changes) and count is set.
// Accepts and refuses exactly what unmarshalSequence does for a byte
// sequence, without making one.
const uint8_t* unmarshalByteRun(RoxMarshalStream& stream, uint32_t& count);

// The marshal function of a cell holding a RoxContextId, written and read as
// one typecode-21 value: where a proxy or stub makes the context itself. A
// cell whose id has more than one word owns the words.
int marshalFunctionContextId(void* cell, RoxRequest* request, int direction);
