/*
 * Writes and reads typed values on a request's parameter stream. A single value is a typecode byte
 * followed by its bytes, highest first; an array is a type header with its kind, a count and then
 * the bare elements without tags. A sequence puts its own header and an element header with a
 * count in front, then either such an array or the count again and the elements one after another,
 * nested sequences by recursion. The readers mirror the writers step by step, so a change to one
 * side needs the same change on the other. Bad input or unusable types end in
 * RoxThrowMarshalError, which the code relies on not to return.
 */
#include "rox/RoxValueMarshal.h"

#include "rox/ROX_String.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSequence.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Array kinds are 127 plus the typecode, as in RoxArrayKind: 127 + 18 for strings here, 127 + 10
// for unsigned longs below.
constexpr uint8_t kStringArrayKind = 145;
constexpr uint8_t kULongArrayKind = 137;
// Memory made ahead for composite elements before any is read.
constexpr size_t kFirstRunBytes = 64 * 1024;
// Floor for the first run when elements are large: at 10000 bytes each, 64 KiB would hold only 6,
// so 16 are made.
constexpr uint32_t kFirstRunLeast = 16;

// Highest byte first, whatever the machine's own order: 0x1234 at width 2 becomes 12 34. Bits
// above the width are cut off.
void Put(uint8_t* at, uint64_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

uint64_t Get(const uint8_t* at, uint32_t width) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value = (value << 8) | at[i];
    return value;
}

// Tag and value are reserved together and written in one go. A short of -2 becomes 07 FF FE.
void WriteTagged(RoxMarshalStream& stream, uint8_t tag, uint64_t value, uint32_t width) {
    uint8_t* at = stream.Reserve(1 + width);
    at[0] = tag;
    Put(at + 1, value, width);
}

// The tag is looked at before it is consumed, so a mismatch leaves the stream position on it.
void ExpectTag(RoxMarshalStream& stream, uint8_t tag) {
    if (stream.Remaining() < 1 || stream.GetData()[stream.GetPosition()] != tag) RoxThrowMarshalError();
    stream.Consume(1);
}

uint64_t ReadTagged(RoxMarshalStream& stream, uint8_t tag, uint32_t width) {
    ExpectTag(stream, tag);
    return Get(stream.Consume(width), width);
}

// Bytes one element takes on the wire inside an array (strings: at least).
uint32_t WireSize(uint8_t kind) {
    switch (kind) {
        case 129: case 130: case 131: case 142: return 1;
        case 134: case 135: case 143: case kStringArrayKind: return 2;
        case 136: case 137: case 140: return 4;
        case 138: case 139: case 141: return 8;
        default: return 0;
    }
}

// Bytes one element takes in memory inside an array.
size_t CellSize(uint8_t kind) {
    switch (kind) {
        case 129: case 130: case 131: return 1;
        case 134: case 135: return 2;
        case 136: case 137: case 140: case 142: case 143: return 4;
        case 138: case 139: case 141: return 8;
        case kStringArrayKind: return sizeof(ROX_String*);
        default: return 0;
    }
}

// Least bytes a sequence element of typecode takes, to bound a count
// before the elements are made.
uint32_t LeastElementBytes(uint8_t typeCode) {
    if (uint8_t kind = RoxArrayKind(typeCode)) return WireSize(kind);
    switch (typeCode) {
        case kRoxStruct: case kRoxInterface: case kRoxAny: return 1;
        case kRoxSequence: return 3 + 5 + 5;      // element header, both counts
        case kRoxContextIdCode: return 1 + 5 + 2;  // tag, id, word count
        default: return 0;
    }
}

// The element type's cells must be the cells the codec fills.
void CheckCells(const RoxTypeInfo* elementType) {
    const uint8_t code = elementType->typeCode;
    size_t needed = 0;
    if (uint8_t kind = RoxArrayKind(code)) {
        needed = CellSize(kind);
    } else if (code == kRoxSequence) {
        needed = sizeof(RoxSequence*);
    } else if (code == kRoxContextIdCode) {
        needed = sizeof(RoxContextId);
    } else {
        return;  // the element's marshal function knows its cell
    }
    // Elements are stepped over by the record's size but filled by the codec's cell type. Were the
    // two to differ, writes would overlap or run past the storage; a boolean record, for one, must
    // say 4.
    if (elementType->size != needed) RoxThrowMarshalError();
}

