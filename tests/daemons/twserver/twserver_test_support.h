// Shared by the twserver tests that act as several users: user records
// written straight into a stopped server's storage (cheap password hashes,
// the flags a test asks for), a client's connection with its data view, the
// settings of servers that list each other as peers, and small builders of
// changes, filters, values and calendar URLs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwResource.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/service_manager.h"
#include "platform/tools/storage.h"
#include "rox/binding/remote_connection.h"
#include "tests/support/twserver_process.h"

namespace twserver_test {

using binding::Reference;
using binding::UString;

struct UserRecord {
    UString uid;
    UString login;
    UString password;  // empty: none
    // Flags written into the record; the rest keep their defaults.
    std::vector<std::pair<const char16_t*, bool>> flags;
    UString name = {};   // empty: the login
    UString email = {};  // empty: none
};

inline TwValueHolder Text(const UString& text) {
    TwValueHolder h;
    InsertUString(h, text);
    return h;
}

// A participant list of attendees, each in the given state.
inline TwValueHolder Attendees(const std::vector<UString>& urls, uint16_t state = TwParticipantState::kNeedsAction) {
    TwParticipantList list;
    for (const UString& url : urls) {
        TwParticipant p;
        p.ResourceUid.Set(url);
        p.Role = TwParticipantRole::kAttendee;
        p.State = state;
        p.UpdateCalendar = 1;
        list.Append(p);
    }
    TwValueHolder h;
    InsertParticipantList(h, list);
    return h;
}

// The Owner value of an item organised from the calendar url.
inline TwValueHolder Organiser(const UString& url) {
    TwParticipant owner;
    owner.ResourceUid.Set(url);
    owner.Role = TwParticipantRole::kOrganiser;
    TwValueHolder h;
    InsertParticipant(h, owner);
    return h;
}

// A filter for the item of that uid.
inline TwPropertySetQuery ByUid(const UString& uid) {
    TwPropertySetQuery filter;
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = UString(u"Uid");
    term->Operator = 2;
    term->Value = Text(uid);
    return filter;
}

// The calendar URL of login on the server at 127.0.0.1:port.
inline UString CalendarUrl(const std::string& port, const UString& login) {
    UString url;
    MakeScheduleUrl(url, UString(u"127.0.0.1"), binding::Wide(port), login, UString());
    return url;
}

// The interoperability password the servers of the peer tests share.
inline constexpr char kPeerPassword[] = "peer-secret-4711";

// Ports free now for a server and the peer it lists.
inline void FreePeerPorts(std::string& server, std::string& peer) {
    const std::vector<std::string> ports = test_support::FreePorts(2);
    ASSERT_EQ(ports.size(), 2u);
    server = ports[0];
    peer = ports[1];
}

// The settings of a server on 127.0.0.1 that lists the peer at
// 127.0.0.1:peerPort, sharing password with it.
inline std::vector<std::pair<std::string, std::string>> PeerSettings(const std::string& peerPort,
                                                                     const std::string& password = kPeerPassword) {
    return {{"HostName", "127.0.0.1"},
            {"InteroperabilityPassword", password},
            {"PeerServers", "127.0.0.1:" + peerPort}};
}

// The reply state of the participant at url in an item's values; -1 without one.
inline int StateOf(const TwPropertyValueList& values, const UString& url) {
    const TwValueHolder* h = FindPropertyValueByName(values, UString(u"Participants"));
    if (h == nullptr || h->GetValue() == nullptr) return -1;
    const auto* list = static_cast<const TwValueList*>(h->GetValue());
    for (uint16_t i = 0; i < list->Count(); ++i) {
        const auto* p = static_cast<const TwParticipant*>(list->GetObject(i));
        if (p != nullptr && p->ResourceUid.IsSet() && *p->ResourceUid.Get() == url) return p->State;
    }
    return -1;
}

// The first start of a server makes its storage (on port when given); users
// go in after it.
inline void MakeStorage(const std::filesystem::path& config, const std::filesystem::path& data,
                        const std::string& port = test_support::FreePort()) {
    std::filesystem::create_directories(config);
    test_support::ServerProcess first(config, data, port);
    ASSERT_TRUE(first.Ready()) << first.ReadAll();
    ASSERT_EQ(first.Stop(), 0) << first.Output();
}

// Writes the records into the storage of data (the server must not run),
// their passwords hashed at cost (by default the cheapest).
inline void AddUsers(const std::filesystem::path& data, const std::vector<UserRecord>& users,
                     TwPasswordHashCost cost = {1, 8192}) {
    const TwPasswordHashCost saved = GetPasswordHashCost();
    ASSERT_TRUE(SetPasswordHashCost(cost));
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    ASSERT_EQ(root->Open((data / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    TwStoredContainer resources(UString(u"Resources"), root->OpenSubStorage("data")->OpenSubStorage("Resources"),
                                GetTwResourceClass());
    ASSERT_EQ(resources.GetLoadError(), 0u) << resources.GetLoadErrorText();
    for (const UserRecord& user : users) {
        TwResource hashed;
        ASSERT_TRUE(SetResourcePassword(hashed, user.password));
        TwPropertyValueList values;
        AppendPropertyValue(values, UString(u"Uid"), Text(user.uid));
        AppendPropertyValue(values, UString(u"Login"), Text(user.login));
        AppendPropertyValue(values, UString(u"Name"), Text(user.name.IsEmpty() ? user.login : user.name));
        if (!hashed.Password.IsEmpty()) AppendPropertyValue(values, UString(u"Password"), Text(hashed.Password));
        if (!user.email.IsEmpty()) AppendPropertyValue(values, UString(u"EMail"), Text(user.email));
        for (const auto& [name, on] : user.flags) {
            TwValueHolder flag;
            InsertBool(flag, on);
            AppendPropertyValue(values, UString(name), flag);
        }
        resources.ResolveValueHandles(values);
        ASSERT_NE(resources.InsertObject(values), nullptr);
    }
    ASSERT_TRUE(SetPasswordHashCost(saved));
}

// The flags of an administrator who may remove others' items.
inline std::vector<std::pair<const char16_t*, bool>> AdministratorFlags() {
    return {{u"IsAdministrator", true}, {u"MayRemoveForeignItems", true}};
}

// A client's connection and the data view it got. The proxies go before the
// connection they ride on.
struct Client {
    Reference<binding::XConnection> connection;
    Reference<binding::XInstanceProvider> provider;
    Reference<XRemoteScheduleDataView> view;

    Client() = default;
    Client(Client&& other) noexcept { *this = std::move(other); }
    Client& operator=(Client&& other) noexcept {
        Drop();
        view = std::move(other.view);
        provider = std::move(other.provider);
        connection = std::move(other.connection);
        return *this;
    }
    ~Client() { Drop(); }
    void Drop() {
        view.Clear();
        provider.Clear();
        connection.Clear();
    }
};

// A connection to the server at url with its data view, not logged in; no
// view when the server cannot be reached.
inline Client Connect(const std::string& url) {
    Client client;
    client.connection = binding::QueryConnection(
        binding::ServiceManager::Instance().CreateInstance(binding::kConnectionService).get());
    if (!client.connection || !client.connection->connect(binding::Wide(url), u"", u"")) return {};
    client.provider = client.connection->getInstanceProvider();
    if (!client.provider) return {};
    QueryXRemoteScheduleDataView(client.view, client.provider->getInstance(u"kelvarn.schedule.DataView").get());
    return client;
}

// One change of the given type for the item uid, its Uid among the values.
inline TwPropertySetUpdateList Change(uint16_t type, const UString& uid,
                                      std::initializer_list<std::pair<const char16_t*, TwValueHolder>> values) {
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = uid;
    change->Type = type;
    AppendPropertyValue(change->Values, UString(u"Uid"), Text(uid));
    for (const auto& [name, value] : values) AppendPropertyValue(change->Values, UString(name), value);
    return changes;
}

inline TwPropertyNameList Names(std::initializer_list<const char16_t*> names) {
    TwPropertyNameList out;
    for (const char16_t* name : names) out.Append()->PropertyName = UString(name);
    return out;
}

// The items a test of a client that stops reading inserts: uid "item<i>",
// its title that uid and then one letter up to length characters.
inline std::u16string LongItemUid(size_t i) {
    const std::string text = "item" + std::to_string(i);
    return std::u16string(text.begin(), text.end());
}
inline std::u16string LongItemTitle(size_t i, size_t length) {
    std::u16string title = LongItemUid(i);
    title.resize(length, static_cast<char16_t>(u'a' + i % 26));
    return title;
}

// How inserting such items went: the inserts answered and the longest wait
// for an answer.
struct LongItemsInserted {
    bool allAnswered = false;
    size_t answered = 0;
    int64_t longestMs = 0;
};

// Inserts count such items into owner's events through view, on a thread of
// its own, and waits for every answer at most four minutes, only a guard
// against a hang: when one did not come, a failure is added, end() must end
// the call (by stopping the server) and the thread is waited for.
inline LongItemsInserted InsertLongItems(XRemoteScheduleDataView& view, const UString& owner, size_t count,
                                         size_t length, const std::function<void()>& end) {
    std::atomic<size_t> answered{0};
    std::atomic<int64_t> longestMs{0};
    auto inserting = std::async(std::launch::async, [&] {
        for (size_t i = 0; i < count; ++i) {
            const std::u16string uid = LongItemUid(i);
            const auto started = std::chrono::steady_clock::now();
            view.updateContainer(UString(u"Client.Rights.Events"), owner,
                                 Change(TwPropertySetUpdate::kInsert, UString(uid),
                                        {{u"Title", Text(UString(LongItemTitle(i, length)))}}));
            const auto took = std::chrono::steady_clock::now() - started;
            longestMs = std::max<int64_t>(longestMs, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
            ++answered;
        }
    });
    LongItemsInserted inserted;
    if (inserting.wait_for(std::chrono::minutes(4)) != std::future_status::ready) {
        ADD_FAILURE() << "an insert was not answered after " << answered << " were";
        end();
        inserting.wait();
    } else {
        try {
            inserting.get();
            inserted.allAnswered = true;
        } catch (...) {
            ADD_FAILURE() << "an insert failed after " << answered << " were answered";
        }
    }
    inserted.answered = answered;
    inserted.longestMs = longestMs;
    return inserted;
}

}  // namespace twserver_test
