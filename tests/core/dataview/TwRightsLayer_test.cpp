// The general live query over a stored container: its first result, then
// what each insertion, change and removal sends to the client's listener;
// one-shot and cancelled runs, and a one-shot result too large for its one
// answer; a reset; a client that has gone; notices
// arriving from another thread.
#include "core/dataview/TwRightsLayer.h"

#include <algorithm>
#include <thread>

#include "core/dataview/TwClientRightsLayer.h"
#include "core/dataview/MatchesQueryFilter.h"
#include "core/dataview/TwContainerCursor.h"
#include "core/dataview/TwRequestWorker.h"
#include "layer_test_support.h"
#include "request_test_support.h"

namespace dataview_test {
namespace {

using Calls = std::vector<std::vector<std::string>>;

constexpr uint16_t kGreaterOrEqual = 0x0010;

class RightsLayerTest : public StorageFixture {
protected:
    void SetUp() override {
        StorageFixture::SetUp();
        container_ = Container();
        // Priority 3 and 5 match the usual query (Priority >= 3), 1 does not.
        a_ = Insert(u"a", u"alice", 1);
        b_ = Insert(u"b", u"bob", 3);
        c_ = Insert(u"c", u"carol", 5);
    }

    TwObject* Insert(const char16_t* uid, const char16_t* login, uint16_t priority) {
        TwPropertyValueList values = Values(uid, login, priority);
        return container_->InsertObject(values);
    }
    void Set(TwObject* object, const char16_t* name, const binding::UString& text) {
        TwPropertyValueList values;
        Put(values, name, text);
        ASSERT_TRUE(container_->UpdateObject(object, values));
    }
    void Set(TwObject* object, const char16_t* name, uint16_t number) {
        TwPropertyValueList values;
        Put(values, name, number);
        ASSERT_TRUE(container_->UpdateObject(object, values));
    }

    // A live query (Priority >= 3) for the Login values, run once; what it
    // sent is taken.
    template <class Layer = TwRightsLayer>
    std::unique_ptr<Layer> Live(const TwPropertyNameList& names = NameList({u"Login"})) {
        auto layer = std::make_unique<Layer>(container_.get(), names, PriorityQuery(kGreaterOrEqual, 3));
        layer->SetQueryListener(listener_->AsListener());
        TwPropertySetUpdateList updates;
        layer->Run(updates);
        listener_->Take();
        return layer;
    }