// The product is taken in 64 bits: a count of 0x40000000 at 4 bytes each would wrap to 0 in 32
// bits and pass.
void CheckCount(const RoxMarshalStream& stream, uint32_t count, uint32_t leastBytes) {
    if (leastBytes == 0 || uint64_t{count} * leastBytes > stream.Remaining()) RoxThrowMarshalError();
}

// The length counts characters, and each character takes two bytes with the first one 0: "Hi"
// becomes 00 02 00 48 00 69. Null is written like an empty text. The length is checked before it
// is narrowed to fit the two-byte prefix.
void WriteStringBody(RoxMarshalStream& stream, const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length > kRoxMaxStringLength) RoxThrowMarshalError();
    uint8_t* at = stream.Reserve(2 + 2 * static_cast<uint32_t>(length));
    Put(at, length, 2);
    for (size_t i = 0; i < length; ++i) {
        at[2 + 2 * i] = 0;
        at[3 + 2 * i] = static_cast<uint8_t>(text[i]);
    }
}

// A malloc'ed text of the body's characters (the second byte of each unit);
// null for length 0.
char* ReadStringBody(RoxMarshalStream& stream) {
    const auto length = static_cast<uint32_t>(Get(stream.Consume(2), 2));
    if (length == 0) return nullptr;
    // Consumed ahead of the malloc, so a body cut short leaves no allocation behind.
    const uint8_t* units = stream.Consume(2 * length);
    auto* text = static_cast<char*>(std::malloc(length + 1));
    if (!text) throw std::bad_alloc();
    for (uint32_t i = 0; i < length; ++i) text[i] = static_cast<char>(units[2 * i + 1]);
    text[length] = '\0';
    return text;
}

uint32_t Export(RoxValueContext* context, uint32_t word) { return context ? context->ExportWord(word) : word; }

uint32_t Import(RoxValueContext* context, uint32_t word) { return context ? context->ImportWord(word) : word; }

char* ElementAt(void* elements, uint32_t index, size_t size) { return static_cast<char*>(elements) + index * size; }

void WriteBody(RoxRequest& request, const RoxSequence* sequence, const RoxTypeInfo* elementType,
               RoxMarshalFunction elementFunction, uint32_t depth);
void ReadBody(RoxRequest& request, RoxSequence* sequence, RoxMarshalFunction elementFunction, uint32_t depth);

// Two longs come to 24 bytes: element header 3, count 5, array header 3, count 5 and 8 of data. A
// null sequence is written as an empty one. elementFunction is handed down unchanged through the
// nesting and is called at the innermost struct, interface or any level. depth starts at 1, and
// its limit also ends a type chain that loops back on itself.
void WriteBody(RoxRequest& request, const RoxSequence* sequence, const RoxTypeInfo* elementType,
               RoxMarshalFunction elementFunction, uint32_t depth) {
    RoxMarshalStream& stream = request.parameterStream;
    if (depth > kRoxMaxSequenceDepth || !elementType) RoxThrowMarshalError();
    CheckCells(elementType);
    const uint8_t code = elementType->typeCode;
    const uint32_t count = sequence ? sequence->count : 0;
    void* elements = sequence ? sequence->elements : nullptr;
    const size_t size = elementType->size;
    if (count > 0 && !elements) RoxThrowMarshalError();
    marshalTypeHeader(stream, code);
    marshalULong(stream, count);
    if (uint8_t kind = RoxArrayKind(code)) {
        marshalArray(stream, kind, elements, count);
        return;
    }
    switch (code) {
        case kRoxStruct:
        case kRoxInterface:
        case kRoxAny:
            // Checked even for an empty sequence, so a type without a marshal function fails
            // regardless of the count.
            if (!elementFunction) RoxThrowMarshalError();
            // The count goes out a second time, in the place where an array would carry its own;
            // ReadBody insists that both agree.
            marshalULong(stream, count);
            for (uint32_t i = 0; i < count; ++i) elementFunction(ElementAt(elements, i, size), &request, 1);
            return;
        case kRoxSequence:
            marshalULong(stream, count);
            for (uint32_t i = 0; i < count; ++i) {
                // The cell holds a pointer to the inner sequence. It may be null, which the nested
                // call writes as count 0.
                const auto* inner = *reinterpret_cast<RoxSequence* const*>(ElementAt(elements, i, size));
                WriteBody(request, inner, elementType->elementType, elementFunction, depth + 1);
            }
            return;
        case kRoxContextIdCode:
            marshalULong(stream, count);
            for (uint32_t i = 0; i < count; ++i) {
                const auto* id = reinterpret_cast<const RoxContextId*>(ElementAt(elements, i, size));
                marshalContextId(stream, *id, request.writeContext);
            }
            return;
        default:
            RoxThrowMarshalError();
    }
}

