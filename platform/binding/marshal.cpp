/*
 * Turns typed values into a stream of primitives and back by switching on the kind of their
 * TypeDescription. Anys, structs and sequences recurse into the values they hold, and each opens a
 * MarshalStream::Level, which bounds the recursion when writing as well as reading. Reads build a
 * fresh value and put it in the target at the end; ReadFreshValue skips the copy for structs in
 * storage nobody else sees yet. Writer and reader must take the same steps in the same order,
 * since the only tags in the data are the type names of anys. A separate locked table holds the
 * marshallers of named sequences.
 */
#include "platform/binding/marshal.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <unordered_map>

namespace binding {

namespace {

// Written where an index into the object table would stand, so it can never serve as a real index.
constexpr uint32_t kNullInterface = 0xFFFFFFFFu;
// Type names from a peer are cut to this in messages.
constexpr int32_t kNameInMessage = 64;

[[noreturn]] void Malformed(const char16_t* what) { throw RbSystemException(UString(u"marshal: ").Concat(what)); }

// The member-by-member form: an exception's message first, then the member
// count and each member as an any.
void WriteMembers(MarshalStream& stream, const TypeDescription* type, const void* value) {
    if (type->Kind() == TypeClass::Exception) {
        const Exception* e = type->ExceptionIn(value);
        // A string goes out even when there is no Exception to ask, because ReadMembers reads one
        // for every type of this kind.
        stream.WriteString(e ? e->Message() : UString());
    }
    const uint32_t members = type->MemberCount();
    stream.WriteCount(members);
    Any member;
    for (uint32_t i = 0; i < members; ++i) {
        type->GetMember(member, value, i);
        WriteAny(stream, member);
    }
}

void ReadMembers(MarshalStream& stream, const TypeDescription* type, void* value) {
    if (type->Kind() == TypeClass::Exception) {
        // Read before the test below, so the stream moves past the message even when ExceptionIn
        // gives null.
        UString message = stream.ReadString();
        if (Exception* e = type->ExceptionIn(value)) e->SetMessage(std::move(message));
    }
    const uint32_t members = stream.ReadCount();
    // Members carry no names or positions, so a differing count could only be matched up by
    // guessing; it is refused instead.
    if (members != type->MemberCount()) Malformed(u"struct with the wrong number of members");
    Any member;
    for (uint32_t i = 0; i < members; ++i) {
        ReadAny(stream, member);
        type->SetMember(value, i, member);
    }
}

}  // namespace

void ReadFreshValue(MarshalStream& stream, const TypeDescription* type, void* value) {
    const TypeClass kind = type->Kind();
    if (kind != TypeClass::Struct && kind != TypeClass::Exception) return ReadValue(stream, type, value);
    // ReadValue opens a level for structs itself. This path does not go through it, so it opens
    // its own and nesting counts the same either way.
    MarshalStream::Level level(stream);
    // False from Unmarshal means the member form follows at the current position, so a type that
    // returns false must not have read anything.
    if (!type->Unmarshal(stream, value)) ReadMembers(stream, type, value);
}

MarshalStream::Level::Level(MarshalStream& stream) : stream_(stream) {
    // Tested before counting: level 64 is accepted and level 65 throws. A constructor that throws
    // gets no destructor call, so depth_ must still be untouched here.
    if (stream_.depth_ >= kMaxDepth) Malformed(u"values nested too deeply");
    ++stream_.depth_;
}

void MarshalStream::ReadByteElements(uint8_t* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) out[i] = ReadByte();
}

void MarshalStream::TakeElementSteps(uint32_t count) {
    // Compares with what is left, so no sum can overflow. The min covers a limit lowered below
    // what was already taken: with limit 10 and 12 steps taken, 10 - 10 leaves 0, where 10 - 12
    // would wrap to a huge budget.
    if (count > elementStepLimit_ - std::min(elementSteps_, elementStepLimit_)) {
        Malformed(u"more sequence elements than a message may hold");
    }
    elementSteps_ += count;
}

MemoryMarshalStream::MemoryMarshalStream(std::vector<uint8_t> bytes, std::vector<Reference<XInterface>> objects)
    : bytes_(std::move(bytes)), objects_(std::move(objects)) {}

void MemoryMarshalStream::PutBig(uint64_t v, size_t bytes) {
    // Highest byte first: 0x0102 in 2 bytes shifts by 8 and then by 0, giving 01 02.
    for (size_t i = bytes; i > 0; --i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * (i - 1))));
}

