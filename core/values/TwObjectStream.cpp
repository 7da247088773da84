// Invariant: an object read is all or nothing. The outermost read of a thread
// goes into a copy of the object and the copy replaces the object's members
// only when the stream is still good at the end; nested reads (objects inside
// the copy's values) then work in place, since the copy shields them. An
// object that holds its class's defaults (as objects made for loading do) is
// read in place instead, and a failed read puts the defaults back.
// Values are read in the order of the schema that wrote them, so every count
// and handle is checked against that schema before a member is touched.
// The texts an outermost read makes come from the thread's text pool, and
// those the object keeps end up in one block (binding::UStringPool), but for
// the shared texts of a share table set on the thread (SetUStringShareTable).
// Its value lists take their room from the thread's value arena likewise and
// end up in one block (TwValueArena), which holds the kept texts too when
// there are lists.
#include "core/values/TwObjectStream.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwClassDefinitionSource.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueArena.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring_pool.h"
#include "platform/tools/date_time.h"
#include "platform/tools/memory_stream.h"
#include "platform/tools/stream.h"

namespace {

// The default of the protection key setting.
constexpr std::string_view kDefaultProtectionKey = "qalvm";
constexpr uint32_t kHeaderMarkerCurrent = 1;
constexpr uint32_t kHeaderMarkerOld = 0;
// A scratch stream that grew past this is freed after use.
constexpr uint32_t kScratchKeepBytes = 64 * 1024;
// Buffer hint of the stream a protected value is read from.
constexpr uint32_t kProtectedReadBuffer = 64;

std::mutex& KeyLock() {
    static std::mutex lock;
    return lock;
}
std::string& KeySetting() {  // guarded by KeyLock()
    static std::string key(kDefaultProtectionKey);
    return key;
}

// Scratch memory streams, reused call after call. Each thread has its own
// pool, one stream per nesting level, so a protected value inside a value
// that is itself being scrambled gets a stream of its own and no lock is
// held while a type writes.
class ScratchLease {
public:
    ScratchLease() {
        Pool& pool = ThisThreadPool();
        if (pool.inUse == pool.streams.size()) {
            pool.streams.push_back(std::make_unique<tools::MemoryStream>(tools::MemoryStream::kInitialSize,
                                                                         tools::MemoryStream::kGrowStep));
        }
        stream_ = pool.streams[pool.inUse++].get();
        // Errors are sticky: a failure of the previous use must not stay.
        stream_->ResetError();
        stream_->SetKey({});
        stream_->Seek(0);
    }
    ~ScratchLease() {
        if (stream_->GetLength() > kScratchKeepBytes) stream_->Reset();
        --ThisThreadPool().inUse;
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;

    tools::MemoryStream& operator*() const { return *stream_; }
    tools::MemoryStream* operator->() const { return stream_; }

private:
    struct Pool {
        std::vector<std::unique_ptr<tools::MemoryStream>> streams;
        size_t inUse = 0;
    };
    static Pool& ThisThreadPool() {
        thread_local Pool pool;
        return pool;
    }

    tools::MemoryStream* stream_;
};

// The classes this thread handed to the installed definition source and the
// source took, so that a class goes to it once per source and thread rather
// than once per object written. A class counts only when handed over outside
// another registration: within one the source may put it off and fail it
// later, and the next write must then try again. Entries match on the class,
// its name and its version, the source's own key, so a class made later at a
// freed one's address is never taken for it.
class RegisteredClasses {
public:
    static RegisteredClasses& ThisThread() {
        thread_local RegisteredClasses known;
        return known;
    }

    bool Holds(uint64_t generation, const TwObjectClass& cls) {
        if (generation != generation_) {
            count_ = 0;
            generation_ = generation;
            return false;
        }
        for (size_t i = 0; i < count_; ++i) {
            const Entry& e = entries_[i];
            if (e.cls == &cls && e.version == cls.GetVersion() && e.name == cls.GetName()) return true;
        }
        return false;
    }
    void Add(uint64_t generation, const TwObjectClass& cls) {
        if (generation != generation_) return;  // the source changed meanwhile
        if (count_ == kCapacity) count_ = 0;     // rare: starts over
        entries_[count_++] = Entry{&cls, cls.GetVersion(), cls.GetName()};
    }