// The counterpart of WriteBody. The element type comes from the receiving sequence, not from the
// stream, whose header must match it. An error part way through leaves the elements read so far in
// the sequence.
void ReadBody(RoxRequest& request, RoxSequence* sequence, RoxMarshalFunction elementFunction, uint32_t depth) {
    RoxMarshalStream& stream = request.parameterStream;
    const RoxTypeInfo* elementType = sequence->elementType;
    if (depth > kRoxMaxSequenceDepth || !elementType) RoxThrowMarshalError();
    CheckCells(elementType);
    const uint8_t code = elementType->typeCode;
    if (unmarshalTypeHeader(stream) != code) RoxThrowMarshalError();
    const uint32_t count = unmarshalULong(stream);
    // Has to come before the resizing below, so that a count the remaining bytes cannot hold
    // allocates nothing.
    CheckCount(stream, count, LeastElementBytes(code));
    const uint8_t kind = RoxArrayKind(code);
    // Settled before the sequence is resized, since the loop below calls elementFunction without a
    // further test.
    if (!kind && code != kRoxContextIdCode && code != kRoxSequence && !elementFunction) RoxThrowMarshalError();
    if (kind) {
        ROX_setLengthSeq(sequence, count);
        unmarshalArray(stream, kind, sequence->elements, count);
        return;
    }
    if (unmarshalULong(stream) != count) RoxThrowMarshalError();
    // Structs, interfaces and anys may be large in memory yet small on the
    // wire: they are made in growing runs as they are read, so memory follows
    // the bytes consumed, not the count a peer claims.
    const bool byRuns = code == kRoxStruct || code == kRoxInterface || code == kRoxAny;
    const size_t size = elementType->size;
    // With 100-byte elements the first run is 65536 / 100 = 655. A count of 2000 then grows in
    // steps of 655, 1310 and 2000. The inner max keeps a size of 0 from dividing by zero.
    const auto firstRun = static_cast<uint32_t>(std::max<size_t>(kFirstRunLeast, kFirstRunBytes / std::max<size_t>(size, 1)));
    ROX_setLengthSeq(sequence, byRuns ? std::min(count, firstRun) : count);
    for (uint32_t i = 0; i < count; ++i) {
        // Reached when the current run is used up. The first run is at least one element whenever
        // the loop runs, so doubling i does make room.
        if (i == sequence->count) ROX_setLengthSeq(sequence, std::min(count, 2 * i));
        // Computed afresh on each pass, because a resize may have moved the elements.
        char* element = ElementAt(sequence->elements, i, size);
        switch (code) {
            case kRoxStruct:
            case kRoxInterface:
            case kRoxAny:
                elementFunction(element, &request, 0);
                break;
            case kRoxSequence: {
                auto** inner = reinterpret_cast<RoxSequence**>(element);
                // An inner sequence that is already there is read into; a new one is made just for
                // an empty cell.
                if (!*inner) *inner = ROX_newEmptySeq(elementType->elementType);
                ReadBody(request, *inner, elementFunction, depth + 1);
                break;
            }
            case kRoxContextIdCode: {
                auto* id = reinterpret_cast<RoxContextId*>(element);
                // With a word count other than 1, data is a pointer to malloc'ed words rather than
                // a word. The cell is reset right after the free, so that if the read below
                // throws, it does not keep a pointer to freed memory.
                if (id->wordCount != 1) std::free(reinterpret_cast<void*>(id->data));
                *id = kRoxNullContextId;
                *id = unmarshalContextId(stream, request.readContext);
                break;
            }
            default:
                RoxThrowMarshalError();
        }
    }
}

}  // namespace

