/*
 * Pins down the wire format of marshalled values and the way bad input is refused. One table of
 * golden cases pairs a writer, the expected bytes and a reader; it drives both the round trip and
 * the test that cuts each input at every length. Further tests feed mismatched headers and counts,
 * compare the fast byte readers with the general ones, and check the limits on depth, memory and
 * string length. Inputs are written as hex text, turned into bytes and loaded into a request,
 * whose parameterStream the readers consume.
 */
#include "rox/ORoxSystemException.h"
#include "rox/ROX_String.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSequence.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Gives uppercase pairs with single spaces between them, the same form as the golden texts, so the
// two can be compared as strings. Bytes 7 and 8 become "07 08"; no bytes give an empty string.
std::string Hex(const uint8_t* data, size_t size) {
    std::string text;
    // Room for a space, two digits and the terminating null.
    char unit[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(unit, sizeof unit, i ? " %02X" : "%02X", data[i]);
        text += unit;
    }
    return text;
}

// Shows the whole content from the start up to the length, wherever the position stands.
std::string Written(const RoxMarshalStream& stream) {
    return Hex(stream.GetData(), static_cast<size_t>(stream.GetLength()));
}

using test_support::Bytes;

// Frees a sequence when its Seq goes out of scope, also when a reader throws halfway or an ASSERT
// leaves the lambda early.
struct SeqDeleter {
    void operator()(RoxSequence* sequence) const { ROX_deleteSeq(sequence); }
};
using Seq = std::unique_ptr<RoxSequence, SeqDeleter>;

// The text from unmarshalString belongs to the caller and is released with free, not delete, so
// the default deleter of unique_ptr would not do.
struct TextFree {
    void operator()(char* text) const { std::free(text); }
};
using Text = std::unique_ptr<char, TextFree>;

// The vector ends with this call while the sequence is used afterwards, so this relies on
// ROX_newSeq keeping its own copy of the bytes.
Seq ByteSeq(std::vector<uint8_t> bytes) {
    return Seq(ROX_newSeq(bytes.data(), static_cast<uint32_t>(bytes.size()), ROX_Byte_getTypeInfo()));
}

// A request whose parameters are the given bytes, read from the start; the
// block keeps the rest of full past length, so a reader that overran the
// cut would find plausible bytes there.
void Load(RoxRequest& request, const std::vector<uint8_t>& full, size_t length) {
    request.parameterStream = RoxMarshalStream::FromBytes(full.data(), static_cast<uint32_t>(full.size()));
    request.parameterStream.SetLength(static_cast<int32_t>(length));
    request.parameterStream.SetPosition(0);
}

// Adds 100 to a context id's data word on the way out, takes it off on the way in.
class ShiftContext : public RoxValueContext {
public:
    uint32_t ExportWord(uint32_t word) override { return word + 100; }
    uint32_t ImportWord(uint32_t word) override { return word - 100; }
};

// One value in both directions. A reader must consume all of its hex, because the cut test expects
// it to throw for every shorter input; a case with unread bytes at the end would fail there.
struct GoldenCase {
    const char* name;
    std::function<void(RoxRequest&)> write;
    // Compared as text with the output of Hex, so case and spacing count.
    const char* hex;
    std::function<void(RoxRequest&)> read;  // checks what it reads
};

