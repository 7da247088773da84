// The desktop's view of a dispatcher: one adapter per dispatcher, one
// counted forwarder per desktop listener, status events with the state's
// value as an any, and disposing calls when the dispatcher goes, after
// which the adapter does nothing and frees nothing twice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwDesktopDispatchAdapter.h"
#include "frame_test_support.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::Reference;
using frame_test::FakeDispatcher;

// Drives one adapter from both ends: tests call it through the desktop's dispatch interface, then
// read what two recording listeners received, while the fake dispatcher behind it supplies the
// states. The fixture's three commands differ on purpose: .rox:tw/beamer holds a bool, .rox:Title
// a string, and .rox:tw/back is disabled and has no value. Listeners store status events and
// disposing sources, and can run a test's hook during disposing, so a test can act in the middle
// of the dispatcher's destruction.
class FakeDesktopListener : public binding::RemoteObject, public desktop::XStatusListener {
public:
    // Both keys get the same XStatusListener pointer, since that interface also takes the
    // disposing call; the base class handles other keys.
    bool queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) override {
        if (key == desktop::StatusListenerKey() || key == binding::keys::kXEventListener) {
            out = Reference<binding::XInterface>(static_cast<desktop::XStatusListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void disposing(const binding::EventObject& event) override {
        // The source is stored before the hook runs, so a hook may clear disposed and leave it
        // empty, which the last test relies on.
        disposed.push_back(event.source);
        if (onDisposing) onDisposing();
    }
    void statusChanged(const desktop::StatusEvent& event) override {
        events.push_back(event);
        // Overwritten by each event, so this tells only whether the latest one arrived under the
        // lock.
        lockHeld = gui::Application::GetGlobalLock().IsHeldByCurrentThread();
    }

    std::vector<desktop::StatusEvent> events;
    std::vector<Reference<binding::XInterface>> disposed;
    std::function<void()> onDisposing;
    bool lockHeld = false;
};

desktop::Url Url(const char16_t* text) {
    return desktop::Url{binding::UString(text)};
}

class DesktopAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        dispatcher_ = std::make_unique<FakeDispatcher>();
        dispatcher_->SetChecked(u".rox:tw/beamer", true);
        binding::UString title(u"Week 12");
        InsertUString(dispatcher_->commands[".rox:Title"].value, title);
        dispatcher_->Set(u".rox:tw/back", false);
        // This counted reference keeps the adapter alive after dispatcher_ is reset, as a desktop
        // holding on to it would.
        adapter_ = Reference<desktop::XDispatch>(dispatcher_->GetDesktopAdapter()->GetDispatch());
    }

    // Events and disposing calls hold the adapter, which holds the
    // listeners: a desktop lets go of them, and so does the test.
    void TearDown() override {
        // Forwarders still registered are disposed here, after the test body has returned. A test
        // whose disposing hook captures its own locals must therefore reset the dispatcher itself.
        dispatcher_.reset();
        for (FakeDesktopListener* l : {listener_.get(), other_.get()}) {
            l->events.clear();
            l->disposed.clear();
            l->onDisposing = nullptr;
        }
        adapter_.Clear();
    }

    // The cast is unchecked and holds because SetUp filled adapter_ from this dispatcher's own
    // adapter; it gives null once adapter_ is cleared.
    TwDesktopDispatchAdapter* Adapter() { return static_cast<TwDesktopDispatchAdapter*>(adapter_.get()); }

    Reference<FakeDesktopListener> listener_ = tools::Make<FakeDesktopListener>();
    Reference<FakeDesktopListener> other_ = tools::Make<FakeDesktopListener>();
    std::unique_ptr<FakeDispatcher> dispatcher_;
    Reference<desktop::XDispatch> adapter_;
};

TEST_F(DesktopAdapterTest, OneAdapterPerDispatcherAnsweringTheDispatchKey) {
    EXPECT_EQ(dispatcher_->GetDesktopAdapter(), Adapter());
    EXPECT_TRUE(binding::QueryInterface(adapter_.get(), desktop::DispatchKey()));
    EXPECT_TRUE(binding::QueryInterface(adapter_.get(), binding::keys::kXComponent));
    bool locked = false;
    dispatcher_->onExecute = [&](const binding::UString&) {
        locked = gui::Application::GetGlobalLock().IsHeldByCurrentThread();
    };
    adapter_->dispatch(Url(u".rox:tw/beamer"), binding::Sequence());
    EXPECT_EQ(dispatcher_->executed, std::vector<std::string>{".rox:tw/beamer"});
    EXPECT_TRUE(locked);  // the desktop's calls run under the GUI lock
    // Adding a listener reports the current state within the call, so lockHeld is already set on
    // return. The check after it shows that the adapter gave the lock back.
    adapter_->addStatusListener(listener_, Url(u".rox:tw/beamer"));
    EXPECT_TRUE(listener_->lockHeld);
    EXPECT_FALSE(gui::Application::GetGlobalLock().IsHeldByCurrentThread());
}