// Carries either a plain typecode or an array kind, in 16 bits: the kind for longs, 136, goes out
// as 10 00 88.
void marshalTypeHeader(RoxMarshalStream& stream, uint16_t value) { WriteTagged(stream, kRoxTypeHeader, value, 2); }

uint16_t unmarshalTypeHeader(RoxMarshalStream& stream) {
    return static_cast<uint16_t>(ReadTagged(stream, kRoxTypeHeader, 2));
}

// Nonzero values are written as 1, and unmarshalBoolean likewise turns a nonzero byte into 1.
void marshalBoolean(RoxMarshalStream& stream, uint32_t value) { WriteTagged(stream, kRoxBoolean, value ? 1 : 0, 1); }

uint32_t unmarshalBoolean(RoxMarshalStream& stream) { return ReadTagged(stream, kRoxBoolean, 1) ? 1 : 0; }

void marshalOneByte(RoxMarshalStream& stream, uint8_t value) { WriteTagged(stream, kRoxOneByte, value, 1); }

uint8_t unmarshalOneByte(RoxMarshalStream& stream) { return static_cast<uint8_t>(ReadTagged(stream, kRoxOneByte, 1)); }

void marshalByte(RoxMarshalStream& stream, uint8_t value) { WriteTagged(stream, kRoxByte, value, 1); }

uint8_t unmarshalByte(RoxMarshalStream& stream) { return static_cast<uint8_t>(ReadTagged(stream, kRoxByte, 1)); }

// Reads n single values that each carry their own tag, two bytes apiece, unlike the untagged run
// of an array. A wrong tag in the middle fails after the earlier bytes have been stored in out.
void unmarshalBytes(RoxMarshalStream& stream, uint8_t* out, uint32_t n) {
    // Halving the remainder avoids computing 2 * n first, which would wrap to 0 for n =
    // 0x80000000.
    if (stream.Remaining() / 2 < n) RoxThrowMarshalError();
    const uint8_t* at = stream.Consume(2 * n);
    for (uint32_t i = 0; i < n; ++i, at += 2) {
        if (at[0] != kRoxByte) RoxThrowMarshalError();
        out[i] = at[1];
    }
}

void marshalChar(RoxMarshalStream& stream, char value) {
    WriteTagged(stream, kRoxChar, static_cast<uint8_t>(value), 1);
}

char unmarshalChar(RoxMarshalStream& stream) { return static_cast<char>(ReadTagged(stream, kRoxChar, 1)); }

void marshalShort(RoxMarshalStream& stream, int16_t value) {
    WriteTagged(stream, kRoxShort, static_cast<uint16_t>(value), 2);
}

int16_t unmarshalShort(RoxMarshalStream& stream) { return static_cast<int16_t>(ReadTagged(stream, kRoxShort, 2)); }

void marshalUShort(RoxMarshalStream& stream, uint16_t value) { WriteTagged(stream, kRoxUShort, value, 2); }

uint16_t unmarshalUShort(RoxMarshalStream& stream) {
    return static_cast<uint16_t>(ReadTagged(stream, kRoxUShort, 2));
}

void marshalLong(RoxMarshalStream& stream, int32_t value) {
    WriteTagged(stream, kRoxLong, static_cast<uint32_t>(value), 4);
}

int32_t unmarshalLong(RoxMarshalStream& stream) { return static_cast<int32_t>(ReadTagged(stream, kRoxLong, 4)); }