    // Marks this thread as inside a call of RegisterClass.
    class Registering {
    public:
        explicit Registering(RegisteredClasses& known) : known_(known) { known_.registering_ = true; }
        ~Registering() { known_.registering_ = false; }
        Registering(const Registering&) = delete;
        Registering& operator=(const Registering&) = delete;

    private:
        RegisteredClasses& known_;
    };
    bool InRegistration() const { return registering_; }

private:
    static constexpr size_t kCapacity = 32;
    struct Entry {
        const TwObjectClass* cls = nullptr;
        uint32_t version = 0;
        binding::UString name;
    };

    uint64_t generation_ = 0;
    std::array<Entry, kCapacity> entries_;
    size_t count_ = 0;
    bool registering_ = false;
};

// Depth of the object reads on this thread, and why the outermost one failed.
thread_local int t_readDepth = 0;
thread_local TwObjectReadStatus t_status = TwObjectReadStatus::kOk;

// Records the first reason a read fails; later ones are its consequences.
bool Fail(tools::Stream& stream, TwObjectReadStatus why, tools::StreamError error = tools::StreamError::ReadFailed) {
    if (t_status == TwObjectReadStatus::kOk) t_status = why;
    stream.SetError(error);
    return false;
}

class ReadDepth {
public:
    ReadDepth() { ++t_readDepth; }
    ~ReadDepth() { --t_readDepth; }
    ReadDepth(const ReadDepth&) = delete;
    ReadDepth& operator=(const ReadDepth&) = delete;
    bool Outermost() const { return t_readDepth == 1; }
    bool TooDeep() const { return t_readDepth > TwObjectStream::kMaxNesting; }
};

// Hands every text that a value holds to the pool's Adopt: members, the
// targets of optionals, list entries, inline objects and the values of anys
// that no other holder shares; it stops once the pool has adopted them all.
// A text it does not reach stays where it is.
class TextAdopter {
public:
    explicit TextAdopter(binding::UStringPool& pool)
        : pool_(pool), text_(GetUStringType()), split_(GetSplitUStringType()), any_(GetAnyType()) {}

    void Visit(const TwNamedObject* type, void* value, int depth) {
        if (value == nullptr || depth > TwObjectStream::kMaxNesting || !pool_.Adopting()) return;
        switch (type->GetKind()) {
            case TwNamedObject::kKindValue:
                if (type == text_ || type == split_) {
                    pool_.Adopt(*static_cast<binding::UString*>(value));
                } else if (type == any_) {
                    auto& holder = *static_cast<TwValueHolder*>(value);
                    if (holder.GetShareCount() == 1) Visit(holder.GetType(), holder.GetMutableValue(), depth + 1);
                }
                return;
            case TwNamedObject::kKindOptional: {
                const auto* optional = static_cast<const TwOptionalType*>(type);
                Visit(optional->GetTarget(), optional->GetPointee(value), depth + 1);
                return;
            }
            case TwNamedObject::kKindSequence: {
                const auto& list = *static_cast<const TwValueList*>(value);
                for (uint16_t i = 0; i < list.Count(); ++i) Visit(list.GetElementType(), list[i], depth + 1);
                return;
            }
            case TwNamedObject::kKindObjectClass:
            case TwNamedObject::kKindGenericObjectClass: {
                const auto* cls = static_cast<const TwObjectClass*>(type);
                TwObject& object = *cls->ObjectFromValue(value);
                for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
                    const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
                    if (!d.MayHoldText()) continue;
                    // A side block that was not made holds no text of the read.
                    if (void* member = d.FindMember(object)) Visit(d.GetType(), member, depth + 1);
                }
                return;
            }
            default: return;
        }
    }

private:
    binding::UStringPool& pool_;
    const TwNamedObject* const text_;
    const TwNamedObject* const split_;
    const TwNamedObject* const any_;
};

// The texts of the outermost object read on a thread share one block: they
// are made in the thread's pool while the read runs, and those the object
// keeps move to a block of their exact size when it succeeded.
class TextRun {
public:
    TextRun() {
        binding::UStringPool& pool = ThisThreadPool();
        pool.Begin();
        previous_ = SetUStringReadPool(&pool);
    }
    ~TextRun() {
        SetUStringReadPool(previous_);
        ThisThreadPool().End();
    }
    TextRun(const TextRun&) = delete;
    TextRun& operator=(const TextRun&) = delete;

    // The bytes the object's texts take in a block of their own or another's.
    static size_t SealBytes() { return ThisThreadPool().SealUnits() * sizeof(char16_t); }

