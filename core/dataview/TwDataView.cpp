// Each operation is routed in one place: it checks the caller's identity,
// builds its request and posts it (or runs its work directly), and reads the
// results out of a synchronous request. The works live further down.
#include "core/dataview/TwDataView.h"

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/dataview/TwCleanupRequest.h"
#include "core/dataview/TwCloneRequest.h"
#include "core/dataview/TwContainerCursor.h"
#include "core/dataview/TwCoreReleaseQueryRequest.h"
#include "core/dataview/TwCreateFromTemplateRequest.h"
#include "core/dataview/TwCreateQueryRequest.h"
#include "core/dataview/TwGetAccessModeRequest.h"
#include "core/dataview/TwGetContainerLastModifiedRequest.h"
#include "core/dataview/TwGetOptionsRequest.h"
#include "core/dataview/TwLoginByUidRequest.h"
#include "core/dataview/TwLoginRequest.h"
#include "core/dataview/TwQueryRequest.h"
#include "core/dataview/TwReflectTypeRequest.h"
#include "core/dataview/TwRemoveRecurrencyRequest.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwSetOptionsRequest.h"
#include "core/dataview/TwSetTimeZoneRequest.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwUpdateContainerRequest.h"
#include "core/items/TwEvent.h"
#include "core/items/TwReminder.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwObjectClass.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/property_set.h"
#include "platform/tools/diagnostics.h"

namespace {

using binding::Reference;
using binding::UString;

constexpr const char16_t* kUtcZoneUid = u"UTC";

// Views alive in the process, of every server.
std::atomic<uint32_t> g_liveViews{0};

// Serialises Attach across all views and servers.
std::mutex& AttachLock() {
    static std::mutex lock;
    return lock;
}

// ---- works this server does not offer yet ----
// A queued operation never hears of its work's failure, so while the work is
// missing the operation itself refuses before it posts anything.
constexpr bool kOffersSetTimeZone = false;
constexpr bool kOffersUpdateContainer = false;
constexpr bool kOffersCreateFromTemplate = false;
constexpr bool kOffersCreateQuery = false;
constexpr bool kOffersReleaseQuery = false;
constexpr bool kOffersRemoveRecurrency = false;

[[noreturn]] void Unavailable(const char16_t* operation) {
    throw binding::RbSystemException(UString(operation) + UString(u" is not available on this server"));
}

void RefuseUnless(bool offered, const char16_t* operation) {
    if (!offered) Unavailable(operation);
}

// The last "."-separated component of a container path.
UString LastComponent(const UString& path) {
    const std::u16string_view text = path.View();
    const size_t dot = text.rfind(u'.');
    return dot == std::u16string_view::npos ? path : UString(text.substr(dot + 1));
}

TwStoredContainer* ResourcesOf(TwScheduleServer& server) {
    return server.GetBaseContainer(UString(TwScheduleServer::kResourcesName), UString());
}

// A computed property: flags 1, no default.
void AppendComputedInfo(TwPropertyInfxList& out, const char16_t* name, TwNamedObject* type) {
    TwPropertyInfx* info = out.Append();
    if (info == nullptr) return;
    info->PropertyName = UString(name);
    info->Type = type->GetName();
    info->Flags = 1;
}

}  // namespace

// ---- life cycle ----

TwDataView::TwDataView() { g_liveViews.fetch_add(1, std::memory_order_acq_rel); }

TwDataView::~TwDataView() {
    tools::Ref<TwScheduleServer> server;
    {
        osl::Guard guard(lock_);
        server = std::move(server_);
    }
    bool last = false;
    if (server) {
        osl::Guard guard(server->GetLock());
        last = g_liveViews.fetch_sub(1, std::memory_order_acq_rel) == 1;
    } else {
        g_liveViews.fetch_sub(1, std::memory_order_acq_rel);
    }
    if (!last) return;
    try {
        TwRequest::Post(std::make_unique<TwCleanupRequest>(server));
    } catch (const std::exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "TwDataView",
                        std::string("the clean-up of the server could not be posted: ") + e.what());
    }
}

uint32_t TwDataView::GetLiveCount() { return g_liveViews.load(std::memory_order_acquire); }

