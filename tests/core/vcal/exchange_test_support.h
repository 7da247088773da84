// A test-only calendar service and cursor over a real data view, shaped as
// the client's will be: the service (time zone, calendar-access factory,
// descriptor factory, clone), the schedule manager that opens it for a
// calendar descriptor, and a cursor that loads rows by query and writes them
// by container updates, waiting for the server after each write. A fixture
// starts a server with the users "a" (alice) and "b" (bob), a view of each
// in UTC, and the manager registered under its service name.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/dataview/MakeUniqueId.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDataView.h"
#include "core/items/TwEvent.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwStruct.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/service_manager.h"
#include "platform/objmodel/calendar_access.h"
#include "tests/core/dataview/view_test_support.h"

namespace exchangetest {

using binding::Reference;
using binding::UString;
using binding::XInterface;
using binding::XPropertyAccessor;

// A calendar descriptor of the client's configuration: the cursors of its
// event and task views, and the view it is opened on.
struct TestCalendar : TwStruct<TestCalendar> {
    static constexpr const char16_t* kClassName = u"ExchangeTestCalendar";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TestCalendar> Properties() {
        static constexpr std::array rows{
            TwStructMember<&TestCalendar::EventCursorDescriptor>(u"EventCursorDescriptor",
                                                                 &TwStructType<TwCursorDescriptor>),
            TwStructMember<&TestCalendar::TaskCursorDescriptor>(u"TaskCursorDescriptor",
                                                                &TwStructType<TwCursorDescriptor>),
            TwStructMember<&TestCalendar::ViewLogin>(u"ViewLogin", &GetUStringType),
        };
        return rows;
    }

