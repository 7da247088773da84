// Runtime values from a peer: reading any typecode, sequences nested in
// sequences included, never crashes, never reads past the bytes given and
// never allocates beyond what they can hold; what was read writes back to
// the same bytes.
//
// Input: a kind byte and two selector bytes, then the value's bytes. Kinds
// 0 to 12 are the scalars, 13 a string, 14 a context id, 15 a sequence
// (selectors: element type, depth - 1), 16 an exception value (selector:
// which of the runtime's three types).
#include "fuzz/rox_pair.h"
#include "rox/ORoxSystemException.h"
#include "rox/ORoxUnknownException.h"
#include "rox/ORoxUserException.h"
#include "rox/ROX_String.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSequence.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The kind byte chooses a codec that reads one value from a request and writes it to another. The
// first output is then put through the same codec again and must come out byte for byte equal. A
// system exception counts as a refusal only in the first pass; in the second it escapes, since
// bytes the runtime has just written must be readable. Broken expectations end in an abort, which
// the fuzzer reports as a crash.
[[noreturn]] void Fail() { std::abort(); }

using rox_fuzz::kPair;

// Context ids own their words when there is more than one.
void InitContextId(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    auto* id = static_cast<RoxContextId*>(cell);
    if (flag == 0) {
        // A single word lives in data itself, so only other counts hold a pointer to release. A
        // count of 0 is freed too, so its data must be null or a heap pointer.
        if (id->wordCount != 1) std::free(reinterpret_cast<void*>(id->data));
        return;
    }
    *id = source ? *static_cast<const RoxContextId*>(source) : kRoxNullContextId;
    // The assignment above copied only the pointer. Without its own block the copy would share the
    // words and both would free them; a count of 3 copies 12 bytes.
    if (source && id->wordCount != 1 && id->wordCount != 0) {
        void* words = std::malloc(id->wordCount * 4u);
        std::memcpy(words, reinterpret_cast<const void*>(id->data), id->wordCount * 4u);
        id->data = reinterpret_cast<uintptr_t>(words);
    }
}

// An interface travels here as the context id of its object.
int MarshalInterface(void* value, RoxRequest* request, int direction) {
    auto* id = static_cast<RoxContextId*>(value);
    if (direction) {
        marshalContextId(request->parameterStream, *id, request->writeContext);
    } else {
        // The cell's old words go first, then it becomes the null id, so a read that throws leaves
        // nothing for the later release to free twice.
        InitContextId(id, nullptr, 0, nullptr);
        *id = kRoxNullContextId;
        *id = unmarshalContextId(request->parameterStream, request->readContext);
    }
    return 1;
}

const RoxTypeInfo kOneByte = {1, kRoxOneByte, "onebyte", "", nullptr, nullptr, nullptr, nullptr};
const RoxTypeInfo kCode16 = {4, kRoxTypeHeader, "code16", "", nullptr, nullptr, nullptr, nullptr};
// These cells may own words, so copying and releasing must go through InitContextId; the plain
// types above need no such function.
const RoxTypeInfo kContextId = {sizeof(RoxContextId), kRoxContextIdCode, "contextid", "", InitContextId, nullptr,
                                nullptr, nullptr};
const RoxTypeInfo kInterface = {sizeof(RoxContextId), kRoxInterface, "XFuzz", "fuzz", InitContextId,
                                MarshalInterface, nullptr, nullptr};

// The order is part of the input format: moving an entry changes what saved inputs test. With 20
// entries, selector 39 picks index 19, the interface.
const RoxTypeInfo* ElementType(uint8_t selector) {
    const RoxTypeInfo* types[] = {
        &kOneByte, ROX_Byte_getTypeInfo(), ROX_Char_getTypeInfo(), ROX_Int_getTypeInfo(), ROX_uInt_getTypeInfo(),
        ROX_Short_getTypeInfo(), ROX_uShort_getTypeInfo(), ROX_Long_getTypeInfo(), ROX_uLong_getTypeInfo(),
        ROX_Hyper_getTypeInfo(), ROX_uHyper_getTypeInfo(), ROX_Float_getTypeInfo(), ROX_Double_getTypeInfo(),
        ROX_Boolean_getTypeInfo(), &kCode16, ROX_ROX_String_getTypeInfo(), &kPair, &kContextId,
        ROX_ROX_Any_getTypeInfo(), &kInterface,
    };
    return types[selector % (sizeof types / sizeof types[0])];
}

const RoxTypeInfo* ExceptionType(uint8_t selector) {
    const RoxTypeInfo* types[] = {ROX_ORoxUserException_getTypeInfo(), ROX_ORoxSystemException_getTypeInfo(),
                                  ROX_ORoxUnknownException_getTypeInfo()};
    return types[selector % 3];
}

// Reads one value of the kind from the request and writes it back into out;
// false when the bytes were refused.
using Codec = std::function<void(RoxRequest& in, RoxRequest& out)>;

template <class Read, class Write>
Codec Scalar(Read read, Write write) {
    // The read is an argument of the write, so when it throws nothing has been written.
    return [read, write](RoxRequest& in, RoxRequest& out) { write(out.parameterStream, read(in.parameterStream)); };
}

