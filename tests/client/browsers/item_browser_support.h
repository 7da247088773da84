// Fixtures of the item browser tests: a server view that describes the
// event, task and resource classes, answers a chosen access mode, records
// the queries and changes it gets (refusing them on demand) and sends the
// change records a test gives it; a root frame over a local data view
// attached to it, with running options of its own in a scratch
// configuration folder; and an event-view component that keeps a
// selection.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/browsers/TwEventViewInterface.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwGuiJobQueue.h"
#include "client/session/TwHookRegistry.h"
#include "core/dataview/TwEventPoster.h"
#include "core/items/TwEvent.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "tests/core/remote/null_data_view.h"
#include "tests/support/test_support.h"
#include "tests/client/browsers/item_class_server.h"

namespace item_browser_test {

using binding::Narrow;
using binding::Reference;
using binding::UString;

// What a query asked for.
struct Query {
    std::string path;
    std::vector<std::string> names;
    TwPropertySetQuery filter;
};

class FakeServer final : public remote_test::NullDataView {
public:
    void reflectType(const UString& path, const UString&, TwPropertyInfxList& out) override {
        item_class_server::DescribeClass(path, out);
    }
    int32_t createQuery(const UString& path, const UString&, const TwPropertySetQuery& filter,
                        const TwPropertyNameList& names, const Reference<XQueryListener>& listener) override {
        if (failQueries) throw binding::RbUserException(UString(u"no query today"));
        Query query{Narrow(path), {}, filter};
        for (uint16_t i = 0; i < names.Count(); ++i) query.names.push_back(Narrow(names.At(i)->PropertyName));
        queries.push_back(query);
        listener_ = listener;
        listeners_.push_back(listener);
        return static_cast<int32_t>(queries.size());
    }
    uint16_t getAccessMode(const UString&, const UString&) override {
        if (refuseAccessMode) throw binding::AccessDeniedException(UString(u"no rights here"));
        return accessMode;
    }
    void createFromTemplate(const UString& targetPath, const UString& targetUid, const UString& templatePath,
                            const UString& templateUid, const UString& templateObjectUid,
                            const TwPropertyValueList& values) override {
        if (failCopies) throw binding::RbUserException(UString(u"no copies today"));
        if (deny) throw binding::AccessDeniedException();
        std::string names;
        for (uint16_t i = 0; i < values.Count(); ++i) names += (i > 0 ? " " : "") + Narrow(values.At(i)->PropertyName);
        templates.push_back({Narrow(targetPath), Narrow(targetUid), Narrow(templatePath), Narrow(templateUid),
                             Narrow(templateObjectUid), names});
        templateValues.emplace_back();
        for (uint16_t i = 0; i < values.Count(); ++i) *templateValues.back().Append() = *values.At(i);
    }
    void updateContainer(const UString&, const UString&, const TwPropertySetUpdateList& changes) override {
        if (refuse) throw binding::RbUserException(UString(u"not allowed"));
        // As the server refuses a change the user may not make: without a word.
        if (deny) throw binding::AccessDeniedException();
        for (uint16_t i = 0; i < changes.Count(); ++i) sent.push_back(*changes.At(i));
    }

    // One-off reads answer every record of queryAnswer; each read is kept
    // as "path user".
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery&,
               const TwPropertyNameList&) override {
        reads.push_back(Narrow(path) + " " + Narrow(uid));
        for (uint16_t i = 0; i < queryAnswer.Count(); ++i) *out.Append() = *queryAnswer.At(i);
    }

    static const TwObjectClass* ClassOf(const UString& path) { return item_class_server::ClassOf(path); }

    // Hands records to the open query as the server would.
    void Send(const TwPropertySetUpdateList& records) {
        ASSERT_TRUE(listener_);
        listener_->updateQuery(records);
    }

    // Hands records to the query of queries[index], open or not.
    void SendTo(size_t index, const TwPropertySetUpdateList& records) {
        ASSERT_LT(index, listeners_.size());
        listeners_[index]->updateQuery(records);
    }

    std::vector<Query> queries;
    std::vector<TwPropertySetUpdate> sent;
    // Each copy asked for: target, template, item uid, and the value names.
    std::vector<std::vector<std::string>> templates;
    // The values of each copy asked for.
    std::vector<TwPropertyValueList> templateValues;
    TwPropertySetUpdateList queryAnswer;
    std::vector<std::string> reads;
    uint16_t accessMode = 1;
    bool refuse = false;
    bool deny = false;
    bool failQueries = false;
    bool failCopies = false;
    bool refuseAccessMode = false;

private:
    Reference<XQueryListener> listener_;
    std::vector<Reference<XQueryListener>> listeners_;  // of each query
};

