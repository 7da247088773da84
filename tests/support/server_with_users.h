// A twserver's configuration and data made for a test that talks to a real
// server: a first run creates them, then each user is added with the
// password "<login>-secret".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/support/twserver_process.h"

namespace test_support {

// Fails fatally when a run fails: call it under ASSERT_NO_FATAL_FAILURE.
inline void MakeServerWithUsers(const std::filesystem::path& config, const std::filesystem::path& data,
                                std::initializer_list<const char*> logins) {
    ASSERT_TRUE(std::filesystem::exists(ServerProgram()));
    std::filesystem::create_directories(config);
    {
        ServerProcess first(config, data);
        ASSERT_TRUE(first.Ready()) << first.ReadAll();
        ASSERT_EQ(first.Stop(), 0) << first.Output();
    }
    for (const char* login : logins) {
        const ProgramRun added = RunServerToEnd({"-c", config.string(), "-d", data.string(), "-adduser", login},
                                                std::string(login) + "-secret\n");
        ASSERT_EQ(added.code, 0) << login << ": " << added.out << added.err;
    }
}

}  // namespace test_support