    // After a read that succeeded: object's texts move to one block, the
    // room made for them after the lists' when there is such.
    void Keep(TwObject& object, const TwValueArena::TextRoom& room) {
        binding::UStringPool& pool = ThisThreadPool();
        if (!pool.SealInto(room.block, room.units)) pool.Seal();
        if (!pool.Adopting()) return;
        const TwObjectClass* cls = object.GetClass();
        TextAdopter(pool).Visit(cls, cls->ValueFromObject(&object), 0);
    }

    // Texts and lists read while one lives go into blocks of their own (the
    // stored class definitions the definition source reads outlive the
    // object).
    class Pause {
    public:
        Pause() : previous_(SetUStringReadPool(nullptr)) {}
        ~Pause() { SetUStringReadPool(previous_); }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        binding::UStringPool* previous_;
        TwValueArena::Pause lists_;
    };

private:
    static binding::UStringPool& ThisThreadPool() {
        thread_local binding::UStringPool pool;
        return pool;
    }

    binding::UStringPool* previous_;
};

// Hands every list that a value holds in the arena's scratch block to its
// Adopt, reaching lists as TextAdopter reaches texts; lists nested in an
// adopted list's values come along with it. A list it does not reach stays
// where it is.
class ListAdopter {
public:
    explicit ListAdopter(TwValueArena& arena) : arena_(arena), any_(GetAnyType()) {}

    void Visit(const TwNamedObject* type, void* value, int depth) {
        if (value == nullptr || depth > TwObjectStream::kMaxNesting || !arena_.Adopting()) return;
        switch (type->GetKind()) {
            case TwNamedObject::kKindValue:
                if (type == any_) {
                    auto& holder = *static_cast<TwValueHolder*>(value);
                    if (holder.GetShareCount() == 1) Visit(holder.GetType(), holder.GetMutableValue(), depth + 1);
                }
                return;
            case TwNamedObject::kKindOptional: {
                const auto* optional = static_cast<const TwOptionalType*>(type);
                Visit(optional->GetTarget(), optional->GetPointee(value), depth + 1);
                return;
            }
            case TwNamedObject::kKindSequence: {
                auto& list = *static_cast<TwValueList*>(value);
                if (arena_.InScratch(list)) {
                    arena_.Adopt(list);
                    return;
                }
                for (uint16_t i = 0; i < list.Count(); ++i) Visit(list.GetElementType(), list[i], depth + 1);
                return;
            }
            case TwNamedObject::kKindObjectClass:
            case TwNamedObject::kKindGenericObjectClass: {
                const auto* cls = static_cast<const TwObjectClass*>(type);
                TwObject& object = *cls->ObjectFromValue(value);
                for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
                    const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
                    if (void* member = d.FindMember(object)) Visit(d.GetType(), member, depth + 1);
                }
                return;
            }
            default: return;
        }
    }

private:
    TwValueArena& arena_;
    const TwNamedObject* const any_;
};

// The lists of the outermost object read on a thread share one block: they
// take their room from the thread's arena while the read runs, and those the
// object keeps end up in one block when it succeeded.
class ValueRun {
public:
    ValueRun() { ThisThreadArena().Begin(); }
    ~ValueRun() { ThisThreadArena().End(); }
    ValueRun(const ValueRun&) = delete;
    ValueRun& operator=(const ValueRun&) = delete;

    // After a read that succeeded, before the texts are kept: the copies of
    // the lists refer to the texts the originals did. The lists' block gets
    // room for textBytes of texts after theirs; the room, if any.
    TwValueArena::TextRoom Keep(TwObject& object, size_t textBytes) {
        TwValueArena& arena = ThisThreadArena();
        arena.Seal(textBytes);
        const TwValueArena::TextRoom room = arena.GetTextRoom();
        if (!arena.Adopting()) return room;
        const TwObjectClass* cls = object.GetClass();
        try {
            ListAdopter(arena).Visit(cls, cls->ValueFromObject(&object), 0);
        } catch (const std::bad_alloc&) {
            // The lists not copied yet stay in the scratch block.
        }
        return room;
    }

private:
    static TwValueArena& ThisThreadArena() {
        thread_local TwValueArena arena;
        return arena;
    }
};