void marshalULong(RoxMarshalStream& stream, uint32_t value) { WriteTagged(stream, kRoxULong, value, 4); }

uint32_t unmarshalULong(RoxMarshalStream& stream) { return static_cast<uint32_t>(ReadTagged(stream, kRoxULong, 4)); }

// An int has no tag of its own on the wire: it travels as a long, and the unsigned form as an
// unsigned long. RoxArrayKind folds the same pairs, so single values and arrays agree.
void marshalInt(RoxMarshalStream& stream, int32_t value) { marshalLong(stream, value); }

int32_t unmarshalInt(RoxMarshalStream& stream) { return unmarshalLong(stream); }

void marshalUInt(RoxMarshalStream& stream, uint32_t value) { marshalULong(stream, value); }

uint32_t unmarshalUInt(RoxMarshalStream& stream) { return unmarshalULong(stream); }

void marshalHyper(RoxMarshalStream& stream, int64_t value) {
    WriteTagged(stream, kRoxHyper, static_cast<uint64_t>(value), 8);
}

int64_t unmarshalHyper(RoxMarshalStream& stream) { return static_cast<int64_t>(ReadTagged(stream, kRoxHyper, 8)); }

void marshalUHyper(RoxMarshalStream& stream, uint64_t value) { WriteTagged(stream, kRoxUHyper, value, 8); }

uint64_t unmarshalUHyper(RoxMarshalStream& stream) { return ReadTagged(stream, kRoxUHyper, 8); }

void marshalFloat(RoxMarshalStream& stream, float value) {
    WriteTagged(stream, kRoxFloat, std::bit_cast<uint32_t>(value), 4);
}

float unmarshalFloat(RoxMarshalStream& stream) {
    return std::bit_cast<float>(static_cast<uint32_t>(ReadTagged(stream, kRoxFloat, 4)));
}

void marshalDouble(RoxMarshalStream& stream, double value) {
    WriteTagged(stream, kRoxDouble, std::bit_cast<uint64_t>(value), 8);
}

double unmarshalDouble(RoxMarshalStream& stream) {
    return std::bit_cast<double>(ReadTagged(stream, kRoxDouble, 8));
}

void marshalString(RoxMarshalStream& stream, const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    // WriteStringBody makes the same test, but by then the tag would be in the stream. Testing
    // here lets an overlong text fail with nothing written.
    if (length > kRoxMaxStringLength) RoxThrowMarshalError();
    *stream.Reserve(1) = kRoxString;
    WriteStringBody(stream, text);
}

// The caller owns the text and releases it with free. Null stands for an empty string, so a null
// and an empty text written by marshalString read back alike.
char* unmarshalString(RoxMarshalStream& stream) {
    ExpectTag(stream, kRoxString);
    return ReadStringBody(stream);
}

// With one word, data is the word itself and goes through the context; otherwise data points to an
// array of words, sent untranslated. Id 7 with the single word 5, and no context, becomes 15, 0A
// 00 00 00 07, 03 01, 0A 00 00 00 05.
void marshalContextId(RoxMarshalStream& stream, const RoxContextId& id, RoxValueContext* context) {
    // A null pointer is acceptable only when there are no words to read. Tested before the tag is
    // written.
    if (id.wordCount != 1 && id.wordCount != 0 && id.data == 0) RoxThrowMarshalError();
    *stream.Reserve(1) = kRoxContextIdCode;
    marshalULong(stream, static_cast<uint32_t>(id.id));
    marshalByte(stream, id.wordCount);
    if (id.wordCount == 1) {
        marshalULong(stream, Export(context, static_cast<uint32_t>(id.data)));
    } else {
        marshalArray(stream, kULongArrayKind, reinterpret_cast<const void*>(id.data), id.wordCount);
    }
}