uint64_t MemoryMarshalStream::TakeBig(size_t bytes) {
    // The whole width is checked before the first byte is taken, so a short read leaves readPos_
    // where it was.
    if (Remaining() < bytes) Malformed(u"data ends early");
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = (v << 8) | bytes_[readPos_++];
    return v;
}

void MemoryMarshalStream::WriteBool(bool v) { PutBig(v ? 1 : 0, 1); }
void MemoryMarshalStream::WriteByte(uint8_t v) { PutBig(v, 1); }
// Signed values pass through the unsigned type of their width: -2 becomes 0xFFFE and is written as
// FF FE, and ReadInt16 takes the same steps back.
void MemoryMarshalStream::WriteInt16(int16_t v) { PutBig(static_cast<uint16_t>(v), 2); }
void MemoryMarshalStream::WriteInt32(int32_t v) { PutBig(static_cast<uint32_t>(v), 4); }
void MemoryMarshalStream::WriteDouble(double v) { PutBig(std::bit_cast<uint64_t>(v), 8); }
void MemoryMarshalStream::WriteCount(uint32_t v) { PutBig(v, 4); }

void MemoryMarshalStream::WriteString(const UString& v) {
    // The count is in UTF-16 units, not bytes: two units take 4 bytes of count and 4 of text.
    WriteCount(static_cast<uint32_t>(v.Length()));
    for (char16_t c : v.View()) PutBig(c, 2);
}

void MemoryMarshalStream::WriteInterface(const Reference<XInterface>& v, const TypeDescription*) {
    if (!v) {
        WriteCount(kNullInterface);
        return;
    }
    // The index is the table size before the push, so the first object gets 0. An object written
    // twice gets two entries.
    WriteCount(static_cast<uint32_t>(objects_.size()));
    objects_.push_back(v);
}

// A count, then the bytes.
void MemoryMarshalStream::WriteBytes(const uint8_t* data, size_t n) {
    if (n > Sequence::kMaxBytes) Malformed(u"byte run too long");
    WriteCount(static_cast<uint32_t>(n));
    // An empty run is just its count, and data is not touched, so it may be null then.
    if (n != 0) bytes_.insert(bytes_.end(), data, data + n);
}

bool MemoryMarshalStream::ReadBool() {
    const uint64_t v = TakeBig(1);
    if (v > 1) Malformed(u"boolean neither 0 nor 1");
    return v == 1;
}

uint8_t MemoryMarshalStream::ReadByte() { return static_cast<uint8_t>(TakeBig(1)); }
int16_t MemoryMarshalStream::ReadInt16() { return static_cast<int16_t>(static_cast<uint16_t>(TakeBig(2))); }
int32_t MemoryMarshalStream::ReadInt32() { return static_cast<int32_t>(static_cast<uint32_t>(TakeBig(4))); }
double MemoryMarshalStream::ReadDouble() { return std::bit_cast<double>(TakeBig(8)); }
uint32_t MemoryMarshalStream::ReadCount() { return static_cast<uint32_t>(TakeBig(4)); }

UString MemoryMarshalStream::ReadString() {
    const uint32_t units = ReadCount();
    // Halving what is left avoids the overflow that doubling units could cause. With 7 bytes left,
    // 3 units pass and 4 are refused. It also bounds the buffer built below by the data.
    if (units > Remaining() / 2) Malformed(u"string longer than the data");
    return UString::Build(units, [this, units](char16_t* out) {
        for (uint32_t i = 0; i < units; ++i) out[i] = static_cast<char16_t>(TakeBig(2));
        return size_t{units};
    });
}

std::vector<uint8_t> MemoryMarshalStream::ReadBytes() {
    const uint32_t n = ReadCount();
    if (n > Remaining()) Malformed(u"byte run longer than the data");
    std::vector<uint8_t> out(bytes_.begin() + static_cast<std::ptrdiff_t>(readPos_),
                             bytes_.begin() + static_cast<std::ptrdiff_t>(readPos_ + n));
    readPos_ += n;
    return out;
}

Reference<XInterface> MemoryMarshalStream::ReadInterface(const TypeDescription*) {
    const uint32_t index = ReadCount();
    // Must come before the range check, which would refuse the null marker as an index.
    if (index == kNullInterface) return {};
    if (index >= objects_.size()) Malformed(u"interface entry out of range");
    return objects_[index];
}

