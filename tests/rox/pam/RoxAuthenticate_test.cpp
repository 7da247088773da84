// Runs under pam_wrapper (set up by ctest): the service "tidewell" checks
// users against the passdb file beside this test.
#include "rox/RoxEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(RoxAuthenticate, TheRightPasswordLogsOnAndAWrongOneClearsTheLogOn) {
    RoxEnvironment* environment = ROX_initialize(0);
    EXPECT_EQ(ROX_authenticate(environment, "carol", "calendar pass"), 1);
    EXPECT_EQ(environment->GetLogonUser(), "carol");
    EXPECT_EQ(ROX_authenticate(environment, "carol", "wrong"), 0);
    EXPECT_EQ(environment->GetLogonUser(), "");
    EXPECT_EQ(ROX_authenticate(environment, "nobody-here", "calendar pass"), 0);
    EXPECT_EQ(ROX_authenticate(environment, "carol", nullptr), 0);
    EXPECT_EQ(ROX_authenticate(nullptr, "carol", "calendar pass"), 0);
    EXPECT_EQ(ROX_destroy(environment), 1);
}

}  // namespace