// A value made by CreateValue, deleted with its type.
class ScratchValue {
public:
    explicit ScratchValue(const TwNamedObject* type) : type_(type) { CreateValue(type, nullptr, &value_); }
    ~ScratchValue() { DeleteValue(type_, value_); }
    ScratchValue(const ScratchValue&) = delete;
    ScratchValue& operator=(const ScratchValue&) = delete;
    void* Get() const { return value_; }

private:
    const TwNamedObject* type_;
    void* value_ = nullptr;
};

// The bodies of WriteValue and ReadValue, which the forms here call without
// going through the library's exported symbols.
bool WriteOneValue(TwNamedObject* type, uint32_t flags, const void* value, tools::Stream& stream) {
    if (!stream.Good()) return false;
    if ((flags & TwPropertyFlags::kProtected) == 0) {
        type->Write(value, stream);
        return stream.Good();
    }
    ScratchLease scratch;
    scratch->SetVersion(stream.GetVersion());
    scratch->SetKey(TwObjectStream::GetProtectionKey());
    type->Write(value, *scratch);
    scratch->Flush();
    if (!scratch->Good()) {
        stream.SetError(tools::StreamError::WriteFailed);
        return false;
    }
    const uint32_t n = scratch->Tell();
    stream.WriteUInt32(n);
    if (n > 0) stream.WriteBytes(scratch->GetData(), n);
    return stream.Good();
}

bool ReadOneValue(TwNamedObject* type, uint32_t flags, void* value, tools::Stream& stream) {
    if (!stream.Good()) return false;
    if ((flags & TwPropertyFlags::kProtected) == 0) {
        type->Read(value, stream);
        if (!stream.Good()) return Fail(stream, TwObjectReadStatus::kMalformed, stream.GetError());
        return true;
    }
    uint32_t n = 0;
    if (!stream.ReadUInt32(n)) return Fail(stream, TwObjectReadStatus::kMalformed, tools::StreamError::EndOfData);
    // The count must be backed by the data before anything is allocated.
    if (n > stream.Remaining()) return Fail(stream, TwObjectReadStatus::kMalformed);
    std::vector<uint8_t> bytes(n);
    if (n > 0 && stream.ReadBytes(bytes.data(), n) != n) {
        return Fail(stream, TwObjectReadStatus::kMalformed, tools::StreamError::EndOfData);
    }
    tools::MemoryStream inner(std::move(bytes));
    inner.SetBufferSize(kProtectedReadBuffer);
    inner.SetVersion(stream.GetVersion());
    inner.SetKey(TwObjectStream::GetProtectionKey());
    inner.Seek(0);
    type->Read(value, inner);
    // A value that does not fill its frame exactly was not written with
    // this key (or was damaged): what came out cannot be trusted.
    if (!inner.Good() || inner.Remaining() != 0) return Fail(stream, TwObjectReadStatus::kMalformed);
    return true;
}

bool IsObjectClass(const TwNamedObject* type) {
    const uint16_t kind = type->GetKind();
    return kind == TwNamedObject::kKindObjectClass || kind == TwNamedObject::kKindGenericObjectClass;
}

// lasting turns false when a generic class was consulted: its schema may
// still change, and the answer with it.
bool DependsOnClock(const TwNamedObject* type, int depth, bool& lasting) {
    if (type == GetDateType() || type == GetTimeType() || type == GetDateTimeType()) return true;
    if (!IsObjectClass(type) || depth >= TwObjectStream::kMaxNesting) return false;
    if (type->GetKind() == TwNamedObject::kKindGenericObjectClass) lasting = false;
    auto* cls = const_cast<TwObjectClass*>(static_cast<const TwObjectClass*>(type));
    cls->EnsureInitialized();
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
        if (DependsOnClock(cls->GetPropertyDescriptor(h)->GetType(), depth + 1, lasting)) return true;
    }
    return false;
}

// Object classes nest deeper than this only in rare schemas, which are
// taken to hold texts rather than walked.
constexpr int kTextSearchDepth = 4;

bool HoldsText(const TwNamedObject* type, int depth, bool& lasting) {
    if (type == GetUStringType() || type == GetSplitUStringType() || type == GetAnyType()) return true;
    switch (type->GetKind()) {
        case TwNamedObject::kKindOptional:
            return HoldsText(static_cast<const TwOptionalType*>(type)->GetTarget(), depth, lasting);
        case TwNamedObject::kKindSequence:
            return HoldsText(static_cast<const TwSequenceType*>(type)->GetElementType(), depth, lasting);
        case TwNamedObject::kKindObjectClass:
        case TwNamedObject::kKindGenericObjectClass: {
            if (depth >= kTextSearchDepth) return true;
            if (type->GetKind() == TwNamedObject::kKindGenericObjectClass) lasting = false;
            auto* cls = const_cast<TwObjectClass*>(static_cast<const TwObjectClass*>(type));
            cls->EnsureInitialized();
            for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
                if (HoldsText(cls->GetPropertyDescriptor(h)->GetType(), depth + 1, lasting)) return true;
            }
            return false;
        }
        default: return false;
    }
}

