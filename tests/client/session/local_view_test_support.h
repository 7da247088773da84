// Pieces of the local data view tests: a server view wrapper that fails calls
// as a lost connection does (RbSystemException before forwarding, or after
// it when the reply is lost) and records what it was asked; a connection
// context that hands out wrapped views of one in-process server; a test clock
// for the reconnection gate; and a query listener that records the record
// types it hears.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "client/session/LocalDataView.h"
#include "client/session/TwCantConnectException.h"
#include "client/session/TwServerConnectionLink.h"
#include "core/dataview/TwDataView.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/application.h"
#include "tests/core/dataview/view_test_support.h"
#include "tests/core/remote/query_listener_base.h"

namespace ldvtest {

using binding::UString;

class FlakyView final : public binding::RemoteObject, public XRemoteScheduleDataView {
public:
    explicit FlakyView(binding::Reference<XRemoteScheduleDataView> inner) : inner_(std::move(inner)) {}

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == GetRikXRemoteScheduleDataView()) {
            out.Set(static_cast<XRemoteScheduleDataView*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    // Every later call fails before it reaches the server.
    std::atomic<bool> dead{false};
    // The next call of the operation named reaches the server, then fails.
    std::string loseReplyOf;
    // Every later call answers that the container does not exist.
    std::atomic<bool> missingContainer{false};
    // Logins are refused as a changed password is.
    bool refuseLogins = false;

    // Names of the operations called, in order, and every property name a
    // query or live query asked for.
    std::vector<std::string> Calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    std::vector<std::string> AskedNames() {
        std::lock_guard guard(lock_);
        return names_;
    }
    size_t CountOf(const std::string& op) {
        std::lock_guard guard(lock_);
        size_t n = 0;
        for (const std::string& c : calls_) n += c == op;
        return n;
    }
    const TwPropertySetUpdateList& LastChanges() const { return lastChanges_; }
    // The listener of the index-th live query opened here.
    binding::Reference<XQueryListener> Listener(size_t index) {
        std::lock_guard guard(lock_);
        return listeners_.at(index);
    }

    void login(const UString& l, const UString& p) override {
        Pass("login", [&] {
            if (refuseLogins) throw binding::AccessDeniedException(UString(u"refused"));
            inner_->login(l, p);
        });
    }
    void loginByUid(const UString& u, const UString& p) override {
        Pass("loginByUid", [&] {
            if (refuseLogins) throw binding::AccessDeniedException(UString(u"refused"));
            inner_->loginByUid(u, p);
        });
    }
    void reflectType(const UString& a, const UString& b, TwPropertyInfxList& out) override {
        Pass("reflectType", [&] { inner_->reflectType(a, b, out); });
    }
    void setTimeZone(const UString& z) override { Pass("setTimeZone", [&] { inner_->setTimeZone(z); }); }
    tools::DateTime convertFromTimeZone(const UString& z, const tools::DateTime& d) override {
        tools::DateTime r;
        Pass("convertFromTimeZone", [&] { r = inner_->convertFromTimeZone(z, d); });
        return r;
    }
    tools::DateTime convertToTimeZone(const UString& z, const tools::DateTime& d) override {
        tools::DateTime r;
        Pass("convertToTimeZone", [&] { r = inner_->convertToTimeZone(z, d); });
        return r;
    }
    bool lockObject(const UString& a, const UString& b, const UString& c) override {
        bool r = false;
        Pass("lockObject", [&] { r = inner_->lockObject(a, b, c); });
        return r;
    }
    void unlockObject(const UString& a, const UString& b, const UString& c) override {
        Pass("unlockObject", [&] { inner_->unlockObject(a, b, c); });
    }
    bool lockContainer(const UString& a, const UString& b) override {
        bool r = false;
        Pass("lockContainer", [&] { r = inner_->lockContainer(a, b); });
        return r;
    }
    void unlockContainer(const UString& a, const UString& b) override {
        Pass("unlockContainer", [&] { inner_->unlockContainer(a, b); });
    }
    uint16_t getAccessMode(const UString& a, const UString& b) override {
        uint16_t r = 0;
        Pass("getAccessMode", [&] { r = inner_->getAccessMode(a, b); });
        return r;
    }
    void updateContainer(const UString& a, const UString& b, const TwPropertySetUpdateList& c) override {
        Pass("updateContainer", [&] {
            lastChanges_ = c;
            inner_->updateContainer(a, b, c);
        });
    }
    void createFromTemplate(const UString& a, const UString& b, const UString& c, const UString& d, const UString& e,
                            const TwPropertyValueList& f) override {
        Pass("createFromTemplate", [&] { inner_->createFromTemplate(a, b, c, d, e, f); });
    }
    int32_t createQuery(const UString& a, const UString& b, const TwPropertySetQuery& q, const TwPropertyNameList& n,
                        const binding::Reference<XQueryListener>& l) override {
        int32_t r = -1;
        Pass("createQuery", [&] {
            Note(n);
            {
                std::lock_guard guard(lock_);
                listeners_.push_back(l);
            }
            r = inner_->createQuery(a, b, q, n, l);
        });
        return r;
    }
    void coreReleaseQuery(int32_t h) override { Pass("coreReleaseQuery", [&] { inner_->coreReleaseQuery(h); }); }
    void query(TwPropertySetUpdateList& out, const UString& a, const UString& b, const TwPropertySetQuery& q,
               const TwPropertyNameList& n) override {
        Pass("query", [&] {
            Note(n);
            inner_->query(out, a, b, q, n);
        });
    }
    void removeRecurrency(const UString& a, const UString& b, const UString& c, const UString& d) override {
        Pass("removeRecurrency", [&] { inner_->removeRecurrency(a, b, c, d); });
    }
    binding::Reference<XRemoteScheduleDataView> clone() override {
        binding::Reference<XRemoteScheduleDataView> r;
        Pass("clone", [&] { r = inner_->clone(); });
        return r;
    }
    binding::Sequence getOptions() override {
        binding::Sequence r(binding::PropertyValueType());
        Pass("getOptions", [&] { r = inner_->getOptions(); });
        return r;
    }
    void setOptions(const binding::Sequence& o) override { Pass("setOptions", [&] { inner_->setOptions(o); }); }

private:
    template <class F>
    void Pass(const char* op, F&& forward) {
        bool loseReply = false;
        {
            std::lock_guard guard(lock_);
            calls_.push_back(op);
            if (loseReplyOf == op) {
                loseReply = true;
                loseReplyOf.clear();
            }
        }
        if (dead.load()) throw binding::RbSystemException(UString(u"the connection is gone"));
        if (missingContainer.load()) throw binding::ContainerNotExistsException(UString(u"no such container"));
        forward();
        if (loseReply) throw binding::RbSystemException(UString(u"the reply was lost"));
    }
    void Note(const TwPropertyNameList& n) {
        std::lock_guard guard(lock_);
        for (uint16_t i = 0; i < n.Count(); ++i) names_.push_back(binding::Narrow(n.At(i)->PropertyName));
    }

    binding::Reference<XRemoteScheduleDataView> inner_;
    std::mutex lock_;
    std::vector<std::string> calls_;  // guarded by lock_
    std::vector<std::string> names_;  // guarded by lock_
    TwPropertySetUpdateList lastChanges_;
    std::vector<binding::Reference<XQueryListener>> listeners_;  // guarded by lock_
};

// A connection context over one in-process server: each open is a new data
// view of the server behind a new FlakyView.
class FakeConnection final : public TwServerConnectionLink {
public:
    explicit FakeConnection(TwScheduleServer* server) : server_(server) {}

    void CheckConnection() override { ++checks; }
    binding::Reference<XRemoteScheduleDataView> OpenServerDataView() override {
        ++opens;
        if (refuse) throw TwCantConnectException(UString(u"no server"));
        binding::Reference<TwDataView> view = tools::Make<TwDataView>();
        if (remote) view->MarkRemote();
        view->Attach(server_);
        auto flaky = tools::Make<FlakyView>(binding::Reference<XRemoteScheduleDataView>(view.get()));
        flaky->refuseLogins = refuseLogins;
        flaky->dead = deadOnOpen;
        views.push_back(flaky);
        return binding::Reference<XRemoteScheduleDataView>(flaky.get());
    }
    void GetServerPath(TwCalendarServerPath& out) override { out.Login = UString(u"from the context"); }
    UString GetTimeZoneUid() override { return timeZone; }

    FlakyView& Last() { return *views.back(); }

    int checks = 0;
    int opens = 0;
    bool refuse = false;
    bool refuseLogins = false;
    bool deadOnOpen = false;  // the views it opens have lost their connection already
    bool remote = false;      // they are offered to peers: each login takes a session place
    UString timeZone;
    std::vector<binding::Reference<FlakyView>> views;

private:
    TwScheduleServer* server_;
};

// The reconnection gate's clock: tests move it on by hand.
inline std::atomic<uint32_t> gTestNow{100000};
inline uint32_t TestClock() { return gTestNow.load(); }
// Moves the clock past the gate's interval.
inline void PassInterval() { gTestNow.fetch_add(LocalDataView::kReconnectInterval); }

// Records each list a live query hands over as its record types ("2,2,4").
class TypeListener final : public remote_test::QueryListenerBase {
public:
    void updateQuery(const TwPropertySetUpdateList& changes) override {
        std::string types;
        for (uint16_t i = 0; i < changes.Count(); ++i) {
            types += (types.empty() ? "" : ",") + std::to_string(changes.At(i)->Type);
        }
        std::lock_guard guard(lock_);
        lists_.push_back(types);
        arrived_.notify_all();
    }
    // Waits for n lists in all, then hands them over and forgets them.
    std::vector<std::string> Take(size_t n) {
        std::unique_lock guard(lock_);
        arrived_.wait(guard, [&] { return lists_.size() >= n; });
        return std::exchange(lists_, {});
    }

private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::string> lists_;  // guarded by lock_
};

// The view test fixture with the test clock in place.
class LocalViewTest : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        LocalDataView::SetClock(&TestClock);
        PassInterval();
    }
    // A case run after others in one program may find the GUI started by
    // them: hand-offs of its views then wait for this thread's loop.
    void TearDown() override {
        DrainUserViews();
        LocalDataView::SetClock(nullptr);
        ViewTest::TearDown();
    }

    // Hand-offs of closed user views wait for the GUI thread: runs it until
    // the views have let go of the server (or the loop has ended or never
    // started).
    void DrainUserViews() {
        while (server_ && server_->RefCount() > 1) {
            bool drained = false;
            if (gui::Application::PostUserEvent([&](uint32_t) { drained = true; }) == 0) break;
            gui::Application::RunUntil([&] { return drained; });
        }
    }

    // A local data view attached to a fresh view of link, as the context
    // makes it.
    binding::Reference<LocalDataView> Connect(const std::shared_ptr<FakeConnection>& link) {
        auto local = tools::Make<LocalDataView>();
        local->Attach(link->OpenServerDataView(), link);
        return local;
    }
};

}  // namespace ldvtest
