// A fixture for the data view tests: a schedule server without a port on a
// storage in a scratch folder, users added straight into its resources, views
// attached to it, and a tear-down that lets the clean-up the last view posts
// finish before the server goes on this thread. Password hashes are made at
// the cheapest cost, so logins stay quick.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwFormatManager.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwServerSettings.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwResource.h"
#include "core/items/TwTimeZone.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/tools/date_time.h"
#include "platform/tools/storage.h"
#include "dataview_test_support.h"
#include "request_test_support.h"
#include "tests/support/test_support.h"

namespace viewtest {

using binding::UString;

class NoDefaultData final : public TwDefaultDataProvider {
public:
    void GetDefaultDataPath(UString& path) override { path = UString(); }
};

// The default data of a file, as an installed server takes its shipped one.
class FileDefaultData final : public TwDefaultDataProvider {
public:
    explicit FileDefaultData(std::string path) : path_(std::move(path)) {}
    void GetDefaultDataPath(UString& path) override { path = binding::Wide(path_); }

private:
    std::string path_;
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        TwFormatManager* manager = CreateFormatManager(binding::Wide(scratch_.In("format.cal")));
        ASSERT_TRUE(manager->IsUsable()) << manager->GetErrorText();
        root_ = tools::Make<tools::Storage>();
        root_->Open(scratch_.In("schedule.cal"), tools::kStorageReadWrite, 1024);
        ASSERT_TRUE(root_->IsOpen()) << root_->GetErrorText();
        ASSERT_TRUE(SetPasswordHashCost({1, 8192}));
    }
    void TearDown() override {
        ReleaseServer();
        DeleteFormatManager();
        root_.Clear();
        SetPasswordHashCost(savedCost_);
    }

    TwScheduleServer& StartServer(const TwServerSettings& settings = {}) {
        std::unique_ptr<TwDefaultDataProvider> data;
        if (defaultDataPath_.empty()) {
            data = std::make_unique<NoDefaultData>();
        } else {
            data = std::make_unique<FileDefaultData>(defaultDataPath_);
        }
        server_ = tools::Make<TwScheduleServer>(root_, std::move(data), UString(), settings);
        return *server_;
    }

    binding::Reference<TwDataView> NewView(bool remote = false) {
        binding::Reference<TwDataView> view = tools::Make<TwDataView>();
        if (remote) view->MarkRemote();
        view->Attach(server_.get());
        return view;
    }

    TwStoredContainer& Resources() {
        TwStoredContainer* resources = server_->GetBaseContainer(UString(u"Resources"), UString());
        EXPECT_NE(resources, nullptr);
        return *resources;
    }

    // A user record with that Uid and Login, and a hash of password when it
    // is not empty (in memory only).
    TwResource* AddUser(const char16_t* uid, const char16_t* login, const char16_t* password = u"") {
        TwResource* user = dataview_test::InsertUser(Resources(), uid, login);
        EXPECT_NE(user, nullptr);
        if (user != nullptr && *password != u'\0') {
            EXPECT_TRUE(SetResourcePassword(*user, UString(password)));
        }
        return user;
    }

    // A time zone record uid of one fixed offset (seconds) from 1900 on.
    void AddFixedZone(const char16_t* uid, int32_t offset) {
        TwStoredContainer* zones = server_->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
        ASSERT_NE(zones, nullptr);
        TwPropertyValueList values;
        TwValueHolder held;
        InsertUString(held, UString(uid));
        AppendPropertyValue(values, UString(u"Uid"), held);
        zones->ResolveValueHandles(values);
        auto* zone = dynamic_cast<TwTimeZone*>(zones->InsertObject(values));
        ASSERT_NE(zone, nullptr);
        TwTimeZoneInfo* period = zone->TimeZoneInfos.Append();
        period->StartDate = tools::DateTime(tools::Date(19000101), tools::Time(0));
        period->Offset = offset;
    }

    // Lets the server go on this thread once no request holds it any more
    // (the clean-up of the last view may still be finishing on a worker).
    // Views of the test must be gone before.
    void ReleaseServer() {
        if (!server_) return;
        server_->GetScheduler()->WaitUntilIdle();
        reqtest::SpinUntil([this] { return server_->RefCount() == 1; });
        server_.Clear();
    }

    // The data a fresh server takes when its first view attaches; none
    // when empty.
    std::string defaultDataPath_;
    test_support::TempFolder scratch_{"tw_view"};
    tools::Ref<tools::Storage> root_;
    tools::Ref<TwScheduleServer> server_;
    TwPasswordHashCost savedCost_ = GetPasswordHashCost();
};

}  // namespace viewtest
