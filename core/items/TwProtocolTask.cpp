#include "core/items/TwProtocolTask.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwProtocolTask::Method>(u"Method", &GetUInt16Type),
};

}  // namespace

TwStructTable<TwProtocolTask> TwProtocolTask::Properties() { return kProperties; }