// For a word count other than 1 the caller gets a malloc'ed array in data and must free it; for 0
// that pointer is null.
RoxContextId unmarshalContextId(RoxMarshalStream& stream, RoxValueContext* context) {
    ExpectTag(stream, kRoxContextIdCode);
    RoxContextId id{};
    id.id = static_cast<int32_t>(unmarshalULong(stream));
    id.wordCount = unmarshalByte(stream);
    if (id.wordCount == 1) {
        id.data = Import(context, unmarshalULong(stream));
        return id;
    }
    // Array header and count, then the words.
    if (uint64_t{3} + 5 + uint64_t{id.wordCount} * 4 > stream.Remaining()) RoxThrowMarshalError();
    void* words = id.wordCount ? std::malloc(id.wordCount * 4u) : nullptr;
    if (id.wordCount && !words) throw std::bad_alloc();
    // The words belong to no one yet, so a failed read has to free them here before the error goes
    // on.
    try {
        unmarshalArray(stream, kULongArrayKind, words, id.wordCount);
    } catch (...) {
        std::free(words);
        throw;
    }
    id.data = reinterpret_cast<uintptr_t>(words);
    return id;
}

// The kind is 127 plus the typecode, with int and unsigned int first mapped to the long forms:
// both int and long give 136. A result of 0 tells callers that the type has no array form and must
// be handled element by element.
uint8_t RoxArrayKind(uint8_t typeCode) {
    switch (typeCode) {
        case kRoxInt: return 127 + kRoxLong;
        case kRoxUInt: return 127 + kRoxULong;
        case kRoxOneByte: case kRoxByte: case kRoxChar: case kRoxShort: case kRoxUShort: case kRoxLong:
        case kRoxULong: case kRoxHyper: case kRoxUHyper: case kRoxFloat: case kRoxDouble: case kRoxBoolean:
        case kRoxTypeHeader: case kRoxString:
            return static_cast<uint8_t>(127 + typeCode);
        default:
            return 0;
    }
}