// The body of the full form after the header, into object of class cls.
// Not-stored descriptors are skipped only when the count says the writer
// used this very schema; otherwise the first n descriptors are read.
bool ReadFullValues(TwObject& object, const TwObjectClass& cls, bool skipNotStored, tools::Stream& stream) {
    uint16_t n = 0;
    if (!stream.ReadUInt16(n)) return Fail(stream, TwObjectReadStatus::kMalformed, tools::StreamError::EndOfData);
    if (n > cls.GetPropertyCount()) return Fail(stream, TwObjectReadStatus::kMalformed);
    const bool sameSchema = skipNotStored && n == cls.GetStoredCount();
    for (uint16_t i = n; i > 0; --i) {
        const TwPropertyDescriptor& d = *cls.GetPropertyDescriptor(i - 1);
        if (sameSchema && !d.IsStored()) continue;
        if (!ReadOneValue(d.GetType(), d.GetFlags(), d.MemberOf(object), stream)) return false;
    }
    return true;
}

bool ReadChangeEntries(TwObject& object, const TwObjectClass& cls, tools::Stream& stream) {
    // Each entry takes at least its two handle bytes, so the loop ends with
    // the data.
    for (;;) {
        uint16_t h = 0;
        if (!stream.ReadUInt16(h)) return Fail(stream, TwObjectReadStatus::kMalformed, tools::StreamError::EndOfData);
        if (h == kTwChangeFormEnd) return true;
        const TwPropertyDescriptor* d = cls.GetPropertyDescriptor(h);
        if (d == nullptr) return Fail(stream, TwObjectReadStatus::kMalformed);
        if (!ReadOneValue(d->GetType(), d->GetFlags(), d->MemberOf(object), stream)) return false;
    }
}

enum class Form { kFull, kChanges };

// Reads one object (header included) over target, in place.
bool ReadObjectInPlace(TwObject& target, Form form, tools::Stream& stream) {
    const uint32_t callerVersion = stream.GetVersion();
    struct RestoreVersion {
        tools::Stream& stream;
        uint32_t version;
        ~RestoreVersion() { stream.SetVersion(version); }
    } restore{stream, callerVersion};

    TwObjectClass* cls = target.GetClass();
    uint32_t version = 0;
    if (!TwObjectStream::ReadObjectHeader(stream, version)) return Fail(stream, TwObjectReadStatus::kMalformed);
    if (version == cls->GetVersion()) {
        return form == Form::kFull ? ReadFullValues(target, *cls, true, stream)
                                   : ReadChangeEntries(target, *cls, stream);
    }

    // Written under another version: read with the schema that wrote it.
    TwClassDefinitionSource* source = GetTwClassDefinitionSource();
    TwGenericObjectClass* old = nullptr;
    if (source != nullptr) {
        TextRun::Pause pause;
        old = source->FindBuiltClass(cls->GetName(), version);
    }
    // Without that schema the values cannot even be skipped.
    if (old == nullptr) return Fail(stream, TwObjectReadStatus::kNoDefinition);
    ScratchValue value(old);
    TwObject& scratch = *old->ObjectFromValue(value.Get());
    const bool ok = form == Form::kFull ? ReadFullValues(scratch, *old, false, stream)
                                        : ReadChangeEntries(scratch, *old, stream);
    if (!ok) return false;
    // What the old class stored and the current class still has under the
    // same name and type (a stored definition holds stored properties only);
    // the rest keeps the target's values. Classes whose older objects need
    // more than that convert them in their AssignByName.
    target.AssignByName(scratch);
    return true;
}

bool IsClockValueType(const TwNamedObject* type) {
    return type == GetDateType() || type == GetTimeType() || type == GetDateTimeType();
}
static_assert(std::is_trivially_copyable_v<tools::Date> && std::is_trivially_copyable_v<tools::Time> &&
              std::is_trivially_copyable_v<tools::DateTime>);

