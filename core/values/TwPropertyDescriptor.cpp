/*
 * Sets up descriptors for members in the instance or in a side block, and works out two facts
 * about the property's type on demand. The inline getters come here only while their cached byte
 * is 0.
 */
#include "core/values/TwPropertyDescriptor.h"

#include <utility>

#include "core/values/TwObjectStream.h"

TwPropertyDescriptor::TwPropertyDescriptor(binding::UString name, uint32_t memberOffset, TwNamedObject* type,
                                           uint32_t flags)
    : name_(std::move(name)), memberOffset_(memberOffset), type_(type), flags_(flags) {}

TwPropertyDescriptor::TwPropertyDescriptor(binding::UString name, uint32_t holderOffset, const TwSideAccess* side,
                                           uint32_t memberOffset, TwNamedObject* type, uint32_t flags)
    : name_(std::move(name)),
      memberOffset_(memberOffset),
      holderOffset_(holderOffset),
      side_(side),
      type_(type),
      flags_(flags) {}

bool TwPropertyDescriptor::WorkOutClockDefault() const {
    bool lasting = true;
    const bool depends = TwObjectStream::DefaultDependsOnClock(type_, lasting);
    // An answer that may still change is returned but not kept, so the next call asks again.
    // Relaxed order is enough because the byte publishes no other data.
    if (lasting) clockDefault_.store(depends ? 2 : 1, std::memory_order_relaxed);
    return depends;
}

bool TwPropertyDescriptor::WorkOutTextHolder() const {
    bool lasting = true;
    const bool holds = TwObjectStream::MayHoldText(type_, lasting);
    if (lasting) textHolder_.store(holds ? 2 : 1, std::memory_order_relaxed);
    return holds;
}
