// A provider standing in for the session and the explorer: a configuration
// record, a local host name, the user logged in, one name table for every kind, and a folder
// dialog that records its calls and ends with a set result, optionally after
// changing the configuration. Installed for its lifetime.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/options/TwOptionsProvider.h"
#include "platform/binding/ustring.h"

namespace optionstest {

class FakeOptionsProvider final : public TwOptionsProvider {
public:
    explicit FakeOptionsProvider(TwOptions* options) : options_(options) { Install(this); }
    ~FakeOptionsProvider() { Install(nullptr); }
    FakeOptionsProvider(const FakeOptionsProvider&) = delete;
    FakeOptionsProvider& operator=(const FakeOptionsProvider&) = delete;

    TwOptions* GetOptions() override { return options_; }
    binding::UString GetLocalHostName() override { return host; }
    bool GetLoggedInUser(const TwCalendarServerPath&, binding::UString& uid, binding::UString& login) override {
        if (userLogin.empty()) return false;
        uid = binding::UString(userUid);
        login = binding::UString(userLogin);
        return true;
    }
    int RunFolderDialog(FolderKind kind, TwEnvironmentOptions& environment, TwOptions& options) override {
        ++dialogs;
        lastKind = kind;
        lastEnvironment = &environment;
        lastOptions = &options;
        if (duringDialog) duringDialog(options);
        return result;
    }
    const TwResourcePairTable* GetItemKindNameTable(const binding::UString& kind) override {
        lastKinds.push_back(kind);
        return names;
    }

    binding::UString host;
    // The user logged in on every path; none while userLogin is empty.
    std::u16string userUid;
    std::u16string userLogin;
    int result = 0;
    std::function<void(TwOptions&)> duringDialog;
    int dialogs = 0;
    FolderKind lastKind = FolderKind::kTask;
    TwEnvironmentOptions* lastEnvironment = nullptr;
    TwOptions* lastOptions = nullptr;
    const TwResourcePairTable* names = nullptr;  // for every kind
    std::vector<binding::UString> lastKinds;

private:
    TwOptions* options_;
};

}  // namespace optionstest