    TwCursorDescriptor EventCursorDescriptor;
    TwCursorDescriptor TaskCursorDescriptor;
    UString ViewLogin;
};

inline void WaitForServer(TwDataView& view) { view.GetServer()->GetScheduler()->WaitUntilIdle(); }

inline Reference<XPropertyAccessor> OwnedSet(const TwObject& object) {
    Reference<XPropertyAccessor> out;
    TwPropertySet::GetWrapper(out, static_cast<XInterface*>(nullptr), object.Clone().release(), 1);
    return out;
}

class TestCursor final : public binding::RemoteObject,
                         public objmodel::XCursor,
                         public objmodel::XCursorPosition,
                         public objmodel::XCursorOwner,
                         public objmodel::XCursorDescriptorFactory,
                         public objmodel::XItemCopy {
public:
    TestCursor(Reference<XInterface> owner, Reference<TwDataView> view, const TwCursorDescriptor& descriptor,
               int32_t mode)
        : owner_(std::move(owner)), view_(std::move(view)), descriptor_(descriptor.Clone()) {
        path_ = descriptor.ContainerType;
        if (descriptor.ContainerUid.IsSet()) calendarUid_ = *descriptor.ContainerUid.Get();
        itemClass_ = path_.View().find(u"Task") != std::u16string_view::npos ? TwTask::Class() : TwEvent::Class();
        for (uint16_t i = 0; i < descriptor.PropertyNames.Count(); ++i) {
            names_.Append()->PropertyName = *static_cast<const UString*>(descriptor.PropertyNames.GetObject(i));
        }
        if (!ListContainsName(names_, UString(u"Uid"))) names_.Append()->PropertyName = UString(u"Uid");
        written_ = names_;
        ResolvePropertyNameHandles(itemClass_, written_);
        query_.Type = descriptor.Flags;
        query_.Query = descriptor.Filter;
        current_ = itemClass_->GetDefaultObject()->Clone();
        TwPropertySet::GetWrapper(currentSet_, static_cast<XInterface*>(nullptr), current_.get());
        if (mode != objmodel::open_mode::kLoadNothing) Load();
        if (mode == objmodel::open_mode::kLoadOnce || mode == objmodel::open_mode::kLoadWhole) MoveTo(0);
    }
    ~TestCursor() override {
        currentSet_.Clear();
        current_.reset();  // tells its wrapper
    }

    // Every update the cursor sent, in order.
    std::vector<TwPropertySetUpdate> sent;

    // XCursor
    Reference<XPropertyAccessor> getCurrentRow() override { return currentSet_; }
    bool isOnRow() override { return position_ >= 0 && position_ < Count(); }
    bool isBeforeFirst() override { return position_ < 0; }
    bool isAfterLast() override { return position_ >= Count(); }
    bool isFirst() override { return position_ == 0; }
    bool isLast() override { return Count() == position_ + 1; }
    bool moveFirst() override { return MoveTo(0); }
    bool moveBy(int32_t rows) override { return MoveTo(position_ + rows); }
    bool moveLast() override { return MoveTo(Count() - 1); }
    void insertNewRow() override {
        isEditing_ = isNew_ = true;
        current_->AssignMembers(*itemClass_->GetDefaultObject());
        UString uid;
        MakeUniqueId(uid);
        currentSet_->SetPropertyValue(u"Uid", StringAny(uid));
    }
    void editRow() override { isEditing_ = true; }
    bool updateRow() override {
        if (!isEditing_) return true;
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Type = isNew_ ? TwContainerLayer::UpdateAdded : TwContainerLayer::UpdateChanged;
        if (!isNew_ && isOnRow()) change->Uid = UidOf(*rows_[static_cast<size_t>(position_)]);
        current_->GetPropertyValues(change->Values, &written_);
        Send(changes);
        isEditing_ = isNew_ = false;
        return true;
    }
    bool deleteRow() override {
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Type = TwContainerLayer::UpdateRemoved;
        change->Uid = UidOf(*current_);
        Send(changes);
        return true;
    }
    void cancelRowUpdate() override {
        if (!isEditing_) return;
        isEditing_ = isNew_ = false;
        MoveTo(position_);
    }

    // XCursorPosition, XCursorOwner, XCursorDescriptorFactory, XItemCopy
    int32_t getPosition() override { return position_; }
    bool moveToPosition(int32_t index) override { return MoveTo(index); }
    Reference<XInterface> getOwner() override { return owner_; }
    Reference<XPropertyAccessor> createCursorDescriptor() override { return OwnedSet(*descriptor_); }
    void copyCurrentFrom(const Reference<XInterface>& other) override {
        auto* from = dynamic_cast<TestCursor*>(other.get());
        if (from == nullptr) throw binding::IllegalArgumentException(UString(), 0);
        if (isEditing_) current_->AssignByName(*from->current_);
    }

    bool queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) override {
        if (objmodel::IsCursorKey(key)) return Give<objmodel::XCursor>(out);
        if (key == objmodel::CursorPositionKey()) return Give<objmodel::XCursorPosition>(out);
        if (key == objmodel::CursorOwnerKey()) return Give<objmodel::XCursorOwner>(out);
        if (key == objmodel::CursorDescriptorFactoryKey()) return Give<objmodel::XCursorDescriptorFactory>(out);
        if (key == objmodel::ItemCopyKey()) return Give<objmodel::XItemCopy>(out);
        return RemoteObject::queryInterface(key, out);
    }

private:
    template <class T>
    bool Give(Reference<XInterface>& out) {
        out = Reference<XInterface>(static_cast<T*>(this));
        return true;
    }
    static binding::Any StringAny(const UString& text) {
        binding::Any any;
        any.SetString(text);
        return any;
    }
    static UString UidOf(const TwObject& item) {
        TwValueHolder value;
        item.GetPropertyValue(item.GetClass()->FindProperty(UString(u"Uid")), value);
        UString uid;
        ExtractUString(value, uid);
        return uid;
    }
    int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
    void Load() {
        TwPropertySetUpdateList found;
        view_->query(found, path_, calendarUid_, query_, names_);
        for (uint16_t i = 0; i < found.Count(); ++i) {
            if (found.At(i)->Type != TwContainerLayer::UpdateAdded) continue;
            TwObject::Ptr item = itemClass_->GetDefaultObject()->Clone();
            TwPropertyValueList values = found.At(i)->Values;
            ResolvePropertyValueHandles(itemClass_, values);
            item->SetPropertyValues(values);
            rows_.push_back(std::move(item));
        }
    }
    bool MoveTo(int32_t index) {
        position_ = index;
        if (index < 0 || index >= Count()) return false;
        isEditing_ = isNew_ = false;
        current_->AssignMembers(*rows_[static_cast<size_t>(index)]);
        return true;
    }
    void Send(const TwPropertySetUpdateList& changes) {
        sent.push_back(*changes.At(0));
        view_->updateContainer(path_, calendarUid_, changes);
        WaitForServer(*view_);
    }

