// The exchange fixture's in-process server (users "a" alice and "b" bob,
// each with a view in UTC) as the client tests use it: QUORHOME points at a
// scratch folder while a test runs, a recording wrapper over alice's view
// keeps every change it passes on (or refuses the next one) and waits for
// the server after each, and the tear-down lets closing client views hand
// their last notices to the GUI thread before the server goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/dataview/BasedOnValues.h"
#include "core/dataview/TwDataView.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "tests/core/remote/null_data_view.h"
#include "tests/core/vcal/exchange_test_support.h"

namespace client_exchange_test {

using binding::Reference;
using binding::UString;

// Passes calls to a real data view; a change waits for the server.
class RecordingView final : public remote_test::NullDataView {
public:
    explicit RecordingView(Reference<TwDataView> target) : target_(std::move(target)) {}

    void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) override {
        target_->reflectType(path, uid, out);
    }
    void setTimeZone(const UString& zone) override {
        target_->setTimeZone(zone);
        exchangetest::WaitForServer(*target_);
    }
    tools::DateTime convertFromTimeZone(const UString& zone, const tools::DateTime& dateTime) override {
        return target_->convertFromTimeZone(zone, dateTime);
    }
    tools::DateTime convertToTimeZone(const UString& zone, const tools::DateTime& dateTime) override {
        return target_->convertToTimeZone(zone, dateTime);
    }
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const Reference<XQueryListener>& listener) override {
        ++queries;
        return target_->createQuery(path, uid, query, names, listener);
    }
    void coreReleaseQuery(int32_t handle) override { target_->coreReleaseQuery(handle); }
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override {
        ++queries;
        // As the server refuses a result larger than one answer carries.
        if (tooLarge) throw binding::IndexOutOfBoundsException(UString(u"the result is too large for one answer"));
        target_->query(out, path, uid, query, names);
    }
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        if (refuseNext) {
            refuseNext = false;
            ++refused;
            throw binding::RbUserException(UString(u"refused by the test"));
        }
        if (denyNext) {
            denyNext = false;
            ++refused;
            // As the server refuses a change the user may not make.
            throw binding::AccessDeniedException();
        }
        if (loseNext) {
            loseNext = false;
            ++refused;
            // As a connection that went with its server.
            throw binding::RbSystemException(UString(u"the connection was lost"));
        }
        for (uint16_t i = 0; i < changes.Count(); ++i) {
            // What the writer read of each value is kept apart from what he writes.
            TwPropertySetUpdate change = *changes.At(i);
            TwPropertyValueList basedOn;
            TakeBasedOnValues(change.Values, basedOn);
            sent.push_back(change);
            read.push_back(basedOn);
        }
        paths.push_back(binding::Narrow(path) + " " + binding::Narrow(uid));
        target_->updateContainer(path, uid, changes);
        exchangetest::WaitForServer(*target_);
    }
    Reference<XRemoteScheduleDataView> clone() override {
        ++clones;
        const Reference<XRemoteScheduleDataView> copy = target_->clone();
        Reference<TwDataView> local(binding::CastTo<TwDataView>(copy.get()));
        return Reference<XRemoteScheduleDataView>(tools::Make<RecordingView>(local).get());
    }

    std::vector<TwPropertySetUpdate> sent;
    std::vector<TwPropertyValueList> read;  // of each change in sent, the values it was based on
    std::vector<std::string> paths;  // "path uid" of each change passed on
    int queries = 0;                 // live and one-off
    int clones = 0;
    bool refuseNext = false;
    bool denyNext = false;
    bool loseNext = false;
    bool tooLarge = false;  // every one-shot query is refused
    int refused = 0;

private:
    Reference<TwDataView> target_;
};

class ClientExchangeTest : public exchangetest::ExchangeTest {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }

    void SetUp() override {
        ExchangeTest::SetUp();
        const char* old = std::getenv("QUORHOME");
        savedHome_ = old != nullptr ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
        home_ = scratch_.In("home");
        std::filesystem::create_directories(home_);
        setenv("QUORHOME", home_.c_str(), 1);
        recording_ = tools::Make<RecordingView>(viewA_);
        recording_->setTimeZone(UString(u"UTC"));
    }
    // A fixture's own parts go first; then this.
    void TearDown() override {
        recording_.Clear();
        if (savedHome_.first) {
            setenv("QUORHOME", savedHome_.second.c_str(), 1);
        } else {
            unsetenv("QUORHOME");
        }
        (void)binding::ServiceManager::Instance().Unregister(UString(objmodel::kScheduleManagerService));
        manager_.Clear();
        serviceA_.Clear();
        serviceB_.Clear();
        viewA_.Clear();
        viewB_.Clear();
        DrainHandOffs();
        ExchangeTest::TearDown();
    }

    // A closing client view hands its last notices to the GUI thread and
    // waits: runs this thread's loop until the views have let go of the
    // server (or the loop has ended or never started).
    void DrainHandOffs() {
        while (server_ && server_->RefCount() > 1) {
            bool drained = false;
            if (gui::Application::PostUserEvent([&](uint32_t) { drained = true; }) == 0) break;
            gui::Application::RunUntil([&] { return drained; });
        }
    }

    std::string home_;
    std::pair<bool, std::string> savedHome_;
    Reference<RecordingView> recording_;
};

}  // namespace client_exchange_test
