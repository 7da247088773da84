// Shared pieces of the rights and class filter tests: a schedule server on a
// scratch storage with users added by uid and login, the filter levels of
// one user's events or tasks as an opener stacks them, value lists built by
// name, and what a read shows (the names whose values are not blanked).
#pragma once

#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/dataview/TwClassFilterContainer.h"
#include "core/dataview/TwClientEventHandler.h"
#include "core/dataview/TwClientTaskHandler.h"
#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwEventClassHandler.h"
#include "core/dataview/TwItemRightsHandler.h"
#include "core/dataview/TwRightsFilterContainer.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwTaskClassHandler.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "platform/tools/storage.h"
#include "tests/support/test_support.h"

namespace rights_test {

using binding::Narrow;
using binding::UString;

inline TwValueHolder Text(const char16_t* text) {
    TwValueHolder h;
    InsertUString(h, UString(text));
    return h;
}
inline TwValueHolder Number(uint16_t n) {
    TwValueHolder h;
    InsertUInt16(h, n);
    return h;
}
inline TwValueHolder Flag(bool b) {
    TwValueHolder h;
    InsertBool(h, b);
    return h;
}
inline TwValueHolder Time(uint32_t date, int32_t time = 0) {
    TwValueHolder h;
    InsertDateTime(h, tools::DateTime(tools::Date(date), tools::Time(time)));
    return h;
}
inline TwValueHolder Texts(std::initializer_list<const char16_t*> texts) {
    TwValueList list(GetUStringType());
    for (const char16_t* t : texts) {
        const UString text(t);
        list.Insert(list.Count(), &text);
    }
    TwValueHolder h;
    InsertUStringList(h, list);
    return h;
}
inline TwParticipant Participant(const UString& url, uint16_t role, uint16_t state = TwParticipantState::kNeedsAction) {
    TwParticipant p;
    p.ResourceUid.Set(url);
    p.Role = role;
    p.State = state;
    return p;
}
inline TwValueHolder One(const TwParticipant& p) {
    TwValueHolder h;
    InsertParticipant(h, p);
    return h;
}
inline TwValueHolder Many(std::initializer_list<TwParticipant> participants) {
    TwParticipantList list;
    for (const TwParticipant& p : participants) list.Append(p);
    TwValueHolder h;
    InsertParticipantList(h, list);
    return h;
}

// {name, value} entries, handles unresolved.
inline TwPropertyValueList Values(std::initializer_list<std::pair<const char16_t*, TwValueHolder>> entries) {
    TwPropertyValueList list;
    for (const auto& [name, value] : entries) AppendPropertyValue(list, UString(name), value);
    return list;
}
inline TwPropertyNameList Names(std::initializer_list<const char16_t*> names) {
    TwPropertyNameList list;
    for (const char16_t* name : names) list.Append()->PropertyName = UString(name);
    return list;
}

// The names of the values a read shows (not blanked), computed ones included.
inline std::set<std::string> Shown(const TwPropertyValueList& values) {
    std::set<std::string> shown;
    for (uint16_t i = 0; i < values.Count(); ++i) {
        if (values.At(i)->Value.GetType() != GetVoidType()) shown.insert(Narrow(values.At(i)->PropertyName));
    }
    return shown;
}
inline const TwValueHolder* Find(const TwPropertyValueList& values, const char16_t* name) {
    return FindPropertyValueByName(values, UString(name));
}
inline std::string TextOf(const TwPropertyValueList& values, const char16_t* name) {
    UString text;
    const TwValueHolder* h = Find(values, name);
    if (h == nullptr) return "<none>";
    if (!ExtractUString(*h, text) && !ExtractSplitUString(*h, text)) return "<not text>";
    return Narrow(text);
}
inline int NumberOf(const TwPropertyValueList& values, const char16_t* name) {
    uint16_t n = 0;
    const TwValueHolder* h = Find(values, name);
    return h != nullptr && ExtractUInt16(*h, n) ? n : -1;
}
inline int FlagOf(const TwPropertyValueList& values, const char16_t* name) {
    bool b = false;
    const TwValueHolder* h = Find(values, name);
    return h != nullptr && ExtractBool(*h, b) ? b : -1;
}

class NoDefaultData final : public TwDefaultDataProvider {
public:
    void GetDefaultDataPath(UString& path) override { path = UString(); }
};

// A server only this process uses (by default without a port: its users'
// calendar URLs name "localhost"), with a cheap password hash.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.IsValid());
        savedCost_ = GetPasswordHashCost();
        ASSERT_TRUE(SetPasswordHashCost({1, 8192}));
        storage_ = tools::Make<tools::Storage>();
        storage_->Open(scratch_.In("schedule.cal"), tools::kStorageReadWrite, 1024);
        ASSERT_TRUE(storage_->IsOpen()) << storage_->GetErrorText();
        server_ = tools::Make<TwScheduleServer>(storage_, std::make_unique<NoDefaultData>(), port_);
    }
    void TearDown() override {
        server_.Clear();
        storage_.Clear();
        ASSERT_TRUE(SetPasswordHashCost(savedCost_));
    }

    TwStoredContainer& Resources() { return *server_->GetBaseContainer(UString(u"Resources"), UString()); }
    TwStoredContainer& TimeZones() { return *server_->GetBaseContainer(UString(u"TimeZones"), UString()); }
    TwStoredContainer& Items(const char16_t* uid, bool tasks = false) {
        return *server_->GetBaseContainer(UString(tasks ? u"Tasks" : u"Events"), UString(uid));
    }

    // A user who is no administrator and may not remove others' items,
    // unless values say otherwise (an earlier value wins), so the tests show
    // what each flag adds.
    TwResource* AddUser(const char16_t* uid, const char16_t* login, TwPropertyValueList values = {}) {
        AppendPropertyValue(values, UString(u"Uid"), Text(uid));
        AppendPropertyValue(values, UString(u"Login"), Text(login));
        AppendPropertyValue(values, UString(u"Name"), Text(login));
        AppendPropertyValue(values, UString(u"MayRemoveForeignItems"), Flag(false));
        return dynamic_cast<TwResource*>(Insert(Resources(), values));
    }
    void Change(TwStoredContainer& container, TwObject* object, TwPropertyValueList values) {
        container.ResolveValueHandles(values);
        ASSERT_TRUE(container.UpdateObject(object, values));
    }
    static TwObject* Insert(TwContainer& container, TwPropertyValueList values) {
        container.ResolveValueHandles(values);
        return container.InsertObject(values);
    }
    UString UrlOf(const char16_t* login) {
        UString url;
        MakeScheduleUrl(url, server_->GetHostName(), server_->GetPort(), UString(login), UString());
        return url;
    }

    test_support::TempFolder scratch_{"tw_rights"};
    // Set before SetUp for a served server: its users' calendar URLs then
    // name the settings' host and this port.
    UString port_;
    tools::Ref<tools::Storage> storage_;
    tools::Ref<TwScheduleServer> server_;
    TwPasswordHashCost savedCost_{};
};