// A record of an item with its uid, title and access mode; more values
// through Add.
class Record {
public:
    Record(const char16_t* uid, const char16_t* title, uint16_t accessMode, uint16_t type = TwClientDataView::kInsert) {
        record_.Type = type;
        record_.Uid = UString(uid);
        TwValueHolder value;
        InsertUString(value, UString(uid));
        AppendPropertyValue(record_.Values, UString(u"Uid"), value);
        // A null title leaves the item without one.
        if (title != nullptr) {
            InsertUString(value, UString(title));
            AppendPropertyValue(record_.Values, UString(u"Title"), value);
        }
        InsertUInt16(value, accessMode);
        AppendPropertyValue(record_.Values, UString(u"AccessMode"), value);
    }
    Record& Add(const char16_t* name, const TwValueHolder& value) {
        AppendPropertyValue(record_.Values, UString(name), value);
        return *this;
    }
    Record& Text(const char16_t* name, const char16_t* text) {
        TwValueHolder value;
        InsertUString(value, UString(text));
        return Add(name, value);
    }
    Record& Start(const tools::DateTime& start) {
        TwValueHolder value;
        InsertDateTime(value, start);
        return Add(u"StartDate", value);
    }
    const TwPropertySetUpdate& Get() const { return record_; }

private:
    TwPropertySetUpdate record_;
};

inline TwPropertySetUpdateList Records(std::initializer_list<Record> records, bool complete = true) {
    TwPropertySetUpdateList list;
    for (const Record& record : records) list.Append(record.Get());
    if (complete) list.Append()->Type = TwClientDataView::kLoadComplete;
    return list;
}

// A root frame with a window of its own and its own running options.
class TestFrame final : public TwFrame {
public:
    TestFrame(LocalDataViewRef view, TwEnvironmentOptions& environment)
        : TwFrame(nullptr, std::move(view)), window_(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0)) {
        window_.SetPosSize(0, 0, 520, 320);
        window_.Show();
        state_ = std::make_unique<TwRunningOptionsState>(nullptr, environment);
    }
    ~TestFrame() override {
        DestroyComponent();
        state_.reset();
        window_.Destroy();
    }
    gui::Window GetWindow() const override { return window_; }
    TwRunningOptionsState* GetRunningOptionsState() override { return state_.get(); }
    // None unless a test gives one (the calendar the window shows).
    TwEnvironmentOptions* GetEnvironment() override { return environment; }
    using TwFrame::DestroyComponent;
    TwEnvironmentOptions* environment = nullptr;

private:
    gui::Window window_;
    std::unique_ptr<TwRunningOptionsState> state_;
};

// The event-view component: its selection and what it was told.
class FakeComponent final : public TwEventViewOwner {
public:
    std::vector<UString>& GetSelection() override { return selection; }
    void SetViewModeValue(uint16_t mode) override { told.push_back("mode " + std::to_string(mode)); }
    void ModeChanged() override { told.push_back("changed"); }
    void StepViewMode(const gui::Event& event) override { told.push_back("step " + std::to_string(event.command.delta)); }
    std::vector<UString> selection;
    std::vector<std::string> told;
};

class ItemBrowserTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        ASSERT_EQ(SetEventPoster(&queue_), &queue_);
        TwOptions& options = TwClientSession::Get().GetOptions();
        environment_ = options.Environments.Append();
        environment_->Name = u"Test";
        environment_->Type = TwEnvironmentOptions::kEventType;
        server_ = tools::Make<FakeServer>();
        local_ = tools::Make<LocalDataView>();
        local_->Attach(Reference<XRemoteScheduleDataView>(server_.get()), {});
        frame_ = std::make_unique<TestFrame>(
            LocalDataViewRef{Reference<XScheduleDataView>(local_.get()), local_.get()}, *environment_);
    }
    void TearDown() override {
        frame_.reset();
        TwHookRegistry::Get().SetFilterDialog(nullptr);
        TwHookRegistry::Get().SetStyleDialog(nullptr);
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakePopupLog();
        Drain();
        queue_.RunJobs();
        SetEventPoster(nullptr);
        local_.Clear();
        server_.Clear();
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
    }

    // Lets the GUI thread apply what the server sent until done holds.
    static void RunUntil(const std::function<bool()>& done) { gui::Application::RunUntil(done); }
    // Runs the GUI thread once round.
    static void Drain() {
        bool drained = false;
        if (gui::Application::PostUserEvent([&](uint32_t) { drained = true; }) == 0) return;
        gui::Application::RunUntil([&] { return drained; });
    }

    test_support::TempFolder folder_{"twitembrowser"};
    TwGuiJobQueue queue_;
    TwEnvironmentOptions* environment_ = nullptr;
    Reference<FakeServer> server_;
    tools::Ref<LocalDataView> local_;
    std::unique_ptr<TestFrame> frame_;
};

}  // namespace item_browser_test
