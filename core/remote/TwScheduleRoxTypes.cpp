// Member access of the remote structs. Whatever a peer sends is checked
// before it lands in a struct: a member of the wrong remote type is ignored,
// a list longer than a value list holds is refused, and a typed value whose
// type name is unknown or whose bytes do not read back becomes void.
#include "core/remote/TwScheduleRoxTypes.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/marshal.h"
#include "platform/binding/native_type.h"
#include "platform/binding/record_type.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring_pool.h"
#include "platform/tools/date_time.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/memory_stream.h"

namespace {

using binding::Any;
using binding::MemberAccess;
using binding::Sequence;
using binding::TypeDescription;

// ---------------------------------------------------------------------------
// Typed values as a type name and the value's stream form.

void HolderToBytes(const TwValueHolder& holder, Sequence& out) {
    tools::MemoryStream stream;
    stream.SetVersion(kTwStreamVersionCurrent);
    holder.GetType()->Write(holder.GetValue(), stream);
    // A value that cannot be written must not arrive as another one.
    if (!stream.Good()) throw binding::RbSystemException(u"value cannot be written for the peer");
    out = Sequence(binding::ByteType(), stream.GetData(), stream.GetLength());
}

// A value of type read from bytes into holder; a failed read leaves it void.
void HolderFromBytes(TwValueHolder& holder, TwNamedObject* type, const Sequence& bytes) {
    tools::MemoryStream stream(bytes.Data(), static_cast<uint32_t>(bytes.Length()));
    stream.SetVersion(kTwStreamVersionCurrent);
    // Read over no default: the read sets the whole value.
    TwValueHolder fresh;
    fresh.CreateForRead(type);
    type->Read(fresh.GetMutableValue(), stream);
    holder = stream.Good() ? std::move(fresh) : TwValueHolder();
}

// Reads over the holder's current type.
void HolderFromBytes(TwValueHolder& holder, const Sequence& bytes) { HolderFromBytes(holder, holder.GetType(), bytes); }

// Sequence ("[]") and optional ("?") levels a peer's type name may stack.
constexpr size_t kMaxTypeNesting = 32;

size_t NestingOf(std::u16string_view name) {
    size_t levels = 0;
    for (;;) {
        if (name.starts_with(u"[]")) {
            name.remove_prefix(2);
        } else if (name.starts_with(u"?")) {
            name.remove_prefix(1);
        } else {
            return levels;
        }
        ++levels;
    }
}

// A name from a peer makes a type only over a registered one and within the
// nesting cap, so a peer cannot make the process build types without end.
const std::array<MemberAccess<TwValueHolder>, 2> kAnyMembers{{
    {[](Any& out, const TwValueHolder& h) { out.SetString(h.GetType()->GetName()); },
     [](TwValueHolder& h, const Any& in) {
         binding::UString name;
         if (!in.GetString(name)) return;
         if (NestingOf(name.View()) > kMaxTypeNesting || !h.SetTypeByName(name)) h = TwValueHolder();
     }},
    {[](Any& out, const TwValueHolder& h) {
         Sequence bytes;
         HolderToBytes(h, bytes);
         out.SetSequence(bytes);
     },
     [](TwValueHolder& h, const Any& in) {
         if (const auto* bytes = in.ValueAs<Sequence>(binding::ByteType()->SequenceType())) HolderFromBytes(h, *bytes);
     }},
}};

// ---------------------------------------------------------------------------
// Lists of structs and sequences of their remote type.

template <class E>
Sequence StructsToSequence(const TwValueList& list, const TypeDescription* type) {
    if (list.GetElementType() != E::StaticDescriptor()) {
        throw binding::RbSystemException(u"list of another element type");
    }
    Sequence out(type, list.Count());
    for (uint16_t i = list.Count(); i > 0; --i) {
        out.Element<E>(i - 1) = *static_cast<const E*>(list.GetObject(static_cast<uint16_t>(i - 1)));
    }
    return out;
}

// False, the list unchanged, when the sequence does not fit the list.
template <class E>
bool AppendStructs(TwValueList& list, const Sequence& sequence, const TypeDescription* type) {
    if (list.GetElementType() != E::StaticDescriptor() || sequence.ElementType() != type) return false;
    if (sequence.Length() > static_cast<size_t>(TwValueList::kMaxCount - list.Count())) return false;
    for (size_t i = 0; i < sequence.Length(); ++i) list.Insert(list.Count(), &sequence.Element<E>(i));
    return true;
}

// ---------------------------------------------------------------------------
// Member accessors.

template <class S, auto M>
MemberAccess<S> Text() {
    return {[](Any& out, const S& s) { out.SetString(s.*M); }, [](S& s, const Any& in) { in.GetString(s.*M); }};
}

template <class S, auto M>
MemberAccess<S> Word() {
    return {[](Any& out, const S& s) { out.SetUInt16(s.*M); }, [](S& s, const Any& in) { in.GetUInt16(s.*M); }};
}

template <class S, auto M>
MemberAccess<S> Typed() {
    return {[](Any& out, const S& s) { out.Set(GetTwAnyRoxType(), &(s.*M)); },
            [](S& s, const Any& in) {
                if (const auto* h = in.ValueAs<TwValueHolder>(GetTwAnyRoxType())) s.*M = *h;
            }};
}

// A list member; a sequence that does not fit leaves the list as it was.
template <class S, auto M, class E, const TypeDescription* (*ElementType)()>
MemberAccess<S> List() {
    return {[](Any& out, const S& s) { out.SetSequence(StructsToSequence<E>(s.*M, ElementType())); },
            [](S& s, const Any& in) {
                const auto* sequence = in.ValueAs<Sequence>(ElementType()->SequenceType());
                if (sequence == nullptr) return;
                TwStructList<E> fresh;
                if (AppendStructs<E>(fresh, *sequence, ElementType())) s.*M = fresh;
            }};
}

// How a member is read when its any names a built-in type: that type and
// the read of its value into place. A null type: always as an any.
template <class S>
struct MemberRead {
    const TypeDescription* (*type)();
    void (*read)(binding::MarshalStream& stream, S& record);
};

template <class S>
constexpr MemberRead<S> AsAny() {
    return {nullptr, nullptr};
}

template <class S, auto M>
constexpr MemberRead<S> TextRead() {
    return {&binding::StringType, [](binding::MarshalStream& stream, S& s) { s.*M = stream.ReadString(); }};
}

template <class S, auto M>
constexpr MemberRead<S> WordRead() {
    return {&binding::Int16Type,
            [](binding::MarshalStream& stream, S& s) { s.*M = static_cast<uint16_t>(stream.ReadInt16()); }};
}

// As the generic reader refuses it.
[[noreturn]] void WrongMemberCount() {
    throw binding::RbSystemException(u"marshal: struct with the wrong number of members");
}

// Structs read member by member as the generic reader does (each member an
// any: type name, then value), but a member whose any names the built-in
// type it expects is read straight into place instead of through an any and
// the member's setter. Anything else takes the generic way, so the record
// ends the same either way.
template <class T, size_t N>
class ReadRecordType final : public binding::RecordTypeDescription<T, N> {
public:
    ReadRecordType(binding::UString name, const std::array<MemberAccess<T>, N>& members,
                   const std::array<MemberRead<T>, N>& reads)
        : binding::RecordTypeDescription<T, N>(std::move(name), members), reads_(reads) {}

