// Each operation is routed in one place: it checks the caller's identity,
// builds its request and posts it (or runs its work directly), and reads the
// results out of a synchronous request. The works live further down.
#include "core/dataview/TwDataView.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <utility>

#include "core/dataview/BasedOnValues.h"
#include "core/dataview/MergeParticipantLists.h"
#include "core/dataview/RefuseTooManyParticipants.h"
#include "core/dataview/TwCleanupRequest.h"
#include "core/dataview/TwCloneRequest.h"
#include "core/dataview/TwContainerCursor.h"
#include "core/dataview/TwCoreReleaseQueryRequest.h"
#include "core/dataview/TwCreateFromTemplateRequest.h"
#include "core/dataview/CreateQueryLayer.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwCreateQueryRequest.h"
#include "core/dataview/TwGetAccessModeRequest.h"
#include "core/dataview/TwGetContainerLastModifiedRequest.h"
#include "core/dataview/TwGetOptionsRequest.h"
#include "core/dataview/TwLoginByUidRequest.h"
#include "core/dataview/TwLoginRequest.h"
#include "core/dataview/TwObjectTextReader.h"
#include "core/dataview/TwOpenContainer.h"
#include "core/dataview/TwPendingQuery.h"
#include "core/dataview/TwQueryRequest.h"
#include "core/dataview/TwReflectTypeRequest.h"
#include "core/dataview/TwRemoteQuery.h"
#include "core/dataview/TwRequestCompletion.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwRevertUnsavedRequest.h"
#include "core/dataview/TwRemoveRecurrencyRequest.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwSetOptionsRequest.h"
#include "core/dataview/IsStaleDelivery.h"
#include "core/dataview/TwSetTimeZoneRequest.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwUpdateContainerRequest.h"
#include "core/dataview/TwWriteRefusals.h"
#include "core/dataview/OccurrenceId.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwReminder.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/remote/XQueryListenerProxy.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/property_set.h"
#include "platform/binding/served_peer.h"
#include "platform/tools/commit_scope.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/file_stream.h"

namespace {

using binding::Reference;
using binding::UString;

constexpr const char16_t* kUtcZoneUid = u"UTC";
constexpr const char16_t* kMistypedValue = u"a value of the wrong type for the property ";
constexpr const char16_t* kOutOfRange = u"a value out of range for the property ";
constexpr const char16_t* kNotChecked = u"the login was not checked: the server is stopping or the client left";
constexpr const char16_t* kImportFencePath = u"Client.Rights.TimeZones";

// The zone a view names "UTC": the server's record, else the one every
// server means by that name. Without it a view would convert no time, and
// an item written in another zone would take UTC times for that zone's.
TwTimeZone* UtcZone(TwStoredContainer* zones) {
    if (zones != nullptr) {
        if (auto* record = dynamic_cast<TwTimeZone*>(zones->FindByUid(UString(kUtcZoneUid)))) return record;
    }
    // Views hold it past any static's end, as they hold the records.
    static binding::detail::Immortal<TwTimeZone> utc([] {
        TwTimeZone zone;
        zone.Uid = UString(kUtcZoneUid);
        if (TwTimeZoneInfo* period = zone.TimeZoneInfos.Append()) {
            period->StartDate = tools::DateTime(tools::Date(1, 1, 1), tools::Time(0));
            period->Offset = 0;
        }
        return zone;
    }());
    return utc.get();
}

// The name of the first property among values whose type cannot take its
// value (a text for a flag, say); none when all can. An empty value is no
// mistake: it sets nothing.
std::optional<UString> FindMistypedProperty(const TwObjectClass* cls, const TwPropertyValueList& given) {
    TwPropertyValueList values = given;
    ResetPropertyValueHandles(values);
    ResolvePropertyValueHandles(cls, values);
    for (uint16_t k = 0; k < values.Count(); ++k) {
        const TwPropertyValue& entry = *values.At(k);
        const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(static_cast<uint16_t>(entry.handle));
        if (d == nullptr || !entry.Value.HasValue() || entry.Value.GetType() == d->GetType()) continue;
        TwValueHolder converted;
        d->GetType()->Convert(converted, entry.Value);
        if (converted.GetType() != d->GetType()) return entry.PropertyName;
    }
    return std::nullopt;
}

// Raises InvalidValueException naming the property when values hold one of
// the wrong type: refused whole before anything is stored.
void RefuseMistypedValues(const TwObjectClass* cls, const TwPropertyValueList& values) {
    if (const std::optional<UString> mistyped = FindMistypedProperty(cls, values)) {
        throw binding::InvalidValueException(UString(kMistypedValue) + *mistyped);
    }
}

// The numbers an item property may hold; a value outside would be stored
// and read back as something no reader expects (an access level that shows
// the item to nobody, its owner included).
struct ValueRange {
    const char16_t* property;
    uint16_t lowest;
    uint16_t highest;
};
constexpr ValueRange kItemRanges[] = {
    {u"AccessLevel", TwAccessLevel::kPrivate, TwAccessLevel::kConfidential},
    {u"CompletionPercentage", 0, 100},
};

// Raises InvalidValueException naming the property, the value and its range
// when values hold a number outside it: refused whole before anything is
// stored. Only the item classes have such properties.
void RefuseOutOfRangeValues(const TwObjectClass* cls, const TwPropertyValueList& values) {
    for (uint16_t k = 0; k < values.Count(); ++k) {
        const TwPropertyValue& entry = *values.At(k);
        if (!entry.Value.HasValue()) continue;
        for (const ValueRange& range : kItemRanges) {
            if (entry.PropertyName != UString(range.property)) continue;
            const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(entry.PropertyName));
            if (d == nullptr || d->GetType() != GetUInt16Type()) continue;
            TwValueHolder converted;
            d->GetType()->Convert(converted, entry.Value);
            uint16_t number = 0;
            if (!ExtractUInt16(converted, number) || (number >= range.lowest && number <= range.highest)) continue;
            throw binding::InvalidValueException(UString(kOutOfRange) + entry.PropertyName +
                                                 binding::Wide(": " + std::to_string(number) + " (" +
                                                               std::to_string(range.lowest) + " to " +
                                                               std::to_string(range.highest) + ")"));
        }
    }
}

// A query for the one object (or occurrence) whose Uid equals uid.
TwPropertySetQuery UidQuery(const UString& uid) {
    TwPropertySetQuery query;
    if (TwPropertyQuery* term = query.Query.Append()) {
        term->PropertyName = UString(u"Uid");
        term->Operator = 2;
        InsertUString(term->Value, uid);
    }
    return query;
}

// Views alive in the process, of every server.
std::atomic<uint32_t> g_liveViews{0};

// Serialises Attach across all views and servers.
std::mutex& AttachLock() {
    static std::mutex lock;
    return lock;
}

// The last "."-separated component of a container path.
UString LastComponent(const UString& path) {
    const std::u16string_view text = path.View();
    const size_t dot = text.rfind(u'.');
    return dot == std::u16string_view::npos ? path : UString(text.substr(dot + 1));
}

// The path without its last component and the "." before it.
UString PrefixOf(const UString& path) {
    const std::u16string_view text = path.View();
    const size_t d = text.size() - LastComponent(path).View().size();
    return d < 2 ? UString() : UString(text.substr(0, d - 1));
}

bool IsInteropPath(const UString& path) { return path.View().starts_with(u"Interop"); }

constexpr const char16_t* kNotAPeer =
    u"the delivery account logs in only from the servers listed in PeerServers";

// A name as a log line may show it: control characters as '?', at most 64
// characters.
std::string Printable(const UString& name) {
    std::string text = binding::Narrow(name);
    constexpr size_t kShown = 64;
    if (text.size() > kShown) text = text.substr(0, kShown) + "...";
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text;
}

// Whether host is the host of one of the listed peer servers.
bool IsPeerServerHost(const TwServerSettings& settings, const std::string& host) {
    if (host.empty()) return false;
    for (const std::string& peer : settings.GetPeerServers()) {
        const size_t colon = peer.rfind(':');
        if (colon != std::string::npos && peer.compare(0, colon, host) == 0 && colon == host.size()) return true;
    }
    return false;
}

constexpr const char16_t* kNoSuchRecipient = u"no user of that uid here";
constexpr const char16_t* kReceiveOff = u"this server takes no deliveries from other servers";

// The Type of a change that is a participant's reply from another calendar.
constexpr uint16_t kReplyUpdate = 6;