void TwDataView::Attach(TwScheduleServer* server) {
    {
        osl::Guard guard(lock_);
        server_ = server;
    }
    TwTimeZone* utc = nullptr;
    if (server != nullptr) {
        std::lock_guard<std::mutex> attach(AttachLock());
        bool fresh = false;
        {
            osl::Guard guard(server->GetLock());
            TwStoredContainer* zones = server->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
            fresh = zones != nullptr && zones->GetObjectCount() == 0;
            if (fresh) {
                // A new storage takes its default data as the anonymous user,
                // who must be there without a password. (The import itself
                // comes with the object text reader.)
                TwStoredContainer* resources = ResourcesOf(*server);
                const auto* anonymous =
                    dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(UString()) : nullptr);
                if (anonymous == nullptr || !anonymous->Password.IsEmpty()) throw binding::AccessDeniedException();
            }
            if (zones != nullptr) utc = dynamic_cast<TwTimeZone*>(zones->FindByUid(UString(kUtcZoneUid)));
        }
        if (fresh) {
            osl::Guard guard(lock_);
            userUid_ = UString();
            loggedIn_ = false;
        }
    }
    timeZone_.store(utc, std::memory_order_release);
}

void TwDataView::MarkRemote() { remote_.store(true, std::memory_order_release); }

const binding::ClassRecord* TwDataView::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwDataView",
        binding::RemoteObject::StaticClassRecord(),
        {GetXRemoteScheduleDataViewRoxType()},
        [] { return Reference<binding::XInterface>(tools::Make<TwDataView>().get()); }});
    return record.get();
}

bool TwDataView::queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) {
    if (key == GetRikXRemoteScheduleDataView()) {
        out.Set(static_cast<XRemoteScheduleDataView*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

tools::Ref<TwScheduleServer> TwDataView::GetServer() const {
    osl::Guard guard(lock_);
    return server_.get();
}

UString TwDataView::GetUserUid() const {
    osl::Guard guard(lock_);
    return userUid_;
}

void TwDataView::CheckIdentity() const {
    if (!IsRemote()) return;
    tools::Ref<TwScheduleServer> server;
    {
        osl::Guard guard(lock_);
        if (loggedIn_) return;
        server = server_;
    }
    if (server && server->GetSettings().GetAllowAnonymousRemote()) return;
    throw binding::AccessDeniedException();
}

// ---- the remote interface ----

void TwDataView::login(const UString& login, const UString& password) {
    TwLoginRequest request(*this, login, password);
    request.Post();
}

void TwDataView::loginByUid(const UString& uid, const UString& password) {
    TwLoginByUidRequest request(*this, uid, password);
    request.Post();
}

void TwDataView::reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) {
    CheckIdentity();
    // Not posted: it reads only class schemas and the user record.
    TwReflectTypeRequest request(*this, path, uid, &out);
    request.Run();
}

void TwDataView::setTimeZone(const UString& timeZoneUid) {
    CheckIdentity();
    RefuseUnless(kOffersSetTimeZone, u"SetTimeZone");
    TwRequest::Post(std::make_unique<TwSetTimeZoneRequest>(*this, timeZoneUid));
}

tools::DateTime TwDataView::convertFromTimeZone(const UString& /*timeZoneUid*/, const tools::DateTime& /*dateTime*/) {
    CheckIdentity();
    Unavailable(u"ConvertFromTimeZone");
}

tools::DateTime TwDataView::convertToTimeZone(const UString& /*timeZoneUid*/, const tools::DateTime& /*dateTime*/) {
    CheckIdentity();
    Unavailable(u"ConvertToTimeZone");
}

bool TwDataView::lockObject(const UString& /*path*/, const UString& /*uid*/, const UString& /*objectUid*/) {
    CheckIdentity();
    Unavailable(u"LockObject");
}

void TwDataView::unlockObject(const UString& /*path*/, const UString& /*uid*/, const UString& /*objectUid*/) {
    CheckIdentity();
    Unavailable(u"UnlockObject");
}

bool TwDataView::lockContainer(const UString& /*path*/, const UString& /*uid*/) {
    CheckIdentity();
    Unavailable(u"LockContainer");
}

void TwDataView::unlockContainer(const UString& /*path*/, const UString& /*uid*/) {
    CheckIdentity();
    Unavailable(u"UnlockContainer");
}

uint16_t TwDataView::getAccessMode(const UString& path, const UString& uid) {
    CheckIdentity();
    TwGetAccessModeRequest request(*this, path, uid);
    request.Post();
    return request.GetAccessMode();
}

void TwDataView::updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) {
    CheckIdentity();
    RefuseUnless(kOffersUpdateContainer, u"UpdateContainer");
    TwRequest::Post(std::make_unique<TwUpdateContainerRequest>(*this, path, uid, changes));
}

void TwDataView::createFromTemplate(const UString& targetPath, const UString& targetUid, const UString& templatePath,
                                    const UString& templateUid, const UString& templateObjectUid,
                                    const TwPropertyValueList& values) {
    CheckIdentity();
    RefuseUnless(kOffersCreateFromTemplate, u"CreateFromTemplate");
    TwRequest::Post(std::make_unique<TwCreateFromTemplateRequest>(*this, targetPath, targetUid, templatePath,
                                                                  templateUid, templateObjectUid, values));
}

int32_t TwDataView::createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                                const TwPropertyNameList& names, const Reference<XQueryListener>& listener) {
    CheckIdentity();
    RefuseUnless(kOffersCreateQuery, u"CreateQuery");
    // The query's slot in the view; the slot list comes with live queries.
    const int32_t index = 0;
    TwRequest::Post(std::make_unique<TwCreateQueryRequest>(*this, index, path, uid, query, names, listener));
    return index;
}