// True when value equals the default and no list in it holds an entry, so a
// read over it is undone by assigning the default: no entry whose address
// someone may keep is replaced by a copy.
bool UndoableByDefault(const TwNamedObject* type, const void* value, const void* fallback, int depth) {
    switch (type->GetKind()) {
        case TwNamedObject::kKindSequence:
            return static_cast<const TwValueList*>(value)->Count() == 0 &&
                   static_cast<const TwValueList*>(fallback)->Count() == 0;
        case TwNamedObject::kKindObjectClass:
        case TwNamedObject::kKindGenericObjectClass: {
            if (depth >= TwObjectStream::kMaxNesting) return false;
            const auto* cls = static_cast<const TwObjectClass*>(type);
            const TwObject& object = *cls->ObjectFromValue(value);
            const TwObject& defaults = *cls->ObjectFromValue(fallback);
            for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
                const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
                if (!UndoableByDefault(d.GetType(), d.MemberOf(object), d.MemberOf(defaults), depth + 1)) return false;
            }
            return true;
        }
        default: return type->Equals(value, fallback);
    }
}

// Puts the default back into a value UndoableByDefault accepted. Objects go
// property by property, as the read went: their other members stay.
void RestoreDefault(const TwNamedObject* type, void* value, const void* fallback) {
    const uint16_t kind = type->GetKind();
    if (kind != TwNamedObject::kKindObjectClass && kind != TwNamedObject::kKindGenericObjectClass) {
        type->Assign(fallback, value);
        return;
    }
    const auto* cls = static_cast<const TwObjectClass*>(type);
    TwObject& object = *cls->ObjectFromValue(value);
    const TwObject& defaults = *cls->ObjectFromValue(fallback);
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
        // A side block that was not made still reads as the defaults.
        if (void* member = d.FindMember(object)) RestoreDefault(d.GetType(), member, d.MemberOf(defaults));
    }
}

// The undo of a read into an object that holds its class's defaults, as
// every object made for loading does: the default object's values and the
// object's own clock values (a date, time or date-time default differs from
// the default object's). Reading such an object in place spares the copy
// that shields any other object from a failed read.
class DefaultsUndo {
public:
    // False when the object differs from the defaults or holds more than a
    // few clock values, or clock values inside inline objects.
    bool Prepare(TwObject& object) {
        TwObjectClass* cls = object.GetClass();
        const uint16_t n = cls->GetPropertyCount();
        // The clock values first: a class that cannot take this way never
        // makes its default object here.
        for (uint16_t h = 0; h < n; ++h) {
            const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
            if (!d.DefaultDependsOnClock()) continue;
            if (!IsClockValueType(d.GetType()) || count_ == saved_.size()) return false;
            Saved& saved = saved_[count_++];
            saved.descriptor = &d;
            std::memcpy(saved.bytes, d.MemberOf(std::as_const(object)), d.GetType()->GetSize());
        }
        defaults_ = cls->GetDefaultObject();
        if (defaults_ == &object) return false;  // it could not put itself back
        for (uint16_t h = 0; h < n; ++h) {
            const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
            if (d.DefaultDependsOnClock()) continue;
            if (!UndoableByDefault(d.GetType(), d.MemberOf(std::as_const(object)), d.MemberOf(*defaults_), 1)) {
                return false;
            }
        }
        return true;
    }

    void Restore(TwObject& object) const {
        const TwObjectClass* cls = object.GetClass();
        for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
            const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
            if (d.DefaultDependsOnClock()) continue;
            if (void* member = d.FindMember(object)) RestoreDefault(d.GetType(), member, d.MemberOf(*defaults_));
        }
        for (size_t i = 0; i < count_; ++i) {
            const TwPropertyDescriptor& d = *saved_[i].descriptor;
            std::memcpy(d.MemberOf(object), saved_[i].bytes, d.GetType()->GetSize());
        }
    }

private:
    struct Saved {
        const TwPropertyDescriptor* descriptor;
        alignas(tools::DateTime) unsigned char bytes[sizeof(tools::DateTime)];
    };
    static_assert(sizeof(tools::Date) <= sizeof(tools::DateTime) && sizeof(tools::Time) <= sizeof(tools::DateTime));

    const TwObject* defaults_ = nullptr;
    std::array<Saved, 8> saved_;
    size_t count_ = 0;
};

