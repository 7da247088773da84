// One property of an object class: its name, its type, its flag word, and
// where its member sits in an instance (bytes from the TwObject base). The
// class that owns the descriptor gives it its handle when it is appended.
#pragma once

#include <atomic>
#include <cstdint>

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

    const binding::UString& GetName() const { return name_; }
    // Bytes from the TwObject base of an instance to the member.
    uint32_t GetMemberOffset() const { return memberOffset_; }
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

    void* MemberOf(TwObject& object) const { return reinterpret_cast<char*>(&object) + memberOffset_; }
    const void* MemberOf(const TwObject& object) const {
        return reinterpret_cast<const char*>(&object) + memberOffset_;
    }

private:
    friend class TwObjectClass;  // sets the handle, and the flags through SetPropertyFlags

    bool WorkOutClockDefault() const;
    bool WorkOutTextHolder() const;

    binding::UString name_;
    uint32_t memberOffset_;
    TwNamedObject* type_;  // not owned
    uint32_t flags_;
    uint16_t handle_ = kTwNoProperty;  // set when appended
    // 0 not known, else 1 + the answer; racing threads store the same.
    mutable std::atomic<uint8_t> clockDefault_{0};
    mutable std::atomic<uint8_t> textHolder_{0};  // the same for MayHoldText
};
