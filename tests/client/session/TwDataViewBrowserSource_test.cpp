// The data-view source over a client data view whose server view records
// what it is sent: the access rules of "AccessMode", the records an insert,
// an update and a removal send, and that rows change only when the server's
// records arrive.
#include "client/session/TwDataViewBrowserSource.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "browser_test_support.h"
#include "client/session/TwBrowserRowModel.h"
#include "client/session/TwClientDataView.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/ref.h"
#include "tests/core/remote/null_data_view.h"

using namespace browser_test;
using binding::Reference;
using binding::UString;

namespace {

// A small server record with the properties the source's access rules look at. The names in the
// table are those used in the change records, so a renamed entry no longer matches the values the
// tests deliver.
struct TestServerTask : TwStruct<TestServerTask> {
    static constexpr const char16_t* kClassName = u"TestBrowserServerTask";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TestServerTask> Properties() {
        static constexpr std::array rows{
            TwStructMember<&TestServerTask::Uid>(u"Uid", &GetUStringType),
            TwStructMember<&TestServerTask::Title>(u"Title", &GetUStringType),
            TwStructMember<&TestServerTask::AccessMode>(u"AccessMode", &GetUInt16Type),
            TwStructMember<&TestServerTask::CompletionPercentage>(u"CompletionPercentage", &GetUInt16Type),
            TwStructMember<&TestServerTask::CompletionDate>(u"CompletionDate", &GetDateType),
        };
        return rows;
    }

    UString Uid;
    UString Title;
    uint16_t AccessMode = 0;
    uint16_t CompletionPercentage = 0;
    tools::Date CompletionDate;
};

// Keeps the live query's listener and every list of changes it is sent.
class RecordingDataView final : public remote_test::NullDataView {
public:
    // Ignores what is asked for and just keeps the listener. The fixture later plays the server by
    // pushing records into it, so a test decides when an answer arrives.
    int32_t createQuery(const UString&, const UString&, const TwPropertySetQuery&, const TwPropertyNameList&,
                        const Reference<XQueryListener>& listener) override {
        listener_ = listener;
        return 1;
    }
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        EXPECT_EQ(path, UString(u"Client.Tasks"));
        EXPECT_EQ(uid, UString(u"me"));
        // The server's refusal of a change the user may not make says no more.
        if (deny) throw binding::AccessDeniedException();
        // Reached only when the change is not refused, so an empty list after a refusal means that
        // nothing was accepted.
        sent.push_back(changes);
    }
    Reference<XQueryListener> listener_;
    std::vector<TwPropertySetUpdateList> sent;
    bool deny = false;
};

// The value comes in untyped, so the caller must pass a type that fits what the pointer points to:
// a UString with GetUStringType, a uint16_t with GetUInt16Type.
void AddValue(TwPropertySetUpdate& record, const char16_t* name, TwNamedObject* type, const void* value) {
    TwValueHolder holder;
    holder.SetValue(value, type);
    AppendPropertyValue(record.Values, UString(name), holder);
}

class DataViewSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }

    void SetUp() override {
        server_ = tools::Make<RecordingDataView>();
        // The list of property names ends with a null pointer, which has to stay last when a name
        // is added.
        static constexpr const char16_t* kNames[] = {u"Uid", u"Title", u"AccessMode", u"CompletionPercentage",
                                                     u"CompletionDate", nullptr};
        view_ = tools::Make<TwClientDataView>(Reference<XRemoteScheduleDataView>(server_.get()), UString(u"Client.Tasks"),
                                              UString(u"me"), TestServerTask::Class(), kNames);
        source_ = std::make_unique<TwDataViewBrowserSource>(view_.get());
        // Refreshing starts the live query, and only then does the recording view have a listener.
        // Delivering records before this would call through an empty reference.
        view_->Refresh(false);
        ASSERT_TRUE(server_->listener_);
        TwPropertySetUpdateList records;
        // The four access modes differ by row, and the tests count on these positions: row 0 is
        // read-only, row 1 allows completion only, row 2 allows editing, and row 3 allows editing
        // and removal.
        Insert(records, u"t0", u"zero", 0);
        Insert(records, u"t1", u"one", 2);
        Insert(records, u"t2", u"two", 3);
        Insert(records, u"t3", u"three", 0x103);
        Deliver(records, 4);
    }
    void TearDown() override {
        // The source was given a plain pointer to the view and takes itself off as the view's
        // listener when it goes, so it must go while the view still exists.
        source_.reset();
        view_->Close();
        view_.Clear();
    }

    static void Insert(TwPropertySetUpdateList& records, const char16_t* uid, const char16_t* title, uint16_t mode) {
        TwPropertySetUpdate* record = records.Append();
        record->Type = TwClientDataView::kInsert;
        record->Uid = UString(uid);
        const UString uidText(uid);
        const UString titleText(title);
        AddValue(*record, u"Uid", GetUStringType(), &uidText);
        AddValue(*record, u"Title", GetUStringType(), &titleText);
        AddValue(*record, u"AccessMode", GetUInt16Type(), &mode);
    }
    // Hands the records over as the server would and runs the GUI thread
    // until the view holds count items.
    void Deliver(const TwPropertySetUpdateList& records, uint16_t count) {
        // The records do not reach the view within this call; the GUI loop has to run first. The
        // wait ends on the item count, so a delivery should change that count: one with updates
        // only would give the loop nothing to wait for.
        server_->listener_->updateQuery(records);
        gui::Application::RunUntil([&] { return view_->GetItemCount() == count; });
    }
    uint16_t Handle(const char16_t* name) { return TestServerTask::Class()->FindProperty(UString(name)); }

    Reference<RecordingDataView> server_;
    Reference<TwClientDataView> view_;
    std::unique_ptr<TwDataViewBrowserSource> source_;
};