    bool Unmarshal(binding::MarshalStream& stream, void* value) const override {
        if (stream.ReadCount() != N) WrongMemberCount();
        T& record = *static_cast<T*>(value);
        for (uint32_t i = 0; i < N; ++i) {
            binding::MarshalStream::Level level(stream);  // the member's any
            const binding::UString typeName = stream.ReadString();
            const MemberRead<T>& read = reads_[i];
            if (read.type != nullptr && typeName == read.type()->Name()) {
                read.read(stream, record);
                continue;
            }
            Any member;
            binding::ReadAnyValue(stream, typeName, member);
            this->SetMember(value, i, member);
        }
        return true;
    }

private:
    const std::array<MemberRead<T>, N> reads_;
};

template <class T, size_t N>
using StructType = binding::detail::Immortal<const ReadRecordType<T, N>>;

// The typed value read as the generic reader leaves it. When its members
// come as a type name and bytes, as every sender of ours sends them, the
// value is read over the named type at once, with no default value made
// for the name alone.
class AnyType final : public binding::RecordTypeDescription<TwValueHolder, 2> {
public:
    AnyType() : RecordTypeDescription(u"kelvarn.schedule.TwAny", kAnyMembers) {}

    bool Unmarshal(binding::MarshalStream& stream, void* value) const override {
        if (stream.ReadCount() != 2) WrongMemberCount();
        binding::UString typeName;
        bool named = false;  // the name read, not yet set
        {
            binding::MarshalStream::Level level(stream);
            const binding::UString wireType = stream.ReadString();
            if (wireType == binding::StringType()->Name()) {
                typeName = stream.ReadString();
                named = true;
            } else {
                SetFromAny(stream, wireType, value, 0);
            }
        }
        binding::MarshalStream::Level level(stream);
        const binding::UString wireType = stream.ReadString();
        const TypeDescription* bytesType = binding::ByteType()->SequenceType();
        if (named && wireType == bytesType->Name()) {
            Sequence bytes(binding::ByteType());
            binding::ReadFreshValue(stream, bytesType, &bytes);
            // What the name's setter leaves, then the bytes over its type.
            TwNamedObject* type = NestingOf(typeName.View()) <= kMaxTypeNesting ? GetTypeByName(typeName) : nullptr;
            auto& holder = *static_cast<TwValueHolder*>(value);
            HolderFromBytes(holder, type != nullptr ? type : TwValueHolder().GetType(), bytes);
            return true;
        }
        if (named) {
            Any name;
            name.SetString(typeName);
            SetMember(value, 0, name);
        }
        SetFromAny(stream, wireType, value, 1);
        return true;
    }

private:
    void SetFromAny(binding::MarshalStream& stream, const binding::UString& wireType, void* value, uint32_t i) const {
        Any member;
        binding::ReadAnyValue(stream, wireType, member);
        SetMember(value, i, member);
    }
};


// ---------------------------------------------------------------------------
// Marshallers of the struct lists by sequence name.

// False when the name is taken already.
template <class E, const TypeDescription* (*ElementType)()>
bool RegisterListMarshaller(const char16_t* name) {
    return binding::RegisterSequenceMarshaller(
        name,
        [](binding::MarshalStream& stream, const void* list) {
            binding::WriteSequence(stream, StructsToSequence<E>(*static_cast<const TwValueList*>(list), ElementType()));
        },
        [](binding::MarshalStream& stream, void* list) {
            Sequence sequence(ElementType());
            binding::ReadSequence(stream, sequence);
            if (!AppendStructs<E>(*static_cast<TwValueList*>(list), sequence, ElementType())) {
                throw binding::RbSystemException(u"sequence does not fit the list");
            }
        });
}

// The names registered here, so another registrant keeps its own.
constexpr const char16_t* kListNames[] = {
    u"[]kelvarn.schedule.TwPropertyName",  u"[]kelvarn.schedule.TwPropertyInfx",
    u"[]kelvarn.schedule.TwPropertyQuery", u"[]kelvarn.schedule.TwPropertyValue",
    u"[]kelvarn.schedule.TwPropertySetUpdate",
};
constexpr size_t kListCount = std::size(kListNames);
std::mutex g_listLock;
bool g_listRegistered[kListCount] = {};  // guarded by g_listLock

void ReportList(const char16_t* name, const char* what) noexcept {
    try {
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwScheduleRoxTypes",
                        "the list " + binding::Narrow(binding::UString(name)) + " " + what);
    } catch (...) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwScheduleRoxTypes", what);
    }
}