bool ReadObject(TwObject& object, Form form, tools::Stream& stream) {
    ReadDepth depth;
    if (depth.Outermost()) t_status = TwObjectReadStatus::kOk;
    // A stream that failed before cannot say where this object starts.
    if (!stream.Good()) return Fail(stream, TwObjectReadStatus::kMalformed);
    if (depth.TooDeep()) return Fail(stream, TwObjectReadStatus::kMalformed);
    if (!depth.Outermost()) return ReadObjectInPlace(object, form, stream);

    ValueRun lists;
    TextRun texts;
    if (DefaultsUndo undo; undo.Prepare(object)) {
        bool read = false;
        try {
            read = ReadObjectInPlace(object, form, stream) && stream.Good();
        } catch (...) {
            undo.Restore(object);
            throw;
        }
        if (!read) {
            undo.Restore(object);
            if (t_status == TwObjectReadStatus::kOk) t_status = TwObjectReadStatus::kMalformed;
            return false;
        }
        texts.Keep(object, lists.Keep(object, TextRun::SealBytes()));
        return true;
    }

    TwObject::Ptr copy = object.Clone();
    if (!ReadObjectInPlace(*copy, form, stream) || !stream.Good()) {
        if (t_status == TwObjectReadStatus::kOk) t_status = TwObjectReadStatus::kMalformed;
        return false;
    }
    object.AssignMembers(*copy);
    copy.reset();
    texts.Keep(object, lists.Keep(object, TextRun::SealBytes()));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The protection key setting.

bool TwObjectStream::SetProtectionKey(std::string_view key) {
    if (key.empty()) return false;
    std::lock_guard guard(KeyLock());
    KeySetting() = std::string(key);
    return true;
}

std::string TwObjectStream::GetProtectionKey() {
    std::lock_guard guard(KeyLock());
    return KeySetting();
}

void TwObjectStream::ResetProtectionKey() { SetProtectionKey(kDefaultProtectionKey); }

// ---------------------------------------------------------------------------
// Header.

void TwObjectStream::WriteObjectHeader(tools::Stream& stream, uint32_t version) {
    stream.WriteUInt32(version | kTwObjectHeaderMark);
    stream.WriteUInt32(kHeaderMarkerCurrent);
}

bool TwObjectStream::ReadObjectHeader(tools::Stream& stream, uint32_t& version) {
    uint32_t first = 0;
    if (!stream.ReadUInt32(first)) return false;
    if ((first & kTwObjectHeaderMark) == 0) {
        version = first;
        stream.SetVersion(kTwStreamVersionOld);
        return true;
    }
    uint32_t marker = 0;
    if (!stream.ReadUInt32(marker)) return false;
    if (marker != kHeaderMarkerCurrent && marker != kHeaderMarkerOld) {
        stream.SetError(tools::StreamError::ReadFailed);
        return false;
    }
    version = first & ~kTwObjectHeaderMark;
    stream.SetVersion(marker == kHeaderMarkerCurrent ? kTwStreamVersionCurrent : kTwStreamVersionOld);
    return true;
}

// ---------------------------------------------------------------------------
// Full and change forms.

bool TwObjectStream::Write(const TwObject& object, tools::Stream& stream) {
    TwObjectClass* cls = object.GetClass();
    EnsureFormatRegistered(cls);
    WriteObjectHeader(stream, cls->GetVersion());
    stream.WriteUInt16(cls->GetStoredCount());
    for (uint16_t h = cls->GetPropertyCount(); h > 0 && stream.Good(); --h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h - 1);
        if (d.IsStored()) WriteOneValue(d.GetType(), d.GetFlags(), d.MemberOf(object), stream);
    }
    return stream.Good();
}

bool TwObjectStream::Read(TwObject& object, tools::Stream& stream) { return ReadObject(object, Form::kFull, stream); }

bool TwObjectStream::WriteChanges(const TwObject& object, const TwObject& base, tools::Stream& stream) {
    TwObjectClass* cls = object.GetClass();
    if (base.GetClass() != cls) {
        // Members of another class cannot be compared: nothing is written.
        stream.SetError(tools::StreamError::WriteFailed);
        return false;
    }
    stream.SetVersion(kTwStreamVersionCurrent);
    EnsureFormatRegistered(cls);
    WriteObjectHeader(stream, cls->GetVersion());
    for (uint16_t h = cls->GetPropertyCount(); h > 0 && stream.Good(); --h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h - 1);
        if (!d.IsStored()) continue;
        const void* member = d.MemberOf(object);
        // A clock default of the reader differs from the writer's, so such a
        // value is stored even when it equals the base's.
        if (!d.DefaultDependsOnClock() && d.GetType()->Equals(member, d.MemberOf(base))) continue;
        stream.WriteUInt16(static_cast<uint16_t>(h - 1));
        WriteOneValue(d.GetType(), d.GetFlags(), member, stream);
    }
    stream.WriteUInt16(kTwChangeFormEnd);
    return stream.Good();
}

