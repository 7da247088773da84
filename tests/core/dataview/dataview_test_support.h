// Shared pieces of the container tests: a small stored class (with a Login
// for FindByName), one without a Login, a storage file per test in a
// scratch folder, value lists built by name, and a listener that records
// what it hears.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/dataview/TwContainerListener.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwResource.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwStructClass.h"
#include "platform/tools/date_time.h"
#include "platform/tools/storage.h"
#include "tests/support/test_support.h"

namespace dataview_test {

// The date range of a busy-range query: the ranges that end on or after
// first and start before end (days as yyyymmdd).
inline TwPropertySetQuery BusyRangeQuery(uint32_t first, uint32_t end) {
    TwPropertySetQuery range;
    range.Type = 2;
    // Each tuple keeps a name, its operator and its date together, so the first term tests EndDate
    // against first and the second StartDate against end. A range meets the window only when both
    // hold: one from 20240110 to 20240112 meets the window 20240111 to 20240115, because it ends
    // after the first limit and starts before the second.
    for (const auto& [name, op, date] :
         {std::tuple{u"EndDate", uint16_t{1}, first}, std::tuple{u"StartDate", uint16_t{0x4010}, end}}) {
        TwPropertyQuery* term = range.Query.Append();
        term->PropertyName = binding::UString(name);
        term->Operator = op;
        // Both limits are taken at midnight, so a range that starts at any time on the day end
        // itself is outside.
        InsertDateTime(term->Value, tools::DateTime(tools::Date(date), tools::Time(0)));
    }
    // The terms carry names only; unlike PriorityQuery, nothing here resolves them to handles of a
    // class.
    return range;
}

// The two overloads let a test pass either a literal or a string it has put together; Narrow goes
// the other way.
inline binding::UString U(const char16_t* text) { return binding::UString(text); }
inline binding::UString U(const std::string& text) { return binding::Wide(text); }
using binding::Narrow;

// Handles: 0 Uid, 1 LastModified, 2 Login, 3 Priority, 4 Note.
struct DvRecord : TwContainerObject {
    static constexpr const char16_t* kClassName = u"DvRecord";
    static constexpr uint32_t kClassVersion = 3;
    using ParentStruct = TwContainerObject;
    static TwObjectClass* StaticDescriptor() {
        // The parent's descriptor is asked for before cls is built: function statics are destroyed
        // in reverse order of construction, so a parent made here first outlives the class that
        // builds on it.
        TwContainerObject::StaticDescriptor();
        static TwStructClass<DvRecord> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<DvRecord>> Properties();
    // StaticDescriptor only hands out the address, so the initialization is requested here on
    // every call, before a caller gets to use the class.
    TwObjectClass* GetClass() const override {
        TwObjectClass* cls = StaticDescriptor();
        cls->EnsureInitialized();
        return cls;
    }

    binding::UString Login;
    // Zero is also what Values takes as "not given", so a record built without a priority keeps
    // this default.
    uint16_t Priority = 0;
    binding::UString Note;
};

// The order of the rows fixes the handles: the parent's two properties come first, so rows 0, 1
// and 2 get handles 2, 3 and 4. Moving a row changes the numbers that tests use.
inline std::span<const TwStructProperty<DvRecord>> DvRecord::Properties() {
    static constexpr std::array rows{
        TwStructMember<&DvRecord::Login>(u"Login", &GetUStringType),
        TwStructMember<&DvRecord::Priority>(u"Priority", &GetUInt16Type),
        TwStructMember<&DvRecord::Note>(u"Note", &GetUStringType),
    };
    // The span only points at the rows, which therefore have to be static to outlive the call.
    return rows;
}

// No Login: FindByName has nothing to compare.
struct DvPlain : TwContainerObject {
    static constexpr const char16_t* kClassName = u"DvPlain";
    static constexpr uint32_t kClassVersion = 1;
    using ParentStruct = TwContainerObject;
    static TwObjectClass* StaticDescriptor() {
        TwContainerObject::StaticDescriptor();
        static TwStructClass<DvPlain> cls;
        return &cls;
    }
    static std::span<const TwStructProperty<DvPlain>> Properties();
    TwObjectClass* GetClass() const override {
        TwObjectClass* cls = StaticDescriptor();
        cls->EnsureInitialized();
        return cls;
    }