    std::unique_ptr<TwStoredContainer> container_;
    TwObject* a_ = nullptr;
    TwObject* b_ = nullptr;
    TwObject* c_ = nullptr;
    const binding::Reference<RecordingQueryListener> listener_ = tools::Make<RecordingQueryListener>();
};

TEST_F(RightsLayerTest, LiveQuerySendsTheMatchesThenOneComplete) {
    TwRightsLayer layer(container_.get(), NameList({u"Login"}), PriorityQuery(kGreaterOrEqual, 3));
    layer.SetQueryListener(listener_->AsListener());
    TwPropertySetUpdateList updates;
    layer.Run(updates);
    const std::vector<std::string> expected{"2 b Login=bob", "2 c Login=carol", "4"};
    EXPECT_EQ(Describe(updates), expected);
    EXPECT_EQ(listener_->Take(), Calls{expected});
}

TEST_F(RightsLayerTest, OneShotQueryHasNoCompleteAndSendsNothing) {
    TwRightsLayer layer(container_.get(), NameList({u"Login", u"Priority"}), PriorityQuery(kGreaterOrEqual, 3));
    TwPropertySetUpdateList updates;
    layer.Run(updates);
    EXPECT_EQ(Describe(updates), (std::vector<std::string>{"2 b Priority=3,Login=bob", "2 c Priority=5,Login=carol"}));
    Insert(u"d", u"dave", 4);
    Set(b_, u"Login", u"bobby");
    EXPECT_EQ(listener_->CallCount(), 0u);
}

TEST_F(RightsLayerTest, InsertOfAMatchingObjectSendsOneAdded) {
    auto layer = Live();
    Insert(u"d", u"dave", 4);
    EXPECT_EQ(listener_->Take(), (Calls{{"2 d Login=dave"}}));
    Insert(u"e", u"eve", 1);
    // The uid of a live object updates it: a change, not an insertion.
    Insert(u"b", u"bert", 3);
    EXPECT_EQ(listener_->Take(), (Calls{{"3 b Login=bert"}}));
}

TEST_F(RightsLayerTest, ChangeOutsideTheRequestedNamesSendsNothing) {
    auto layer = Live();
    Set(b_, u"Note", u"bring slides");  // LastModified changes with it
    Set(c_, u"Priority", 9);            // still matching
    EXPECT_EQ(listener_->CallCount(), 0u);
    Set(b_, u"Login", u"bobby");
    EXPECT_EQ(listener_->Take(), (Calls{{"3 b Login=bobby"}}));
}

TEST_F(RightsLayerTest, ChangeOfAFilterPropertyMovesObjectsInAndOut) {
    auto layer = Live();
    Set(b_, u"Priority", 1);
    Set(a_, u"Priority", 4);
    EXPECT_EQ(listener_->Take(), (Calls{{"1 b"}, {"2 a Login=alice"}}));
    // Outside the result only a change of a filter property is looked at.
    Set(b_, u"Login", u"bobby");
    EXPECT_EQ(listener_->CallCount(), 0u);
    Set(b_, u"Priority", 3);
    EXPECT_EQ(listener_->Take(), (Calls{{"2 b Login=bobby"}}));
}

TEST_F(RightsLayerTest, RemovalSendsRemovedOnlyForObjectsInTheResult) {
    auto layer = Live();
    container_->RemoveObject(U(u"b"), b_);
    container_->RemoveObject(U(u"a"), a_);
    EXPECT_EQ(listener_->Take(), (Calls{{"1 b"}}));
    // Removed objects stay in the container but out of every result.
    TwRightsLayer later(container_.get(), NameList({u"Login"}), PriorityQuery(kGreaterOrEqual, 0));
    TwPropertySetUpdateList updates;
    later.Run(updates);
    EXPECT_EQ(Describe(updates), (std::vector<std::string>{"2 c Login=carol"}));
    // An insertion with its uid brings it back.
    Insert(u"b", u"bob", 3);
    EXPECT_EQ(listener_->Take(), (Calls{{"2 b Login=bob"}}));
}

TEST_F(RightsLayerTest, EmptyNamesDeliverEveryValueAndEveryChangedValue) {
    TwPropertySetQuery everything;  // no terms, all-terms mode
    TwRightsLayer layer(container_.get(), TwPropertyNameList(), everything);
    layer.SetQueryListener(listener_->AsListener());
    TwPropertySetUpdateList updates;
    layer.Run(updates);
    ASSERT_EQ(updates.Count(), 4);
    EXPECT_EQ(Names(updates.At(0)->Values),
              (std::vector<std::string>{"Note", "Priority", "Login", "LastModified", "Uid"}));
    listener_->Take();

    TwPropertyValueList change;
    Put(change, u"Note", U(u"n"));
    Put(change, u"Login", U(u"al"));
    ASSERT_TRUE(container_->UpdateObject(a_, change));
    const Calls calls = listener_->Take();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 1u);
    EXPECT_TRUE(calls[0][0].starts_with("3 a ")) << calls[0][0];
    EXPECT_NE(calls[0][0].find("Note=n"), std::string::npos);
    EXPECT_NE(calls[0][0].find("Login=al"), std::string::npos);

    everything.Type = 0;  // any-term mode: no terms match nothing
    TwRightsLayer none(container_.get(), TwPropertyNameList(), everything);
    none.SetQueryListener(listener_->AsListener());
    TwPropertySetUpdateList nothing;
    none.Run(nothing);
    EXPECT_EQ(Describe(nothing), std::vector<std::string>{"4"});
}

TEST_F(RightsLayerTest, CancelledRunSendsNothing) {
    TwRequestScheduler scheduler;
    TwRightsLayer layer(container_.get(), NameList({u"Login"}), PriorityQuery(kGreaterOrEqual, 0));
    layer.SetQueryListener(listener_->AsListener());
    TwPropertySetUpdateList updates;
    test_support::Count finished;
    auto request = reqtest::MakeOwned(scheduler, reqtest::Shape{}, [&](reqtest::LambdaRequest& self) {
        scheduler.Cancel(&self);
        layer.Run(updates);
    }, &finished);
    scheduler.Post(std::move(request));
    finished.WaitFor(1);
    EXPECT_EQ(listener_->CallCount(), 0u);
    const auto entries = Describe(updates);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "4"), 0);
}

TEST_F(RightsLayerTest, ResetSendsResetThenTheWholeResultAgain) {
    auto layer = Live<TwClientRightsLayer>();
    layer->Reset(nullptr);
    EXPECT_EQ(listener_->Take(), (Calls{{"5"}, {"2 b Login=bob", "2 c Login=carol", "4"}}));
    // The result was rebuilt, not doubled.
    container_->RemoveObject(U(u"b"), b_);
    Set(b_, u"Login", u"gone");
    EXPECT_EQ(listener_->Take(), (Calls{{"1 b"}}));
}

TEST_F(RightsLayerTest, AVanishedClientLeavesTheResultTrue) {
    auto layer = Live();
    listener_->Vanish();
    Insert(u"d", u"dave", 4);
    container_->RemoveObject(U(u"d"), container_->FindByUid(U(u"d")));
    EXPECT_EQ(listener_->Take(), (Calls{{"2 d Login=dave"}, {"1 d"}}));
}