// Why a write that finds nothing to write is refused.
constexpr const char16_t* kNoUid = u"the change names no item: the empty uid is no item's";
constexpr const char16_t* kEmptyUidValue = u"an item's uid may not be empty";
constexpr const char16_t* kNoItem = u"there is no item \"";
constexpr const char16_t* kNotFound = u"\" here: it was removed, or it never was";
constexpr const char16_t* kNoTemplate = u"\" to copy from: it was removed, or it never was";

// The participant list a value holds; null for any other value.
const TwValueList* ParticipantsIn(const TwValueHolder& holder) {
    if (holder.GetType() != TwStructSequenceType<TwParticipant>()) return nullptr;
    return static_cast<const TwValueList*>(holder.GetValue());
}

// Whether a and b are one value of property of cls, as its type reads them
// (a property cls has not is no value to weigh).
bool SameValueOf(const TwObjectClass& cls, const UString& property, const TwValueHolder& a, const TwValueHolder& b) {
    const TwPropertyDescriptor* d = cls.GetPropertyDescriptor(cls.FindProperty(property));
    if (d == nullptr) return true;
    TwNamedObject* type = d->GetType();
    TwValueHolder x;
    TwValueHolder y;
    type->Convert(x, a);
    type->Convert(y, b);
    if (x.GetType() != type || y.GetType() != type) return x.GetType() == y.GetType();
    return type->Equals(x.GetValue(), y.GetValue());
}

// Whether a container holds events or tasks, whose uids name them to every
// calendar they are delivered to.
bool IsItemContainer(const UString& path) {
    const UString name = GetBaseContainerName(path);
    return name == UString(TwScheduleServer::kEventsName) || name == UString(TwScheduleServer::kTasksName);
}

// Why a change of events or tasks names no item (key is the uid it names)
// or would give one the empty uid; empty when it does neither. An item of
// no uid could be delivered and never be named again. One stored so before
// (found: it is there) may still be removed, so none stays for good.
UString EmptyUidRefusal(uint16_t type, const UString& key, const TwPropertyValueList& values, bool found) {
    if (key.IsEmpty() && type != TwContainerLayer::UpdateAdded && !(found && type == TwContainerLayer::UpdateRemoved)) {
        return UString(kNoUid);
    }
    if (type == TwContainerLayer::UpdateRemoved) return UString();
    const TwValueHolder* held = FindPropertyValueByName(values, UString(u"Uid"));
    UString uid;
    return held != nullptr && (!ExtractUString(*held, uid) || uid.IsEmpty()) ? UString(kEmptyUidValue) : UString();
}

constexpr const char16_t* kBusyRangesQueryPath = u"BusyRanges.Client.Rights.BusyRanges";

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

TwDataView::QuerySlot::QuerySlot() = default;
TwDataView::QuerySlot::QuerySlot(QuerySlot&&) noexcept = default;
TwDataView::QuerySlot& TwDataView::QuerySlot::operator=(QuerySlot&&) noexcept = default;
TwDataView::QuerySlot::~QuerySlot() = default;

TwDataView::~TwDataView() {
    tools::Ref<TwScheduleServer> server;
    std::vector<QuerySlot> queries;
    std::vector<std::shared_ptr<TwOpenContainer>> containers;
    std::vector<std::unique_ptr<TwRemoteQuery>> remote;
    // Given back before the server that counts it can go.
    TwSessionPlaces::Ticket place;
    {
        osl::Guard guard(lock_);
        place = std::move(sessionPlace_);
        remote = std::move(remoteQueries_);
        // The layers go before the levels they listen to, and both before
        // the server that holds the stored containers.
        queries = std::move(queries_);
        containers = std::move(containers_);
        server = std::move(server_);
    }
    // Outside the lock: the connections end here.
    remote.clear();
    queries.clear();
    containers.clear();
    bool last = false;
    if (server) {
        osl::Guard guard(server->GetLock());
        // Its locks end with it.
        ReleaseLocksLocked(*server);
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
                // who must be there without a password.
                TwStoredContainer* resources = ResourcesOf(*server);
                const auto* anonymous =
                    dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(UString()) : nullptr);
                if (anonymous == nullptr || !anonymous->Password.IsEmpty()) throw binding::AccessDeniedException();
            }
        }
        if (fresh) {
            {
                osl::Guard guard(lock_);
                userUid_ = UString();
                loggedIn_ = false;
            }
            ImportDefaultData(*server);
        }
        osl::Guard guard(server->GetLock());
        TwStoredContainer* zones = server->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
        utc = UtcZone(zones);
    }
    timeZone_.store(utc, std::memory_order_release);
}

void TwDataView::ImportDefaultData(TwScheduleServer& server) {
    UString path;
    if (TwDefaultDataProvider* provider = server.GetDefaultDataProvider()) provider->GetDefaultDataPath(path);
    if (path.IsEmpty()) return;
    const std::string file = binding::Narrow(path);
    tools::FileStream stream(file, tools::FileStream::kModeRead);
    if (!stream.IsOpen()) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDataView",
                        "the default data " + file + " could not be opened; the server has no time zones yet");
        return;
    }
    // The records go in through a view of this process that acts as the
    // anonymous user, whatever this view is: a view offered to peers would
    // be refused them.
    const tools::Ref<TwDataView> importer = tools::Make<TwDataView>();
    {
        osl::Guard guard(importer->lock_);
        importer->server_ = &server;
    }
    const Reference<XRemoteScheduleDataView> target(importer.get());
    const TwObjectTextReader::ImportResult result =
        TwObjectTextReader::ImportToDataView(stream, target, TwTextImportScope::TimeZones());
    if (result.skipped != 0 || result.refused != 0 || result.skippedLines != 0) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDataView",
                        "the default data " + file + ": " + std::to_string(result.skipped) + " records skipped, " +
                            std::to_string(result.refused) + " refused, " + std::to_string(result.skippedLines) +
                            " lines unreadable");
    }
    // The inserts are exclusive, so a synchronous request posted behind them
    // is admitted once they are stored: then "UTC" is there, and the next
    // view finds the zones and imports nothing. A request running on this
    // thread would hold them back for ever, so there the view goes on
    // without waiting.
    if (result.sent != 0 && !TwRequestScheduler::IsRunningRequest()) {
        try {
            importer->getAccessMode(UString(kImportFencePath), UString());
        } catch (const std::exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDataView",
                            std::string("waiting for the default data failed: ") + e.what());
        }
    }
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
    // Working anonymously counts as the peer's login.
    if (server && server->GetSettings().GetAllowAnonymousRemote()) {
        if (binding::ServedPeerLoggedIn()) return;
        throw binding::AccessDeniedException(UString(TwSessionPlaces::TextOf(TwSessionPlaces::Refusal::kServerFull)));
    }
    throw binding::AccessDeniedException();
}

// ---- the remote interface ----

void TwDataView::login(const UString& login, const UString& password) {
    AttemptLogin(login, false, [&] {
        TwLoginRequest request(*this, login, password);
        request.Post();
    });
}

void TwDataView::loginByUid(const UString& uid, const UString& password) {
    AttemptLogin(uid, true, [&] {
        TwLoginByUidRequest request(*this, uid, password);
        request.Post();
    });
}

std::string TwDataView::ThrottleKey(TwScheduleServer& server, const UString& name, bool byUid) {
    {
        osl::Guard guard(server.GetLock());
        TwStoredContainer* resources = ResourcesOf(server);
        TwObject* found = resources == nullptr ? nullptr : byUid ? resources->FindByUid(name) : resources->FindByName(name);
        const auto* record = dynamic_cast<const TwResource*>(found);
        // As the login looks it up: a removed user is nobody's account.
        if (record != nullptr && !record->removed) return "account " + binding::Narrow(record->Uid);
    }
    return (byUid ? "uid " : "login ") + binding::Narrow(name);
}

bool TwDataView::IsDeliveryAccount(TwScheduleServer& server, const UString& name, bool byUid) {
    osl::Guard guard(server.GetLock());
    TwStoredContainer* resources = ResourcesOf(server);
    TwObject* found = resources == nullptr ? nullptr : byUid ? resources->FindByUid(name) : resources->FindByName(name);
    const auto* record = dynamic_cast<const TwResource*>(found);
    return record != nullptr && !record->removed && record->Uid == UString(TwScheduleServer::kInteroperabilityUid);
}

