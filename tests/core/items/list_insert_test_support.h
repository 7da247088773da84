// The checks every typed list insert of the item parts must pass.
#pragma once

#include <gtest/gtest.h>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "items_test_support.h"

namespace items_test {

// insert holds a copy of list as []element; a list of another element type
// is refused and the holder kept.
inline void ExpectListInsert(void (*insert)(TwValueHolder&, const TwValueList&), const TwValueList& list,
                             TwObjectClass* element) {
    TwValueHolder h;
    insert(h, list);
    ASSERT_EQ(h.GetType(), GetSequenceType(element)) << Narrow(element->GetName());
    EXPECT_TRUE(static_cast<const TwValueList*>(h.GetValue())->Equals(list));
    EXPECT_NE(h.GetValue(), &list);

    TwValueHolder kept;
    InsertUInt16(kept, 7);
    const TwValueList texts(GetUStringType());
    insert(kept, texts);
    EXPECT_EQ(kept.GetType(), GetUInt16Type()) << Narrow(element->GetName());
}

}  // namespace items_test