Codec CodecFor(uint8_t kind, uint8_t first, uint8_t second) {
    // Every byte is a usable kind: 32 wraps to 15, a sequence.
    switch (kind % 17) {
        case 0: return Scalar(unmarshalOneByte, marshalOneByte);
        case 1: return Scalar(unmarshalByte, marshalByte);
        case 2: return Scalar(unmarshalChar, marshalChar);
        case 3: return Scalar(unmarshalShort, marshalShort);
        case 4: return Scalar(unmarshalUShort, marshalUShort);
        case 5: return Scalar(unmarshalLong, marshalLong);
        case 6: return Scalar(unmarshalULong, marshalULong);
        case 7: return Scalar(unmarshalHyper, marshalHyper);
        case 8: return Scalar(unmarshalUHyper, marshalUHyper);
        // Between reader and writer the value is held as its bit pattern, so a NaN is carried as
        // plain bits.
        case 9: return Scalar([](RoxMarshalStream& s) { return std::bit_cast<uint32_t>(unmarshalFloat(s)); },
                              [](RoxMarshalStream& s, uint32_t v) { marshalFloat(s, std::bit_cast<float>(v)); });
        case 10: return Scalar([](RoxMarshalStream& s) { return std::bit_cast<uint64_t>(unmarshalDouble(s)); },
                               [](RoxMarshalStream& s, uint64_t v) { marshalDouble(s, std::bit_cast<double>(v)); });
        case 11: return Scalar(unmarshalBoolean, marshalBoolean);
        case 12: return Scalar(unmarshalTypeHeader, marshalTypeHeader);
        case 13:
            return [](RoxRequest& in, RoxRequest& out) {
                char* text = unmarshalString(in.parameterStream);
                marshalString(out.parameterStream, text);
                std::free(text);
            };
        case 14:
            return [](RoxRequest& in, RoxRequest& out) {
                RoxContextId id = unmarshalContextId(in.parameterStream, nullptr);
                marshalContextId(out.parameterStream, id, nullptr);
                InitContextId(&id, nullptr, 0, nullptr);
            };
        case 15:
            return [first, second](RoxRequest& in, RoxRequest& out) {
                const RoxTypeInfo* element = ElementType(first);
                const uint32_t depth = 1 + second % 4;
                // ROX_newEmptySeq adds the outermost level itself, so only depth - 1 levels are
                // built here. Selector 6 gives depth 3: the element type wrapped twice, then once
                // more by the new sequence.
                const RoxTypeInfo* outerElement = depth == 1 ? element : ROX_createSeqTypeInfo(element, depth - 1);
                RoxSequence* sequence = ROX_newEmptySeq(outerElement);
                try {
                    // The function passed is the innermost element's at any depth, and is null for
                    // types such as kOneByte.
                    unmarshalSequence(in, sequence, element->marshalFunction);
                    marshalSequence(out, sequence, element->marshalFunction);
                } catch (...) {
                    // A refusal can come halfway through, so the sequence is deleted with whatever
                    // it holds before the exception goes on.
                    ROX_deleteSeq(sequence);
                    throw;
                }
                ROX_deleteSeq(sequence);
            };
        default:
            return [first](RoxRequest& in, RoxRequest& out) {
                const RoxTypeInfo* type = ExceptionType(first);
                void* value = std::malloc(type->size);
                // The read works on an existing value, so the raw memory is constructed first;
                // flag 1 with no source makes a default one.
                type->initFunction(value, nullptr, 1, type);
                try {
                    type->marshalFunction(value, &in, 0);
                    type->marshalFunction(value, &out, 1);
                } catch (...) {
                    type->initFunction(value, nullptr, 0, type);
                    std::free(value);
                    throw;
                }
                type->initFunction(value, nullptr, 0, type);
                std::free(value);
            };
    }
}

std::vector<uint8_t> Contents(const RoxMarshalStream& stream) {
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Three selector bytes are required, and a size of exactly 3 leaves an empty stream. The 1 MiB
    // cap keeps the narrowing casts below exact.
    if (size < 3 || size > 1 << 20) return 0;
    const Codec codec = CodecFor(data[0], data[1], data[2]);
    RoxRequest in;
    in.parameterStream = RoxMarshalStream::FromBytes(data + 3, static_cast<uint32_t>(size - 3));
    in.parameterStream.SetPosition(0);
    RoxRequest out;
    try {
        codec(in, out);
    } catch (const ORoxSystemException&) {
        if (in.parameterStream.GetLength() != static_cast<int32_t>(size - 3)) Fail();  // a reader grew the input
        return 0;
    }
    // What was read writes back; reading that gives the same bytes again.
    const std::vector<uint8_t> first = Contents(out.parameterStream);
    RoxRequest again;
    again.parameterStream = RoxMarshalStream::FromBytes(first.data(), static_cast<uint32_t>(first.size()));
    again.parameterStream.SetPosition(0);
    RoxRequest second;
    codec(again, second);
    // The comparison is with the first output, not the input, because a reader may stop before the
    // input's end.
    if (Contents(second.parameterStream) != first) Fail();
    return 0;
}