// The casts rely on Kind() alone, so value must point to an object of the C++ type that belongs to
// that kind.
void WriteValue(MarshalStream& stream, const TypeDescription* type, const void* value) {
    switch (type->Kind()) {
    case TypeClass::Void:
        return;
    case TypeClass::Boolean:
        return stream.WriteBool(*static_cast<const bool*>(value));
    case TypeClass::Byte:
        return stream.WriteByte(*static_cast<const uint8_t*>(value));
    case TypeClass::Short:
        return stream.WriteInt16(*static_cast<const int16_t*>(value));
    case TypeClass::Long:
        return stream.WriteInt32(*static_cast<const int32_t*>(value));
    case TypeClass::Double:
        return stream.WriteDouble(*static_cast<const double*>(value));
    case TypeClass::String:
        return stream.WriteString(*static_cast<const UString*>(value));
    case TypeClass::Interface:
        return stream.WriteInterface(*static_cast<const Reference<XInterface>*>(value), type);
    case TypeClass::Any:
        return WriteAny(stream, *static_cast<const Any*>(value));
    case TypeClass::Sequence:
        return WriteSequence(stream, *static_cast<const Sequence*>(value));
    case TypeClass::Exception:
    case TypeClass::Struct: {
        MarshalStream::Level level(stream);
        // As on the read side, a Marshal that returns false must have written nothing, since the
        // member form is then written from here.
        if (!type->Marshal(stream, value)) WriteMembers(stream, type, value);
        return;
    }
    }
    Malformed(u"value of an unknown kind");
}

void ReadValue(MarshalStream& stream, const TypeDescription* type, void* value) {
    switch (type->Kind()) {
    case TypeClass::Void:
        return;
    case TypeClass::Boolean:
        *static_cast<bool*>(value) = stream.ReadBool();
        return;
    case TypeClass::Byte:
        *static_cast<uint8_t*>(value) = stream.ReadByte();
        return;
    case TypeClass::Short:
        *static_cast<int16_t*>(value) = stream.ReadInt16();
        return;
    case TypeClass::Long:
        *static_cast<int32_t*>(value) = stream.ReadInt32();
        return;
    case TypeClass::Double:
        *static_cast<double*>(value) = stream.ReadDouble();
        return;
    case TypeClass::String:
        *static_cast<UString*>(value) = stream.ReadString();
        return;
    case TypeClass::Interface:
        *static_cast<Reference<XInterface>*>(value) = stream.ReadInterface(type);
        return;
    case TypeClass::Any:
        return ReadAny(stream, *static_cast<Any*>(value));
    case TypeClass::Sequence: {
        // ReadSequence takes the element type from its target, so it gets a new sequence with the
        // type declared here rather than whatever value holds now.
        Sequence read(type->ElementType());
        ReadSequence(stream, read);
        static_cast<Sequence*>(value)->Swap(read);
        return;
    }
    case TypeClass::Exception:
    case TypeClass::Struct: {
        MarshalStream::Level level(stream);
        // Read into a copy, so a failure leaves the value as it was.
        Any fresh(type, value);
        if (!type->Unmarshal(stream, fresh.MutableValue())) ReadMembers(stream, type, fresh.MutableValue());
        type->Assign(value, fresh.Value());
        return;
    }
    }
    Malformed(u"value of an unknown kind");
}

void WriteAny(MarshalStream& stream, const Any& any) {
    // This level is separate from the one a struct inside opens, so each struct nested through the
    // member form costs two levels of kMaxDepth.
    MarshalStream::Level level(stream);
    stream.WriteString(any.Type()->Name());
    WriteValue(stream, any.Type(), any.Value());
}

void ReadAny(MarshalStream& stream, Any& any) {
    MarshalStream::Level level(stream);
    ReadAnyValue(stream, stream.ReadString(), any);
}

void ReadAnyValue(MarshalStream& stream, const UString& typeName, Any& any) {
    const TypeDescription* type = FindType(typeName);
    // The data gives no length for the value, so one of an unknown type cannot be skipped and the
    // read has to stop.
    if (!type) throw RbSystemException(UString(u"marshal: unknown type ").Concat(typeName.Copy(0, kNameInMessage)));
    // Starts as a default value of the type and reaches the caller only in the swap, which is why
    // it may be read in place.
    Any fresh(type, nullptr);
    ReadFreshValue(stream, type, fresh.MutableValue());
    any.Swap(fresh);
}