std::vector<GoldenCase> GoldenCases() {
    const RoxTypeInfo* longType = ROX_Long_getTypeInfo();
    // A single value is a tag byte and then the value, high byte first: 1 as a long is 09 00 00 00
    // 01. An int shares that tag, though as a sequence element it has type 05 and a long 09. Null
    // and empty strings give the same bytes and both are read back as null.
    return {
        {"long 1", [](RoxRequest& r) { marshalLong(r.parameterStream, 1); }, "09 00 00 00 01",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalLong(r.parameterStream), 1); }},
        {"int 1", [](RoxRequest& r) { marshalInt(r.parameterStream, 1); }, "09 00 00 00 01",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalInt(r.parameterStream), 1); }},
        {"unsigned long", [](RoxRequest& r) { marshalULong(r.parameterStream, 0x89ABCDEF); }, "0A 89 AB CD EF",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalULong(r.parameterStream), 0x89ABCDEFu); }},
        {"boolean 2", [](RoxRequest& r) { marshalBoolean(r.parameterStream, 2); }, "0F 01",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalBoolean(r.parameterStream), 1u); }},
        {"null string", [](RoxRequest& r) { marshalString(r.parameterStream, nullptr); }, "12 00 00",
         [](RoxRequest& r) { EXPECT_EQ(Text(unmarshalString(r.parameterStream)), nullptr); }},
        {"empty string", [](RoxRequest& r) { marshalString(r.parameterStream, ""); }, "12 00 00",
         [](RoxRequest& r) { EXPECT_EQ(Text(unmarshalString(r.parameterStream)), nullptr); }},
        {"string", [](RoxRequest& r) { marshalString(r.parameterStream, "ab"); }, "12 00 02 00 61 00 62",
         [](RoxRequest& r) { EXPECT_STREQ(Text(unmarshalString(r.parameterStream)).get(), "ab"); }},
        {"hyper", [](RoxRequest& r) { marshalHyper(r.parameterStream, 0x0102030405060708); },
         "0B 01 02 03 04 05 06 07 08",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalHyper(r.parameterStream), 0x0102030405060708); }},
        {"unsigned hyper", [](RoxRequest& r) { marshalUHyper(r.parameterStream, 0xFFEEDDCCBBAA9988u); },
         "0C FF EE DD CC BB AA 99 88",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalUHyper(r.parameterStream), 0xFFEEDDCCBBAA9988u); }},
        {"float", [](RoxRequest& r) { marshalFloat(r.parameterStream, 1.0f); }, "0D 3F 80 00 00",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalFloat(r.parameterStream), 1.0f); }},
        {"double", [](RoxRequest& r) { marshalDouble(r.parameterStream, -2.0); }, "0E C0 00 00 00 00 00 00 00",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalDouble(r.parameterStream), -2.0); }},
        {"short", [](RoxRequest& r) { marshalShort(r.parameterStream, -2); }, "07 FF FE",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalShort(r.parameterStream), -2); }},
        {"unsigned short", [](RoxRequest& r) { marshalUShort(r.parameterStream, 0xABCD); }, "08 AB CD",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalUShort(r.parameterStream), 0xABCD); }},
        {"byte, char, one byte",
         [](RoxRequest& r) {
             // Three one-byte values in a row, told apart only by their tags 03, 04 and 02.
             // Reading them in another order would meet the wrong tag.
             marshalByte(r.parameterStream, 0xFE);
             marshalChar(r.parameterStream, 'x');
             marshalOneByte(r.parameterStream, 5);
         },
         "03 FE 04 78 02 05",
         [](RoxRequest& r) {
             EXPECT_EQ(unmarshalByte(r.parameterStream), 0xFE);
             EXPECT_EQ(unmarshalChar(r.parameterStream), 'x');
             EXPECT_EQ(unmarshalOneByte(r.parameterStream), 5);
         }},
        {"type header", [](RoxRequest& r) { marshalTypeHeader(r.parameterStream, 0x1234); }, "10 12 34",
         [](RoxRequest& r) { EXPECT_EQ(unmarshalTypeHeader(r.parameterStream), 0x1234); }},
        {"bytes 7 8 9", [](RoxRequest& r) { marshalSequence(r, ByteSeq({7, 8, 9}).get(), nullptr); },
         "10 00 13 10 00 03 0A 00 00 00 03 10 00 82 0A 00 00 00 03 07 08 09",
         [](RoxRequest& r) {
             // The layout is a sequence header 10 00 13, the element type 10 00 03, a tagged
             // count, the array header 10 00 82, the count once more, and then the elements
             // without tags of their own.
             Seq seq(ROX_newEmptySeq(ROX_Byte_getTypeInfo()));
             unmarshalSequence(r, seq.get(), nullptr);
             ASSERT_EQ(seq->count, 3u);
             EXPECT_EQ(Hex(static_cast<uint8_t*>(seq->elements), 3), "07 08 09");
         }},
        {"empty strings",
         [](RoxRequest& r) { marshalSequence(r, Seq(ROX_newEmptySeq(ROX_ROX_String_getTypeInfo())).get(), nullptr); },
         "10 00 13 10 00 12 0A 00 00 00 00 10 00 91 0A 00 00 00 00",
         [](RoxRequest& r) {
             // Even an empty sequence carries both headers and both counts, so a reader can still
             // check the element type.
             Seq seq(ROX_newEmptySeq(ROX_ROX_String_getTypeInfo()));
             unmarshalSequence(r, seq.get(), nullptr);
             EXPECT_EQ(seq->count, 0u);
         }},
        {"strings with an empty one",
         [](RoxRequest& r) {
             // A null element is written as length 00 00, like an empty string. Inside the array
             // the strings have no tag 12, only length and characters, so "a" is 00 01 00 61.
             ROX_String* texts[] = {ROX_newConstString("a"), nullptr};
             marshalSequence(r, Seq(ROX_newConstSeq(texts, 2, ROX_ROX_String_getTypeInfo())).get(), nullptr);
             // The test owns the string. The temporary sequence that referred to it is gone by the
             // end of the statement above.
             ROX_deleteString(texts[0]);
         },
         "10 00 13 10 00 12 0A 00 00 00 02 10 00 91 0A 00 00 00 02 00 01 00 61 00 00",
         [](RoxRequest& r) {
             Seq seq(ROX_newEmptySeq(ROX_ROX_String_getTypeInfo()));
             unmarshalSequence(r, seq.get(), nullptr);
             ASSERT_EQ(seq->count, 2u);
             auto** texts = static_cast<ROX_String**>(seq->elements);
             EXPECT_STREQ(ROX_getString(texts[0]), "a");
             EXPECT_STREQ(ROX_getString(texts[1]), "");  // an element, unlike a single string, is never null
         }},
        {"ints and booleans",
         [](RoxRequest& r) {
             // Ints and longs share the array header 10 00 88, so only the element type 05 against
             // 09 tells the two sequences apart.
             int32_t ints[] = {1, -1};
             marshalSequence(r, Seq(ROX_newConstSeq(ints, 2, ROX_Int_getTypeInfo())).get(), nullptr);
             // A boolean fills a four-byte cell in memory but one byte on the wire, and any
             // non-zero value is reduced to 1: 5 is sent as 01 and comes back as 1.
             uint32_t flags[] = {0, 5};
             marshalSequence(r, Seq(ROX_newConstSeq(flags, 2, ROX_Boolean_getTypeInfo())).get(), nullptr);
         },
         "10 00 13 10 00 05 0A 00 00 00 02 10 00 88 0A 00 00 00 02 00 00 00 01 FF FF FF FF "
         "10 00 13 10 00 0F 0A 00 00 00 02 10 00 8E 0A 00 00 00 02 00 01",
         [](RoxRequest& r) {
             Seq ints(ROX_newEmptySeq(ROX_Int_getTypeInfo()));
             // Two sequences lie back to back in this stream; the first read must stop exactly at
             // its end for the second to find its header.
             unmarshalSequence(r, ints.get(), nullptr);
             ASSERT_EQ(ints->count, 2u);
             EXPECT_EQ(static_cast<int32_t*>(ints->elements)[1], -1);
             Seq flags(ROX_newEmptySeq(ROX_Boolean_getTypeInfo()));
             unmarshalSequence(r, flags.get(), nullptr);
             ASSERT_EQ(flags->count, 2u);
             EXPECT_EQ(static_cast<uint32_t*>(flags->elements)[1], 1u);
         }},
        {"hypers high word first",
         [](RoxRequest& r) {
             // Eight different bytes reveal any swap of the two words or of the bytes within them.
             int64_t hypers[] = {0x0102030405060708};
             marshalSequence(r, Seq(ROX_newConstSeq(hypers, 1, ROX_Hyper_getTypeInfo())).get(), nullptr);
         },
         "10 00 13 10 00 0B 0A 00 00 00 01 10 00 8A 0A 00 00 00 01 01 02 03 04 05 06 07 08",
         [](RoxRequest& r) {
             Seq seq(ROX_newEmptySeq(ROX_Hyper_getTypeInfo()));
             unmarshalSequence(r, seq.get(), nullptr);
             ASSERT_EQ(seq->count, 1u);
             EXPECT_EQ(static_cast<int64_t*>(seq->elements)[0], 0x0102030405060708);
         }},
        {"long sequences nested",
         [longType](RoxRequest& r) {
             // longType is captured by value because the lambdas run after GoldenCases has
             // returned.
             Seq outer(ROX_newEmptySeq(ROX_createSeqTypeInfo(longType, 1)));
             // Setting the length also creates the two inner sequences, so the first can be filled
             // directly and the second stays empty. On the wire the outer count is repeated
             // without an array header, and each inner sequence starts at its element type 10 00
             // 09, without a sequence header of its own.
             ROX_setLengthSeq(outer.get(), 2);
             RoxSequence* first = static_cast<RoxSequence**>(outer->elements)[0];
             ROX_setLengthSeq(first, 1);
             static_cast<int32_t*>(first->elements)[0] = 1;
             marshalSequence(r, outer.get(), nullptr);
         },
         "10 00 13 10 00 13 0A 00 00 00 02 0A 00 00 00 02 "
         "10 00 09 0A 00 00 00 01 10 00 88 0A 00 00 00 01 00 00 00 01 "
         "10 00 09 0A 00 00 00 00 10 00 88 0A 00 00 00 00",
         [longType](RoxRequest& r) {
             Seq outer(ROX_newEmptySeq(ROX_createSeqTypeInfo(longType, 1)));
             unmarshalSequence(r, outer.get(), nullptr);
             ASSERT_EQ(outer->count, 2u);
             auto** inner = static_cast<RoxSequence**>(outer->elements);
             ASSERT_EQ(inner[0]->count, 1u);
             EXPECT_EQ(static_cast<int32_t*>(inner[0]->elements)[0], 1);
             EXPECT_EQ(inner[1]->count, 0u);
         }},
        {"context id of one word",
         [](RoxRequest& r) {
             ShiftContext shift;
             // With a word count of 1 the data word is the value itself and passes through the
             // context: 7 + 100 = 107, sent as 6B, and 107 - 100 = 7 on the way in. The id 5 is
             // not shifted.
             marshalContextId(r.parameterStream, RoxContextId{5, 1, 7}, &shift);
         },
         "15 0A 00 00 00 05 03 01 0A 00 00 00 6B",
         [](RoxRequest& r) {
             ShiftContext shift;
             RoxContextId id = unmarshalContextId(r.parameterStream, &shift);
             EXPECT_EQ(id.id, 5);
             EXPECT_EQ(id.wordCount, 1);
             EXPECT_EQ(id.data, 7u);
         }},
        {"context id of two words",
         [](RoxRequest& r) {
             uint32_t words[] = {0xA, 0xB};
             // With two words data holds the address of an array instead of a value. The words go
             // out as an array with header 10 00 89 and their own count, which repeats the word
             // count before it.
             marshalContextId(r.parameterStream, RoxContextId{3, 2, reinterpret_cast<uintptr_t>(words)}, nullptr);
         },
         "15 0A 00 00 00 03 03 02 10 00 89 0A 00 00 00 02 00 00 00 0A 00 00 00 0B",
         [](RoxRequest& r) {
             RoxContextId id = unmarshalContextId(r.parameterStream, nullptr);
             // The reader allocated this array and the caller has to free it, as done at the end
             // of the lambda.
             auto* words = reinterpret_cast<uint32_t*>(id.data);
             EXPECT_EQ(id.wordCount, 2);
             EXPECT_EQ(words[0], 0xAu);
             EXPECT_EQ(words[1], 0xBu);
             std::free(words);
         }},
    };
}

