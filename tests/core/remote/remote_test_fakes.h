// In-process stand-ins for the remote tests: a small registered object class
// with a title and a hidden property, a data view that records what the core
// calls on it, a send-protocol provider with its write target, and a change
// listener that records events.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/remote/XRemoteScheduleDataView.h"
#include "core/remote/XScheduleSendProtocol.h"
#include "core/remote/XScheduleWriteContainer.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "tests/core/remote/null_data_view.h"

namespace remote_test {

// "RemoteTestItem": Title (UString, the title), Count (INT32), Secret
// (UString, hidden from peers).
struct TestItem : TwObject {
    static constexpr const char16_t* kClassName = u"RemoteTestItem";
    static constexpr uint32_t kClassVersion = 1;
    static constexpr const char16_t* kTitleProperty = u"Title";
    using ParentStruct = void;
    // Gives the one descriptor of the class, built on the first call and shared from then on. It
    // does not initialise the descriptor; Class() does that.
    static TwObjectClass* StaticDescriptor() {
        static TwStructClass<TestItem> cls;
        return &cls;
    }
    // Use this where the properties are needed, since it runs EnsureInitialized before handing out
    // the descriptor. GetClass() returns the same pointer without that step.
    static TwObjectClass* Class() {
        StaticDescriptor()->EnsureInitialized();
        return StaticDescriptor();
    }
    static std::span<const TwStructProperty<TestItem>> Properties() {
        // The array is static because the returned span only points into it. The order of the rows
        // matters: the handle constants below count them from 0.
        static const std::array rows{
            TwStructMember<&TestItem::Title>(u"Title", &GetUStringType),
            TwStructMember<&TestItem::Count>(u"Count", &GetInt32Type),
            TwStructMember<&TestItem::Secret>(u"Secret", &GetUStringType, TwPropertyFlags::kHidden),
        };
        return rows;
    }
    TwObjectClass* GetClass() const override { return StaticDescriptor(); }

    binding::UString Title;
    int32_t Count = 0;
    binding::UString Secret;
};

// These repeat the row order in Properties(): Title 0, Count 1, Secret 2. Moving or inserting a
// row there means changing them too.
inline constexpr uint16_t kTitleHandle = 0;
inline constexpr uint16_t kCountHandle = 1;
inline constexpr uint16_t kSecretHandle = 2;

// Implements the operations the core calls on another server's data view and
// records their arguments; the rest are never called by these tests.
class FakeDataView final : public NullDataView {
public:
    void loginByUid(const UString& uid, const UString& password) override {
        calls.push_back(u"loginByUid " + uid + u" " + password);
    }
    void setTimeZone(const UString& zone) override { calls.push_back(u"setTimeZone " + zone); }
    // Records only the path; user, filter and names are dropped. The listener is kept so that a
    // test can send updates through it later.
    int32_t createQuery(const UString& path, const UString&, const TwPropertySetQuery&, const TwPropertyNameList&,
                        const binding::Reference<XQueryListener>& listener) override {
        calls.push_back(u"createQuery " + path);
        // The parameter hides the member of the same name, hence this->. A second query replaces
        // the listener of the first.
        this->listener = listener;
        return 0x8001;
    }
    void coreReleaseQuery(int32_t handle) override {
        calls.push_back(u"coreReleaseQuery " + binding::Wide(std::to_string(handle)));
    }
    // Appends one entry with fixed contents to whatever the list already holds. If Append gives
    // null, the list stays as it was and only the call is recorded.
    void query(TwPropertySetUpdateList& out, const UString& path, const UString&, const TwPropertySetQuery&,
               const TwPropertyNameList&) override {
        calls.push_back(u"query " + path);
        if (TwPropertySetUpdate* entry = out.Append()) {
            entry->Uid = u"found";
            entry->Type = 2;
        }
    }

    // One text per call, in call order, with the operation's name first.
    std::vector<UString> calls;
    binding::Reference<XQueryListener> listener;
};

// What one Write call passed on; values is the length of the sequence, not its contents.
struct WrittenMessage {
    uint16_t kind;
    binding::UString uid;
    size_t values;
};

// A write target that only logs. The log belongs to whoever created it and must outlive the
// container, which a caller may hold longer than the provider that made it.
class FakeWriteContainer final : public binding::RemoteObject, public XScheduleWriteContainer {
public:
    explicit FakeWriteContainer(std::vector<WrittenMessage>& log) : log_(log) {}
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == GetRikXScheduleWriteContainer()) {
            out.Set(static_cast<XScheduleWriteContainer*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void Write(uint16_t kind, const binding::UString& uid, const binding::Sequence& values) override {
        log_.push_back({kind, uid, values.Length()});
    }

private:
    std::vector<WrittenMessage>& log_;
};

// Hands out a target only for calendars whose URL holds "known"; records
// every request as "url|container".
class FakeSendProtocol final : public binding::RemoteObject, public XScheduleSendProtocol {
public:
    // Keeps references to both logs and passes written on to the targets it creates, so writes
    // through several targets end up in one vector.
    FakeSendProtocol(std::vector<binding::UString>& requests, std::vector<WrittenMessage>& written)
        : requests_(requests), written_(written) {}
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == GetRikXScheduleSendProtocol()) {
            out.Set(static_cast<XScheduleSendProtocol*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void GetWriteContainer(binding::Reference<XScheduleWriteContainer>& out, const binding::UString& url,
                           const binding::UString& container) override {
        // Logged before the decision, so refused requests count as well.
        requests_.push_back(url + u"|" + container);
        // Cleared first, so that a refusal leaves no target even if the caller passed a filled
        // reference.
        out.Clear();
        if (url.Find(u"known") != binding::UString::kNotFound) out = tools::Make<FakeWriteContainer>(written_);
    }

private:
    std::vector<binding::UString>& requests_;
    std::vector<WrittenMessage>& written_;
};

// Several listeners can share one log, where their tags tell them apart and the order of the lines
// shows who was called first. events holds only what this listener received.
class RecordingListener final : public binding::RemoteObject, public binding::XPropertyChangeListener {
public:
    explicit RecordingListener(std::string tag, std::vector<std::string>& log) : tag_(std::move(tag)), log_(log) {}
    void disposing(const binding::EventObject&) override { log_.push_back(tag_ + " disposing"); }
    // With the tag "a", a change of Title with handle 0 and a source set logs "a Title 0 sourced";
    // without a source the last word is missing.
    void propertyChange(const binding::PropertyChangeEvent& event) override {
        log_.push_back(tag_ + " " + binding::Narrow(event.propertyName) + " " +
                       std::to_string(event.propertyHandle) + (event.source ? " sourced" : ""));
        // The full event is copied as well, for checks on what the log line leaves out.
        events.push_back(event);
    }
    std::vector<binding::PropertyChangeEvent> events;

private:
    std::string tag_;
    std::vector<std::string>& log_;
};

}  // namespace remote_test
