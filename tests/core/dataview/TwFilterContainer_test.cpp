// The level every filter stands on: what it does not filter reaches the
// level beneath as it was given, notices from beneath reach its own
// listeners, and a level whose listeners are the level beneath's hands
// them down and never registers itself.
#include "core/dataview/TwFilterContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/dataview/TwTimeSpan.h"

namespace {

using binding::UString;
using Listeners = TwFilterContainer::Listeners;

// Puts a pass-through filter level on top of a recording double and checks what crosses between
// them. Calls go down: a test calls the level, the double journals the call, and the arguments are
// compared by address, so a copied list would fail even with equal contents. Notices go up: a test
// raises them on the double's listener list and looks at what a recording listener received. The
// listener mode decides whether the level puts itself on the list beneath and keeps its own
// listeners, or passes them down.
class Thing final : public TwObject {
public:
    TwObjectClass* GetClass() const override { return nullptr; }
};

// The level beneath: records each call with what it was given, and keeps
// listeners so a test can send notices up.
class Beneath final : public TwContainer {
public:
    // A method fills in just the fields it has arguments for; the rest keep these defaults. That
    // lets one set of comparisons serve all calls: Query, for example, must leave object null, id
    // empty and flags 0.
    struct Call {
        std::string name;
        const void* argument = nullptr;  // the list, query or object passed
        const TwObject* object = nullptr;
        std::u16string id;
        uint16_t flags = 0;
        TwTimeSpan span;
    };

    void ResolveValueHandles(TwPropertyValueList& values) override { Record("ResolveValueHandles", &values); }
    void ResolveNameHandles(TwPropertyNameList& names) override { Record("ResolveNameHandles", &names); }
    void AddListener(TwContainerListener* listener) override { listeners.Add(listener); }
    void RemoveListener(TwContainerListener* listener) override { listeners.Remove(listener); }
    void UpdateObject(const UString& id, TwObject* object, TwPropertyValueList& values, uint16_t flags) override {
        Call& call = Record("UpdateObject", &values, object);
        call.id = id.View();
        call.flags = flags;
    }
    TwObject* InsertObject(TwPropertyValueList& values) override {
        Record("InsertObject", &values);
        return &inserted;
    }
    void RemoveObject(const UString& id, TwObject* object) override {
        Record("RemoveObject", nullptr, object).id = id.View();
    }
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override {
        Record("GetValues", &names, object);
        // One entry in the caller's list shows that the list itself was handed down: the caller
        // then counts 1.
        out.Append();
    }
    std::unique_ptr<TwContainerCursor> Query(const TwPropertySetQuery& query) override {
        Record("Query", &query);
        return std::make_unique<TwContainerCursor>(std::vector<TwObject*>{&inserted});
    }
    std::unique_ptr<TwContainerCursor> QueryTimeSpan(const TwPropertySetQuery& query, const TwTimeSpan& span) override {
        Record("QueryTimeSpan", &query).span = span;
        return std::make_unique<TwContainerCursor>(std::vector<TwObject*>{&inserted});
    }

    std::vector<Call> calls;
    TwListenerList listeners;
    // Handed out by InsertObject and both queries, so a test can tell by its address that a result
    // came from this level. It is a member, so the pointer is good for as long as the double
    // lives.
    Thing inserted;

private:
    // Returns a reference into the vector so the caller can add id, flags or span. The next Record
    // may move the elements, so the reference must be used at once and not kept.
    Call& Record(const char* name, const void* argument, const TwObject* object = nullptr) {
        Call& call = calls.emplace_back();
        call.name = name;
        call.argument = argument;
        call.object = object;
        return call;
    }
};

// A level that filters nothing.
class PassingLevel final : public TwFilterContainer {
public:
    // The concrete level registers itself; with kBeneath this leaves the list beneath empty, as
    // the last test checks.
    PassingLevel(TwContainer* inner, Listeners listeners) : TwFilterContainer(inner, listeners) { Register(); }
    // The level beneath outlives this one and would otherwise keep a pointer to a destroyed
    // listener.
    ~PassingLevel() override { Unregister(); }
};

// Records notices with the very lists it was given.
class Heard final : public TwContainerListener {
public:
    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override {
        notices.push_back({"changed", object, &previous, &changed});
    }
    void ObjectInserted(TwObject* object) override { notices.push_back({"inserted", object}); }
    void ObjectRemoved(TwObject* object) override { notices.push_back({"removed", object}); }

