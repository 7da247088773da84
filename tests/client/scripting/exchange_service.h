// The exchange tests run over the client's real service and cursor: this
// service records what the fixture checks (zones set, calendars opened) and
// passes the rest to a TwService over the view, whose writes wait for the
// server so a test reads what was stored. A test program defines
// EXCHANGE_TEST_SERVICE as ScriptingExchangeService before it includes the
// exchange fixture.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "client/scripting/TwCursor.h"
#include "client/scripting/TwService.h"
#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwCursorDescriptor.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"
#include "tests/core/remote/null_data_view.h"

namespace scripting_test {

// The folder of the exchange tests, whose data files these tests read; read
// here, before the including test names its own folder.
inline std::string ExchangeDataDir() { return std::string(TW_TEST_DATA_DIR) + "/../../core/vcal"; }

// Passes the calls a cursor makes to a real data view; writes wait for it.
class WaitingView final : public remote_test::NullDataView {
public:
    explicit WaitingView(binding::Reference<TwDataView> target) : target_(std::move(target)) {}

    void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) override {
        target_->reflectType(path, uid, out);
    }
    void setTimeZone(const UString& zone) override {
        target_->setTimeZone(zone);
        Wait();
    }
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const binding::Reference<XQueryListener>& listener) override {
        return target_->createQuery(path, uid, query, names, listener);
    }
    void coreReleaseQuery(int32_t handle) override { target_->coreReleaseQuery(handle); }
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override {
        target_->query(out, path, uid, query, names);
    }
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override {
        target_->updateContainer(path, uid, changes);
        Wait();
    }
    binding::Reference<XRemoteScheduleDataView> clone() override {
        const binding::Reference<XRemoteScheduleDataView> copy = target_->clone();
        binding::Reference<TwDataView> local(binding::CastTo<TwDataView>(copy.get()));
        return binding::Reference<XRemoteScheduleDataView>(tools::Make<WaitingView>(local).get());
    }

private:
    void Wait() { target_->GetServer()->GetScheduler()->WaitUntilIdle(); }

    binding::Reference<TwDataView> target_;
};

class ScriptingExchangeService final : public binding::RemoteObject,
                                       public objmodel::XServiceTimeZone,
                                       public objmodel::XCalendarAccessFactory,
                                       public objmodel::XCursorDescriptorFactory,
                                       public objmodel::XServiceClone {
public:
    explicit ScriptingExchangeService(binding::Reference<TwDataView> view)
        : inner_(tools::Make<TwService>(
              binding::Reference<XRemoteScheduleDataView>(tools::Make<WaitingView>(std::move(view)).get()))) {}
    explicit ScriptingExchangeService(binding::Reference<TwService> inner) : inner_(std::move(inner)) {}

    std::vector<binding::UString> zones;
    struct Opened {
        binding::UString containerType;
        int32_t mode;
    };
    std::vector<Opened> opened;

    void setTimeZone(const binding::UString& timeZone) override {
        zones.push_back(timeZone);
        inner_->setTimeZone(timeZone);
    }
    binding::Reference<objmodel::XCursor> openCalendar(const binding::Reference<binding::XPropertyAccessor>& descriptor,
                                                       int32_t mode) override {
        // Opened as TwService opens, with this recording service as the
        // owner, so the opens the exchange makes through getOwner are seen.
        osl::Guard guard(gui::Application::GetGlobalLock());
        TwPropertySet* set = TwPropertySet::CastTo(descriptor.get());
        const auto* d = set != nullptr ? dynamic_cast<const TwCursorDescriptor*>(set->GetWrappedObject()) : nullptr;
        if (d == nullptr) throw binding::IllegalArgumentException(binding::UString(), 0);
        opened.push_back({d->ContainerType, mode});
        const TwObject::Ptr copy = d->Clone();
        const binding::Reference<TwCursor> cursor = tools::Make<TwCursor>();
        binding::Reference<objmodel::XCursor> part(static_cast<objmodel::XCursor*>(cursor.get()));
        cursor->Open(binding::Reference<binding::XInterface>(static_cast<objmodel::XServiceTimeZone*>(this)),
                     inner_->GetDataView(), static_cast<const TwCursorDescriptor&>(*copy), mode);
        return part;
    }
    binding::Reference<binding::XPropertyAccessor> createCursorDescriptor() override {
        return inner_->createCursorDescriptor();
    }
    binding::Reference<objmodel::XServiceClone> clone() override {
        const binding::Reference<objmodel::XServiceClone> copy = inner_->clone();
        binding::Reference<TwService> service(dynamic_cast<TwService*>(copy.get()));
        return binding::Reference<objmodel::XServiceClone>(tools::Make<ScriptingExchangeService>(service).get());
    }
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == objmodel::ServiceTimeZoneKey()) {
            out.Set(static_cast<objmodel::XServiceTimeZone*>(this));
        } else if (key == objmodel::CalendarAccessFactoryKey()) {
            out.Set(static_cast<objmodel::XCalendarAccessFactory*>(this));
        } else if (key == objmodel::CursorDescriptorFactoryKey()) {
            out.Set(static_cast<objmodel::XCursorDescriptorFactory*>(this));
        } else if (key == objmodel::ServiceCloneKey()) {
            out.Set(static_cast<objmodel::XServiceClone*>(this));
        } else {
            return RemoteObject::queryInterface(key, out);
        }
        return true;
    }

private:
    binding::Reference<TwService> inner_;
};

}  // namespace scripting_test