void TwDataView::AttemptLogin(const UString& name, bool byUid, const std::function<void()>& attempt) {
    const tools::Ref<TwScheduleServer> server = IsRemote() ? GetServer() : tools::Ref<TwScheduleServer>();
    if (!server) {
        attempt();
        return;
    }
    // Outside every request: a waiting login holds no worker. Failures are
    // counted per account and per peer: guesses by login and by uid share
    // one count, and one peer's guesses slow nobody else.
    // The check runs at once; a failure is raised only when the throttle
    // says, so parallel guesses take as long as the same guesses one by one.
    TwLoginThrottle& throttle = server->GetLoginThrottle();
    const std::string peer = binding::ServedPeer();
    const std::string key = ThrottleKey(*server, name, byUid) + (peer.empty() ? std::string() : " from " + peer);
    // The peer's connection stays until it has heard the answer.
    binding::ServedPeerAnswersLogin();
    const TwLoginThrottle::GoneCheck gone = [] { return binding::ServedPeerGone(); };
    if (!throttle.Enter(key, gone)) throw binding::AccessDeniedException(UString(kNotChecked));
    const auto started = TwLoginThrottle::Clock::now();
    try {
        // Every peer knows the delivery account's password: only the
        // servers the operator listed may use it.
        if (IsDeliveryAccount(*server, name, byUid) && !IsPeerServerHost(server->GetSettings(), peer)) {
            SpendPasswordVerification(UString());
            throw binding::AccessDeniedException(UString(kNotAPeer));
        }
        attempt();
    } catch (const binding::AccessDeniedException& e) {
        // The name as given, never the password.
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDataView",
                        "a login as " + (byUid ? std::string("uid ") : std::string()) + "\"" + Printable(name) +
                            "\" from " + (peer.empty() ? std::string("a local peer") : peer) + " is refused" +
                            (*e.what() != '\0' ? ": " + std::string(e.what()) : std::string()));
        const auto now = TwLoginThrottle::Clock::now();
        const auto answer = throttle.Failed(key, now, now - started);
        // Only the late answer is left: the connection need not keep a place
        // a login could use while it waits.
        binding::ServedPeerLoginFailed();
        throttle.WaitUntil(answer, gone);
        throw;
    } catch (...) {
        throttle.Abandoned(key);
        throw;
    }
    throttle.Succeeded(key);
    {
        osl::Guard guard(lock_);
        peerHost_ = peer;
    }
    // The session takes a place of its account and address, then the peer
    // one of the logged-in clients', if they are free; a refusal closes the
    // connection once it is answered.
    bool administrator = false;
    TwSessionPlaces::Refusal refusal = TakeSessionPlace(*server, peer, administrator);
    if (refusal != TwSessionPlaces::Refusal::kNone) {
        binding::ServedPeerRefused();
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDataView",
                        "a login from " + (peer.empty() ? std::string("a local peer") : peer) +
                            " is refused: " + binding::Narrow(UString(TwSessionPlaces::TextOf(refusal))));
    } else if (!binding::ServedPeerLoggedIn(administrator)) {
        refusal = TwSessionPlaces::Refusal::kServerFull;
    }
    if (refusal != TwSessionPlaces::Refusal::kNone) {
        {
            osl::Guard guard(lock_);
            ClearContainersLocked();
            userUid_ = UString();
            loggedIn_ = false;
            sessionPlace_.Release();
        }
        throw binding::AccessDeniedException(UString(TwSessionPlaces::TextOf(refusal)));
    }
}

TwSessionPlaces::Refusal TwDataView::TakeSessionPlace(TwScheduleServer& server, const std::string& peer,
                                                      bool& administrator) {
    const UString uid = GetUserUid();
    {
        osl::Guard guard(server.GetLock());
        TwStoredContainer* resources = ResourcesOf(server);
        const auto* record = dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(uid) : nullptr);
        administrator = record != nullptr && (record->IsAdministrator != 0 || record->IsSuperAdministrator != 0);
    }
    const TwServerSettings& settings = server.GetSettings();
    const TwSessionPlaces::Limits limits{settings.GetMaxSessionsPerAccount(), settings.GetMaxSessionsPerAddress()};
    TwSessionPlaces::Ticket ticket;
    {
        // A view that logs in again gives its place back first.
        osl::Guard guard(lock_);
        sessionPlace_.Release();
    }
    const TwSessionPlaces::Refusal refusal =
        server.GetSessionPlaces().Take(limits, binding::Narrow(uid), peer, administrator, ticket);
    osl::Guard guard(lock_);
    sessionPlace_ = std::move(ticket);
    return refusal;
}

void TwDataView::reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) {
    CheckIdentity();
    // Not posted: it reads only class schemas and the user record.
    TwReflectTypeRequest request(*this, path, uid, &out);
    request.Run();
}

void TwDataView::setTimeZone(const UString& timeZoneUid) {
    CheckIdentity();
    TwRequest::Post(std::make_unique<TwSetTimeZoneRequest>(*this, timeZoneUid));
}

tools::DateTime TwDataView::convertFromTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) {
    return ConvertBetweenZones(timeZoneUid, dateTime, true);
}

tools::DateTime TwDataView::convertToTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) {
    return ConvertBetweenZones(timeZoneUid, dateTime, false);
}

tools::DateTime TwDataView::ConvertBetweenZones(const UString& timeZoneUid, const tools::DateTime& dateTime,
                                                bool fromZone) {
    CheckIdentity();
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) return dateTime;
    tools::DateTime value = dateTime;
    osl::Guard guard(server->GetLock());
    TwStoredContainer* zones = server->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
    const auto* zone = dynamic_cast<const TwTimeZone*>(zones != nullptr ? zones->FindByUid(timeZoneUid) : nullptr);
    if (zone == nullptr) return dateTime;
    // A view without a zone shows UTC.
    const TwTimeZone* own = GetTimeZone();
    if (fromZone) {
        zone->ToUtc(value);
        if (own != nullptr) own->ToLocalTime(value);
    } else {
        if (own != nullptr) own->ToUtc(value);
        zone->ToLocalTime(value);
    }
    return value;
}

// The lock operations run under the server lock: testing and setting a lock
// is one step for every view of the server. The view lock comes before it,
// so the checks and the user, which take the view lock, come first. Taking a lock asks the
// rights of a write to the container; each lock is held by the view that
// took it and ends with it, and only that view, another view of its user or
// the container's owner lifts it (a foreign user's lock never outlives his
// view, and he cannot lift the owner's).
bool TwDataView::lockObject(const UString& path, const UString& uid, const UString& objectUid) {
    CheckWriteRights(path, uid);
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) return false;
    const UString user = GetUserUid();
    osl::Guard guard(server->GetLock());
    const UString base = LastComponent(path);
    TwStoredContainer* stored = server->GetBaseContainer(base, uid);
    TwObject* object = stored != nullptr ? stored->FindByUid(objectUid) : nullptr;
    if (object == nullptr || !stored->LockObject(object)) return false;
    HoldLock(*server, base, uid, objectUid, user);
    return true;
}

void TwDataView::unlockObject(const UString& path, const UString& uid, const UString& objectUid) {
    CheckIdentity();
    CheckOwner(path, uid, true);
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) return;
    const UString user = GetUserUid();
    osl::Guard guard(server->GetLock());
    const UString base = LastComponent(path);
    TwStoredContainer* stored = server->GetBaseContainer(base, uid);
    TwObject* object = stored != nullptr ? stored->FindByUid(objectUid) : nullptr;
    if (object != nullptr && LiftLock(*server, base, uid, objectUid, user)) stored->UnlockObject(object);
}

bool TwDataView::lockContainer(const UString& path, const UString& uid) {
    CheckWriteRights(path, uid);
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) return false;
    const UString user = GetUserUid();
    osl::Guard guard(server->GetLock());
    const UString base = LastComponent(path);
    TwStoredContainer* stored = server->GetBaseContainer(base, uid);
    if (stored == nullptr || !stored->LockContainer()) return false;
    HoldLock(*server, base, uid, UString(), user);
    return true;
}

void TwDataView::unlockContainer(const UString& path, const UString& uid) {
    CheckIdentity();
    CheckOwner(path, uid, true);
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) return;
    const UString user = GetUserUid();
    osl::Guard guard(server->GetLock());
    const UString base = LastComponent(path);
    TwStoredContainer* stored = server->GetBaseContainer(base, uid);
    if (stored != nullptr && stored->IsContainerLocked() && LiftLock(*server, base, uid, UString(), user)) {
        stored->UnlockContainer();
    }
}