    // The one property beyond the parent's. Put resolves against the record class, so its lists do
    // not fit this one.
    int32_t Count = 0;
};

inline std::span<const TwStructProperty<DvPlain>> DvPlain::Properties() {
    static constexpr std::array rows{TwStructMember<&DvPlain::Count>(u"Count", &GetInt32Type)};
    return rows;
}

// Does what DvRecord::GetClass does, for callers that have no object at hand.
inline TwObjectClass* RecordClass() {
    TwObjectClass* cls = DvRecord::StaticDescriptor();
    cls->EnsureInitialized();
    return cls;
}
inline TwObjectClass* PlainClass() {
    TwObjectClass* cls = DvPlain::StaticDescriptor();
    cls->EnsureInitialized();
    return cls;
}

// Null for a null object as well as for one of another class, so a test can assert on the result
// directly.
inline DvRecord* AsRecord(TwObject* object) { return dynamic_cast<DvRecord*>(object); }

// Appends {name, value} and resolves it against the record class.
inline void Put(TwPropertyValueList& list, const char16_t* name, const binding::UString& text) {
    TwValueHolder value;
    value.SetValue(&text, GetUStringType());
    AppendPropertyValue(list, U(name), value);
    // Resolves the whole list again after each append, so the list can be used after any number of
    // calls, with no closing step.
    ResolvePropertyValueHandles(RecordClass(), list);
}
// The C++ type of the argument picks the overload and with it the stored value type; uint16_t
// matches the Priority row.
inline void Put(TwPropertyValueList& list, const char16_t* name, uint16_t number) {
    TwValueHolder value;
    value.SetValue(&number, GetUInt16Type());
    AppendPropertyValue(list, U(name), value);
    ResolvePropertyValueHandles(RecordClass(), list);
}
inline void Put(TwPropertyValueList& list, const char16_t* name, const tools::DateTime& stamp) {
    TwValueHolder value;
    value.SetValue(&stamp, GetDateTimeType());
    AppendPropertyValue(list, U(name), value);
    ResolvePropertyValueHandles(RecordClass(), list);
}

// A null text or a zero priority leaves its property out: Values(u"a", nullptr, 5) holds Uid and
// Priority. An empty text is still written, and an explicit priority of zero needs Put.
inline TwPropertyValueList Values(const char16_t* uid, const char16_t* login, uint16_t priority = 0) {
    TwPropertyValueList list;
    if (uid != nullptr) Put(list, u"Uid", U(uid));
    if (login != nullptr) Put(list, u"Login", U(login));
    if (priority != 0) Put(list, u"Priority", priority);
    return list;
}

inline std::vector<std::string> Names(const TwPropertyValueList& list) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < list.Count(); ++i) out.push_back(Narrow(list.At(i)->PropertyName));
    return out;
}

// A fresh storage file per test, removed afterwards.
class StorageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here returns from SetUp, and the test body is then skipped, so no test
        // runs without its folder or its open file.
        ASSERT_TRUE(scratch_.IsValid());
        root_ = Open(kPath);
        ASSERT_TRUE(root_->IsOpen()) << root_->GetErrorText();
    }
    // Lets go of the file before the fixture's members, the scratch folder among them, are
    // destroyed.
    void TearDown() override { root_.Clear(); }

    // Does not check the outcome; the caller asks IsOpen, which lets a test also try files that
    // should fail to open. The same name leads to the same file in the test's folder.
    tools::Ref<tools::Storage> Open(const char* name, uint32_t mode = tools::kStorageReadWrite) {
        tools::Ref<tools::Storage> s = tools::Make<tools::Storage>();
        s->Open((folder_ / name).string(), mode, 1024);
        return s;
    }

    std::unique_ptr<TwStoredContainer> Container(tools::Ref<tools::Storage> storage = {},
                                                 TwObjectClass* cls = nullptr) {
        // An empty storage means the fixture's own and a null class means DvRecord. The container
        // name is fixed, so two containers on one storage work under the same name.
        return std::make_unique<TwStoredContainer>(U(u"Events"), storage ? storage : root_,
                                                   cls != nullptr ? cls : RecordClass());
    }

    // The bytes of a stream, or "<none>" when it does not open.
    std::string StreamBytes(tools::Storage& storage, const std::string& name) {
        tools::Ref<tools::StorageStream> s;
        if (storage.OpenStream(name, tools::kStorageRead, s) != tools::kStorageOk) return "<none>";
        std::string bytes(s->GetSize(), '\0');
        if (!bytes.empty()) s->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }
    bool WriteBytes(tools::Storage& storage, const std::string& name, const std::string& bytes) {
        tools::Ref<tools::StorageStream> s;
        if (storage.OpenStream(name, tools::kStorageWrite, s) != tools::kStorageOk) return false;
        // Cuts the old content first; otherwise 3 bytes written over 10 would leave the last 7 in
        // place.
        s->SetSize(0);
        if (!bytes.empty()) s->WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return s->Close();
    }
    std::vector<std::string> Elements(tools::Storage& storage) {
        std::vector<tools::StorageElement> elements;
        EXPECT_EQ(storage.GetElements(elements), tools::kStorageOk);
        std::vector<std::string> names;
        for (const auto& e : elements) names.push_back(e.name);
        return names;
    }

    static constexpr const char* kPath = "data.cal";
    test_support::TempFolder scratch_{"tw_dataview"};
    // Initialized from scratch_, so it has to be declared after it.
    const std::filesystem::path folder_ = scratch_.Path();
    tools::Ref<tools::Storage> root_;
};

