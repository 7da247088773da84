// "TwDuration" values: the sign byte of the stream form.
#include "core/values/TwDurationType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

TEST(TwDurationTypeTest, DurationSignByte) {
    struct Written {
        int32_t value;
        const char* hex;
    };
    const Written writes[] = {{0, "00 00 00 00 00"}, {-5, "00 FB FF FF FF"}, {5, "01 05 00 00 00"}};
    for (const Written& c : writes) {
        EXPECT_EQ(HexOf(WriteValue(Duration(c.value))), c.hex) << c.value;
    }
    struct Read {
        const char* hex;
        int32_t expected;
    };
    const Read reads[] = {
        {"00 00 00 00 00", 0},
        {"00 05 00 00 00", -5},           // a zero sign byte makes the value negative
        {"00 FB FF FF FF", -5},
        {"01 05 00 00 00", 5},
        {"01 FB FF FF FF", -5},           // a set sign byte keeps the value as it is
        {"00 00 00 00 80", std::numeric_limits<int32_t>::min()},
        {"00 FF FF FF 7F", -std::numeric_limits<int32_t>::max()},
    };
    for (const Read& c : reads) {
        const TwValueHolder h = ReadValue(GetDurationType(), Bytes(c.hex));
        EXPECT_EQ(*static_cast<const int32_t*>(h.GetValue()), c.expected) << c.hex;
    }
}

}  // namespace