void TwDataView::CheckWriteRights(const UString& path, const UString& uid) {
    // A lock keeps the owner's own clients from his items, so taking one asks
    // the rights of a write, not merely those of a read.
    // getAccessMode checks the identity and the owner as a write does.
    if (getAccessMode(path, uid) == 0) throw binding::AccessDeniedException();
}

namespace {

// Who holds each lock of every server in the process: without a holder a
// lock would outlive a view that went away, and any user could lift another's.
struct LockHolder {
    const TwScheduleServer* server;
    UString base;
    UString uid;
    UString object;  // empty: the container lock
    const TwDataView* view;
    UString user;
};
std::mutex g_holdersLock;                // taken inside a server lock
std::vector<LockHolder> g_holders;       // guarded by g_holdersLock

}  // namespace

void TwDataView::HoldLock(const TwScheduleServer& server, const UString& base, const UString& uid,
                          const UString& object, const UString& user) {
    std::lock_guard<std::mutex> hold(g_holdersLock);
    g_holders.push_back({&server, base, uid, object, this, user});
}

bool TwDataView::LiftLock(const TwScheduleServer& server, const UString& base, const UString& uid,
                          const UString& object, const UString& user) {
    std::lock_guard<std::mutex> hold(g_holdersLock);
    const auto found = std::find_if(g_holders.begin(), g_holders.end(), [&](const LockHolder& h) {
        return h.server == &server && h.base == base && h.uid == uid && h.object == object;
    });
    // A lock nobody is known to hold (set in the process before holders
    // were kept) is anyone's to lift.
    if (found == g_holders.end()) return true;
    if (found->view != this && found->user != user && uid != user) return false;
    g_holders.erase(found);
    return true;
}

void TwDataView::ReleaseLocksLocked(TwScheduleServer& server) {
    std::vector<LockHolder> mine;
    {
        std::lock_guard<std::mutex> hold(g_holdersLock);
        const auto first = std::stable_partition(g_holders.begin(), g_holders.end(),
                                                 [&](const LockHolder& h) { return h.view != this; });
        std::move(first, g_holders.end(), std::back_inserter(mine));
        g_holders.erase(first, g_holders.end());
    }
    for (const LockHolder& held : mine) {
        TwStoredContainer* stored = server.GetBaseContainer(held.base, held.uid);
        if (stored == nullptr) continue;
        if (held.object.IsEmpty()) {
            stored->UnlockContainer();
        } else if (TwObject* object = stored->FindByUid(held.object)) {
            stored->UnlockObject(object);
        }
    }
}

uint16_t TwDataView::getAccessMode(const UString& path, const UString& uid) {
    CheckIdentity();
    TwGetAccessModeRequest request(*this, path, uid);
    request.Post();
    return request.GetAccessMode();
}

void TwDataView::PostWrite(std::unique_ptr<TwServerRequest> request) {
    // A caller, peer or in-process, hears back only once its changes are
    // stored, or the refusal; a request's own work never waits for a
    // request queued behind it. Peers' writes share commits, and so do this
    // server's own deliveries (a peer but for the wire): then what a change
    // sends is stored with it (TwSendBatch). Any other write in the process
    // is stored before a live query hears of it.
    if (TwRequestScheduler::IsRunningRequest()) {
        TwRequest::Post(std::move(request));
        return;
    }
    const auto completion = std::make_shared<TwRequestCompletion>();
    // A caller writing under a commit scope waits for the work only; its
    // scope hears when the changes are stored.
    if (tools::CommitScope* scope = tools::CommitScope::Current()) {
        request->AwaitInScope(completion, scope->Share());
    } else {
        request->AwaitBy(completion, IsRemote() || IsInteroperability());
    }
    TwRequest::Post(std::move(request));
    try {
        completion->Wait();
    } catch (const binding::DatabaseException&) {
        // What could not be stored leaves memory again before the writer
        // hears of it: others never see it, and a retry stores it once.
        try {
            TwRevertUnsavedRequest revert(*this);
            revert.Post();
        } catch (const binding::Exception&) {
            // The writer's own failure is the one to tell.
        }
        throw;
    }
}

void TwDataView::updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) {
    CheckIdentity();
    PostWrite(std::make_unique<TwUpdateContainerRequest>(*this, path, uid, changes));
}

void TwDataView::createFromTemplate(const UString& targetPath, const UString& targetUid, const UString& templatePath,
                                    const UString& templateUid, const UString& templateObjectUid,
                                    const TwPropertyValueList& values) {
    CheckIdentity();
    PostWrite(std::make_unique<TwCreateFromTemplateRequest>(*this, targetPath, targetUid, templatePath, templateUid,
                                                            templateObjectUid, values));
}

int32_t TwDataView::createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                                const TwPropertyNameList& names, const Reference<XQueryListener>& listener) {
    CheckIdentity();
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) throw binding::ContainerNotExistsException();
    if (IsRemoteBusyRanges(path, uid)) {
        std::unique_ptr<TwRemoteQuery> record;
        try {
            record = OpenRemoteDataView(path, uid);
        } catch (const binding::AccessDeniedException&) {
        } catch (const binding::RbSystemException&) {
        }
        if (!record) throw binding::ContainerNotExistsException();
        // The other server tells the listener itself.
        const int32_t remoteHandle = record->view->createQuery(path, uid, query, names, listener);
        if (remoteHandle == -1) return -1;
        record->remoteHandle = remoteHandle;
        osl::Guard guard(lock_);
        size_t index = 0;
        while (index < remoteQueries_.size() && remoteQueries_[index]) ++index;
        if (index > 0x7FFF) throw binding::RbSystemException(UString(u"too many forwarded queries in one view"));
        if (index == remoteQueries_.size()) remoteQueries_.emplace_back();
        remoteQueries_[index] = std::move(record);
        return static_cast<int32_t>(0x8000 | index);
    }
    // A missing container is the caller's to hear, before a handle exists;
    // a refused one is left to the worker as before.
    try {
        (void)OpenContainer(path, uid);
    } catch (const binding::AccessDeniedException&) {
    }
    // The view lock is held while posting: it comes before the scheduler's.
    osl::Guard guard(lock_);
    size_t index = 0;
    while (index < queries_.size() && queries_[index].layer) ++index;
    if (index > 0x7FFF) throw binding::RbSystemException(UString(u"too many live queries in one view"));
    if (index == queries_.size()) queries_.emplace_back();
    auto request = std::make_unique<TwCreateQueryRequest>(*this, static_cast<int32_t>(index), path, uid, query,
                                                          names, listener);
    auto placeholder = std::make_unique<TwPendingQuery>(server->GetScheduler(), request.get());
    request->SetPlaceholder(placeholder.get());
    placeholder->SetContainerName(GetBaseContainerName(path));
    placeholder->SetOwnerUid(uid);
    queries_[index].layer = std::move(placeholder);
    try {
        TwRequest::Post(std::move(request));
    } catch (...) {
        // The request is gone (and has unlinked itself): free the slot.
        queries_[index].layer.reset();
        throw;
    }
    return static_cast<int32_t>(index);
}

void TwDataView::coreReleaseQuery(int32_t handle) {
    CheckIdentity();
    auto request = std::make_unique<TwCoreReleaseQueryRequest>(*this, handle);
    if ((handle & 0x8000) == 0) {
        osl::Guard guard(lock_);
        const size_t index = static_cast<uint32_t>(handle) & 0x7FFF;
        if (handle < 0 || index >= queries_.size() || !queries_[index].layer) return;
        TwContainerLayer& layer = *queries_[index].layer;
        // A placeholder cancels its creation here, before the release queues.
        layer.Stop();
        request->SetContainerName(layer.GetContainerName());
        request->SetContainerUid(layer.GetOwnerUid());
    }
    TwRequest::Post(std::move(request));
}

void TwDataView::query(TwPropertySetUpdateList& out, const UString& path, const UString& uid,
                       const TwPropertySetQuery& query, const TwPropertyNameList& names) {
    CheckIdentity();
    if (path == UString(TwDeliveryProblems::kPath)) {
        // Only the sender's own; no stored container stands behind them.
        const tools::Ref<TwScheduleServer> server = GetServer();
        const UString user = GetUserUid();
        if (!server || user.IsEmpty()) return;
        server->GetDeliveryProblems().List(out, [&](const UString& senderUrl) {
            UString sender;
            return ResolveLocalUserUrl(server.get(), senderUrl, sender) && sender == user;
        });
        return;
    }
    TwQueryRequest request(*this, path, uid, query, names);
    request.Post();
    out = request.GetResult();
}