// ---------------------------------------------------------------------------
// Update lists in one run of bytes (TwPropertySetUpdateBlock).

// The least bytes a text, an entry and a value take.
constexpr uint32_t kLeastTextBytes = 2;
constexpr uint32_t kLeastEntryBytes = kLeastTextBytes + 2 + 2;
constexpr uint32_t kLeastValueBytes = 2 + 2 + 4;
// Past this many texts the writer looks them up in a map.
constexpr size_t kTextsScanned = 32;

// The texts of a block being written: property and type names, each once.
class BlockTexts {
public:
    // The index of text, added when new; the one after the last found is
    // tried first, since entries name their values in the same order.
    uint32_t IndexOf(const binding::UString& text) {
        if (next_ < texts_.size() && texts_[next_] == text) return Found(next_);
        if (texts_.size() <= kTextsScanned) {
            for (size_t i = 0; i < texts_.size(); ++i) {
                if (texts_[i] == text) return Found(i);
            }
        } else if (auto it = byText_.find(text); it != byText_.end()) {
            return Found(it->second);
        }
        texts_.push_back(text);
        if (texts_.size() > kTextsScanned) {
            if (byText_.empty()) {
                for (size_t i = 0; i < texts_.size(); ++i) byText_.emplace(texts_[i], i);
            } else {
                byText_.emplace(text, texts_.size() - 1);
            }
        }
        return Found(texts_.size() - 1);
    }
    const std::vector<binding::UString>& Texts() const { return texts_; }

private:
    uint32_t Found(size_t i) {
        next_ = i + 1;
        return static_cast<uint32_t>(i);
    }