// The levels of one owner's events or tasks for one viewer, as an opener
// stacks them: class filter over the stored container, rights filter, client
// filter.
template <class RightsHandler = TwItemRightsHandler>
struct ItemStack {
    ItemStack(TwScheduleServer& server, const char16_t* owner, const char16_t* viewer, bool tasks = false)
        : resources(server.GetBaseContainer(UString(u"Resources"), UString())),
          stored(server.GetBaseContainer(UString(tasks ? u"Tasks" : u"Events"), UString(owner))),
          classHandler(tasks ? std::make_unique<TwTaskClassHandler>(&server, resources, UString(owner))
                             : std::make_unique<TwEventClassHandler>(&server, resources, UString(owner))),
          classFilter(stored, classHandler.get()),
          rightsHandler(&server, resources, UString(tasks ? u"Tasks" : u"Events"), UString(owner), UString(viewer)),
          rights(&classFilter, &rightsHandler),
          clientHandler(tasks ? std::make_unique<TwClientTaskHandler>(&server, &rights, TimeZonesOf(server),
                                                                      UString(owner))
                              : std::make_unique<TwClientEventHandler>(&server, &rights, TimeZonesOf(server),
                                                                       UString(owner))),
          client(&rights, clientHandler.get()) {}

    static TwStoredContainer* TimeZonesOf(TwScheduleServer& server) {
        return server.GetBaseContainer(UString(u"TimeZones"), UString());
    }

    // Every value of object the level shows, with "AccessMode" for the rights
    // filter and above.
    TwPropertyValueList Read(TwContainer& level, TwObject* object, TwPropertyNameList names = Names({u"AccessMode"})) {
        level.ResolveNameHandles(names);
        TwPropertyValueList values;
        level.GetValues(object, names, values);
        return values;
    }
    void Update(TwContainer& level, TwObject* object, TwPropertyValueList values, uint16_t flags = 0) {
        level.ResolveValueHandles(values);
        level.UpdateObject(UString(), object, values, flags);
    }

    TwStoredContainer* resources;
    TwStoredContainer* stored;
    std::unique_ptr<TwEventClassHandler> classHandler;
    TwClassFilterContainer classFilter;
    RightsHandler rightsHandler;
    TwRightsFilterContainer rights;
    std::unique_ptr<TwClientTaskHandler> clientHandler;
    TwClassFilterContainer client;
};

}  // namespace rights_test