    // The lists are kept as bare addresses for comparison; they stay null for inserted and removed
    // notices, which carry no lists.
    struct Notice {
        std::string what;
        const TwObject* object;
        const void* previous = nullptr;
        const void* changed = nullptr;
    };
    std::vector<Notice> notices;
};

TEST(TwFilterContainer, EveryCallItDoesNotFilterReachesTheLevelBeneathAsGiven) {
    Thing object;
    const UString id(u"u-1");
    TwPropertyValueList values;
    TwPropertyNameList names;
    TwPropertyValueList out;
    const TwPropertySetQuery query;
    const TwTimeSpan span{20240301, 20240302};
    struct Case {
        const char* name;
        // Takes the double as well as the level, so that a case can compare a returned object with
        // the double's own.
        std::function<void(TwContainer&, Beneath&)> run;
        const void* argument;
        const TwObject* object;
        std::u16string id;
        uint16_t flags;
    };
    const Case cases[] = {
        {"ResolveValueHandles", [&](TwContainer& c, Beneath&) { c.ResolveValueHandles(values); }, &values, nullptr, u"", 0},
        {"ResolveNameHandles", [&](TwContainer& c, Beneath&) { c.ResolveNameHandles(names); }, &names, nullptr, u"", 0},
        {"UpdateObject", [&](TwContainer& c, Beneath&) { c.UpdateObject(id, &object, values, 3); }, &values, &object,
         u"u-1", 3},
        {"InsertObject",
         [&](TwContainer& c, Beneath& b) { EXPECT_EQ(c.InsertObject(values), &b.inserted); }, &values, nullptr, u"", 0},
        {"RemoveObject", [&](TwContainer& c, Beneath&) { c.RemoveObject(id, &object); }, nullptr, &object, u"u-1", 0},
        {"GetValues",
         [&](TwContainer& c, Beneath&) {
             c.GetValues(&object, names, out);
             EXPECT_EQ(out.Count(), 1);
         },
         &names, &object, u"", 0},
        {"Query", [&](TwContainer& c, Beneath& b) { EXPECT_EQ(c.Query(query)->Next(), &b.inserted); }, &query, nullptr,
         u"", 0},
        {"QueryTimeSpan",
         [&](TwContainer& c, Beneath& b) { EXPECT_EQ(c.QueryTimeSpan(query, span)->Next(), &b.inserted); }, &query,
         nullptr, u"", 0},
    };
    // Eight calls in two modes give sixteen runs, each with a fresh double and level, so no run
    // sees another's journal.
    for (Listeners where : {Listeners::kOwn, Listeners::kBeneath}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (where == Listeners::kOwn ? " (own listeners)" : " (listeners beneath)"));
            // The cases share this list by reference. Without the reset, GetValues would find 2
            // entries in the second mode instead of 1.
            out = TwPropertyValueList();
            Beneath beneath;
            PassingLevel level(&beneath, where);
            c.run(level, beneath);
            // Exactly one call: the level neither swallows it nor adds calls of its own. It is an
            // ASSERT because the first entry is read next.
            ASSERT_EQ(beneath.calls.size(), 1u);
            const Beneath::Call& call = beneath.calls[0];
            EXPECT_EQ(call.name, c.name);
            EXPECT_EQ(call.argument, c.argument);
            EXPECT_EQ(call.object, c.object);
            EXPECT_EQ(call.id, c.id);
            EXPECT_EQ(call.flags, c.flags);
            if (call.name == "QueryTimeSpan") {
                EXPECT_EQ(call.span.from, span.from);
                EXPECT_EQ(call.span.to, span.to);
            }
        }
    }
}

TEST(TwFilterContainer, OwnListenersHearWhatTheLevelBeneathReportsUntilTheLevelGoes) {
    Beneath beneath;
    Thing object;
    const TwPropertyValueList previous, changed;
    Heard heard;
    {
        PassingLevel level(&beneath, Listeners::kOwn);
        EXPECT_EQ(beneath.listeners.Count(), 1);  // the level itself
        level.AddListener(&heard);
        // Still 1: the new listener went on the level's own list, not on the one beneath.
        EXPECT_EQ(beneath.listeners.Count(), 1);
        beneath.listeners.NotifyChanged(&object, previous, changed);
        beneath.listeners.NotifyInserted(&object);
        beneath.listeners.NotifyRemoved(&object);
        ASSERT_EQ(heard.notices.size(), 3u);
        EXPECT_EQ(heard.notices[0].what, "changed");
        EXPECT_EQ(heard.notices[0].previous, &previous);  // passed up, not copied
        EXPECT_EQ(heard.notices[0].changed, &changed);
        EXPECT_EQ(heard.notices[1].what, "inserted");
        EXPECT_EQ(heard.notices[2].what, "removed");
        for (const Heard::Notice& n : heard.notices) EXPECT_EQ(n.object, &object);

        level.RemoveListener(&heard);
        beneath.listeners.NotifyInserted(&object);
        // The level is still registered beneath and still gets the notice, but has nobody to pass
        // it to, so the count stays at 3.
        EXPECT_EQ(heard.notices.size(), 3u);
    }
    // The level's destructor ran at the end of the block above and took it off the list.
    EXPECT_EQ(beneath.listeners.Count(), 0);
}

TEST(TwFilterContainer, ListenersBeneathRegisterOnTheLevelBeneathAndTheLevelNever) {
    Beneath beneath;
    Thing object;
    Heard heard;
    // Declared after the double, so it is destroyed first and its destructor can still reach the
    // level beneath.
    PassingLevel level(&beneath, Listeners::kBeneath);
    EXPECT_EQ(beneath.listeners.Count(), 0);
    level.AddListener(&heard);
    EXPECT_EQ(beneath.listeners.Count(), 1);
    beneath.listeners.NotifyInserted(&object);
    ASSERT_EQ(heard.notices.size(), 1u);
    // Removal has to take the same way down as AddListener, or the listener would stay on the list
    // beneath.
    level.RemoveListener(&heard);
    EXPECT_EQ(beneath.listeners.Count(), 0);
}

}  // namespace