void TwDataView::removeRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                                  const UString& newUid) {
    CheckIdentity();
    PostWrite(std::make_unique<TwRemoveRecurrencyRequest>(*this, path, uid, occurrenceId, newUid));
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
    PostWrite(std::make_unique<TwSetOptionsRequest>(*this, options));
}

// ---- operations offered in the process only ----

void TwDataView::ReleaseQueryHandle(int32_t handle) {
    if (handle >= 0 && (handle & 0x8000) != 0) {
        std::unique_ptr<TwRemoteQuery> record;
        {
            osl::Guard guard(lock_);
            const size_t index = static_cast<uint32_t>(handle) & 0x7FFF;
            if (index >= remoteQueries_.size()) throw binding::InvalidValueException();
            record = std::move(remoteQueries_[index]);
        }
        if (!record) return;
        try {
            record->view->coreReleaseQuery(record->remoteHandle);
            // Answered only once the release has run there: the other server
            // lets go of the listener before the connection goes.
            (void)record->view->getAccessMode(UString(kBusyRangesQueryPath), UString());
        } catch (const binding::RbSystemException&) {
            // The connection is gone, and the query with it.
        } catch (const binding::Exception&) {
            // Whatever the other server says, the slot is free here already:
            // the local release succeeds and nothing is left to undo.
        }
        return;
    }
    QuerySlot gone;
    osl::Guard guard(lock_);
    const size_t index = static_cast<uint32_t>(handle) & 0x7FFF;
    if (handle < 0 || index >= queries_.size() || !queries_[index].layer) return;
    if (auto* placeholder = dynamic_cast<TwPendingQuery*>(queries_[index].layer.get())) {
        // Its request may still be on its way out: unlink it first.
        if (TwCreateQueryRequest* request = placeholder->GetRequest()) request->SetPlaceholder(nullptr);
    }
    gone = std::move(queries_[index]);
    queries_[index] = QuerySlot();
    // The layer unregisters (or the placeholder cancels) under the lock.
    gone.layer.reset();
}

void TwDataView::GetContainerLastModified(tools::DateTime& out, const UString& path, const UString& uid) {
    CheckIdentity();
    TwGetContainerLastModifiedRequest request(*this, path, uid);
    request.Post();
    out = request.GetResult();
}

// ---- login ----

void TwDataView::DoLogin(const UString& login, const UString& password) {
    {
        osl::Guard guard(lock_);
        ClearContainersLocked();
    }
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) throw binding::AccessDeniedException();
    RefuseEmptyRemotePassword(*server, login.IsEmpty(), password);
    UString uid;
    UString hash;
    bool found = false;
    {
        osl::Guard guard(server->GetLock());
        TwStoredContainer* resources = ResourcesOf(*server);
        const auto* record = dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByName(login) : nullptr);
        if (record != nullptr) {
            found = true;
            uid = record->Uid;
            hash = record->Password;
        }
    }
    // An unknown login costs what a wrong password costs.
    if (!found) {
        SpendPasswordVerification(password);
        throw binding::AccessDeniedException();
    }
    Accept(uid, hash, password);
}

void TwDataView::DoLoginByUid(const UString& uid, const UString& password) {
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) throw binding::AccessDeniedException();
    RefuseEmptyRemotePassword(*server, uid.IsEmpty(), password);
    UString hash;
    bool found = false;
    {
        osl::Guard guard(server->GetLock());
        TwStoredContainer* resources = ResourcesOf(*server);
        const auto* record = dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(uid) : nullptr);
        // A removed user logs in by neither name nor uid.
        if (record != nullptr && !record->removed) {
            found = true;
            hash = record->Password;
        }
    }
    if (!found) {
        SpendPasswordVerification(password);
        throw binding::AccessDeniedException();
    }
    Accept(uid, hash, password);
}

void TwDataView::RefuseEmptyRemotePassword(TwScheduleServer& server, bool anonymous, const UString& password) const {
    if (!IsRemote() || !password.IsEmpty()) return;
    // Refused before any record is looked at, so the refusal tells nothing.
    if (anonymous && server.GetSettings().GetAllowAnonymousRemote()) return;
    throw binding::AccessDeniedException();
}

void TwDataView::Accept(const UString& recordUid, const UString& passwordHash, const UString& password) {
    // The hash is checked without the server lock: it takes a while on purpose.
    TwResource probe;
    probe.Password = passwordHash;
    if (!VerifyResourcePassword(probe, password)) throw binding::AccessDeniedException();
    if (IsRemote()) {
        // A peer logs in with a password, or as the anonymous user where the
        // settings allow it.
        const tools::Ref<TwScheduleServer> server = GetServer();
        const bool anonymousAllowed = server && server->GetSettings().GetAllowAnonymousRemote();
        if (recordUid.IsEmpty() ? !anonymousAllowed : password.IsEmpty()) throw binding::AccessDeniedException();
    }
    osl::Guard guard(lock_);
    // The records were built for the old viewer: none may serve the new one.
    ClearContainersLocked();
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
    // The defaults below are the owner's own settings: a viewer he keeps out
    // of his calendar learns none of them.
    CheckOwner(path, uid, true);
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
    std::string peerHost;
    {
        osl::Guard guard(lock_);
        uid = userUid_;
        loggedIn = loggedIn_;
        peerHost = peerHost_;
    }
    {
        osl::Guard guard(server->GetLock());
        TwStoredContainer* resources = ResourcesOf(*server);
        const auto* record = dynamic_cast<const TwContainerObject*>(resources != nullptr ? resources->FindByUid(uid)
                                                                                         : nullptr);
        // A removed user's identity is not copied, as he could not log in.
        if (record == nullptr || record->removed != 0) return;
    }
    // The identity is copied: only a hash of the password is kept to log in with.
    Reference<TwDataView> copy = tools::Make<TwDataView>();
    if (IsRemote()) copy->MarkRemote();
    copy->Attach(server.get());
    {
        osl::Guard guard(copy->lock_);
        copy->userUid_ = uid;
        copy->loggedIn_ = loggedIn;
        copy->peerHost_ = peerHost;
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
    const UString uid = GetUserUid();
    bool administrator = false;
    {
        osl::Guard guard(server->GetLock());
        TwStoredContainer* resources = ResourcesOf(*server);
        const auto* record = dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(uid) : nullptr);
        administrator = record != nullptr && record->removed == 0 &&
                        (record->IsAdministrator != 0 || record->IsSuperAdministrator != 0) &&
                        uid != UString(TwScheduleServer::kInteroperabilityUid);
    }
    if (administrator || out.ElementType() != binding::PropertyValueType()) return;
    // Where the server keeps its data and configuration is the
    // administrators' to know.
    for (size_t i = 0; i < out.Length(); ++i) {
        auto& entry = out.Element<binding::PropertyValue>(i);
        for (const char16_t* folder : {u"DataDirectory", u"ConfigDirectory", u"TemplateDirectory"}) {
            if (entry.name == UString(folder)) entry.value.SetString(UString());
        }
    }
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
        // Every peer knows the delivery account's password: it sets nothing.
        const bool delivery = uid == UString(TwScheduleServer::kInteroperabilityUid);
        caller.IsSuperAdministrator = delivery ? 0 : record->IsSuperAdministrator;
        caller.removed = record->removed;
    }
    // Outside the server lock: storing the options configures services.
    server->SetOptionValues(caller, values);
}

