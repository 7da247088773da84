// A remote sequence of one of the scheduling service's struct types
// (TwScheduleRoxTypes.h), and the sequence of each struct by name.
#pragma once

#include <cstddef>

#include "core/remote/TwScheduleRoxTypes.h"
#include "platform/binding/sequence.h"
#include "platform/binding/type_description.h"

// Made with count default elements.
template <const binding::TypeDescription* (*StructType)()>
class TwRoxStructSeq : public binding::Sequence {
public:
    explicit TwRoxStructSeq(size_t count = 0) : Sequence(StructType(), count) {}
    // Copies other when it holds the same struct; false, unchanged, otherwise.
    bool Assign(const binding::Sequence& other) {
        if (other.ElementType() != ElementType()) return false;
        Sequence::operator=(other);
        return true;
    }
};

using TwPropertyNameSeq = TwRoxStructSeq<&GetTwPropertyNameRoxType>;
using TwPropertyInfoSeq = TwRoxStructSeq<&GetTwPropertyInfoRoxType>;
using TwPropertyQuerySeq = TwRoxStructSeq<&GetTwPropertyQueryRoxType>;
using TwPropertyValueSeq = TwRoxStructSeq<&GetTwPropertyValueRoxType>;
using TwPropertySetUpdateSeq = TwRoxStructSeq<&GetTwPropertySetUpdateRoxType>;