bool TwObjectStream::WriteChanges(const TwObject& object, tools::Stream& stream) {
    const TwObjectClass* cls = object.GetClass();
    ScratchValue base(cls);
    return WriteChanges(object, *cls->ObjectFromValue(static_cast<const void*>(base.Get())), stream);
}

bool TwObjectStream::ReadChanges(TwObject& object, tools::Stream& stream) {
    return ReadObject(object, Form::kChanges, stream);
}

TwObjectReadStatus TwObjectStream::LastReadStatus() { return t_status; }

const char* TwObjectStream::StatusText(TwObjectReadStatus status) {
    switch (status) {
        case TwObjectReadStatus::kOk: return "read";
        case TwObjectReadStatus::kNoDefinition:
            return "the object was written under a class version that has no stored definition";
        case TwObjectReadStatus::kMalformed: return "the object's bytes are truncated or malformed";
    }
    return "unknown";
}

bool TwObjectStream::ReadStoredProperty(TwObject& object, const binding::UString& propertyName,
                                        const binding::UString& typeName, uint32_t flags, tools::Stream& stream) {
    if (!stream.Good()) return false;
    const TwObjectClass* cls = object.GetClass();
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(propertyName));
    if (d != nullptr && d->GetType()->GetName() == typeName) {
        return ReadValue(d->GetType(), flags, d->MemberOf(object), stream);
    }
    TwNamedObject* type = GetTypeByName(typeName);
    // A value of an unknown type cannot be stepped over, and reading on
    // would take its bytes for the values after it: the read fails.
    if (type == nullptr) return Fail(stream, TwObjectReadStatus::kNoDefinition);
    ScratchValue skipped(type);
    return ReadValue(type, flags, skipped.Get(), stream);
}

// ---------------------------------------------------------------------------
// Values and the protected form.

bool TwObjectStream::WriteProtectedProperty(const TwPropertyDescriptor& descriptor, const void* member,
                                            tools::Stream& stream) {
    return WriteValue(descriptor.GetType(), descriptor.GetFlags(), member, stream);
}

bool TwObjectStream::ReadProtectedProperty(const TwPropertyDescriptor& descriptor, void* member,
                                           tools::Stream& stream) {
    return ReadValue(descriptor.GetType(), descriptor.GetFlags(), member, stream);
}

bool TwObjectStream::WriteValue(TwNamedObject* type, uint32_t flags, const void* value, tools::Stream& stream) {
    return WriteOneValue(type, flags, value, stream);
}

bool TwObjectStream::ReadValue(TwNamedObject* type, uint32_t flags, void* value, tools::Stream& stream) {
    return ReadOneValue(type, flags, value, stream);
}

// ---------------------------------------------------------------------------
// Classes.

void TwObjectStream::EnsureFormatRegistered(TwObjectClass* cls) {
    if (cls == nullptr) return;
    const uint64_t generation = GetTwClassDefinitionSourceGeneration();
    TwClassDefinitionSource* source = GetTwClassDefinitionSource();
    if (source == nullptr) return;
    RegisteredClasses& known = RegisteredClasses::ThisThread();
    if (known.InRegistration()) {
        source->RegisterClass(cls);
        return;
    }
    cls->EnsureInitialized();  // the version is summed then
    if (known.Holds(generation, *cls)) return;
    bool taken = false;
    {
        RegisteredClasses::Registering registering(known);
        taken = source->RegisterClass(cls);
    }
    if (taken) known.Add(generation, *cls);
}

bool TwObjectStream::MayHoldText(const TwNamedObject* type, bool& lasting) {
    lasting = true;
    return type != nullptr && HoldsText(type, 0, lasting);
}

bool TwObjectStream::DefaultDependsOnClock(const TwNamedObject* type) {
    bool lasting = true;
    return DefaultDependsOnClock(type, lasting);
}

bool TwObjectStream::DefaultDependsOnClock(const TwNamedObject* type, bool& lasting) {
    lasting = true;
    return type != nullptr && DependsOnClock(type, 0, lasting);
}