TEST_F(DesktopAdapterTest, ForwarderCountsItsUrls) {
    adapter_->addStatusListener(listener_, Url(u".rox:tw/beamer"));
    EXPECT_EQ(listener_->events.size(), 1u);  // at once
    adapter_->addStatusListener(listener_, Url(u".rox:Title"));
    EXPECT_EQ(listener_->events.size(), 2u);
    ASSERT_EQ(Adapter()->GetForwarderCount(), 1u);
    // Two URLs of one listener share a single forwarder, whose count goes from 1 to 2 instead of a
    // second forwarder being made.
    EXPECT_EQ(Adapter()->FindExistingForwarder(listener_.get())->GetCount(), 2);

    adapter_->removeStatusListener(listener_, Url(u".rox:Title"));
    EXPECT_EQ(Adapter()->FindExistingForwarder(listener_.get())->GetCount(), 1);
    // Two events came from the two additions, and this adds one for the beamer, making 3. A title
    // still registered would have made it 4.
    dispatcher_->Invalidate(u"*");
    EXPECT_EQ(listener_->events.size(), 3u);  // only the beamer is still heard

    adapter_->removeStatusListener(other_, Url(u".rox:Title"));  // never added: skipped
    EXPECT_EQ(Adapter()->FindExistingForwarder(other_.get()), nullptr);
    // An empty URL drops the listener whatever its count, and the forwarder goes with it, so the
    // next invalidation leaves the events at 3.
    adapter_->removeStatusListener(listener_, Url(u""));
    EXPECT_EQ(Adapter()->GetForwarderCount(), 0u);
    dispatcher_->Invalidate(u"*");
    EXPECT_EQ(listener_->events.size(), 3u);
}

TEST_F(DesktopAdapterTest, EventsCarryTheStateAsAnAny) {
    adapter_->addStatusListener(listener_, Url(u".rox:tw/beamer"));
    adapter_->addStatusListener(listener_, Url(u".rox:Title"));
    adapter_->addStatusListener(listener_, Url(u".rox:tw/back"));
    // Each addition reports at once, so the events lie in the order of the calls: 0 is the beamer,
    // 1 the title, 2 the disabled command.
    ASSERT_EQ(listener_->events.size(), 3u);
    const desktop::StatusEvent& beamer = listener_->events[0];
    EXPECT_TRUE(desktop::IsSameObject(beamer.source.get(), adapter_.get()));
    EXPECT_EQ(binding::Narrow(beamer.FeatureURL.Complete), ".rox:tw/beamer");
    EXPECT_TRUE(beamer.IsEnabled);
    bool checked = false;
    EXPECT_TRUE(beamer.State.GetBool(checked));
    EXPECT_TRUE(checked);
    binding::UString title;
    EXPECT_TRUE(listener_->events[1].State.GetString(title));
    EXPECT_EQ(binding::Narrow(title), "Week 12");
    EXPECT_FALSE(listener_->events[2].IsEnabled);
    EXPECT_TRUE(listener_->events[2].State.IsVoid());
}

TEST_F(DesktopAdapterTest, DestroyedDispatcherDisposesEachListenerOnce) {
    adapter_->addStatusListener(listener_, Url(u".rox:tw/beamer"));
    adapter_->addStatusListener(other_, Url(u".rox:Title"));
    // A second URL for other_ raises its forwarder's count, yet the listener must still be told of
    // the disposal only once.
    adapter_->addStatusListener(other_, Url(u".rox:tw/back"));
    // Drops the events sent on adding, so that any event found later must have come from the
    // destruction.
    listener_->events.clear();
    other_->events.clear();
    std::vector<std::string> order;
    listener_->onDisposing = [&] { order.push_back("first"); };
    other_->onDisposing = [&] { order.push_back("second"); };
    dispatcher_.reset();
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));  // last forwarder first
    ASSERT_EQ(listener_->disposed.size(), 1u);
    ASSERT_EQ(other_->disposed.size(), 1u);
    EXPECT_TRUE(desktop::IsSameObject(listener_->disposed[0].get(), adapter_.get()));
    EXPECT_TRUE(listener_->events.empty());  // no final notice reaches a forwarder
    EXPECT_TRUE(other_->events.empty());

    // The desktop may keep the adapter: it does nothing any more.
    adapter_->dispatch(Url(u".rox:tw/beamer"), binding::Sequence());
    // On a live adapter this would report a state at once; here the events stay empty.
    adapter_->addStatusListener(listener_, Url(u".rox:tw/beamer"));
    adapter_->removeStatusListener(listener_, Url(u""));
    EXPECT_TRUE(listener_->events.empty());
}

TEST_F(DesktopAdapterTest, DesktopDroppingTheAdapterWhileDisposed) {
    adapter_->addStatusListener(listener_, Url(u".rox:tw/beamer"));
    adapter_->addStatusListener(other_, Url(u".rox:Title"));
    // Each listener drops the desktop's references as it is told; the last
    // one goes with the dispatcher's own hold.
    other_->onDisposing = [&] {
        // other_ has the newer forwarder and is told first, so this removal re-enters the adapter
        // while listener_ still waits for its call. Clearing adapter_ then leaves the source
        // stored in other_->disposed as a reference that keeps the adapter alive.
        adapter_->removeStatusListener(other_, Url(u""));
        adapter_.Clear();
    };
    listener_->onDisposing = [&] { listener_->disposed.clear(); };
    dispatcher_.reset();
    // Exactly one entry: removing the listener inside its own disposing call neither repeats that
    // call nor keeps listener_ from getting its own.
    EXPECT_EQ(other_->disposed.size(), 1u);
    EXPECT_TRUE(listener_->disposed.empty());
    other_->disposed.clear();  // the last references to the adapter
}

}  // namespace