void TwDataView::DoGetContainerLastModified(tools::DateTime& out, const UString& path, const UString& uid) {
    // When a calendar last changed tells of its owner's doings: only those he
    // lets read it learn that.
    CheckOwner(path, uid, true);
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

// ---- container opening ----

void TwDataView::ClearContainersLocked() { containers_.clear(); }

void TwDataView::CheckOwner(const UString& path, const UString& uid, bool ownerMayBeMissing) {
    const UString base = LastComponent(path);
    const bool busy = base == UString(TwScheduleServer::kBusyRangesName);
    if (!busy && base != UString(TwScheduleServer::kEventsName) && base != UString(TwScheduleServer::kTasksName)) {
        return;
    }
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) throw binding::ContainerNotExistsException();
    const UString viewer = GetUserUid();
    UString owner = uid;
    // A busy-range uid that names no user here is refused by the opening.
    if (busy && !ResolveLocalUserUrl(server.get(), uid, owner)) return;
    osl::Guard guard(server->GetLock());
    TwStoredContainer* resources = ResourcesOf(*server);
    if (IsInteropPath(path)) {
        // Other servers deliver into any calendar; only their account, a
        // technical administrator, passes without the owner's consent.
        const auto* self = dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(viewer) : nullptr);
        if (self != nullptr && self->removed == 0 && self->IsScheduleableResource == 0 &&
            (self->IsAdministrator != 0 || self->IsSuperAdministrator != 0)) {
            // Only into the calendar of a user who is here: no delivery
            // makes a calendar for nobody (the anonymous record has no
            // calendar of its own on a served storage either).
            const auto* recipient =
                dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(owner) : nullptr);
            if (owner.IsEmpty() || recipient == nullptr || recipient->removed != 0) {
                tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDataView",
                                "a delivery into the calendar of \"" + Printable(owner) +
                                    "\" is refused: " + binding::Narrow(UString(kNoSuchRecipient)));
                throw binding::ContainerNotExistsException(UString(kNoSuchRecipient));
            }
            return;
        }
    }
    const auto* record = dynamic_cast<const TwResource*>(resources != nullptr ? resources->FindByUid(owner) : nullptr);
    if (record == nullptr || record->removed) {
        if (ownerMayBeMissing) return;
        throw binding::ContainerNotExistsException();
    }
    if (record->ReadAccess != 0 || owner == viewer) return;
    for (uint16_t i = 0; i < record->Designates.Count(); ++i) {
        if (*static_cast<const UString*>(record->Designates.GetObject(i)) == viewer) return;
    }
    throw binding::AccessDeniedException();
}

std::shared_ptr<TwOpenContainer> TwDataView::OpenContainer(const UString& path, const UString& uid) {
    CheckOwner(path, uid, false);
    const UString baseName = LastComponent(path);
    osl::Guard guard(lock_);
    for (size_t i = containers_.size(); i-- > 0;) {
        if (containers_[i]->GetOpenedUid() == uid && containers_[i]->GetBaseName() == baseName) {
            return containers_[i];
        }
    }
    if (!server_) throw binding::ContainerNotExistsException();
    TwStoredContainer* base = server_->GetBaseContainer(baseName, uid);
    if (base == nullptr) throw binding::ContainerNotExistsException();
    TwStoredContainer* zones = server_->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
    auto record = std::make_shared<TwOpenContainer>(IsInteroperability(), server_.get(), GetTimeZone(), zones,
                                                    userUid_, uid, base, baseName);
    if (!peerHost_.empty()) record->SetDeliveringPeer(peerHost_);
    containers_.push_back(record);
    return record;
}

TwContainer* TwDataView::GetWriteContainer(const UString& path, const UString& uid, bool /*flag*/,
                                           std::shared_ptr<TwOpenContainer>& record) {
    record = OpenContainer(path, uid);
    return record->GetWriteContainer(PrefixOf(path));
}

void TwDataView::ForgetCreateRequest(TwCreateQueryRequest& request) {
    osl::Guard guard(lock_);
    if (TwPendingQuery* placeholder = request.GetPlaceholder()) {
        placeholder->ClearRequest();
        request.SetPlaceholder(nullptr);
    }
}

uint16_t TwDataView::DoGetAccessMode(const UString& path, const UString& uid) {
    return OpenContainer(path, uid)->MayInsert() ? 1 : 0;
}

// ---- queries ----

void TwDataView::DoQuery(TwPropertySetUpdateList& out, const UString& path, const UString& uid,
                         const TwPropertySetQuery& query, const TwPropertyNameList& names) {
    if (!IsRemoteBusyRanges(path, uid)) {
        DoQueryLocal(out, path, uid, query, names);
        return;
    }
    std::unique_ptr<TwRemoteQuery> record;
    try {
        record = OpenRemoteDataView(path, uid);
    } catch (const binding::AccessDeniedException&) {
    } catch (const binding::RbSystemException&) {
    }
    if (!record) throw binding::ContainerNotExistsException();
    TwPropertySetUpdateList result;
    record->view->query(result, path, uid, query, names);
    out = result;
}

bool TwDataView::IsRemoteBusyRanges(const UString& path, const UString& uid) const {
    if (path != UString(kBusyRangesQueryPath)) return false;
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) return false;
    UString local;
    if (ResolveLocalUserUrl(server.get(), uid, local)) return false;
    UString host, port, user, rest;
    if (!ParseScheduleUrl(uid, host, port, user, rest)) return false;
    return host != server->GetHostName() || port != server->GetUrlPort();
}

std::unique_ptr<TwRemoteQuery> TwDataView::OpenRemoteDataView(const UString& /*path*/, const UString& url) {
    const tools::Ref<TwScheduleServer> server = GetServer();
    if (!server) return nullptr;
    UString host, port, user, rest;
    if (!ParseScheduleUrl(url, host, port, user, rest)) return nullptr;
    {
        osl::Guard guard(server->GetLock());
        if (server->GetServerOptions()->CoreSendOptions.Enable == 0) return nullptr;
    }
    // A viewer never makes the server connect where the operator did not
    // list: no port names no server we could reach, and an unlisted one is
    // never contacted.
    if (port.IsEmpty()) return nullptr;
    const TwServerSettings& settings = server->GetSettings();
    if (!settings.IsPeerServer(Narrow(host), Narrow(port))) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDataView",
                        "busy ranges of " + Narrow(user) + " at " + Narrow(host) + ":" + Narrow(port) +
                            " are not asked for: that server is not among " + TwServerSettings::kPeerServersKey);
        return nullptr;
    }
    auto record = std::make_unique<TwRemoteQuery>();
    record->connectionText = UString(u"rox://") + host + UString(u":") + port;
    {
        // A live query's connection to the same server is used while it
        // answers. The newest that answers is taken; probing the older ones
        // too would cost a round trip each with the view's lock held.
        osl::Guard guard(lock_);
        for (size_t i = remoteQueries_.size(); i-- > 0 && !record->provider;) {
            const TwRemoteQuery* live = remoteQueries_[i].get();
            if (live == nullptr || live->connectionText != record->connectionText || !live->provider) continue;
            try {
                (void)live->provider->getInstance(UString(u"bla"));
                record->provider = live->provider;
                record->connection = live->connection;
            } catch (const binding::RbSystemException&) {
            }
        }
    }
    if (!record->provider) {
        record->connection = binding::QueryConnection(
            binding::ServiceManager::Instance().CreateInstance(UString(binding::kConnectionService)).get());
        if (record->connection && !record->connection->connect(record->connectionText, UString(), UString())) {
            record->connection.Clear();
        }
        if (record->connection) {
            LoadTwwLibrary();
            try {
                record->provider = record->connection->getInstanceProvider();
            } catch (const binding::IncompatibleProtocolException&) {
            }
        }
    }
    if (!record->provider) return nullptr;
    QueryXRemoteScheduleDataView(record->view, record->provider->getInstance(UString(u"kelvarn.schedule.DataView")).get());
    if (!record->view) return nullptr;
    const TwTimeZone* zone = GetTimeZone();
    record->view->loginByUid(UString(TwScheduleServer::kInteroperabilityUid), settings.GetInteroperabilityPassword());
    record->view->setTimeZone(zone != nullptr ? zone->Uid : UString(kUtcZoneUid));
    return record;
}

void TwDataView::DoQueryLocal(TwPropertySetUpdateList& out, const UString& path, const UString& uid,
                              const TwPropertySetQuery& query, const TwPropertyNameList& names) {
    const std::shared_ptr<TwOpenContainer> record = OpenContainer(path, uid);
    if (record->IsTechnicalAccount() && path != UString(kBusyRangesQueryPath)) {
        throw binding::ContainerNotExistsException();
    }
    // A path without "." names no layer.
    const UString prefix = path.View().find(u'.') == std::u16string_view::npos ? path : PrefixOf(path);
    std::unique_ptr<TwContainerLayer> layer;
    {
        osl::Guard guard(lock_);
        layer = CreateQueryLayer(record->GetLevels(), prefix, names, query);
    }
    if (!layer) return;
    try {
        layer->Run(out);
    } catch (...) {
        osl::Guard guard(lock_);
        layer.reset();
        throw;
    }
    osl::Guard guard(lock_);
    layer.reset();
}

