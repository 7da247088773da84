// A program run whole in shards (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX)
// forgets them once GoogleTest has chosen its cases: a case that runs this
// program again for one case of its own (a child to kill, a second
// process) must run that case, not the child's share of it.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ForgetShards : public ::testing::Environment {
public:
    void SetUp() override {
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
        ::unsetenv("GTEST_SHARD_STATUS_FILE");
    }
};

// Owned by GoogleTest.
[[maybe_unused]] ::testing::Environment* const kForgetShards = ::testing::AddGlobalTestEnvironment(new ForgetShards);

}  // namespace
