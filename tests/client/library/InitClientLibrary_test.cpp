// The library's one-time start: a second start changes nothing, the
// desktop's end stops it and releases the session, and the next start
// begins anew.
#include "client/library/InitClientLibrary.h"

#include <gtest/gtest.h>

#include "core/dataview/TwEventPoster.h"
#include "library_test_support.h"

namespace {

// Starts and stops the client library within the test process and watches the process-wide state
// it leaves: the initialized flag, the session and the event poster. The library stops in two
// ways, when the desktop ends or when ExitClientLibrary is called, and both are covered. Where a
// test relies on the desktop's end, it starts the desktop before the library.
class InitClientLibraryTest : public library_test::LibraryTest {};

TEST_F(InitClientLibraryTest, ASecondStartChangesNothing) {
    ASSERT_TRUE(desktop::Desktop::Start());
    InitClientLibrary();
    ASSERT_TRUE(IsClientLibraryInitialized());
    TwClientSession* session = TwClientSession::GetIfExists();
    ASSERT_NE(session, nullptr);
    TwEventPoster* poster = GetEventPoster();
    EXPECT_NE(poster, nullptr);
    InitClientLibrary();
    // The same addresses as before show that the running session and poster were kept, not
    // replaced by equal ones.
    EXPECT_EQ(TwClientSession::GetIfExists(), session);
    EXPECT_EQ(GetEventPoster(), poster);
}

TEST_F(InitClientLibraryTest, TheDesktopsEndStopsTheLibraryAndTheNextStartBeginsAnew) {
    ASSERT_TRUE(desktop::Desktop::Start());
    InitClientLibrary();
    ASSERT_NE(TwClientSession::GetIfExists(), nullptr);
    desktop::Desktop::End();
    EXPECT_FALSE(IsClientLibraryInitialized());
    EXPECT_EQ(TwClientSession::GetIfExists(), nullptr);
    EXPECT_EQ(GetEventPoster(), nullptr);

    // This start succeeds only because End gave up the previous desktop; while one runs, Start
    // returns false.
    ASSERT_TRUE(desktop::Desktop::Start());
    InitClientLibrary();
    EXPECT_TRUE(IsClientLibraryInitialized());
    EXPECT_NE(TwClientSession::GetIfExists(), nullptr);
    desktop::Desktop::End();  // the new start listens again
    EXPECT_FALSE(IsClientLibraryInitialized());
}

TEST_F(InitClientLibraryTest, WithoutADesktopOnlyTheExitStops) {
    InitClientLibrary();
    ASSERT_TRUE(IsClientLibraryInitialized());
    ExitClientLibrary();
    EXPECT_FALSE(IsClientLibraryInitialized());
    EXPECT_EQ(TwClientSession::GetIfExists(), nullptr);
    // The exit is called again to show that stopping twice is harmless.
    ExitClientLibrary();  // a stopped library: nothing
    EXPECT_FALSE(IsClientLibraryInitialized());
}

TEST_F(InitClientLibraryTest, ASecondDesktopIsRefused) {
    ASSERT_TRUE(desktop::Desktop::Start());
    EXPECT_FALSE(desktop::Desktop::Start());
    EXPECT_TRUE(desktop::Desktop::Get());
    desktop::Desktop::End();
    EXPECT_FALSE(desktop::Desktop::Get());
}

}  // namespace
