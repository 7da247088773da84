// What the object model's value-type tests share: an any written and read
// back through a fresh stream, as a peer reads it, and the bytes a value is
// written as (lower-case hex pairs separated by blanks).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/binding/any.h"
#include "platform/binding/marshal.h"
#include "tests/support/test_support.h"

namespace objmodel_test {

inline binding::Any RoundTrip(const binding::Any& in) {
    binding::MemoryMarshalStream out;
    binding::WriteAny(out, in);
    binding::MemoryMarshalStream reader(out.Bytes());
    binding::Any back;
    binding::ReadAny(reader, back);
    EXPECT_EQ(reader.Remaining(), 0u);
    return back;
}

template <class T>
std::string ValueBytes(const binding::TypeDescription* type, const T& value) {
    binding::MemoryMarshalStream out;
    binding::WriteValue(out, type, &value);
    return test_support::Hex(out.Bytes(), false);
}

}  // namespace objmodel_test
