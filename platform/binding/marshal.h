// Moving values between memory and a marshal stream. The stream is the seam
// to the remote-object runtime, which writes each primitive in its own wire
// form; MemoryMarshalStream is the in-process form (big-endian bytes, with
// interface references kept in a side table). Structs go member by member as
// anys (type name, then value), sequences as a count and their elements.
// Everything read is untrusted: counts are checked against what is left before
// anything is allocated (or, for elements that take no bytes, against a fixed
// cap), the sequence elements of one stream and the nesting are limited, and
// malformed data throws RbSystemException with the target left unchanged.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/reference.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"
#include "platform/binding/ustring.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace binding {

class MarshalStream {
public:
    // Deepest nesting of anys, sequences and structs a stream accepts.
    static constexpr uint32_t kMaxDepth = 64;
    // Longest sequence of elements that take no bytes (void): the data
    // cannot back such a count, so this cap does.
    static constexpr uint32_t kMaxEmptyElements = 256;
    // Sequence elements one stream may read in all, so that sequences nested
    // in sequences cannot turn a small message into unbounded work.
    static constexpr uint64_t kMaxElementSteps = uint64_t{1} << 24;

    MarshalStream() = default;
    MarshalStream(const MarshalStream&) = delete;
    MarshalStream& operator=(const MarshalStream&) = delete;
    virtual ~MarshalStream() = default;

    virtual void WriteBool(bool v) = 0;
    virtual void WriteByte(uint8_t v) = 0;
    virtual void WriteInt16(int16_t v) = 0;
    virtual void WriteInt32(int32_t v) = 0;
    virtual void WriteDouble(double v) = 0;
    virtual void WriteString(const UString& v) = 0;
    virtual void WriteCount(uint32_t v) = 0;
    virtual void WriteInterface(const Reference<XInterface>& v, const TypeDescription* type) = 0;
    // A run of bytes in one piece: a value with a byte form of its own.
    virtual void WriteBytes(const uint8_t* data, size_t n) = 0;

    // Each throws RbSystemException when the data is short or malformed.
    virtual bool ReadBool() = 0;
    virtual uint8_t ReadByte() = 0;
    virtual int16_t ReadInt16() = 0;
    virtual int32_t ReadInt32() = 0;
    virtual double ReadDouble() = 0;
    virtual UString ReadString() = 0;
    virtual uint32_t ReadCount() = 0;
    virtual Reference<XInterface> ReadInterface(const TypeDescription* type) = 0;
    // A run WriteBytes wrote; its count is checked against what is left.
    virtual std::vector<uint8_t> ReadBytes() = 0;
    // n elements of a sequence of bytes, each as ReadByte reads one.
    virtual void ReadByteElements(uint8_t* out, uint32_t n);
    // Bytes left to read. Every value but void takes at least one, so a count
    // larger than this cannot be true.
    virtual size_t Remaining() const = 0;

    // Sequence elements this stream has been asked to read so far.
    uint64_t ElementSteps() const noexcept { return elementSteps_; }
    // The element budget of this stream (default kMaxElementSteps).
    void SetElementStepLimit(uint64_t limit) noexcept { elementStepLimit_ = limit; }
    // Takes count elements from the budget before a sequence reads them;
    // throws, taking nothing, when they do not fit.
    void TakeElementSteps(uint32_t count);

    // One level of nesting for as long as it lives; throws past kMaxDepth.
    class Level {
    public:
        explicit Level(MarshalStream& stream);
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        ~Level() { --stream_.depth_; }

    private:
        MarshalStream& stream_;
    };

private:
    uint32_t depth_ = 0;
    uint64_t elementSteps_ = 0;
    uint64_t elementStepLimit_ = kMaxElementSteps;
};

class MemoryMarshalStream final : public MarshalStream {
public:
    // An empty stream to write to.
    MemoryMarshalStream() = default;
    // A stream to read bytes (and the objects their interface entries name).
    explicit MemoryMarshalStream(std::vector<uint8_t> bytes, std::vector<Reference<XInterface>> objects = {});

    const std::vector<uint8_t>& Bytes() const noexcept { return bytes_; }
    const std::vector<Reference<XInterface>>& Objects() const noexcept { return objects_; }

    void WriteBool(bool v) override;
    void WriteByte(uint8_t v) override;
    void WriteInt16(int16_t v) override;
    void WriteInt32(int32_t v) override;
    void WriteDouble(double v) override;
    void WriteString(const UString& v) override;
    void WriteCount(uint32_t v) override;
    void WriteInterface(const Reference<XInterface>& v, const TypeDescription* type) override;
    void WriteBytes(const uint8_t* data, size_t n) override;

    bool ReadBool() override;
    uint8_t ReadByte() override;
    int16_t ReadInt16() override;
    int32_t ReadInt32() override;
    double ReadDouble() override;
    UString ReadString() override;
    uint32_t ReadCount() override;
    Reference<XInterface> ReadInterface(const TypeDescription* type) override;
    std::vector<uint8_t> ReadBytes() override;
    size_t Remaining() const override { return bytes_.size() - readPos_; }

private:
    void PutBig(uint64_t v, size_t bytes);
    uint64_t TakeBig(size_t bytes);

    std::vector<uint8_t> bytes_;
    size_t readPos_ = 0;
    std::vector<Reference<XInterface>> objects_;  // interface entries by index
};

// A value of type at value; reading goes over an existing value of type.
void WriteValue(MarshalStream& stream, const TypeDescription* type, const void* value);
void ReadValue(MarshalStream& stream, const TypeDescription* type, void* value);
void WriteAny(MarshalStream& stream, const Any& any);
void ReadAny(MarshalStream& stream, Any& any);
// The rest of an any whose type name was read already, at the any's level;
// throws for a name no type answers to.
void ReadAnyValue(MarshalStream& stream, const UString& typeName, Any& any);
// Reads over a value no one sees before the read ends (a fresh value, or an
// element of a sequence being read): a struct is read in place, not into a
// copy, since a failure drops the value whole.
void ReadFreshValue(MarshalStream& stream, const TypeDescription* type, void* value);
void WriteSequence(MarshalStream& stream, const Sequence& sequence);
// Reads elements of the target's element type.
void ReadSequence(MarshalStream& stream, Sequence& sequence);

// Marshallers of named sequences whose in-memory form belongs to the
// registrant (a list of its own): the writer turns its list into values on
// the stream, the reader fills its list from the stream.
using SequenceWriter = std::function<void(MarshalStream& stream, const void* list)>;
using SequenceReader = std::function<void(MarshalStream& stream, void* list)>;

// False, nothing changed, when the name is taken or a function is missing.
[[nodiscard]] bool RegisterSequenceMarshaller(const UString& name, SequenceWriter writer, SequenceReader reader);
[[nodiscard]] bool UnregisterSequenceMarshaller(const UString& name);
// False when no marshaller has the name.
[[nodiscard]] bool MarshalSequence(const UString& name, MarshalStream& stream, const void* list);
[[nodiscard]] bool UnmarshalSequence(const UString& name, MarshalStream& stream, void* list);

}  // namespace binding