// elements must hold count cells of CellSize(kind) bytes, and may be null for a count of 0.
// Strings vary in length and are written one by one; the other kinds have a fixed width.
void marshalArray(RoxMarshalStream& stream, uint8_t kind, const void* elements, uint32_t count) {
    const uint32_t wire = WireSize(kind);
    const size_t cell = CellSize(kind);
    if (wire == 0 || (count > 0 && !elements)) RoxThrowMarshalError();
    marshalTypeHeader(stream, kind);
    marshalULong(stream, count);
    const auto* from = static_cast<const uint8_t*>(elements);
    if (kind == kStringArrayKind) {
        for (uint32_t i = 0; i < count; ++i) {
            // The cells are pointers to string objects, not the characters themselves.
            const auto* string = *reinterpret_cast<ROX_String* const*>(from + i * cell);
            WriteStringBody(stream, ROX_getString(string));
        }
        return;
    }
    // One growth for the whole run.
    uint8_t* at = stream.Reserve(static_cast<uint32_t>(uint64_t{count} * wire));
    // These kinds look the same in memory and on the wire. The boolean kind, 142, is also one byte
    // on the wire but has 4-byte cells, so it takes the loop. memcpy is skipped for count 0, where
    // from may be null.
    if (wire == 1 && kind != 142) {
        if (count > 0) std::memcpy(at, from, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i, at += wire, from += cell) {
        uint64_t value = 0;
        switch (cell) {
            case 2: value = *reinterpret_cast<const uint16_t*>(from); break;
            case 4: value = *reinterpret_cast<const uint32_t*>(from); break;
            case 8: value = *reinterpret_cast<const uint64_t*>(from); break;
        }
        if (kind == 142) value = value ? 1 : 0;
        Put(at, value, wire);  // typecode 16 keeps its low 16 bits
    }
}

// The caller has already made the cells, so the count in the stream must equal the one passed in.
// Kind, count and the least number of bytes are tested before the first cell is written.
void unmarshalArray(RoxMarshalStream& stream, uint8_t kind, void* elements, uint32_t count) {
    const uint32_t wire = WireSize(kind);
    const size_t cell = CellSize(kind);
    if (wire == 0 || (count > 0 && !elements)) RoxThrowMarshalError();
    if (unmarshalTypeHeader(stream) != kind) RoxThrowMarshalError();
    if (unmarshalULong(stream) != count) RoxThrowMarshalError();
    CheckCount(stream, count, wire);
    auto* to = static_cast<uint8_t*>(elements);
    if (kind == kStringArrayKind) {
        for (uint32_t i = 0; i < count; ++i) {
            auto** slot = reinterpret_cast<ROX_String**>(to + i * cell);
            char* text = ReadStringBody(stream);
            // AdoptRoxString needs a string object to work on, so an empty slot gets one first; an
            // existing object is kept and given the new text.
            if (!*slot) *slot = ROX_newEmptyString();
            AdoptRoxString(*slot, text);
        }
        return;
    }
    const uint8_t* at = stream.Consume(static_cast<uint32_t>(uint64_t{count} * wire));
    if (wire == 1 && kind != 142) {
        if (count > 0) std::memcpy(to, at, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i, at += wire, to += cell) {
        uint64_t value = Get(at, wire);
        // A wire byte of 5 is stored as 1, widened to the 4-byte cell.
        if (kind == 142) value = value ? 1 : 0;
        switch (cell) {
            case 2: *reinterpret_cast<uint16_t*>(to) = static_cast<uint16_t>(value); break;
            case 4: *reinterpret_cast<uint32_t*>(to) = static_cast<uint32_t>(value); break;
            case 8: *reinterpret_cast<uint64_t*>(to) = value; break;
        }
    }
}

// Null is refused here, although a null sequence nested inside another is written as empty. The
// outer header, 10 00 13, comes first, then the body at depth 1.
void marshalSequence(RoxRequest& request, const RoxSequence* sequence, RoxMarshalFunction elementFunction) {
    if (!sequence) RoxThrowMarshalError();
    marshalTypeHeader(request.parameterStream, kRoxSequence);
    WriteBody(request, sequence, sequence->elementType, elementFunction, 1);
}

// The sequence must come with its elementType set, since ReadBody checks the stream against it.
void unmarshalSequence(RoxRequest& request, RoxSequence* sequence, RoxMarshalFunction elementFunction) {
    if (!sequence) RoxThrowMarshalError();
    if (unmarshalTypeHeader(request.parameterStream) != kRoxSequence) RoxThrowMarshalError();
    ReadBody(request, sequence, elementFunction, 1);
}

// Accepts the layout marshalSequence writes for a sequence of kRoxByte, but returns the pointer
// from Consume instead of filling a RoxSequence. Three bytes take 3 + 3 + 5 + 3 + 5 + 3 = 22 in
// the stream. count is set only once the whole run has been accepted.
const uint8_t* unmarshalByteRun(RoxMarshalStream& stream, uint32_t& count) {
    constexpr uint8_t kind = 127 + kRoxByte;
    if (unmarshalTypeHeader(stream) != kRoxSequence) RoxThrowMarshalError();
    if (unmarshalTypeHeader(stream) != kRoxByte) RoxThrowMarshalError();
    const uint32_t n = unmarshalULong(stream);
    CheckCount(stream, n, WireSize(kind));
    if (unmarshalTypeHeader(stream) != kind) RoxThrowMarshalError();
    if (unmarshalULong(stream) != n) RoxThrowMarshalError();
    const uint8_t* at = stream.Consume(n);
    count = n;
    return at;
}

// Has the RoxMarshalFunction shape, so it can serve as a type's marshal function. It returns 1 in
// both directions; failure comes as an error, not as a return value.
int marshalFunctionContextId(void* cell, RoxRequest* request, int direction) {
    if (!cell || !request) RoxThrowMarshalError();
    auto* id = static_cast<RoxContextId*>(cell);
    if (direction != 0) {
        marshalContextId(request->parameterStream, *id, request->writeContext);
        return 1;
    }
    // Read into a local first, so an error leaves the old id and its words in the cell untouched.
    // The old words are freed after that, and the cell then takes over the new ones.
    const RoxContextId read = unmarshalContextId(request->parameterStream, request->readContext);
    if (id->wordCount != 1) std::free(reinterpret_cast<void*>(id->data));
    *id = read;
    return 1;
}