void WriteSequence(MarshalStream& stream, const Sequence& sequence) {
    MarshalStream::Level level(stream);
    // Sequence caps lengths far below 2^32.
    stream.WriteCount(static_cast<uint32_t>(sequence.Length()));
    const TypeDescription* element = sequence.ElementType();
    for (size_t i = 0; i < sequence.Length(); ++i) WriteValue(stream, element, sequence.At(i));
}

void ReadSequence(MarshalStream& stream, Sequence& sequence) {
    MarshalStream::Level level(stream);
    const TypeDescription* element = sequence.ElementType();
    const uint32_t count = stream.ReadCount();
    if (!Sequence::IsAcceptableLength(element, count)) Malformed(u"sequence too long");
    // Every element but void takes at least one byte, so the data bounds the
    // count; void elements take none, and only the fixed cap bounds theirs.
    if (element->Kind() == TypeClass::Void) {
        if (count > MarshalStream::kMaxEmptyElements) Malformed(u"sequence of void elements too long");
    } else if (count > stream.Remaining()) {
        Malformed(u"sequence longer than the data");
    }
    // Charged after the count has passed its checks and before storage is made. Nested sequences
    // add up: 1000 sequences of 1000 elements take 1000 + 1000 * 1000 = 1,001,000 steps.
    stream.TakeElementSteps(count);
    if (element->Kind() == TypeClass::Byte) {
        // Bytes are read in one run; the data bounds their count (above).
        Sequence read(element, count);
        stream.ReadByteElements(static_cast<uint8_t*>(read.MutableData()), count);
        sequence.Swap(read);
        return;
    }
    // Storage grows with the elements actually read, so a count that the
    // data does not back costs little before it fails.
    Sequence read(element);
    size_t filled = 0;
    while (filled < count) {
        // Doubles from 16 and stops at count: for 100 elements the lengths are 16, 32, 64 and 100.
        // The element address is asked for anew each time below, as resizing may move the storage.
        read.Resize(std::min<size_t>(count, std::max<size_t>(filled * 2, 16)));
        for (; filled < read.Length(); ++filled) ReadFreshValue(stream, element, read.At(filled));
    }
    sequence.Swap(read);
}

namespace {

struct SequenceMarshaller {
    SequenceWriter writer;
    SequenceReader reader;
};

struct SequenceMarshallers {
    std::mutex mutex;
    std::unordered_map<UString, SequenceMarshaller, UStringHash> byName;  // guarded by mutex
};

// A local static is built on the first call, so registering from another unit's static initialiser
// works whatever the initialisation order.
SequenceMarshallers& Marshallers() {
    static detail::Immortal<SequenceMarshallers> marshallers;
    return *marshallers.get();
}

// A copy, so the marshaller runs outside the lock.
bool FindMarshaller(const UString& name, SequenceMarshaller& out) {
    SequenceMarshallers& m = Marshallers();
    std::lock_guard lock(m.mutex);
    auto it = m.byName.find(name);
    if (it == m.byName.end()) return false;
    out = it->second;
    return true;
}

}  // namespace

bool RegisterSequenceMarshaller(const UString& name, SequenceWriter writer, SequenceReader reader) {
    // Calling an empty std::function throws, so refusing one here lets the callers below run what
    // they find without a test.
    if (!writer || !reader) return false;
    SequenceMarshallers& m = Marshallers();
    std::lock_guard lock(m.mutex);
    // emplace leaves an existing entry alone, so the first registrant keeps the name until it is
    // unregistered.
    return m.byName.emplace(name, SequenceMarshaller{std::move(writer), std::move(reader)}).second;
}

bool UnregisterSequenceMarshaller(const UString& name) {
    SequenceMarshallers& m = Marshallers();
    std::lock_guard lock(m.mutex);
    return m.byName.erase(name) != 0;
}

// The writer runs on a copy with the lock released, so it may marshal further named sequences or
// change the table itself. Unregistering the name meanwhile does not stop a call in progress, so
// what the function captured must outlive that call.
bool MarshalSequence(const UString& name, MarshalStream& stream, const void* list) {
    SequenceMarshaller m;
    if (!FindMarshaller(name, m)) return false;
    m.writer(stream, list);
    return true;
}

bool UnmarshalSequence(const UString& name, MarshalStream& stream, void* list) {
    SequenceMarshaller m;
    if (!FindMarshaller(name, m)) return false;
    m.reader(stream, list);
    return true;
}

}  // namespace binding
