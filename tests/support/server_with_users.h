// A twserver's configuration and data made for a test that talks to a real
// server: a first run creates them, then each user is added with the
// password "<login>-secret".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/twserver_process.h"

namespace test_support {

// Each user is a login, then further "-adduser" arguments ("-admin",
// "-name", "Ann"). Fails fatally when a run fails: call it under
// ASSERT_NO_FATAL_FAILURE.
inline void MakeServerWithUsers(const std::filesystem::path& config, const std::filesystem::path& data,
                                const std::vector<std::vector<std::string>>& users) {
    ASSERT_TRUE(std::filesystem::exists(ServerProgram()));
    std::filesystem::create_directories(config);
    {
        ServerProcess first(config, data);
        ASSERT_TRUE(first.Ready()) << first.ReadAll();
        ASSERT_EQ(first.Stop(), 0) << first.Output();
    }
    for (const std::vector<std::string>& user : users) {
        std::vector<std::string> args = {"-c", config.string(), "-d", data.string(), "-adduser"};
        args.insert(args.end(), user.begin(), user.end());
        const ProgramRun added = RunServerToEnd(args, user.front() + "-secret\n");
        ASSERT_EQ(added.code, 0) << user.front() << ": " << added.out << added.err;
    }
}

// Users by their logins alone.
inline void MakeServerWithUsers(const std::filesystem::path& config, const std::filesystem::path& data,
                                std::initializer_list<const char*> logins) {
    std::vector<std::vector<std::string>> users;
    for (const char* login : logins) users.push_back({login});
    MakeServerWithUsers(config, data, users);
}

// Makes them as above and starts the server into server. Fails fatally when
// it does not answer: call it under ASSERT_NO_FATAL_FAILURE.
inline void StartServerWithUsers(const std::filesystem::path& config, const std::filesystem::path& data,
                                 const std::vector<std::vector<std::string>>& users,
                                 std::unique_ptr<ServerProcess>& server) {
    ASSERT_NO_FATAL_FAILURE(MakeServerWithUsers(config, data, users));
    server = std::make_unique<ServerProcess>(config, data);
    ASSERT_TRUE(server->Ready()) << server->ReadAll();
}

inline void StartServerWithUsers(const std::filesystem::path& config, const std::filesystem::path& data,
                                 std::initializer_list<const char*> logins, std::unique_ptr<ServerProcess>& server) {
    std::vector<std::vector<std::string>> users;
    for (const char* login : logins) users.push_back({login});
    StartServerWithUsers(config, data, users, server);
}

}  // namespace test_support
