// One filter term: the property, an operator word (TwMatchOp) and an operand.
#pragma once

#include <cstdint>

#include "core/values/TwPropertyName.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "core/values/TwValueHolder.h"

struct TwPropertyQuery : TwStruct<TwPropertyQuery, TwPropertyName> {
    static constexpr const char16_t* kClassName = u"TwPropertyQuery";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TwPropertyQuery> Properties();
    static TwObjectClass* StaticDescriptor();  // held by the built-in type table

    uint16_t Operator = 0;
    TwValueHolder Value;
};

using TwPropertyQueryList = TwStructList<TwPropertyQuery>;

// The initialised class descriptor.
inline TwObjectClass* GetTwPropertyQueryClass() { return TwPropertyQuery::Class(); }
