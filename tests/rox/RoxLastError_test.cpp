/*
 * Checks how the flat functions report failure: a code kept per thread and cleared by reading it,
 * and texts copied into a buffer of the caller's. The fixture registers a factory whose hook
 * throws, so creating "calc" returns 0 and leaves code 255 behind. Because a read clears the code,
 * the order of the reads in each test matters.
 */
#include "rox/RoxLastError.h"

#include "rox/ORoxSystemException.h"
#include "rox/RoxBroker.h"
#include "rox/RoxEnvironment.h"
#include "rox/XFactory.h"
#include "tests/rox/RoxTestFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// An environment whose "calc" factory raises a runtime exception, so that
// creating an object through the flat functions fails.
class FailingFactory : public ::testing::Test {
protected:
    // The final read discards any code left on this thread by earlier work, so each test starts
    // from 0.
    void SetUp() override {
        ASSERT_NE(environment_, nullptr);
        RoxConnection* self = ROX_registerSelfAsServer(environment_);
        const RoxIfc ifc = factory_.Ifc();
        ASSERT_EQ(ROX_registerFactory(environment_, "calc", &ifc, self), 1);
        factory_.hook = [] { throw ORoxSystemException("refused"); };
        (void)ROX_getLastError();
    }
    void TearDown() override { EXPECT_EQ(ROX_destroy(environment_), 1); }

    int FailingCall() {
        RoxIfc out{nullptr, nullptr};
        return ROX_createObject(environment_, nullptr, "calc", &kXInterfaceKey, &out);
    }

    // The environment is destroyed in TearDown, before any member goes away, so the registered
    // factory outlives it.
    RoxTestFactory factory_;
    RoxEnvironment* environment_ = ROX_initialize(0);
};

TEST_F(FailingFactory, TheFailureIsReadOnceThenCleared) {
    EXPECT_EQ(FailingCall(), 0);
    EXPECT_EQ(ROX_getLastError(), 255);
    EXPECT_EQ(ROX_getLastError(), 0);
}

TEST_F(FailingFactory, AnotherThreadsFailureLeavesThisThreadClear) {
    // Starts at -1, which is neither the expected 255 nor the 0 of a clear thread, so a thread
    // that never stored its result would be noticed.
    int seenThere = -1;
    std::thread other([&] {
        EXPECT_EQ(FailingCall(), 0);
        seenThere = ROX_getLastError();
    });
    other.join();
    EXPECT_EQ(seenThere, 255);
    EXPECT_EQ(ROX_getLastError(), 0);
}

TEST_F(FailingFactory, ReadingATextLeavesTheCodeInPlace) {
    EXPECT_EQ(FailingCall(), 0);
    char text[32];
    // The text is chosen by the code passed in, not by the stored one, so asking for it does not
    // count as reading the error.
    EXPECT_EQ(ROX_getErrorText(255, text, sizeof text), 1);
    EXPECT_EQ(ROX_getLastError(), 255);
}

// A missing handle is reported by the return value alone, 0 or null depending on the function. The
// code stays 0, unlike after a factory that throws.
TEST(RoxLastErrorTest, NullRequiredHandlesFailWithoutAnError) {
    (void)ROX_getLastError();
    RoxIfc out{nullptr, nullptr};
    EXPECT_EQ(ROX_destroy(nullptr), 0);
    EXPECT_EQ(ROX_createObject(nullptr, nullptr, "calc", &kXInterfaceKey, &out), 0);
    EXPECT_EQ(ROX_registerServer(nullptr, "rox://127.0.0.1:1"), nullptr);
    EXPECT_EQ(ROX_createBroker(nullptr, "rox://127.0.0.1:0", 0), nullptr);
    EXPECT_EQ(ROX_waitForRequest(nullptr, nullptr), nullptr);
    EXPECT_EQ(ROX_destroyBroker(nullptr, nullptr), 0);
    EXPECT_EQ(ROX_getLastError(), 0);
}

TEST(RoxLastErrorTest, TextsAreBoundedCopies) {
    struct Case {
        const char* label;
        uint8_t code;
        // The length told to the function, which is smaller than the real buffer so that writes
        // past it can be detected.
        uint32_t length;
        int result;
        // The buffer's first 8 bytes afterwards; '#' is the untouched fill.
        const char expected[8];
    };
    const Case cases[] = {
        {"fits, rest zeroed", 0, 8, 1, {'n', 'o', ' ', 'e', 'r', 'r', 'o', 'r'}},
        {"cut, no terminator", 1, 4, 1, {'c', 'o', 'n', 'n', '#', '#', '#', '#'}},
        {"protocol, cut at 8", 2, 8, 1, {'i', 'n', 'c', 'o', 'm', 'p', 'a', 't'}},
        {"unknown, cut at 7", 255, 7, 1, {'u', 'n', 'k', 'n', 'o', 'w', 'n', '#'}},
        {"no such code", 3, 8, 0, {'#', '#', '#', '#', '#', '#', '#', '#'}},
        {"nor this one", 254, 8, 0, {'#', '#', '#', '#', '#', '#', '#', '#'}},
        {"zero length", 1, 0, 1, {'#', '#', '#', '#', '#', '#', '#', '#'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Twelve bytes for lengths of at most 8: the last four are a guard that must keep the fill
        // in each case.
        char buffer[12];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(ROX_getErrorText(c.code, buffer, c.length), c.result);
        // Compared with explicit lengths, since neither side has to end in a zero.
        EXPECT_EQ(std::string(buffer, 8), std::string(c.expected, 8));
        EXPECT_EQ(std::string(buffer + 8, 4), "####");
    }
    char shorter[20];
    std::memset(shorter, '#', sizeof shorter);
    // The text has 15 characters, so a length of 18 leaves three zero bytes after it and the last
    // two of the 20 bytes untouched. The explicit 18 in the comparison keeps those zeros in the
    // expected string.
    EXPECT_EQ(ROX_getErrorText(1, shorter, 18), 1);
    EXPECT_EQ(std::string(shorter, 18), std::string("connection lost\0\0\0", 18));
    EXPECT_EQ(std::string(shorter + 18, 2), "##");
}

}  // namespace