void TwDataView::DoCreateQuery(TwCreateQueryRequest& request, int32_t index, const UString& path,
                               const UString& uid, const TwPropertySetQuery& query, const TwPropertyNameList& names,
                               const Reference<XQueryListener>& listener) {
    const std::shared_ptr<TwOpenContainer> record = OpenContainer(path, uid);
    if (record->IsTechnicalAccount() && path != UString(kBusyRangesQueryPath)) return;
    const UString prefix = path.View().find(u'.') == std::u16string_view::npos ? path : PrefixOf(path);
    std::unique_ptr<TwContainerLayer> layer;
    {
        osl::Guard guard(lock_);
        layer = CreateQueryLayer(record->GetLevels(), prefix, names, query);
    }
    if (!layer) return;
    layer->SetContainerName(GetBaseContainerName(path));
    layer->SetOwnerUid(uid);
    layer->SetQueryListener(listener);
    if (dynamic_cast<XQueryListenerProxy*>(listener.get()) != nullptr) {
        // A writer then does not wait while its change goes over the wire
        // to every live query of this client.
        osl::Guard guard(lock_);
        if (!delivery_) delivery_ = std::make_unique<TwQueryDelivery>();
        layer->SetDelivery(delivery_.get());
    }
    TwPropertySetUpdateList first;
    layer->Run(first);

    std::unique_ptr<TwContainerLayer> placeholder;
    osl::Guard guard(lock_);
    const size_t slot = static_cast<size_t>(index);
    if (request.IsCancelled() || slot >= queries_.size() || !queries_[slot].layer) {
        layer.reset();
        return;
    }
    if (auto* pending = dynamic_cast<TwPendingQuery*>(queries_[slot].layer.get())) pending->ClearRequest();
    request.SetPlaceholder(nullptr);
    placeholder = std::move(queries_[slot].layer);
    queries_[slot].layer = std::move(layer);
    queries_[slot].container = record;
    placeholder.reset();
}

// ---- updates ----

uint32_t TwDataView::DoUpdateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes,
                                       bool flag) {
    // Each change's messages to participants go out with that change (the
    // write's own TwSendBatch), once it is stored.
    TwWriteRefusals refusals;
    TwStoredContainer* base = GetBaseContainerByPath(path, uid);
    std::shared_ptr<TwOpenContainer> record;
    TwContainer* target = GetWriteContainer(path, uid, flag, record);
    if (base == nullptr || target == nullptr) {
        if (record && record->IsTechnicalAccount() && IsInteropPath(path)) {
            TwWriteRefusals::Explain(UString(kReceiveOff));
        }
        return changes.Count();
    }
    const tools::Ref<TwScheduleServer> server = GetServer();
    for (uint16_t i = 0; i < changes.Count(); ++i) {
        if (changes.At(i)->Type != TwContainerLayer::UpdateRemoved) {
            RefuseMistypedValues(base->GetObjectClass(), changes.At(i)->Values);
            RefuseOutOfRangeValues(base->GetObjectClass(), changes.At(i)->Values);
            RefuseTooManyParticipants(base->GetObjectClass(), changes.At(i)->Values,
                                      server->GetSettings().GetMaxParticipants());
        }
    }
    // Deliveries refused are told where they arrived too, with the sender.
    const bool delivery = IsInteropPath(path) && record->IsTechnicalAccount();
    std::string from;
    {
        osl::Guard guard(lock_);
        from = peerHost_;
    }
    const bool items = IsItemContainer(path);
    uint32_t extra = 0;
    for (uint16_t i = 0; i < changes.Count(); ++i) {
        const TwPropertySetUpdate& change = *changes.At(i);
        const uint32_t counted = refusals.Count();
        TwPropertyValueList values = change.Values;
        ResetPropertyValueHandles(values);
        target->ResolveValueHandles(values);
        TwPropertyValueList read;
        TakeBasedOnValues(values, read);
        const std::u16string_view id = change.Uid.View();
        const UString key(id.substr(0, id.find(u'\\')));
        TwObject* object = nullptr;
        bool removed = true;
        bool stale = false;
        uint32_t storedVersion = 0;
        uint32_t givenVersion = 0;
        {
            osl::Guard guard(server->GetLock());
            // The empty uid names no item but one stored with it, to remove.
            const bool byEmptyUid = items && change.Type == TwContainerLayer::UpdateRemoved;
            object = key.IsEmpty() && !byEmptyUid ? nullptr : base->FindByUid(key);
            const auto* stored = dynamic_cast<const TwContainerObject*>(object);
            removed = stored == nullptr || stored->removed != 0;
            // Weighed under the lock: the copy's counter is another write's too.
            stale = delivery && !removed && change.Type != kReplyUpdate &&
                    IsStaleDelivery(*object, values, change.Type == TwContainerLayer::UpdateRemoved, storedVersion,
                                    givenVersion);
        }
        if (stale) {
            // Sent again, or overtaken: the copy, and its participant's
            // answer, stay as they are.
            tools::Diagnose(tools::DiagnosticLevel::kInfo, "TwDataView",
                            "a delivery about \"" + Printable(change.Uid) + "\" into the calendar of \"" +
                                Printable(uid) + "\" from " + (from.empty() ? std::string("this server") : from) +
                                " is older than the copy there (version " + std::to_string(givenVersion) +
                                ", the copy's " + std::to_string(storedVersion) + "): the copy stays as it is");
            continue;
        }
        const UString emptyUid = items ? EmptyUidRefusal(change.Type, key, values, !removed) : UString();
        // A change or removal that finds nothing stores nothing, and says so
        // (removing a removed item again is no fault); a delivery about a
        // copy its recipient removed has nothing to do. A change naming the
        // empty uid of a record (the anonymous user of a local calendar)
        // finds none, as it always did, and is no fault.
        const bool missing = removed && !delivery && change.Type != TwContainerLayer::UpdateAdded &&
                             (change.Type != TwContainerLayer::UpdateRemoved || object == nullptr) &&
                             (items || !key.IsEmpty());
        if (!emptyUid.IsEmpty()) {
            // A client that sends one is broken or hostile: the log tells.
            if (!delivery) {
                tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDataView",
                                "a write into the calendar of \"" + Printable(uid) + "\" is refused: " +
                                    binding::Narrow(emptyUid));
            }
            TwWriteRefusals::Note(emptyUid);
        } else if (missing) {
            TwWriteRefusals::Note(UString(kNoItem) + binding::Wide(Printable(key)) + UString(kNotFound));
        } else switch (change.Type) {
            case TwContainerLayer::UpdateRemoved: {
                if (object == nullptr) break;
                // A delivered cancel removes only a copy its organiser sent.
                const UString why = record->CancelRefusal(object, values);
                if (!why.IsEmpty()) {
                    TwWriteRefusals::Note(why);
                    break;
                }
                target->RemoveObject(change.Uid, object);
                break;
            }
            case TwContainerLayer::UpdateAdded:
                if (object == nullptr || removed) {
                    // Refused by the rights level (counted there) or by the
                    // container beneath.
                    if (target->InsertObject(values) == nullptr && refusals.Count() == counted) ++extra;
                } else {
                    target->UpdateObject(change.Uid, object, values, 1);
                }
                break;
            case TwContainerLayer::UpdateChanged:
            case kReplyUpdate: {
                if (object == nullptr) break;
                const UString meanwhile = items && read.Count() > 0 ? WeighBasedOnValues(path, uid, change.Uid, values, read)
                                                                    : UString();
                if (!meanwhile.IsEmpty()) {
                    TwWriteRefusals::Note(meanwhile);
                    break;
                }
                // Only a delivery carries a participant's reply: from a
                // client it would answer in another participant's name.
                target->UpdateObject(change.Uid, object, values, change.Type == kReplyUpdate && delivery ? 2 : 1);
                break;
            }
            default:
                break;
        }
        if (delivery && refusals.Count() != counted) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwDataView",
                            "a delivery about \"" + Printable(change.Uid) + "\" into the calendar of \"" +
                                Printable(uid) + "\" from " + (from.empty() ? std::string("this server") : from) +
                                " is refused: " +
                                (refusals.Reason().IsEmpty() ? std::string("access denied")
                                                             : binding::Narrow(refusals.Reason())));
        }
    }
    // Removed objects stay marked until a Cleanup, which comes only once no
    // view is left: a busy server's calendars are purged by their writer
    // every so many (their writes run one at a time).
    const UString name = GetBaseContainerName(path);
    if (name == UString(TwScheduleServer::kEventsName) || name == UString(TwScheduleServer::kTasksName)) {
        server->PurgeRemovedFrom(*base);
    }
    return refusals.Count() + extra;
}