void TwDataView::coreReleaseQuery(int32_t handle) {
    CheckIdentity();
    RefuseUnless(kOffersReleaseQuery, u"CoreReleaseQuery");
    TwRequest::Post(std::make_unique<TwCoreReleaseQueryRequest>(*this, handle));
}

void TwDataView::query(TwPropertySetUpdateList& out, const UString& path, const UString& uid,
                       const TwPropertySetQuery& query, const TwPropertyNameList& names) {
    CheckIdentity();
    TwQueryRequest request(*this, path, uid, query, names);
    request.Post();
    out = request.GetResult();
}

void TwDataView::removeRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                                  const UString& newUid) {
    CheckIdentity();
    RefuseUnless(kOffersRemoveRecurrency, u"RemoveRecurrency");
    TwRequest::Post(std::make_unique<TwRemoveRecurrencyRequest>(*this, path, uid, occurrenceId, newUid));
}

Reference<XRemoteScheduleDataView> TwDataView::clone() {
    CheckIdentity();
    TwCloneRequest request(*this);
    request.Post();
    return request.GetResult();
}

binding::Sequence TwDataView::getOptions() {
    CheckIdentity();
    binding::Sequence options(binding::PropertyValueType());
    TwGetOptionsRequest request(*this, &options);
    request.Post();
    return options;
}

void TwDataView::setOptions(const binding::Sequence& options) {
    CheckIdentity();
    TwRequest::Post(std::make_unique<TwSetOptionsRequest>(*this, options));
}

// ---- operations offered in the process only ----

void TwDataView::ReleaseQueryHandle(int32_t /*handle*/) { Unavailable(u"ReleaseQueryHandle"); }

void TwDataView::GetContainerLastModified(tools::DateTime& out, const UString& path, const UString& uid) {
    CheckIdentity();
    TwGetContainerLastModifiedRequest request(*this, path, uid);
    request.Post();
    out = request.GetResult();
}

// ---- login ----

void TwDataView::DoLogin(const UString& login, const UString& password) {
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) throw binding::AccessDeniedException();
    UString uid;
    UString hash;
    {
        osl::Guard guard(server->GetLock());
        TwStoredContainer* resources = ResourcesOf(*server);
        const auto* record = dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByName(login) : nullptr);
        if (record == nullptr) throw binding::AccessDeniedException();
        uid = record->Uid;
        hash = record->Password;
    }
    Accept(uid, hash, password);
}

void TwDataView::DoLoginByUid(const UString& uid, const UString& password) {
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) throw binding::AccessDeniedException();
    UString hash;
    {
        osl::Guard guard(server->GetLock());
        TwStoredContainer* resources = ResourcesOf(*server);
        const auto* record = dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(uid) : nullptr);
        if (record == nullptr) throw binding::AccessDeniedException();
        hash = record->Password;
    }
    Accept(uid, hash, password);
}