TEST(RoxValueMarshal, WritesAndReadsTheGoldenBytes) {
    for (const GoldenCase& golden : GoldenCases()) {
        SCOPED_TRACE(golden.name);
        // A fresh request per case, so the length checked below covers this value alone.
        RoxRequest request;
        golden.write(request);
        EXPECT_EQ(Written(request.parameterStream), golden.hex);
        // Writing leaves the position at the end, so the next value would be appended and not
        // overwrite this one.
        EXPECT_EQ(request.parameterStream.GetPosition(), static_cast<uint32_t>(request.parameterStream.GetLength()));

        // Reads from the golden text rather than from the bytes just written; a mistake made alike
        // by writer and reader cannot cancel itself out.
        const std::vector<uint8_t> bytes = Bytes(golden.hex);
        Load(request, bytes, bytes.size());
        golden.read(request);
        // Leftover bytes would be taken for the start of the next parameter.
        EXPECT_EQ(request.parameterStream.Remaining(), 0u);
    }
}

TEST(RoxValueMarshal, EveryCutInputFailsWithoutReadingPastTheCut) {
    for (const GoldenCase& golden : GoldenCases()) {
        const std::vector<uint8_t> bytes = Bytes(golden.hex);
        // Covers every proper prefix, the empty one included. The five bytes of a long are cut at
        // 0, 1, 2, 3 and 4; the full length is left out because it must succeed.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(golden.name) + " cut at " + std::to_string(cut));
            RoxRequest request;
            Load(request, bytes, cut);
            try {
                golden.read(request);
                ADD_FAILURE() << "read a cut input";
            } catch (const ORoxSystemException& e) {
                EXPECT_STREQ(e.GetMessage(), kRoxMarshalError);
            }
            // A refused read may stop anywhere up to the cut but not behind it, and must leave the
            // stream length as it was.
            EXPECT_LE(request.parameterStream.GetPosition(), cut);
            EXPECT_EQ(request.parameterStream.GetLength(), static_cast<int32_t>(cut));
        }
    }
}