TEST_F(DataViewSourceTest, AccessModeDecidesEditingAndRemoval) {
    struct Case {
        uint16_t row;
        const char16_t* property;
        bool editable;
    };
    // Row 1, with mode 2, shows the middle ground: the title is locked while percentage and date
    // may be changed. In row 2, with mode 3, even AccessMode itself is editable.
    const Case cases[] = {
        {0, u"Title", false},
        {1, u"Title", false},
        {1, u"CompletionPercentage", true},
        {1, u"CompletionDate", true},
        {2, u"Title", true},
        {2, u"AccessMode", true},
        {3, u"Title", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.property)) + " in row " + std::to_string(c.row));
        EXPECT_EQ(source_->IsCellEditable(Handle(c.property), c.row), c.editable);
    }
    EXPECT_FALSE(source_->IsCellEditable(TwBrowserDataSource::kNone, 2));
    // Row 2 has mode 3 and row 3 has 0x103. Both can be edited, so it is the added 0x100 that
    // allows removal. Row 9 is past the end of the four rows and must give false.
    EXPECT_FALSE(source_->CanRemoveRow(2));
    EXPECT_TRUE(source_->CanRemoveRow(3));
    EXPECT_FALSE(source_->CanRemoveRow(9));
}

TEST_F(DataViewSourceTest, UpdateSendsOnlyChangedValues) {
    // A copy, because GetItem hands out the view's own object. Changing that one directly would
    // leave no difference for the source to find and send.
    TestServerTask same = *static_cast<TestServerTask*>(view_->GetItem(1));
    source_->UpdateRow(1, same);
    EXPECT_TRUE(server_->sent.empty());

    TestServerTask changed = same;
    changed.CompletionPercentage = 50;
    source_->UpdateRow(1, changed);
    ASSERT_EQ(server_->sent.size(), 1u);
    const TwPropertySetUpdate* record = server_->sent[0].At(0);
    EXPECT_EQ(record->Type, TwClientDataView::kUpdate);
    EXPECT_EQ(record->Uid, UString(u"t1"));
    // The completion date is just as editable in this row but was not changed, so it must not
    // travel along.
    ASSERT_EQ(record->Values.Count(), 1);
    EXPECT_EQ(record->Values.At(0)->PropertyName, UString(u"CompletionPercentage"));
    // Nothing changes here until the server's record comes back.
    EXPECT_EQ(static_cast<TestServerTask*>(view_->GetItem(1))->CompletionPercentage, 0);
}

TEST_F(DataViewSourceTest, RemoveSendsTheRowKey) {
    source_->RemoveRow(3);
    ASSERT_EQ(server_->sent.size(), 1u);
    EXPECT_EQ(server_->sent[0].At(0)->Type, TwClientDataView::kRemove);
    EXPECT_EQ(server_->sent[0].At(0)->Uid, UString(u"t3"));
    // A removal carries the uid and no values. The row stays in the view, and the count at 4,
    // until the server confirms it with a record of its own.
    EXPECT_EQ(server_->sent[0].At(0)->Values.Count(), 0);
    EXPECT_EQ(view_->GetItemCount(), 4);
}