    Reference<XInterface> owner_;
    Reference<TwDataView> view_;
    TwObject::Ptr descriptor_;
    UString path_;
    UString calendarUid_;
    TwObjectClass* itemClass_ = nullptr;
    TwPropertyNameList names_;    // as the server resolves them
    TwPropertyNameList written_;  // resolved against the item class
    TwPropertySetQuery query_;
    std::vector<TwObject::Ptr> rows_;
    TwObject::Ptr current_;
    Reference<XPropertyAccessor> currentSet_;
    int32_t position_ = -1;
    bool isNew_ = false;
    bool isEditing_ = false;
};

class TestService final : public binding::RemoteObject,
                          public objmodel::XServiceTimeZone,
                          public objmodel::XCalendarAccessFactory,
                          public objmodel::XCursorDescriptorFactory,
                          public objmodel::XServiceClone {
public:
    explicit TestService(Reference<TwDataView> view) : view_(std::move(view)) {}

    // What was asked of the service, for the tests to check. Cursors hold
    // their service, so it holds none of them.
    std::vector<UString> zones;
    struct Opened {
        UString containerType;
        int32_t mode;
    };
    std::vector<Opened> opened;

    void setTimeZone(const UString& timeZone) override {
        zones.push_back(timeZone);
        view_->setTimeZone(timeZone);
        WaitForServer(*view_);
    }
    Reference<objmodel::XCursor> openCalendar(const Reference<XPropertyAccessor>& descriptor, int32_t mode) override {
        TwPropertySet* local = TwPropertySet::CastTo(descriptor.get());
        const auto* d = local != nullptr ? dynamic_cast<const TwCursorDescriptor*>(local->GetWrappedObject()) : nullptr;
        if (d == nullptr) throw binding::IllegalArgumentException(UString(), 0);
        const Reference<TestCursor> cursor =
            tools::Make<TestCursor>(Reference<XInterface>(static_cast<objmodel::XServiceTimeZone*>(this)), view_, *d, mode);
        opened.push_back({d->ContainerType, mode});
        return Reference<objmodel::XCursor>(cursor.get());
    }
    Reference<XPropertyAccessor> createCursorDescriptor() override {
        return OwnedSet(*GetTwCursorDescriptorClass()->GetDefaultObject());
    }
    Reference<objmodel::XServiceClone> clone() override {
        const Reference<XRemoteScheduleDataView> copy = view_->clone();
        Reference<TwDataView> local(binding::CastTo<TwDataView>(copy.get()));
        return Reference<objmodel::XServiceClone>(tools::Make<TestService>(local).get());
    }

    bool queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) override {
        if (key == objmodel::ServiceTimeZoneKey()) return Give<objmodel::XServiceTimeZone>(out);
        if (key == objmodel::CalendarAccessFactoryKey()) return Give<objmodel::XCalendarAccessFactory>(out);
        if (key == objmodel::CursorDescriptorFactoryKey()) return Give<objmodel::XCursorDescriptorFactory>(out);
        if (key == objmodel::ServiceCloneKey()) return Give<objmodel::XServiceClone>(out);
        return RemoteObject::queryInterface(key, out);
    }

private:
    template <class T>
    bool Give(Reference<XInterface>& out) {
        out = Reference<XInterface>(static_cast<T*>(this));
        return true;
    }

    Reference<TwDataView> view_;
};

// The service the fixture opens: the test-only one, or the one a test
// program names before it includes this file (the client's real service).
#ifdef EXCHANGE_TEST_SERVICE
using ExchangeService = EXCHANGE_TEST_SERVICE;
#else
using ExchangeService = TestService;
#endif