TEST(RoxValueMarshal, MismatchesAreMarshalErrors) {
    struct Case {
        const char* name;
        const char* hex;
        std::function<void(RoxRequest&)> read;
    };
    // Shared by the rows that expect a byte sequence and differ only in their bytes.
    auto bytes = [](RoxRequest& r) {
        Seq seq(ROX_newEmptySeq(ROX_Byte_getTypeInfo()));
        unmarshalSequence(r, seq.get(), nullptr);
    };
    // The rows aim at different checks. In the count beyond the bytes left, both counts agree on
    // 7F FF FF FF but one byte follows, so the size must be compared before memory is set aside.
    // In the differing counts, 3 stands against 2 although three bytes follow. The 255 context
    // words would need 1020 bytes where none are left.
    const Case cases[] = {
        {"a string where a boolean is expected", "12 00 00", [](RoxRequest& r) { unmarshalBoolean(r.parameterStream); }},
        {"a long where an unsigned long is expected", "09 00 00 00 01",
         [](RoxRequest& r) { unmarshalULong(r.parameterStream); }},
        {"another element type", "10 00 13 10 00 09 0A 00 00 00 00 10 00 88 0A 00 00 00 00", bytes},
        {"another array kind", "10 00 13 10 00 03 0A 00 00 00 01 10 00 83 0A 00 00 00 01 07", bytes},
        {"an array count that differs from the sequence count",
         "10 00 13 10 00 03 0A 00 00 00 03 10 00 82 0A 00 00 00 02 07 08 09", bytes},
        {"a count beyond the bytes left", "10 00 13 10 00 03 0A 7F FF FF FF 10 00 82 0A 7F FF FF FF 07", bytes},
        {"a string longer than the bytes left", "12 FF FF 00 61", [](RoxRequest& r) {
             // The wrapper frees the text should the call return one after all.
             Text(unmarshalString(r.parameterStream));
         }},
        {"context words beyond the bytes left", "15 0A 00 00 00 03 03 FF 10 00 89 0A 00 00 00 FF",
         [](RoxRequest& r) { unmarshalContextId(r.parameterStream, nullptr); }},
        {"context words counted apart from the word count",
         "15 0A 00 00 00 03 03 02 10 00 89 0A 00 00 00 01 00 00 00 0A 00 00 00 0B",
         [](RoxRequest& r) { unmarshalContextId(r.parameterStream, nullptr); }},
        {"long elements in cells too small for them",
         "10 00 13 10 00 09 0A 00 00 00 01 10 00 88 0A 00 00 00 01 00 00 00 01", [](RoxRequest& r) {
             // Headers and counts match a long sequence, and only the cell size is wrong: four
             // bytes from the wire would be stored in a two-byte cell and run into whatever lies
             // behind it.
             static const RoxTypeInfo narrow = {2, kRoxLong, "narrow", "test", nullptr, nullptr, nullptr, nullptr};
             Seq seq(ROX_newEmptySeq(&narrow));
             unmarshalSequence(r, seq.get(), nullptr);
         }},
        {"a struct element without a marshal function", "10 00 13 10 00 11 0A 00 00 00 00 0A 00 00 00 00",
         [](RoxRequest& r) {
             // Neither the type nor the call supplies a marshal function. The count is 0, so the
             // refusal must come before the first element is reached.
             static const RoxTypeInfo pair = {8, kRoxStruct, "Pair", "test", nullptr, nullptr, nullptr, nullptr};
             Seq seq(ROX_newEmptySeq(&pair));
             unmarshalSequence(r, seq.get(), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoxRequest request;
        const std::vector<uint8_t> input = Bytes(c.hex);
        Load(request, input, input.size());
        try {
            c.read(request);
            ADD_FAILURE() << "accepted";
        } catch (const ORoxSystemException& e) {
            EXPECT_STREQ(e.GetName(), "ORoxSystemException");
            EXPECT_STREQ(e.GetMessage(), kRoxMarshalError);
        }
    }
}

// The byte run reader and the sequence reader agree on every input near a
// byte sequence: the same bytes and end position, or both a marshalling error.
TEST(RoxValueMarshal, AByteRunIsReadAsTheSequenceReaderReadsIt) {
    const std::vector<uint8_t> valid = Bytes("10 00 13 10 00 03 0A 00 00 00 03 10 00 82 0A 00 00 00 03 07 08 09");
    std::vector<std::vector<uint8_t>> inputs = {
        Bytes("10 00 13 10 00 03 0A 00 00 00 00 10 00 82 0A 00 00 00 00"),  // empty
        Bytes("10 00 13 10 00 12 0A 00 00 00 00 10 00 91 0A 00 00 00 00"),  // of strings
    };
    // The upper bound includes the full length, so the unchanged valid input is among these as
    // well.
    for (size_t cut = 0; cut <= valid.size(); ++cut) inputs.emplace_back(valid.begin(), valid.begin() + cut);
    // Each byte of the valid run changed in turn.
    for (size_t at = 0; at < valid.size(); ++at) {
        inputs.push_back(valid);
        // Flipping the lowest bit gives a near miss in each place. In a header it makes another
        // type, in one count 3 becomes 2 and no longer matches the other, and in the data 07
        // becomes 06, which both readers must accept.
        inputs.back()[at] ^= 0x01;
    }
    for (const std::vector<uint8_t>& input : inputs) {
        SCOPED_TRACE(Hex(input.data(), input.size()));
        RoxRequest bySequence;
        Load(bySequence, input, input.size());
        // The result is kept as one string, either the bytes with the end position or this word,
        // so a single comparison at the end covers all outcomes. The position after a refusal is
        // not compared.
        std::string expected = "refused";
        try {
            Seq seq(ROX_newEmptySeq(ROX_Byte_getTypeInfo()));
            unmarshalSequence(bySequence, seq.get(), nullptr);
            // Assigned only after the read has returned, so an exception leaves the word refused
            // in place.
            expected = Hex(static_cast<const uint8_t*>(seq->elements), seq->count) + " at " +
                       std::to_string(bySequence.parameterStream.GetPosition());
        } catch (const ORoxSystemException& e) {
            EXPECT_STREQ(e.GetMessage(), kRoxMarshalError);
        }
        RoxRequest byRun;
        Load(byRun, input, input.size());
        std::string read = "refused";
        try {
            uint32_t n = 0;
            // The count comes back through n, and the run is read while the request is still
            // alive. Unlike the other reader, this one fills no sequence that would need deleting.
            const uint8_t* bytes = unmarshalByteRun(byRun.parameterStream, n);
            read = Hex(bytes, n) + " at " + std::to_string(byRun.parameterStream.GetPosition());
        } catch (const ORoxSystemException& e) {
            EXPECT_STREQ(e.GetMessage(), kRoxMarshalError);
        }
        EXPECT_EQ(read, expected);
    }
}

// Bytes read in one pass: the same bytes as one unmarshalByte call each, or
// a marshalling error where those calls meet one.
TEST(RoxValueMarshal, BytesReadInOnePassAsOneByOne) {
    const std::vector<uint8_t> valid = Bytes("03 07 03 08 03 09");
    std::vector<std::vector<uint8_t>> inputs;
    // Of these seven prefixes only the full six bytes hold three tagged values; the others end
    // early, some between a tag and its byte.
    for (size_t cut = 0; cut <= valid.size(); ++cut) inputs.emplace_back(valid.begin(), valid.begin() + cut);
    inputs.push_back(Bytes("03 07 04 08 03 09"));  // a char among the bytes
    for (const std::vector<uint8_t>& input : inputs) {
        SCOPED_TRACE(Hex(input.data(), input.size()));
        RoxRequest oneByOne;
        Load(oneByOne, input, input.size());
        std::string expected;
        try {
            for (int i = 0; i < 3; ++i) expected += std::to_string(unmarshalByte(oneByOne.parameterStream)) + " ";
        } catch (const ORoxSystemException&) {
            // Replaces what was gathered before the failure. Cut after two bytes, the text already
            // holds "7 ", which the single pass does not report.
            expected = "refused";
        }
        RoxRequest inOnePass;
        Load(inOnePass, input, input.size());
        std::string read;
        try {
            uint8_t bytes[3] = {};
            // The count is that of the values, not of the bytes on the wire: 3 values take 6
            // bytes, as each has its tag.
            unmarshalBytes(inOnePass.parameterStream, bytes, 3);
            for (uint8_t b : bytes) read += std::to_string(b) + " ";
        } catch (const ORoxSystemException& e) {
            EXPECT_STREQ(e.GetMessage(), kRoxMarshalError);
            read = "refused";
        }
        EXPECT_EQ(read, expected);
    }
}

TEST(RoxValueMarshal, SequencesNestNoDeeperThanTheLimit) {
    // A sequence type that is its own element: only the depth limit ends it.
    static RoxTypeInfo loop = {sizeof(void*), kRoxSequence, "loop", "", RoxSequenceInitFunction, nullptr, nullptr,
                               nullptr};
    // The initializer leaves the element type null, and this line closes the cycle.
    loop.elementType = &loop;
    std::string hex = "10 00 13";
    // Because the bound is inclusive, the input holds one more level than the limit allows. Each
    // level announces a single element, itself a sequence, so the input grows only by a fixed
    // piece per level.
    for (uint32_t level = 0; level <= kRoxMaxSequenceDepth; ++level) hex += " 10 00 13 0A 00 00 00 01 0A 00 00 00 01";
    RoxRequest request;
    const std::vector<uint8_t> input = Bytes(hex);
    Load(request, input, input.size());
    Seq seq(ROX_newEmptySeq(&loop));
    EXPECT_THROW(unmarshalSequence(request, seq.get(), nullptr), ORoxSystemException);
}

// A struct far larger in memory than on the wire: one tagged byte.
struct Bulky {
    // The only member that is sent. The rest brings the struct to a little over one megabyte in
    // memory against two bytes on the wire.
    uint8_t value;
    uint8_t rest[1 << 20];
};

// Serves both ways, as the sequence code expects of a marshal function: a non-zero direction
// writes the cell and zero fills it. In the read the rest of the struct is left untouched.
int MarshalBulky(void* cell, RoxRequest* request, int direction) {
    auto* bulky = static_cast<Bulky*>(cell);
    if (direction) {
        marshalByte(request->parameterStream, bulky->value);
    } else {
        bulky->value = unmarshalByte(request->parameterStream);
    }
    return 1;
}

TEST(RoxValueMarshal, AClaimedCountOfLargeStructsCostsMemoryOnlyAsTheyAreRead) {
    static const RoxTypeInfo bulky = {sizeof(Bulky), kRoxStruct, "Bulky", "test", nullptr, MarshalBulky, nullptr,
                                      nullptr};
    // 100,000 elements claimed (a hundred gigabytes in memory), 3 sent.
    std::vector<uint8_t> input = Bytes("10 00 13 10 00 11 0A 00 01 86 A0 0A 00 01 86 A0 03 01 03 02 03 03");
    input.resize(input.size() + 100000, 0);  // enough bytes to pass the count check, none of them elements
    RoxRequest request;
    Load(request, input, input.size());
    Seq seq(ROX_newEmptySeq(&bulky));
    // The count 00 01 86 A0 is 100,000. Three elements are read, then the fourth finds a zero
    // where the tag 03 is due and the read fails.
    EXPECT_THROW(unmarshalSequence(request, seq.get(), MarshalBulky), ORoxSystemException);
    // The count shows how far the sequence had grown when the read failed. Had it been sized from
    // the claim at once, it would stand at 100,000.
    EXPECT_LT(seq->count, 100u);

    // A genuine run longer than the first one grows as it is read.
    const uint32_t count = 40;
    std::vector<uint8_t> valid = Bytes("10 00 13 10 00 11 0A 00 00 00 28 0A 00 00 00 28");
    // The count 28 in the header is 40 in hex. Each element is the tag 03 and its own index, so
    // the values show whether the order is kept.
    for (uint32_t i = 0; i < count; ++i) valid.insert(valid.end(), {3, static_cast<uint8_t>(i)});
    // Loading replaces the stream, its length and its position, so nothing of the failed read
    // carries over into this one.
    Load(request, valid, valid.size());
    Seq read(ROX_newEmptySeq(&bulky));
    unmarshalSequence(request, read.get(), MarshalBulky);
    ASSERT_EQ(read->count, count);
    // The last element, with value 39, is reached only after the sequence has grown, so it must
    // have landed in the enlarged storage.
    EXPECT_EQ(static_cast<Bulky*>(read->elements)[count - 1].value, count - 1);
}

TEST(RoxValueMarshal, TooLongStringIsRefusedNotCut) {
    const std::string longest(kRoxMaxStringLength, 'x');
    const std::string tooLong(kRoxMaxStringLength + 1, 'x');
    RoxMarshalStream stream;
    marshalString(stream, longest.c_str());
    // One tag byte and two length bytes, then two bytes per character; "ab" would take 3 + 2 * 2 =
    // 7.
    EXPECT_EQ(stream.GetLength(), static_cast<int32_t>(3 + 2 * kRoxMaxStringLength));
    RoxMarshalStream refused;
    EXPECT_THROW(marshalString(refused, tooLong.c_str()), ORoxSystemException);
    // The length is checked before the tag is written, so a refused string leaves no half value in
    // the stream.
    EXPECT_EQ(refused.GetLength(), 0);

    // The same limit must hold for a string that is a sequence element, which is written without a
    // tag of its own.
    ROX_String* texts[] = {ROX_newConstString(tooLong.c_str())};
    RoxRequest request;
    Seq seq(ROX_newConstSeq(texts, 1, ROX_ROX_String_getTypeInfo()));
    EXPECT_THROW(marshalSequence(request, seq.get(), nullptr), ORoxSystemException);
    ROX_deleteString(texts[0]);
}

}  // namespace