TEST_F(DataViewSourceTest, InsertWaitsForTheServersRecord) {
    TwBrowserRowModel model(source_.get());
    NoticeRecorder recorder;
    model.AddListener(&recorder);
    model.SetSorting(Keys({{u"Title", true}}));
    model.ApplySortAndGrouping();
    // Throws away the notices that sorting caused, so the later checks see only what the insert
    // brings about.
    recorder.Take();

    TestServerTask data;
    data.Uid = u"t4";
    data.Title = u"four";
    TwPropertyNameList names;
    // The data also has a uid, but only the title is named, so the record sent holds that single
    // value.
    names.Append()->PropertyName = u"Title";
    model.InsertRow(data, names);
    ASSERT_EQ(server_->sent.size(), 1u);
    const TwPropertySetUpdate* record = server_->sent[0].At(0);
    EXPECT_EQ(record->Type, TwClientDataView::kInsert);
    ASSERT_EQ(record->Values.Count(), 1);
    EXPECT_EQ(record->Values.At(0)->PropertyName, UString(u"Title"));
    // The model has passed the row on to the server, but neither the source nor the listeners know
    // of it yet. A row shown already here would appear twice once the server's record arrives.
    EXPECT_EQ(source_->GetRowCount(), 4);
    EXPECT_TRUE(recorder.notices.empty());

    TwPropertySetUpdateList back;
    Insert(back, u"t4", u"four", 3);
    Deliver(back, 5);
    // Sorted by title: four, one, three, two, zero.
    EXPECT_EQ(recorder.Take(), (std::vector<Notice>{{0, 1, TwBrowserChange::kInserted, false}}));
    // The view has five items now, and the title order puts the new one first in the model, so key
    // and notice must both point to row 0.
    EXPECT_EQ(model.FindRowByKey(u"t4"), 0);
}

TEST_F(DataViewSourceTest, ARefusedChangeOfEachKindLeavesWithItsReasonAndChangesNoRow) {
    // Row 3 is used because its mode 0x103 permits editing and removal. The refusal can therefore
    // only come from the server and not from the source's own access rules.
    TestServerTask changed = *static_cast<TestServerTask*>(view_->GetItem(3));
    changed.Title = u"renamed";
    TwPropertyNameList names;
    names.Append()->PropertyName = u"Title";
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"insert", [&] { source_->InsertRow(changed, names); }},
        {"update", [&] { source_->UpdateRow(3, changed); }},
        {"remove", [&] { source_->RemoveRow(3); }},
    };
    server_->deny = true;
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Stays empty when a change throws nothing, so a swallowed refusal fails the check below
        // just as a missing reason does. An exception of another type is not caught here and fails
        // the test as well.
        std::string reason;
        try {
            change();
        } catch (const binding::AccessDeniedException& refusal) {
            reason = binding::Narrow(refusal.Message());
        }
        EXPECT_NE(reason.find("right"), std::string::npos) << reason;
    }
    EXPECT_TRUE(server_->sent.empty());
    EXPECT_EQ(view_->GetItemCount(), 4);
    // The new title was set on a copy, so finding the old one shows that the refused update did
    // not touch the view's item.
    EXPECT_EQ(static_cast<TestServerTask*>(view_->GetItem(3))->Title, UString(u"three"));
}

TEST_F(DataViewSourceTest, ViewChangesReachTheListenerByPosition) {
    struct Recorder final : TwBrowserSourceListener {
        void SourceChanged(uint16_t index, uint16_t count, uint16_t kind) override {
            // A source notice has no fourth value, so false fills that field and the results can
            // be compared as Notice records.
            notices.push_back({index, count, kind, false});
        }
        std::vector<Notice> notices;
    } recorder;
    source_->SetListener(&recorder);
    TwPropertySetUpdateList records;
    TwPropertySetUpdate* record = records.Append();
    record->Type = TwClientDataView::kUpdate;
    record->Uid = u"t2";
    const UString title(u"deux");
    AddValue(*record, u"Title", GetUStringType(), &title);
    TwPropertySetUpdate* removal = records.Append();
    removal->Type = TwClientDataView::kRemove;
    removal->Uid = u"t0";
    // One delivery updates t2 in row 2 and then removes t0 in row 0. The records are handled in
    // order, so the update is still reported at position 2, before the removal moves it to 1;
    // waiting for three items covers both.
    Deliver(records, 3);
    EXPECT_EQ(recorder.notices, (std::vector<Notice>{{2, 1, TwBrowserChange::kChanging, false},
                                                     {2, 1, TwBrowserChange::kChanged, false},
                                                     {0, 1, TwBrowserChange::kRemoving, false}}));
}

TEST_F(DataViewSourceTest, GoingSourceLeavesTheViewWithoutListener) {
    // Checked first so that the null afterwards is a change made by the source's destructor and
    // not the state all along.
    EXPECT_NE(view_->GetListener(), nullptr);
    source_.reset();
    EXPECT_EQ(view_->GetListener(), nullptr);
}

}  // namespace
