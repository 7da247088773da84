// Shared by the notification tests: a template folder made current through
// the server options, the core's code tables from the built resource file,
// a data view that moves every time two hours on, and items to fill.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/dataview/TwServerOptions.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwProtocolEvent.h"
#include "core/items/TwProtocolTask.h"
#include "core/remote/TwCurrentServerOptions.h"
#include "core/remote/TwResourceCodeTableSet.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"
#include "platform/tools/resource_manager.h"
#include "tests/core/remote/null_data_view.h"
#include "tests/support/test_support.h"

namespace notificationtest {

using binding::UString;

// Converts into any zone by adding two hours; the rest does nothing.
class TwoHoursAheadView final : public remote_test::NullDataView {
public:
    // The zone name is ignored, so 10:00 comes out as 12:00 whichever zone is asked for, and a
    // test can tell a converted time from an untouched one by the fixed gap.
    tools::DateTime convertToTimeZone(const UString&, const tools::DateTime& dt) override {
        tools::DateTime moved = dt;
        moved.AddSeconds(2 * 3600);
        return moved;
    }
    bool lockObject(const UString&, const UString&, const UString&) override { return true; }
    bool lockContainer(const UString&, const UString&) override { return true; }
    binding::Sequence getOptions() override { return {}; }
};


// Members are destroyed in reverse order of declaration, so tables_ goes before manager_, whose
// raw pointer it was built with. Keep that order when adding members.
class Templates : public ::testing::Test {
protected:
    static constexpr char16_t kDataView[] = u"kelvarn.schedule.DataView";

    // An ASSERT that fails here returns at once and the test body is skipped, but TearDown still
    // runs, so TearDown has to cope with a half-built fixture.
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        options_.TemplateDirectory = binding::Wide(folder_.Text());
        // The options are passed by address and belong to this fixture, so TearDown sets the
        // current options back to null before options_ is destroyed.
        SetCurrentServerOptions(&options_);
        std::string error;
        manager_ = tools::ResourceManager::Create(kTwResourceFileName, kTwResourceLanguage, &error);
        ASSERT_NE(manager_, nullptr) << error;
        TwResId id(TwResourceCodeTableSet::kCoreCodeTables);
        id.manager = manager_.get();
        tables_ = std::make_unique<TwResourceCodeTableSet>(id);
        ASSERT_GT(tables_->Count(), 0);
    }
    void TearDown() override {
        SetCurrentServerOptions(nullptr);
        if (viewRegistered_) (void)binding::ServiceManager::Instance().Unregister(kDataView);
    }

    void RegisterView() {
        ASSERT_TRUE(binding::ServiceManager::Instance().Register(kDataView, [] {
            // XInterface is reached by way of XRemoteScheduleDataView. The temporary from Make
            // lives until the Reference has been built from its pointer.
            return binding::Reference<binding::XInterface>(
                static_cast<XRemoteScheduleDataView*>(tools::Make<TwoHoursAheadView>().get()));
        }));
        // Set after the ASSERT, so a refused registration leaves it false and TearDown does not
        // unregister a name this fixture did not claim.
        viewRegistered_ = true;
    }

    void Template(const std::string& name, const std::string& text) { folder_.Write(name, text); }

    // A clone of the class's default object, so a test fills an item of its own and not the
    // default that later tests clone.
    static TwObject::Ptr NewEvent() { return TwProtocolEvent::Class()->GetDefaultObject()->Clone(); }
    static TwObject::Ptr NewTask() { return TwProtocolTask::Class()->GetDefaultObject()->Clone(); }
    // The cast is unchecked: pass an item made by NewEvent, not one from NewTask.
    static TwProtocolEvent& AsEvent(TwObject::Ptr& item) {
        return *static_cast<TwProtocolEvent*>(item.get());
    }

    static void AddParticipant(TwScheduleItem& item, const char16_t* name, uint16_t state, const char16_t* notes) {
        TwParticipant* p = item.Participants.Append();
        p->Name = name;
        p->State = state;
        p->Notes = notes;
    }

    test_support::TempFolder folder_{"templates"};
    TwServerOptions options_;
    std::unique_ptr<tools::ResourceManager> manager_;
    std::unique_ptr<TwResourceCodeTableSet> tables_;
    bool viewRegistered_ = false;
};

}  // namespace notificationtest
