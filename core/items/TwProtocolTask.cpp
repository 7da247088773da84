#include "core/items/TwProtocolTask.h"

#include <array>

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwProtocolTask::Method>(u"Method", &GetUInt16Type),
};

}  // namespace

TwStructTable<TwProtocolTask> TwProtocolTask::Properties() { return kProperties; }
