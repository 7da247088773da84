#include "core/values/TwPropertyDescriptor.h"

#include <utility>

TwPropertyDescriptor::TwPropertyDescriptor(binding::UString name, uint32_t memberOffset, TwNamedObject* type,
                                           uint32_t flags)
    : name_(std::move(name)), memberOffset_(memberOffset), type_(type), flags_(flags) {}