void TwDataView::Accept(const UString& recordUid, const UString& passwordHash, const UString& password) {
    // The hash is checked without the server lock: it takes a while on purpose.
    TwResource probe;
    probe.Password = passwordHash;
    if (!VerifyResourcePassword(probe, password)) throw binding::AccessDeniedException();
    if (IsRemote()) {
        const tools::Ref<TwScheduleServer> server = GetServer();
        const bool anonymousRefused =
            recordUid.IsEmpty() && (!server || !server->GetSettings().GetAllowAnonymousRemote());
        const bool openInteroperability =
            recordUid == UString(TwScheduleServer::kInteroperabilityUid) && passwordHash.IsEmpty();
        if (anonymousRefused || openInteroperability) throw binding::AccessDeniedException();
    }
    osl::Guard guard(lock_);
    userUid_ = recordUid;
    loggedIn_ = true;
}

// ---- the works of this view ----

TwStoredContainer* TwDataView::GetBaseContainerByPath(const UString& path, const UString& uid) {
    const tools::Ref<TwScheduleServer> server = GetServer();
    return server ? server->GetBaseContainer(LastComponent(path), uid) : nullptr;
}

TwObjectClass* TwDataView::ReflectedClass(const UString& path, const UString& uid) {
    if (TwStoredContainer* container = GetBaseContainerByPath(path, uid)) return container->GetObjectClass();
    // A calendar whose user has no record still has the schema of its kind.
    const UString last = LastComponent(path);
    if (last == UString(TwScheduleServer::kEventsName)) return GetTwEventClass();
    if (last == UString(TwScheduleServer::kTasksName)) return GetTwTaskClass();
    return nullptr;
}

void TwDataView::DoReflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) {
    TwObjectClass* cls = ReflectedClass(path, uid);
    if (cls == nullptr) throw binding::ContainerNotExistsException();
    cls->GetPropertyInfos(out);

    if (cls == GetTwEventClass() || cls == GetTwTaskClass()) {
        // The calendar owner's defaults for new items.
        bool found = false;
        uint16_t accessLevel = 0;
        bool alarmOn = false;
        uint16_t reminderDistance = 0;
        if (const tools::Ref<TwScheduleServer> server = GetServer()) {
            osl::Guard guard(server->GetLock());
            TwStoredContainer* resources = ResourcesOf(*server);
            if (const auto* owner =
                    dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(uid) : nullptr)) {
                found = true;
                accessLevel = owner->DefaultAccessLevel;
                alarmOn = owner->DefaultAlarmOn != 0;
                reminderDistance = owner->DefaultReminderDistance;
            }
        }
        for (uint16_t i = out.Count(); found && i > 0; --i) {
            TwPropertyInfx* info = out.At(static_cast<uint16_t>(i - 1));
            if (info->PropertyName == UString(u"AccessLevel")) {
                info->Default.SetValue(&accessLevel, GetUInt16Type());
            } else if (alarmOn && info->PropertyName == UString(u"Reminders")) {
                TwReminderList reminders;
                if (TwReminder* reminder = reminders.Append()) {
                    reminder->Type = TwReminderType::kWindow;
                    reminder->Offset = TwDuration(-60 * static_cast<int32_t>(reminderDistance));
                    reminder->Action = UString();
                }
                InsertReminderList(info->Default, reminders);
            }
        }
        AppendComputedInfo(out, u"IsOwner", GetBoolType());
        AppendComputedInfo(out, u"IsResponsible", GetBoolType());
        AppendComputedInfo(out, kParticipatingName, GetBoolType());
    }
    if (cls == GetTwResourceClass()) AppendComputedInfo(out, u"CalendarURL", GetUStringType());
    AppendComputedInfo(out, u"AccessMode", GetUInt16Type());
}

