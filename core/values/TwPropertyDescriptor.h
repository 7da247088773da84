// One property of an object class: its name, its type, its flag word, and
// where its member sits in an instance: bytes from the TwObject base, or,
// for a member that most objects leave at its default, bytes into a side
// block the instance makes on the first write (TwStructSide.h). The class
// that owns the descriptor gives it its handle when it is appended.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/values/TwSideAccess.h"
#include "platform/binding/ustring.h"

class TwNamedObject;
class TwObject;

// Flag word of a property descriptor (only the low 16 bits are used).
namespace TwPropertyFlags {
constexpr uint32_t kProtected = 0x1;  // scrambled in streams
constexpr uint32_t kHidden = 0x2;     // hidden from remote peers
constexpr uint32_t kPerUser = 0x4;    // each user's own copy of an item
constexpr uint32_t kNotStored = 0x8;  // not streamed; the last properties of a schema
// Properties that never travel to a peer in a by-value remote form.
constexpr uint32_t kNotForPeers = kProtected | kHidden;
}  // namespace TwPropertyFlags

// Handle of no property (also an unresolved -1 read as 16-bit unsigned).
constexpr uint16_t kTwNoProperty = 0xFFFF;

class TwPropertyDescriptor {
public:
    TwPropertyDescriptor(binding::UString name, uint32_t memberOffset, TwNamedObject* type, uint32_t flags);
    // A member at memberOffset in the side block whose holder lies holderOffset
    // bytes from the TwObject base.
    TwPropertyDescriptor(binding::UString name, uint32_t holderOffset, const TwSideAccess* side, uint32_t memberOffset,
                         TwNamedObject* type, uint32_t flags);

    const binding::UString& GetName() const { return name_; }
    // Bytes from the TwObject base of an instance to the member; for a member
    // in a side block, bytes from the block's start.
    uint32_t GetMemberOffset() const { return memberOffset_; }
    bool IsInSide() const { return side_ != nullptr; }
    uint16_t GetHandle() const { return handle_; }
    uint32_t GetFlags() const { return flags_; }
    TwNamedObject* GetType() const { return type_; }

    bool IsStored() const { return (flags_ & TwPropertyFlags::kNotStored) == 0; }
    bool IsForPeers() const { return (flags_ & TwPropertyFlags::kNotForPeers) == 0; }

    // TwObjectStream::DefaultDependsOnClock of the type, kept once known
    // for good.
    bool DefaultDependsOnClock() const {
        const uint8_t known = clockDefault_.load(std::memory_order_relaxed);
        return known != 0 ? known == 2 : WorkOutClockDefault();
    }

    // TwObjectStream::MayHoldText of the type, kept once known for good.
    bool MayHoldText() const {
        const uint8_t known = textHolder_.load(std::memory_order_relaxed);
        return known != 0 ? known == 2 : WorkOutTextHolder();
    }

    // The member to change; a side block is made for it when missing.
    void* MemberOf(TwObject& object) const {
        char* base = reinterpret_cast<char*>(&object);
        if (side_ == nullptr) return base + memberOffset_;
        return static_cast<char*>(side_->edit(base + holderOffset_)) + memberOffset_;
    }
    // The member to read; the shared default when its side block is missing.
    const void* MemberOf(const TwObject& object) const {
        const char* base = reinterpret_cast<const char*>(&object);
        if (side_ == nullptr) return base + memberOffset_;
        return static_cast<const char*>(side_->read(base + holderOffset_)) + memberOffset_;
    }
    // The member as the object holds it; null while its side block is
    // missing, for walks that only look at or move what an object holds.
    void* FindMember(TwObject& object) const {
        char* base = reinterpret_cast<char*>(&object);
        if (side_ == nullptr) return base + memberOffset_;
        const void* block = side_->find(base + holderOffset_);
        return block != nullptr ? const_cast<char*>(static_cast<const char*>(block)) + memberOffset_ : nullptr;
    }

private:
    friend class TwObjectClass;  // sets the handle, and the flags through SetPropertyFlags

    bool WorkOutClockDefault() const;
    bool WorkOutTextHolder() const;

    binding::UString name_;
    uint32_t memberOffset_;
    uint32_t holderOffset_ = 0;           // with side_ only
    const TwSideAccess* side_ = nullptr;  // static; null: the member lies in the instance
    TwNamedObject* type_;                 // not owned
    uint32_t flags_;
    uint16_t handle_ = kTwNoProperty;  // set when appended
    // 0 not known, else 1 + the answer; racing threads store the same.
    mutable std::atomic<uint8_t> clockDefault_{0};
    mutable std::atomic<uint8_t> textHolder_{0};  // the same for MayHoldText
};