// Records every notice as "changed:<uid>:<names>", "inserted:<uid>" or
// "removed:<uid>".
class RecordingListener : public TwContainerListener {
public:
    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override {
        std::string names;
        for (const std::string& n : Names(changed)) names += (names.empty() ? "" : ",") + n;
        // The two lists go in pairs, one old value for each new one. Only the new list's names
        // enter the event, as in "changed:u1:Login,Priority".
        EXPECT_EQ(previous.Count(), changed.Count());
        Add("changed:" + UidOf(object) + ":" + names);
    }
    void ObjectInserted(TwObject* object) override { Add("inserted:" + UidOf(object)); }
    void ObjectRemoved(TwObject* object) override {
        // Still alive while it is reported.
        EXPECT_NE(object, nullptr);
        Add("removed:" + UidOf(object));
    }

    std::vector<std::string> Take() {
        std::lock_guard guard(lock_);
        // Hands over the events and leaves the list empty in one locked step, so each call returns
        // just what came since the one before and no event is lost between them.
        return std::exchange(events_, {});
    }

private:
    static std::string UidOf(TwObject* object) {
        auto* stored = dynamic_cast<TwContainerObject*>(object);
        // A null object and one that is no TwContainerObject both show as "?".
        return stored != nullptr ? Narrow(stored->Uid) : "?";
    }
    void Add(std::string event) {
        // Notices may arrive on another thread than the one that calls Take. The text is built
        // before the lock is taken, so it is held only for the append.
        std::lock_guard guard(lock_);
        events_.push_back(std::move(event));
    }

    std::mutex lock_;
    std::vector<std::string> events_;
};

// Inserts a user record with that Uid and Login into a Resources container:
// an ordinary user, or an administrator who may remove others' items when
// administrator is set (both flags written); null when the container
// refused it.
inline TwResource* InsertUser(TwStoredContainer& resources, const char16_t* uid, const char16_t* login,
                              bool administrator = false) {
    TwPropertyValueList values;
    // Both texts are written without a null check, unlike in Values, so the caller has to pass
    // both.
    for (const auto& [name, text] : {std::pair{u"Uid", uid}, std::pair{u"Login", login}}) {
        TwValueHolder value;
        const binding::UString t(text);
        value.SetValue(&t, GetUStringType());
        AppendPropertyValue(values, binding::UString(name), value);
    }
    for (const char16_t* flag : {u"IsAdministrator", u"MayRemoveForeignItems"}) {
        // Leaves on the first pass for an ordinary user, so neither flag is in the list at all,
        // rather than being there as false.
        if (!administrator) break;
        TwValueHolder value;
        const uint8_t on = 1;
        value.SetValue(&on, GetBoolType());
        AppendPropertyValue(values, binding::UString(flag), value);
    }
    // The container resolves the names against its own class; Put would use DvRecord, which has no
    // such flags.
    resources.ResolveValueHandles(values);
    return dynamic_cast<TwResource*>(resources.InsertObject(values));
}

}  // namespace dataview_test