    std::vector<binding::UString> texts_;
    std::unordered_map<binding::UString, size_t, binding::UStringHash> byText_;
    size_t next_ = 0;
};

// The texts of a block being read, and the types their names name.
struct ReadTexts {
    std::vector<binding::UString> texts;
    std::vector<TwNamedObject*> types;  // per text once looked up
    std::vector<uint8_t> looked;

    // Null for a name no type answers to here, or one nested too deeply.
    TwNamedObject* TypeAt(size_t i) {
        if (!looked[i]) {
            looked[i] = 1;
            if (NestingOf(texts[i].View()) <= kMaxTypeNesting) types[i] = GetTypeByName(texts[i]);
        }
        return types[i];
    }
};

// The bytes of a block being read; every read checks what is left first.
class BlockCursor {
public:
    BlockCursor(const uint8_t* data, size_t n) : at_(data), end_(data + n) {}

    size_t Left() const { return static_cast<size_t>(end_ - at_); }
    const uint8_t* At() const { return at_; }
    // n must not pass the end.
    void Skip(size_t n) { at_ += n; }

    bool U16(uint16_t& v) {
        if (Left() < 2) return false;
        v = static_cast<uint16_t>(at_[0] | at_[1] << 8);
        at_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (Left() < 4) return false;
        v = uint32_t{at_[0]} | uint32_t{at_[1]} << 8 | uint32_t{at_[2]} << 16 | uint32_t{at_[3]} << 24;
        at_ += 4;
        return true;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

bool IsAscii(const uint8_t* bytes, size_t n) {
    uint8_t high = 0;
    for (size_t i = 0; i < n; ++i) high |= bytes[i];
    return (high & 0x80) == 0;
}

// The byte count of the text in stream form at bytes, when the n bytes there
// hold all of it and it is plain ASCII: such a text is decoded here, one
// unit per byte. Any other goes to ReadUString.
bool AsciiText(const uint8_t* bytes, size_t n, size_t& length) {
    if (n < 2) return false;
    length = size_t{bytes[0]} << 8 | bytes[1];
    return length <= n - 2 && IsAscii(bytes + 2, length);
}

binding::UString MakeAscii(const uint8_t* bytes, size_t length, binding::UStringPool* pool) {
    if (length <= binding::UString::kInlineUnits) {
        char16_t units[binding::UString::kInlineUnits];
        for (size_t i = 0; i < length; ++i) units[i] = bytes[i];
        return binding::UString(std::u16string_view(units, length));
    }
    const auto fill = [&](char16_t* units) {
        for (size_t i = 0; i < length; ++i) units[i] = bytes[i];
        return length;
    };
    if (pool != nullptr) return pool->Build(length, fill);
    return binding::UString::Build(length, fill);
}

// The texts one block reads: long ASCII ones are made in the thread's pool
// and, once the read succeeded, those the list keeps move to one block.
class BlockTextRun {
public:
    BlockTextRun() {
        thread_local bool running = false;
        if (running) return;  // a read within a read makes its texts alone
        running_ = &running;
        running = true;
        pool_ = &ThisThreadPool();
        pool_->Begin();
    }
    ~BlockTextRun() {
        if (pool_ == nullptr) return;
        pool_->End();
        *running_ = false;
    }
    BlockTextRun(const BlockTextRun&) = delete;
    BlockTextRun& operator=(const BlockTextRun&) = delete;

    binding::UStringPool* Pool() const { return pool_; }

    // The list's Uids and text values move to a block of their exact size.
    void Keep(TwPropertySetUpdateList& list) {
        if (pool_ == nullptr) return;
        pool_->Seal();
        TwNamedObject* const text = GetUStringType();
        for (uint16_t i = 0; i < list.Count() && pool_->Adopting(); ++i) {
            TwPropertySetUpdate& entry = *list.At(i);
            pool_->Adopt(entry.Uid);
            for (uint16_t v = 0; v < entry.Values.Count(); ++v) {
                TwValueHolder& value = entry.Values.At(v)->Value;
                if (value.GetType() == text && value.GetShareCount() == 1) {
                    pool_->Adopt(*static_cast<binding::UString*>(value.GetMutableValue()));
                }
            }
        }
    }

private:
    static binding::UStringPool& ThisThreadPool() {
        thread_local binding::UStringPool pool;
        return pool;
    }

    binding::UStringPool* pool_ = nullptr;
    bool* running_ = nullptr;
};

// What a block read keeps from one value to the next.
struct BlockRead {
    ReadTexts texts;
    binding::UStringPool* pool = nullptr;
    TwValueHolder::BodyBatch bodies;
    TwNamedObject* const text = GetUStringType();
    TwNamedObject* const dateTime = GetDateTimeType();
};

// A text in stream form at the cursor, as ReadUString reads it.
bool ReadBlockText(BlockCursor& in, binding::UString& text, binding::UStringPool* pool) {
    size_t length = 0;
    if (AsciiText(in.At(), in.Left(), length)) {
        text = MakeAscii(in.At() + 2, length, pool);
        in.Skip(2 + length);
        return true;
    }
    tools::MemoryStream stream(in.At(), static_cast<uint32_t>(in.Left()));
    stream.SetVersion(kTwStreamVersionCurrent);
    const bool ok = ReadUString(stream, text) && stream.Good();
    in.Skip(stream.Tell());
    return ok;
}

bool ReadBlockTexts(BlockCursor& in, ReadTexts& out) {
    uint16_t count = 0;
    if (!in.U16(count) || count > in.Left() / kLeastTextBytes) return false;
    out.texts.resize(count);
    out.types.assign(count, nullptr);
    out.looked.assign(count, 0);
    for (binding::UString& text : out.texts) {
        if (!ReadBlockText(in, text, nullptr)) return false;
    }
    return true;
}

// The n bytes of a value of type into holder as type's Read reads them;
// void when they do not read. Texts and times, which most values are, are
// taken apart here when their bytes are plainly well formed.
void ReadBlockValueBytes(const uint8_t* bytes, uint32_t n, TwNamedObject* type, BlockRead& read,
                         TwValueHolder& holder) {
    size_t length = 0;
    if (type == read.text && AsciiText(bytes, n, length)) {
        auto* text = static_cast<binding::UString*>(holder.CreateForRead(type, read.bodies));
        *text = MakeAscii(bytes + 2, length, read.pool);
        return;
    }
    if (type == read.dateTime && n >= 8) {
        BlockCursor in(bytes, n);
        uint32_t date = 0, time = 0;
        (void)in.U32(date);
        (void)in.U32(time);
        *static_cast<tools::DateTime*>(holder.CreateForRead(type, read.bodies)) =
            tools::DateTime(tools::Date(date), tools::Time(static_cast<int32_t>(time)));
        return;
    }
    tools::MemoryStream in(n != 0 ? bytes : nullptr, n);
    in.SetVersion(kTwStreamVersionCurrent);
    type->Read(holder.CreateForRead(type, read.bodies), in);
    if (!in.Good()) holder = TwValueHolder();
}

// The value at the cursor; false when the data is short or names a text the
// block lacks. A value that does not read is void, and the read goes on
// after its bytes.
bool ReadBlockValue(BlockCursor& in, BlockRead& read, TwPropertyValue& value) {
    uint16_t name = 0, typeName = 0;
    uint32_t n = 0;
    ReadTexts& texts = read.texts;
    if (!in.U16(name) || !in.U16(typeName) || !in.U32(n) || name >= texts.texts.size() ||
        typeName >= texts.texts.size() || n > in.Left()) {
        return false;
    }
    value.PropertyName = texts.texts[name];
    const uint8_t* bytes = in.At();
    in.Skip(n);
    if (TwNamedObject* type = texts.TypeAt(typeName)) ReadBlockValueBytes(bytes, n, type, read, value.Value);
    return true;
}

bool ReadBlockEntries(BlockCursor& in, BlockRead& read, TwPropertySetUpdateList& list) {
    uint32_t count = 0;
    if (!ReadBlockTexts(in, read.texts) || !in.U32(count) || count > in.Left() / kLeastEntryBytes ||
        count > TwValueList::kMaxCount) {
        return false;
    }
    list.Reserve(static_cast<uint16_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        TwPropertySetUpdate* entry = list.Append();
        uint16_t values = 0;
        if (entry == nullptr || !ReadBlockText(in, entry->Uid, read.pool) || !in.U16(entry->Type) ||
            !in.U16(values) || values > in.Left() / kLeastValueBytes) {
            return false;
        }
        entry->Values.Reserve(values);
        for (uint16_t v = 0; v < values; ++v) {
            TwPropertyValue* value = entry->Values.Append();
            if (value == nullptr || !ReadBlockValue(in, read, *value)) return false;
        }
    }
    return in.Left() == 0;
}

class BlockType final : public binding::NativeTypeDescription<TwPropertySetUpdateBlock> {
public:
    BlockType() : NativeTypeDescription(binding::TypeClass::Struct, u"kelvarn.schedule.TwPropertySetUpdateBlock") {}

    bool Marshal(binding::MarshalStream& stream, const void* value) const override {
        const auto& block = *static_cast<const TwPropertySetUpdateBlock*>(value);
        stream.WriteBytes(block.bytes.data(), block.bytes.size());
        return true;
    }
    // The bytes are read as they are; ListFromAny reads the list.
    bool Unmarshal(binding::MarshalStream& stream, void* value) const override {
        static_cast<TwPropertySetUpdateBlock*>(value)->bytes = stream.ReadBytes();
        return true;
    }
};

}  // namespace

bool WritePropertySetUpdateBlock(const TwPropertySetUpdateList& list, std::vector<uint8_t>& out) {
    // The entries first, so that the texts they name are known; the texts
    // then go ahead of them.
    // Room for what entries of a few short values take, so a short list
    // does not clear a large buffer first.
    constexpr uint32_t kEntryBytes = 96, kLeastRoom = 256, kGrowStep = 16 * 1024;
    const uint32_t room = std::min<uint32_t>(std::max<uint32_t>(kLeastRoom, list.Count() * kEntryBytes), kGrowStep);
    tools::MemoryStream entries(room, kGrowStep);
    entries.SetVersion(kTwStreamVersionCurrent);
    BlockTexts texts;
    entries.WriteUInt32(list.Count());
    for (uint16_t i = 0; i < list.Count(); ++i) {
        const TwPropertySetUpdate& entry = *list.At(i);
        (void)WriteUString(entries, entry.Uid);
        entries.WriteUInt16(entry.Type);
        entries.WriteUInt16(entry.Values.Count());
        for (uint16_t v = 0; v < entry.Values.Count(); ++v) {
            const TwPropertyValue& value = *entry.Values.At(v);
            const TwNamedObject* type = value.Value.GetType();
            const uint32_t name = texts.IndexOf(value.PropertyName);
            const uint32_t typeName = texts.IndexOf(type->GetName());
            // The table's count takes 16 bits.
            if (name >= 0xFFFF || typeName >= 0xFFFF) return false;
            entries.WriteUInt16(static_cast<uint16_t>(name));
            entries.WriteUInt16(static_cast<uint16_t>(typeName));
            // The byte count goes before the form, so a reader can step over
            // a value it cannot read.
            const uint32_t at = entries.Tell();
            entries.WriteUInt32(0);
            type->Write(value.Value.GetValue(), entries);
            const uint32_t end = entries.Tell();
            entries.Seek(at);
            entries.WriteUInt32(end - at - 4);
            entries.Seek(end);
        }
    }
    entries.Flush();
    tools::MemoryStream head(1024, 1024);
    head.SetVersion(kTwStreamVersionCurrent);
    head.WriteUInt16(static_cast<uint16_t>(texts.Texts().size()));
    for (const binding::UString& text : texts.Texts()) (void)WriteUString(head, text);
    head.Flush();
    if (!entries.Good() || !head.Good()) return false;
    out = head.TakeBuffer();
    out.insert(out.end(), entries.GetData(), entries.GetData() + entries.GetLength());
    return true;
}

bool ReadPropertySetUpdateBlock(const uint8_t* data, size_t n, TwPropertySetUpdateList& list) {
    if (n > std::numeric_limits<uint32_t>::max()) return false;
    BlockCursor in(data, n);
    BlockTextRun run;
    TwPropertySetUpdateList read;
    {
        BlockRead state;
        state.pool = run.Pool();
        if (!ReadBlockEntries(in, state, read) || read.Count() > TwValueList::kMaxCount - list.Count()) return false;
    }
    run.Keep(read);
    if (list.Count() == 0 && list.Swap(read)) return true;
    for (uint16_t i = 0; i < read.Count(); ++i) list.Insert(list.Count(), read.At(i));
    return true;
}

const TypeDescription* GetTwAnyRoxType() {
    static binding::detail::Immortal<const AnyType> type;
    return type.get();
}

const TypeDescription* GetTwPropertyNameRoxType() {
    static const std::array<MemberAccess<TwPropertyName>, 1> members{
        Text<TwPropertyName, &TwPropertyName::PropertyName>()};
    static const std::array<MemberRead<TwPropertyName>, 1> reads{
        TextRead<TwPropertyName, &TwPropertyName::PropertyName>()};
    static StructType<TwPropertyName, 1> type(u"kelvarn.schedule.TwPropertyName", members, reads);
    return type.get();
}

const TypeDescription* GetTwPropertyValueRoxType() {
    using S = TwPropertyValue;
    static const std::array<MemberAccess<S>, 2> members{Text<S, &S::PropertyName>(), Typed<S, &S::Value>()};
    static const std::array<MemberRead<S>, 2> reads{TextRead<S, &S::PropertyName>(), AsAny<S>()};
    static StructType<S, 2> type(u"kelvarn.schedule.TwPropertyValue", members, reads);
    return type.get();
}

const TypeDescription* GetTwPropertyQueryRoxType() {
    using S = TwPropertyQuery;
    static const std::array<MemberAccess<S>, 3> members{Text<S, &S::PropertyName>(), Word<S, &S::Operator>(),
                                                        Typed<S, &S::Value>()};
    static const std::array<MemberRead<S>, 3> reads{TextRead<S, &S::PropertyName>(), WordRead<S, &S::Operator>(),
                                                    AsAny<S>()};
    static StructType<S, 3> type(u"kelvarn.schedule.TwPropertyQuery", members, reads);
    return type.get();
}

const TypeDescription* GetTwPropertySetQueryRoxType() {
    using S = TwPropertySetQuery;
    static const std::array<MemberAccess<S>, 2> members{
        Word<S, &S::Type>(), List<S, &S::Query, TwPropertyQuery, GetTwPropertyQueryRoxType>()};
    static const std::array<MemberRead<S>, 2> reads{WordRead<S, &S::Type>(), AsAny<S>()};
    static StructType<S, 2> type(u"kelvarn.schedule.TwPropertySetQuery", members, reads);
    return type.get();
}

const TypeDescription* GetTwPropertySetUpdateRoxType() {
    using S = TwPropertySetUpdate;
    static const std::array<MemberAccess<S>, 3> members{
        Text<S, &S::Uid>(), Word<S, &S::Type>(), List<S, &S::Values, TwPropertyValue, GetTwPropertyValueRoxType>()};
    static const std::array<MemberRead<S>, 3> reads{TextRead<S, &S::Uid>(), WordRead<S, &S::Type>(), AsAny<S>()};
    static StructType<S, 3> type(u"kelvarn.schedule.TwPropertySetUpdate", members, reads);
    return type.get();
}

const TypeDescription* GetTwPropertySetUpdateBlockRoxType() {
    static binding::detail::Immortal<const BlockType> type;
    return type.get();
}

const TypeDescription* GetTwPropertyInfoRoxType() {
    using S = TwPropertyInfx;
    static const std::array<MemberAccess<S>, 4> members{Text<S, &S::PropertyName>(), Text<S, &S::Type>(),
                                                        Typed<S, &S::Default>(), Word<S, &S::Flags>()};
    static const std::array<MemberRead<S>, 4> reads{TextRead<S, &S::PropertyName>(), TextRead<S, &S::Type>(),
                                                    AsAny<S>(), WordRead<S, &S::Flags>()};
    static StructType<S, 4> type(u"kelvarn.schedule.TwPropertyInfo", members, reads);
    return type.get();
}

namespace {

template <class E>
void PutList(Any& out, const TwValueList& list, const TypeDescription* type) {
    out.SetSequence(StructsToSequence<E>(list, type));
}

template <class E>
bool TakeList(const Any& in, TwValueList& list, const TypeDescription* type) {
    const auto* sequence = in.ValueAs<Sequence>(type->SequenceType());
    return sequence != nullptr && AppendStructs<E>(list, *sequence, type);
}

}  // namespace

void ListToAny(Any& out, const TwPropertyNameList& list) {
    PutList<TwPropertyName>(out, list, GetTwPropertyNameRoxType());
}
void ListToAny(Any& out, const TwPropertyValueList& list) {
    PutList<TwPropertyValue>(out, list, GetTwPropertyValueRoxType());
}
void ListToAny(Any& out, const TwPropertyQueryList& list) {
    PutList<TwPropertyQuery>(out, list, GetTwPropertyQueryRoxType());
}
void ListToAny(Any& out, const TwPropertySetUpdateList& list) {
    // Written in place: a result block is large.
    out.Set(GetTwPropertySetUpdateBlockRoxType(), nullptr);
    auto* block = static_cast<TwPropertySetUpdateBlock*>(out.MutableValue());
    // A value that cannot be written must not arrive as another one.
    if (!WritePropertySetUpdateBlock(list, block->bytes)) {
        out.Clear();
        throw binding::RbSystemException(u"value cannot be written for the peer");
    }
}
void ListToAny(Any& out, TwPropertySetUpdateList&& list) {
    ListToAny(out, static_cast<const TwPropertySetUpdateList&>(list));
    auto taken = std::make_shared<TwPropertySetUpdateList>();
    if (taken->Swap(list)) static_cast<TwPropertySetUpdateBlock*>(out.MutableValue())->source = std::move(taken);
}
void ListToAny(Any& out, const TwPropertyInfxList& list) {
    PutList<TwPropertyInfx>(out, list, GetTwPropertyInfoRoxType());
}
bool ListFromAny(const Any& in, TwPropertyNameList& list) {
    return TakeList<TwPropertyName>(in, list, GetTwPropertyNameRoxType());
}
bool ListFromAny(const Any& in, TwPropertyValueList& list) {
    return TakeList<TwPropertyValue>(in, list, GetTwPropertyValueRoxType());
}
bool ListFromAny(const Any& in, TwPropertyQueryList& list) {
    return TakeList<TwPropertyQuery>(in, list, GetTwPropertyQueryRoxType());
}
bool ListFromAny(const Any& in, TwPropertySetUpdateList& list) {
    if (const auto* block = in.ValueAs<TwPropertySetUpdateBlock>(GetTwPropertySetUpdateBlockRoxType())) {
        return ReadPropertySetUpdateBlock(block->bytes.data(), block->bytes.size(), list);
    }
    return TakeList<TwPropertySetUpdate>(in, list, GetTwPropertySetUpdateRoxType());
}
bool ListFromAny(const Any& in, TwPropertyInfxList& list) {
    return TakeList<TwPropertyInfx>(in, list, GetTwPropertyInfoRoxType());
}

const TypeDescription* GetPropertyNameSeqRoxType() { return GetTwPropertyNameRoxType()->SequenceType(); }
const TypeDescription* GetPropertyInfxSeqRoxType() { return GetTwPropertyInfoRoxType()->SequenceType(); }
const TypeDescription* GetPropertyQuerySeqRoxType() { return GetTwPropertyQueryRoxType()->SequenceType(); }
const TypeDescription* GetPropertyValueSeqRoxType() { return GetTwPropertyValueRoxType()->SequenceType(); }
const TypeDescription* GetPropertySetUpdateSeqRoxType() { return GetTwPropertySetUpdateRoxType()->SequenceType(); }

void RegisterStructListMarshallers() {
    using Register = bool (*)(const char16_t*);
    static constexpr Register kRegister[kListCount] = {
        RegisterListMarshaller<TwPropertyName, GetTwPropertyNameRoxType>,
        RegisterListMarshaller<TwPropertyInfx, GetTwPropertyInfoRoxType>,
        RegisterListMarshaller<TwPropertyQuery, GetTwPropertyQueryRoxType>,
        RegisterListMarshaller<TwPropertyValue, GetTwPropertyValueRoxType>,
        RegisterListMarshaller<TwPropertySetUpdate, GetTwPropertySetUpdateRoxType>,
    };
    std::lock_guard<std::mutex> hold(g_listLock);
    for (size_t i = 0; i < kListCount; ++i) {
        if (g_listRegistered[i]) continue;
        g_listRegistered[i] = kRegister[i](kListNames[i]);
        if (!g_listRegistered[i]) ReportList(kListNames[i], "is marshalled by another registrant");
    }
}

void UnregisterStructListMarshallers() noexcept {
    std::lock_guard<std::mutex> hold(g_listLock);
    for (size_t i = 0; i < kListCount; ++i) {
        if (g_listRegistered[i] && !binding::UnregisterSequenceMarshaller(kListNames[i])) {
            ReportList(kListNames[i], "was gone");
        }
        g_listRegistered[i] = false;
    }
}

const TypeDescription* GetAccessDeniedExceptionRoxType() {
    static binding::detail::Immortal<const binding::NativeTypeDescription<binding::AccessDeniedException>> type(
        binding::TypeClass::Exception, binding::AccessDeniedException::kTypeName);
    return type.get();
}

const TypeDescription* GetContainerNotExistsExceptionRoxType() {
    static binding::detail::Immortal<const binding::NativeTypeDescription<binding::ContainerNotExistsException>>
        type(binding::TypeClass::Exception, binding::ContainerNotExistsException::kTypeName);
    return type.get();
}