// Reads through to a stored container and opens a gate once a query has
// taken its objects.
class GatedLevel : public TwContainer {
public:
    GatedLevel(TwStoredContainer& inner, test_support::Gate& queried) : inner_(inner), queried_(queried) {}
    void ResolveValueHandles(TwPropertyValueList& values) override { inner_.ResolveValueHandles(values); }
    void ResolveNameHandles(TwPropertyNameList& names) override { inner_.ResolveNameHandles(names); }
    void AddListener(TwContainerListener* listener) override { inner_.AddListener(listener); }
    void RemoveListener(TwContainerListener* listener) override { inner_.RemoveListener(listener); }
    void UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                      uint16_t flags) override {
        inner_.UpdateObject(id, object, values, flags);
    }
    TwObject* InsertObject(TwPropertyValueList& values) override { return inner_.InsertObject(values); }
    void RemoveObject(const binding::UString& id, TwObject* object) override { inner_.RemoveObject(id, object); }
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override {
        inner_.GetValues(object, names, out);
    }
    std::unique_ptr<TwContainerCursor> Query(const TwPropertySetQuery& query) override {
        auto cursor = inner_.Query(query);
        queried_.Open();
        return cursor;
    }

private:
    TwStoredContainer& inner_;
    test_support::Gate& queried_;
};

// Holds the inserting thread inside its notice until it is let go.
class HoldingListener : public TwContainerListener {
public:
    void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList&) override {}
    void ObjectInserted(TwObject*) override {
        inserted.Open();
        release.Wait();
    }
    void ObjectRemoved(TwObject*) override {}
    test_support::Gate inserted;
    test_support::Gate release;
};

TEST_F(RightsLayerTest, ObjectInsertedWhileARunStartsIsReportedOnce) {
    test_support::Gate queried;
    GatedLevel level(*container_, queried);
    TwRightsLayer layer(&level, NameList({u"Login"}), PriorityQuery(kGreaterOrEqual, 3));
    layer.SetQueryListener(listener_->AsListener());
    HoldingListener holder;  // registered last, so it hears before the layer
    container_->AddListener(&holder);
    // The object enters the container before the run takes its objects; the
    // layer hears of it only while the run is under way.
    std::thread writer([&] { Insert(u"d", u"dave", 4); });
    holder.inserted.Wait();
    std::thread opener([&] {
        queried.Wait();
        holder.release.Open();
    });
    TwPropertySetUpdateList updates;
    layer.Run(updates);
    writer.join();
    opener.join();
    container_->RemoveListener(&holder);
    EXPECT_EQ(listener_->Take(), (Calls{{"2 b Login=bob", "2 c Login=carol", "2 d Login=dave", "4"}}));
}

TEST_F(RightsLayerTest, NoticesFromAnotherThreadStopWithTheLayer) {
    auto layer = Live();
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) Set(b_, u"Login", U("n" + std::to_string(i)));
    });
    listener_->WaitForCalls(5);
    layer.reset();
    const size_t seen = listener_->CallCount();
    writer.join();
    EXPECT_EQ(listener_->CallCount(), seen);
    EXPECT_GE(seen, 5u);
}

// Hands out one stored object as many objects, and counts the reads of
// values.
class RepeatingLevel : public GatedLevel {
public:
    RepeatingLevel(TwStoredContainer& inner, test_support::Gate& queried, TwObject* object, size_t times)
        : GatedLevel(inner, queried), object_(object), times_(times) {}
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override {
        ++rowReads;
        GatedLevel::GetValues(object, names, out);
    }
    std::unique_ptr<TwContainerCursor> Query(const TwPropertySetQuery&) override {
        return std::make_unique<TwContainerCursor>(std::vector<TwObject*>(times_, object_));
    }
    size_t rowReads = 0;

private:
    TwObject* object_;
    size_t times_;
};

// A one-shot answer is one list: a result that fills it is answered whole,
// one past it is refused with the count and the limit before any row is
// built.
TEST_F(RightsLayerTest, AOneShotResultPastTheListIsRefusedWithoutBuildingItsRows) {
    constexpr size_t kCap = TwPropertySetUpdateList::kMaxCount;
    const struct {
        size_t matches;
        bool refused;
        size_t rowReads;
    } kCases[] = {{kCap, false, kCap}, {kCap + 1, true, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.matches);
        test_support::Gate queried;
        RepeatingLevel level(*container_, queried, c_, c.matches);
        // No terms: every object matches, and only rows read values.
        TwPropertySetQuery everything;
        everything.Type = TwQueryType::kAllTerms;
        TwRightsLayer layer(&level, NameList({u"Login"}), everything);
        TwPropertySetUpdateList updates;
        std::string refusal;
        try {
            layer.Run(updates);
        } catch (const binding::IndexOutOfBoundsException& e) {
            refusal = binding::Narrow(e.Message());
        }
        EXPECT_EQ(refusal, c.refused ? TwContainerLayer::OversizedResultText(c.matches) : std::string());
        EXPECT_EQ(updates.Count(), c.refused ? 0u : c.matches);
        EXPECT_EQ(level.rowReads, c.rowReads);
    }
}

}  // namespace
}  // namespace dataview_test
