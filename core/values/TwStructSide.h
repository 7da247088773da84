// A struct member that holds, behind one pointer, a block B of members most
// instances leave at their defaults: an instance that never writes one of
// them costs the pointer, not the members. Reads of a missing block see one
// shared block of defaults; the first write makes the instance's own.
// Once made, a block stays until its instance goes, so the address of a
// member (a list a wrapper links to, say) never changes under its holder.
// Properties reach the members through TwStructSideMember (TwStructClass.h).
#pragma once

#include <memory>

#include "core/values/TwPropertyDescriptor.h"
#include "platform/binding/immortal.h"

template <class B>
class TwStructSide {
public:
    TwStructSide() noexcept = default;
    TwStructSide(const TwStructSide& other) : block_(other.block_ ? std::make_unique<B>(*other.block_) : nullptr) {}
    // Takes other's values; a block of this side stays where it is.
    TwStructSide& operator=(const TwStructSide& other) {
        if (this == &other) return *this;
        if (other.block_ != nullptr) {
            if (block_ != nullptr) {
                *block_ = *other.block_;
            } else {
                block_ = std::make_unique<B>(*other.block_);
            }
        } else if (block_ != nullptr) {
            *block_ = Defaults();
        }
        return *this;
    }
    ~TwStructSide() = default;

    // The members to read.
    const B& Get() const { return block_ != nullptr ? *block_ : Defaults(); }
    // The members to change; the block is made on the first call.
    B& Edit() {
        if (block_ == nullptr) block_ = std::make_unique<B>();
        return *block_;
    }
    bool IsMade() const { return block_ != nullptr; }

    // What the property descriptors of B's members call (TwSideAccess).
    static void* EditOf(void* holder) { return &static_cast<TwStructSide*>(holder)->Edit(); }
    static const void* ReadOf(const void* holder) { return &static_cast<const TwStructSide*>(holder)->Get(); }
    static const void* FindOf(const void* holder) { return static_cast<const TwStructSide*>(holder)->block_.get(); }

private:
    // Never destroyed, as the class descriptors whose defaults read it.
    static const B& Defaults() {
        static binding::detail::Immortal<B> defaults;
        return *defaults.get();
    }

    std::unique_ptr<B> block_;
};

template <class B>
inline constexpr TwSideAccess kTwStructSideAccess{&TwStructSide<B>::EditOf, &TwStructSide<B>::ReadOf,
                                                 &TwStructSide<B>::FindOf};
