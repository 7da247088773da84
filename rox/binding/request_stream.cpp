/*
 * Moves binding values to and from a runtime request, one call per value. The stream keeps only a
 * reference to the request, so the position is the request's own and reads must follow the order
 * of the writes. Strings and byte blocks leave as byte sequences that borrow the caller's memory,
 * and are read from the run inside the message. Interface references go through RemoteStub when
 * written and RemoteInvoker when read.
 */
#include "rox/binding/request_stream.h"

#include "rox/binding/remote_invoker.h"
#include "rox/binding/remote_stub.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSequence.h"
#include "rox/RoxValueMarshal.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace binding {

namespace {

// Frees the sequence on every way out of a write, an exception included.
struct SequenceDelete {
    void operator()(RoxSequence* sequence) const { ROX_deleteSeq(sequence); }
};
using SequenceHolder = std::unique_ptr<RoxSequence, SequenceDelete>;

}  // namespace

// Sent as exactly 1 or 0, while ReadBool takes any non-zero value as true.
void RequestStream::WriteBool(bool v) { marshalBoolean(request_.parameterStream, v ? 1 : 0); }
void RequestStream::WriteByte(uint8_t v) { marshalByte(request_.parameterStream, v); }
void RequestStream::WriteInt16(int16_t v) { marshalShort(request_.parameterStream, v); }
void RequestStream::WriteInt32(int32_t v) { marshalLong(request_.parameterStream, v); }
void RequestStream::WriteDouble(double v) { marshalDouble(request_.parameterStream, v); }
void RequestStream::WriteCount(uint32_t v) { marshalULong(request_.parameterStream, v); }

void RequestStream::WriteString(const UString& v) {
    // Declared before the sequence and so destroyed after it: the borrowed bytes outlive their
    // borrower.
    std::string bytes = v.ToBytes(UString::kCharsetUtf8);
    // Borrowed for the write only.
    SequenceHolder sequence(
        ROX_newConstSeq(bytes.data(), static_cast<uint32_t>(bytes.size()), ROX_Byte_getTypeInfo()));
    marshalSequence(request_, sequence.get(), nullptr);
}

void RequestStream::WriteBytes(const uint8_t* data, size_t n) {
    // The runtime's sequences count in 32 bits; a message is far smaller.
    if (n > UINT32_MAX) RoxThrowMarshalError();
    SequenceHolder sequence(ROX_newConstSeq(const_cast<uint8_t*>(data), static_cast<uint32_t>(n), ROX_Byte_getTypeInfo()));
    marshalSequence(request_, sequence.get(), nullptr);
}

void RequestStream::WriteInterface(const Reference<XInterface>& v, const TypeDescription* type) {
    RemoteStub::Write(request_, v, type);
}

bool RequestStream::ReadBool() { return unmarshalBoolean(request_.parameterStream) != 0; }
uint8_t RequestStream::ReadByte() { return unmarshalByte(request_.parameterStream); }
int16_t RequestStream::ReadInt16() { return unmarshalShort(request_.parameterStream); }
int32_t RequestStream::ReadInt32() { return unmarshalLong(request_.parameterStream); }
double RequestStream::ReadDouble() { return unmarshalDouble(request_.parameterStream); }
uint32_t RequestStream::ReadCount() { return unmarshalULong(request_.parameterStream); }

// Both read the byte run where it lies in the message: no sequence is made.
UString RequestStream::ReadString() {
    uint32_t n = 0;
    const uint8_t* bytes = unmarshalByteRun(request_.parameterStream, n);
    // Names and most texts are ASCII, whose UTF-16 units are its bytes.
    if (std::all_of(bytes, bytes + n, [](uint8_t b) { return b < 0x80; })) {
        // Each byte widens to one unit (0x41 becomes 0x0041), so n bytes give exactly n units. An
        // empty run also comes here, since all_of holds for an empty range.
        return UString::Build(n, [bytes, n](char16_t* out) {
            std::copy(bytes, bytes + n, out);
            return size_t{n};
        });
    }
    // One byte of 0x80 or more sends the whole text through the decoder, because n is then no
    // longer the unit count: C3 A9 is two bytes but one unit.
    return UString::FromBytes(std::string_view(reinterpret_cast<const char*>(bytes), n), UString::kCharsetUtf8);
}

std::vector<uint8_t> RequestStream::ReadBytes() {
    uint32_t n = 0;
    const uint8_t* bytes = unmarshalByteRun(request_.parameterStream, n);
    // Copied out, so the result does not depend on the message's memory.
    return std::vector<uint8_t>(bytes, bytes + n);
}

// The caller provides room for n bytes at out.
void RequestStream::ReadByteElements(uint8_t* out, uint32_t n) { unmarshalBytes(request_.parameterStream, out, n); }

Reference<XInterface> RequestStream::ReadInterface(const TypeDescription* type) {
    return RemoteInvoker::Read(request_, type);
}

size_t RequestStream::Remaining() const { return request_.parameterStream.Remaining(); }

}  // namespace binding