void TwDataView::DoClone(Reference<XRemoteScheduleDataView>& out) {
    out.Clear();
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) return;
    UString uid;
    bool loggedIn = false;
    {
        osl::Guard guard(lock_);
        uid = userUid_;
        loggedIn = loggedIn_;
    }
    {
        osl::Guard guard(server->GetLock());
        TwStoredContainer* resources = ResourcesOf(*server);
        if (resources == nullptr || resources->FindByUid(uid) == nullptr) return;
    }
    // The identity is copied: only a hash of the password is kept to log in with.
    Reference<TwDataView> copy = tools::Make<TwDataView>();
    if (IsRemote()) copy->MarkRemote();
    copy->Attach(server.get());
    {
        osl::Guard guard(copy->lock_);
        copy->userUid_ = uid;
        copy->loggedIn_ = loggedIn;
    }
    // The copy has no containers or queries yet, so taking the zone over is
    // all that setting it would do.
    copy->timeZone_.store(GetTimeZone(), std::memory_order_release);
    out = Reference<XRemoteScheduleDataView>(copy.get());
}

void TwDataView::DoGetOptions(binding::Sequence& out) {
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) throw binding::AccessDeniedException();
    server->GetOptionValues(out);
}

void TwDataView::DoSetOptions(const binding::Sequence& values) {
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) throw binding::AccessDeniedException();
    const UString uid = GetUserUid();
    TwResource caller;
    {
        osl::Guard guard(server->GetLock());
        TwStoredContainer* resources = ResourcesOf(*server);
        const auto* record = dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(uid) : nullptr);
        if (record == nullptr) throw binding::AccessDeniedException();
        caller.Uid = record->Uid;
        caller.IsSuperAdministrator = record->IsSuperAdministrator;
        caller.removed = record->removed;
    }
    // Outside the server lock: storing the options configures services.
    server->SetOptionValues(caller, values);
}

void TwDataView::DoGetContainerLastModified(tools::DateTime& out, const UString& path, const UString& uid) {
    out = tools::DateTime::Now();
    TwStoredContainer* container = nullptr;
    try {
        container = GetBaseContainerByPath(path, uid);
    } catch (const binding::ContainerNotExistsException&) {
        return;
    }
    if (container == nullptr) return;
    bool any = false;
    tools::DateTime newest;
    const std::unique_ptr<TwContainerCursor> cursor = container->Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        const auto* object = dynamic_cast<const TwContainerObject*>(cursor->Next());
        if (object == nullptr || (any && object->LastModified <= newest)) continue;
        newest = object->LastModified;
        any = true;
    }
    if (any) out = newest;
}

// ---- works this server does not offer yet ----

uint16_t TwDataView::DoGetAccessMode(const UString& /*path*/, const UString& /*uid*/) {
    Unavailable(u"GetAccessMode");
}

void TwDataView::DoUpdateContainer(const UString& /*path*/, const UString& /*uid*/,
                                   const TwPropertySetUpdateList& /*changes*/, bool /*flag*/) {
    Unavailable(u"UpdateContainer");
}

void TwDataView::DoCreateFromTemplate(const UString& /*targetPath*/, const UString& /*targetUid*/,
                                      const UString& /*templatePath*/, const UString& /*templateUid*/,
                                      const UString& /*templateObjectUid*/, const TwPropertyValueList& /*values*/) {
    Unavailable(u"CreateFromTemplate");
}

void TwDataView::DoCreateQuery(TwCreateQueryRequest& /*request*/, int32_t /*index*/, const UString& /*path*/,
                               const UString& /*uid*/, const TwPropertySetQuery& /*query*/,
                               const TwPropertyNameList& /*names*/, const Reference<XQueryListener>& /*listener*/) {
    Unavailable(u"CreateQuery");
}

void TwDataView::DoQuery(TwPropertySetUpdateList& /*out*/, const UString& /*path*/, const UString& /*uid*/,
                         const TwPropertySetQuery& /*query*/, const TwPropertyNameList& /*names*/) {
    Unavailable(u"Query");
}

void TwDataView::DoRemoveRecurrency(const UString& /*path*/, const UString& /*uid*/, const UString& /*occurrenceId*/,
                                    const UString& /*newUid*/) {
    Unavailable(u"RemoveRecurrency");
}

void TwDataView::DoSetTimeZone(const UString& /*timeZoneUid*/) { Unavailable(u"SetTimeZone"); }