UString TwDataView::WeighBasedOnValues(const UString& path, const UString& uid, const UString& itemUid,
                                       TwPropertyValueList& values, const TwPropertyValueList& read) {
    TwPropertyNameList names;
    for (uint16_t i = 0; i < read.Count(); ++i) names.Append()->PropertyName = read.At(i)->PropertyName;
    TwPropertySetUpdateList found;
    DoQuery(found, path, uid, UidQuery(itemUid), names);
    TwStoredContainer* base = GetBaseContainerByPath(path, uid);
    if (found.Count() == 0 || base == nullptr) return UString();
    const TwObjectClass* cls = base->GetObjectClass();
    const TwPropertyValueList& now = found.At(0)->Values;
    UString changed;
    for (uint16_t i = 0; i < read.Count(); ++i) {
        const TwPropertyValue& before = *read.At(i);
        const TwValueHolder* current = FindPropertyValueByName(now, before.PropertyName);
        TwValueHolder* written = FindPropertyValueByName(values, before.PropertyName);
        if (current == nullptr || written == nullptr) continue;
        if (before.PropertyName == UString(u"Participants")) {
            // Who the writer added or took off, over who is on it now.
            const TwValueList* mine = ParticipantsIn(*written);
            const TwValueList* theirs = ParticipantsIn(*current);
            if (mine != nullptr && theirs != nullptr) {
                InsertParticipantList(*written, MergeParticipantLists(ParticipantsIn(before.Value), *mine, *theirs, {}));
            }
            continue;
        }
        if (SameValueOf(*cls, before.PropertyName, *current, before.Value) ||
            SameValueOf(*cls, before.PropertyName, *current, *written)) {
            continue;
        }
        changed = changed.IsEmpty() ? before.PropertyName : changed + UString(u", ") + before.PropertyName;
    }
    return changed.IsEmpty() ? UString() : UString(kChangedMeanwhile) + changed;
}

uint32_t TwDataView::DoCreateFromTemplate(const UString& targetPath, const UString& targetUid,
                                          const UString& templatePath, const UString& templateUid,
                                          const UString& templateObjectUid, const TwPropertyValueList& values) {
    TwPropertySetUpdateList found;
    DoQuery(found, templatePath, templateUid, UidQuery(templateObjectUid), TwPropertyNameList());
    TwWriteRefusals refusals;
    if (found.Count() == 0 || found.At(0)->Type != TwContainerLayer::UpdateAdded) {
        TwWriteRefusals::Note(UString(kNoItem) + binding::Wide(Printable(templateObjectUid)) + UString(kNoTemplate));
        return refusals.Count();
    }
    std::shared_ptr<TwOpenContainer> record;
    TwContainer* target = GetWriteContainer(targetPath, targetUid, false, record);
    if (target == nullptr) return 1;
    TwStoredContainer* base = GetBaseContainerByPath(targetPath, targetUid);
    const tools::Ref<TwScheduleServer> server = GetServer();
    const uint32_t maxParticipants = server ? server->GetSettings().GetMaxParticipants() : UINT32_MAX;
    if (base != nullptr) {
        RefuseMistypedValues(base->GetObjectClass(), values);
        RefuseOutOfRangeValues(base->GetObjectClass(), values);
        RefuseTooManyParticipants(base->GetObjectClass(), values, maxParticipants);
    }

    TwPropertyValueList overrides = values;
    UString newUid;
    for (uint16_t i = overrides.Count(); i-- > 0;) {
        if (overrides.At(i)->PropertyName != UString(u"Uid")) continue;
        ExtractUString(overrides.At(i)->Value, newUid);
        overrides.Remove(i);
        break;
    }
    TwPropertyValueList copy = found.At(0)->Values;
    for (uint16_t i = copy.Count(); i-- > 0;) {
        const UString& name = copy.At(i)->PropertyName;
        if (name == UString(u"Uid") && !newUid.IsEmpty()) {
            InsertUString(copy.At(i)->Value, newUid);
            newUid = UString();
        } else if (name == UString(u"Uid") || name == UString(u"Owner")) {
            copy.Remove(i);
        }
    }
    if (!newUid.IsEmpty()) {
        TwValueHolder holder;
        InsertUString(holder, newUid);
        AppendPropertyValue(copy, UString(u"Uid"), holder);
    }
    if (base != nullptr) RefuseTooManyParticipants(base->GetObjectClass(), copy, maxParticipants);
    ResetPropertyValueHandles(copy);
    target->ResolveValueHandles(copy);
    TwObject* made = target->InsertObject(copy);
    // Refused by the rights level (counted there) or by the container beneath.
    if (made == nullptr) return std::max<uint32_t>(refusals.Count(), 1);
    UString madeUid;
    if (!target->GetUid(made, madeUid)) return refusals.Count();
    ResetPropertyValueHandles(overrides);
    target->ResolveValueHandles(overrides);
    target->UpdateObject(madeUid, made, overrides, 1);
    return refusals.Count();
}

uint32_t TwDataView::DoRemoveRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                                        const UString& newUid, bool storeNow) {
    TwPropertyValueList overrides;
    {
        TwValueHolder none;
        InsertRecurrencyList(none, TwValueList(GetTwRecurrencyClass()));
        AppendPropertyValue(overrides, UString(u"Recurrencies"), none);
    }
    if (!newUid.IsEmpty()) {
        TwValueHolder holder;
        InsertUString(holder, newUid);
        AppendPropertyValue(overrides, UString(u"Uid"), holder);
    }
    const uint32_t refused = DoCreateFromTemplate(path, uid, path, uid, occurrenceId, overrides);

    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Recurrencies");
    TwPropertySetUpdateList found;
    DoQuery(found, path, uid, UidQuery(occurrenceId), names);
    if (found.Count() == 0) return refused;
    const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Recurrencies"));
    TwValueHolder probe;
    InsertRecurrencyList(probe, TwValueList(GetTwRecurrencyClass()));
    if (held == nullptr || held->GetType() != probe.GetType()) return refused;
    TwValueList rules = *static_cast<const TwValueList*>(held->GetValue());

    UString seriesUid;
    tools::DateTime start = tools::DateTime::Now();
    ParseOccurrenceId(occurrenceId, seriesUid, &start);
    const tools::Date day = start.GetDate();
    for (uint16_t i = rules.Count(); i-- > 0;) {
        auto* rule = static_cast<TwRecurrency*>(rules.GetObject(i));
        rule->Exceptions.Insert(rule->Exceptions.Count(), &day);
    }
    TwPropertySetUpdateList change;
    TwPropertySetUpdate* entry = change.Append();
    if (entry == nullptr) return refused;
    entry->Uid = occurrenceId;
    entry->Type = TwContainerLayer::UpdateChanged;
    TwValueHolder holder;
    InsertRecurrencyList(holder, rules);
    AppendPropertyValue(entry->Values, UString(u"Recurrencies"), holder);
    // A second update: applied here when the caller waits for both halves
    // (this request holds the same calendar), else separately queued.
    if (storeNow) return refused + DoUpdateContainer(path, uid, change, false);
    updateContainer(path, uid, change);
    return refused;
}

// ---- the view time zone ----

void TwDataView::DoSetTimeZone(const UString& timeZoneUid) {
    const tools::Ref<TwScheduleServer> server = GetServer();
    TwTimeZone* zone = nullptr;
    if (server) {
        osl::Guard guard(server->GetLock());
        TwStoredContainer* zones = server->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
        zone = timeZoneUid == UString(kUtcZoneUid)
                   ? UtcZone(zones)
                   : dynamic_cast<TwTimeZone*>(zones != nullptr ? zones->FindByUid(timeZoneUid) : nullptr);
    }
    timeZone_.store(zone, std::memory_order_release);
    osl::Guard guard(lock_);
    for (size_t i = containers_.size(); i-- > 0;) containers_[i]->SetTimeZone(zone);
    for (size_t i = queries_.size(); i-- > 0;) {
        if (queries_[i].layer) queries_[i].layer->Reset(zone);
    }
}