// Opens, for a TestCalendar, the service of the view its ViewLogin names.
class TestManager final : public binding::RemoteObject, public objmodel::XServiceAccess {
public:
    std::function<Reference<ExchangeService>(const UString& login)> serviceFor;

    Reference<objmodel::XServiceTimeZone> openServiceByUrl(const UString&, const UString&, const UString&) override {
        return {};
    }
    Reference<objmodel::XServiceTimeZone> openService(const Reference<XPropertyAccessor>& calendar) override {
        TwPropertySet* local = TwPropertySet::CastTo(calendar.get());
        const auto* c = local != nullptr ? dynamic_cast<const TestCalendar*>(local->GetWrappedObject()) : nullptr;
        if (c == nullptr || !serviceFor) return {};
        const Reference<ExchangeService> service = serviceFor(c->ViewLogin);
        return Reference<objmodel::XServiceTimeZone>(service.get());
    }
    bool queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) override {
        if (key == objmodel::ServiceAccessKey()) {
            out = Reference<XInterface>(static_cast<objmodel::XServiceAccess*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
};

class ExchangeTest : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        TwEvent::Class();
        TwTask::Class();
        StartServer();
        if (withUtcRecord_) AddUtc();
        ASSERT_NE(AddUser(u"a", u"alice", u"pa"), nullptr);
        ASSERT_NE(AddUser(u"b", u"bob", u"pb"), nullptr);
        viewA_ = NewView();
        viewA_->login(UString(u"alice"), UString(u"pa"));
        viewB_ = NewView();
        viewB_->login(UString(u"bob"), UString(u"pb"));
        serviceA_ = tools::Make<ExchangeService>(viewA_);
        serviceB_ = tools::Make<ExchangeService>(viewB_);
        manager_ = tools::Make<TestManager>();
        manager_->serviceFor = [this](const UString& login) {
            return login == UString(u"bob") ? serviceB_ : serviceA_;
        };
        const Reference<TestManager> manager = manager_;
        ASSERT_TRUE(binding::ServiceManager::Instance().Register(
            UString(objmodel::kScheduleManagerService),
            [manager] { return Reference<XInterface>(static_cast<objmodel::XServiceAccess*>(manager.get())); }));
    }
    void TearDown() override {
        (void)binding::ServiceManager::Instance().Unregister(UString(objmodel::kScheduleManagerService));
        manager_.Clear();
        serviceA_.Clear();
        serviceB_.Clear();
        viewA_.Clear();
        viewB_.Clear();
        ViewTest::TearDown();
    }

    // The zone record "UTC", which views take when they attach.
    void AddUtc() { AddFixedZone(u"UTC", 0); }
    // False: the server has no "UTC" record, as a local calendar need not.
    bool withUtcRecord_ = true;

    // A zone of one offset for all time, stored in the server's zones as a
    // calendar's zone is.
    TwTimeZone StoreZoneAt(int32_t seconds) {
        TwTimeZone zone;
        zone.Uid = binding::Wide("fixed" + std::to_string(seconds));
        TwTimeZoneInfo* period = zone.TimeZoneInfos.Append();
        period->StartDate = tools::DateTime(tools::Date(1900, 1, 1), tools::Time(0));
        period->Offset = seconds;
        return StoreZone(zone);
    }
    // A zone of New York's rules as the server's default zones have them:
    // -05, and -04 from the second Sunday of March to the first of
    // November, at 02:00.
    TwTimeZone StoreEasternZone() {
        TwTimeZone zone;
        zone.Uid = UString(u"eastern");
        for (const auto& [offset, month, day] : {std::tuple{-5 * 3600, 11, 1}, std::tuple{-4 * 3600, 3, 8}}) {
            TwTimeZoneInfo* period = zone.TimeZoneInfos.Append();
            period->StartDate = tools::DateTime(tools::Date(1, 1, 1), tools::Time(2, 0));
            period->Offset = offset;
            TwRecurrency* rule = period->StartRecurrencies.Append();
            rule->Type = 21;
            rule->ByWeekDay = 1;
            rule->Month = static_cast<uint16_t>(month);
            rule->DayOfMonth = static_cast<uint16_t>(day);
            rule->WeekDay = 7;
        }
        return StoreZone(zone);
    }
    // A zone of two offsets, each from a Sunday on or after a day of a
    // month, by default at 02:00 (as the server's default zones give them),
    // else at the given times, each on its own period's clock: standard
    // from one date, daylight from the other.
    TwTimeZone StoreDaylightZone(const char16_t* uid, int32_t standard, uint16_t standardMonth, uint16_t standardDay,
                                 int32_t daylight, uint16_t daylightMonth, uint16_t daylightDay,
                                 tools::Time standardAt = tools::Time(2, 0), tools::Time daylightAt = tools::Time(2, 0)) {
        TwTimeZone zone;
        zone.Uid = UString(uid);
        for (const auto& [offset, month, day, at] : {std::tuple{standard, standardMonth, standardDay, standardAt},
                                                     std::tuple{daylight, daylightMonth, daylightDay, daylightAt}}) {
            TwTimeZoneInfo* period = zone.TimeZoneInfos.Append();
            period->StartDate = tools::DateTime(tools::Date(1, 1, 1), at);
            period->Offset = offset;
            TwRecurrency* rule = period->StartRecurrencies.Append();
            rule->Type = 21;
            rule->ByWeekDay = 1;
            rule->Month = month;
            rule->DayOfMonth = day;
            rule->WeekDay = 7;
        }
        return StoreZone(zone);
    }
    // Zones whose clocks change at the hours their rules give: Berlin's
    // (+01, +02 from the last Sunday of March at 02:00 to the last of
    // October at 03:00), New York's (-05, -04 from the second Sunday of
    // March at 02:00 to the first of November at 02:00) and Los Angeles's
    // (-08, -07 on the same days). A period begins on its own clock, so
    // daylight time at 03:00, and standard time at 02:00 and 01:00.
    TwTimeZone StoreBerlin() {
        return StoreDaylightZone(u"berlin", 3600, 10, 25, 7200, 3, 25, tools::Time(2, 0), tools::Time(3, 0));
    }
    TwTimeZone StoreNewYork() {
        return StoreDaylightZone(u"new york", -5 * 3600, 11, 1, -4 * 3600, 3, 8, tools::Time(1, 0), tools::Time(3, 0));
    }
    TwTimeZone StoreLosAngeles() {
        return StoreDaylightZone(u"los angeles", -8 * 3600, 11, 1, -7 * 3600, 3, 8, tools::Time(1, 0),
                                 tools::Time(3, 0));
    }
    TwTimeZone StoreZone(const TwTimeZone& zone) {
        TwStoredContainer* zones = server_->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
        if (zones != nullptr && zones->FindByUid(zone.Uid) == nullptr) {
            TwPropertyValueList values;
            zone.GetPropertyValues(values);
            zones->ResolveValueHandles(values);
            EXPECT_NE(zones->InsertObject(values), nullptr);
        }
        return zone;
    }
    // The stored item of a user's calendar, or null.
    TwScheduleItem* Stored(const char16_t* user, const UString& uid, bool task = false) {
        TwStoredContainer* c = server_->GetBaseContainer(UString(task ? u"Tasks" : u"Events"), UString(user));
        TwObject* object = c != nullptr ? c->FindByUid(uid) : nullptr;
        const auto* stored = dynamic_cast<const TwContainerObject*>(object);
        if (stored == nullptr || stored->removed != 0) return nullptr;
        return dynamic_cast<TwScheduleItem*>(object);
    }
    uint32_t CountStored(const char16_t* user, bool task = false) {
        TwStoredContainer* c = server_->GetBaseContainer(UString(task ? u"Tasks" : u"Events"), UString(user));
        uint32_t n = 0;
        if (c == nullptr) return n;
        auto cursor = c->Query(TwPropertySetQuery());
        for (TwObject* o = cursor->Next(); o != nullptr; o = cursor->Next()) {
            const auto* stored = dynamic_cast<const TwContainerObject*>(o);
            if (stored != nullptr && stored->removed == 0) ++n;
        }
        return n;
    }

    // Inserts an item into a user's calendar through that user's view.
    void Insert(TwDataView& view, const char16_t* user, const TwObject& item, bool task = false) {
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Type = TwContainerLayer::UpdateAdded;
        item.GetPropertyValues(change->Values);
        view.updateContainer(UString(task ? u"Client.Rights.Tasks" : u"Client.Rights.Events"), UString(user),
                             changes);
        WaitForServer(view);
    }

    // A loaded cursor of a service over a user's events or tasks.
    Reference<objmodel::XCursor> Loaded(ExchangeService& service, const char16_t* user, bool events = true) {
        Reference<objmodel::XCursor> cursor;
        TwVCalendar::CreateContainerCursor(cursor, static_cast<objmodel::XServiceTimeZone*>(&service),
                                           UString(events ? u"Client.Rights.Events" : u"Client.Rights.Tasks"),
                                           UString(user), events, TwPropertyQueryList());
        return cursor;
    }

    // The cursor an import opens on a user's calendar through the view of
    // viewLogin.
    Reference<objmodel::XCursor> ForImport(const char16_t* viewLogin, const char16_t* user, bool events = true) {
        Reference<objmodel::XCursor> cursor;
        const Reference<XPropertyAccessor> calendar = Calendar(viewLogin, user);
        TwVCalendar::CreateItemCursor(cursor, *calendar, events, true, true);
        return cursor;
    }

    // A calendar descriptor whose views name the user's containers.
    virtual Reference<XPropertyAccessor> Calendar(const char16_t* viewLogin, const char16_t* user) {
        TwObject::Ptr made = TestCalendar::Class()->GetDefaultObject()->Clone();
        auto* calendar = dynamic_cast<TestCalendar*>(made.get());
        calendar->ViewLogin = UString(viewLogin);
        calendar->EventCursorDescriptor.ContainerType = UString(u"Client.Rights.Events");
        calendar->EventCursorDescriptor.ContainerUid.Set(UString(user));
        calendar->TaskCursorDescriptor.ContainerType = UString(u"Client.Rights.Tasks");
        calendar->TaskCursorDescriptor.ContainerUid.Set(UString(user));
        Reference<XPropertyAccessor> out;
        TwPropertySet::GetWrapper(out, static_cast<XInterface*>(nullptr), made.release(), 1);
        return out;
    }

    // The container types of the cursors opened for login's view, in order.
    virtual std::vector<UString> ContainersUsed(const char16_t* login) const {
        std::vector<UString> out;
        const Reference<ExchangeService>& service = UString(login) == UString(u"bob") ? serviceB_ : serviceA_;
        for (const auto& opened : service->opened) out.push_back(opened.containerType);
        return out;
    }
    // The time zones login's view was set to, in order.
    virtual std::vector<UString> ZonesSet(const char16_t* login) const {
        return (UString(login) == UString(u"bob") ? serviceB_ : serviceA_)->zones;
    }
    // The event cursor a calendar of Calendar configures.
    virtual TwCursorDescriptor* EventDescriptorOf(const Reference<XPropertyAccessor>& calendar) {
        TwPropertySet* local = TwPropertySet::CastTo(calendar.get());
        auto* c = local != nullptr ? dynamic_cast<TestCalendar*>(local->GetWrappedObject()) : nullptr;
        return c != nullptr ? &c->EventCursorDescriptor : nullptr;
    }
    // A calendar of alice's for which the manager opens no service.
    virtual Reference<XPropertyAccessor> CalendarWithoutService() {
        manager_->serviceFor = nullptr;
        return Calendar(u"alice", u"a");
    }
    // The user's rights changed: a view that keeps them logs in again.
    virtual void RightsChanged(const char16_t* login, const char16_t* password) {
        (UString(login) == UString(u"bob") ? viewB_ : viewA_)->login(UString(login), UString(password));
    }

    Reference<TwDataView> viewA_;
    Reference<TwDataView> viewB_;
    Reference<ExchangeService> serviceA_;
    Reference<ExchangeService> serviceB_;
    Reference<TestManager> manager_;
};

}  // namespace exchangetest
