// Invariants: a definition is keyed "ClassName:Version" with the version as
// the record stores it, and registration keys with the class's full version;
// look-ups try that full key before the reduced key of old stores, so both
// agree. A manager that could not read its whole store never upgrades,
// registers or lets containers rewrite: guessing there would store defaults
// over data nobody could read.
// The process's manager is never destroyed by exit: the class descriptors
// its records hold values of are statics that exit destroys in an order
// nobody controls, and every record is stored when it is made.
#include "core/dataview/TwFormatManager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "core/dataview/TwCleanupRequest.h"
#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwStorageProblem.h"
#include "core/dataview/TwStoredClassExtendedInfo.h"
#include "core/dataview/TwStoredClassInfo.h"
#include "core/dataview/TwStoredPropertyInfo.h"
#include "core/dataview/TwVersionClass.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwTypeRegistry.h"
#include "platform/binding/immortal.h"
#include "platform/tools/file_stream.h"
#include "platform/tools/storage.h"

namespace {

constexpr char16_t kClassContainerName[] = u"FormatManager";
constexpr char16_t kExtendedContainerName[] = u"ExtendedFormatInfo";
constexpr char kExtendedStorageName[] = "ExtendedFormatInfo";
constexpr char16_t kVersionClassName[] = u"TwVersionClass";
constexpr char16_t kKeySeparator[] = u":";
constexpr char16_t kGenericClassName[] = u"TwGenericObjectClass";
constexpr char kVersionListName[] = "versions.txt";
constexpr uint32_t kStorageBufferSize = 1024;

// Stores older than format 2 kept passwords of these classes (from these
// versions on) unprotected.
struct PasswordUpgrade {
    const char16_t* className;
    uint32_t minVersion;
};
constexpr std::array kPasswordUpgrades{
    PasswordUpgrade{u"TwResource", 9},
    PasswordUpgrade{u"TwCalendarServerPath", 2},
};
constexpr char16_t kPasswordProperty[] = u"Password";

binding::UString MakeKey(const binding::UString& name, uint32_t version) {
    return name + binding::UString(kKeySeparator) + binding::Wide(std::to_string(version));
}

std::u16string KeyText(const binding::UString& key) { return std::u16string(key.View()); }

using binding::Narrow;

// The manager's own record classes describe the store itself; its format
// record says which version of them it holds.
bool IsRecordClass(const TwObjectClass* cls) {
    return cls == TwStoredPropertyInfo::StaticDescriptor() || cls == TwStoredClassInfo::StaticDescriptor() ||
           cls == TwStoredClassExtendedInfo::StaticDescriptor();
}

// A value made by CreateValue, seen as an object of its class.
class FreshObject {
public:
    explicit FreshObject(const TwObjectClass* cls) : cls_(cls) { CreateValue(cls, nullptr, &value_); }
    ~FreshObject() { DeleteValue(cls_, value_); }
    FreshObject(const FreshObject&) = delete;
    FreshObject& operator=(const FreshObject&) = delete;
    const TwObject& Get() const { return *cls_->ObjectFromValue(static_cast<const void*>(value_)); }

private:
    const TwObjectClass* cls_;
    void* value_ = nullptr;
};

template <class Record>
std::vector<Record*> LiveRecords(TwStoredContainer& container) {
    std::vector<Record*> out;
    auto cursor = container.Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        auto* record = dynamic_cast<Record*>(cursor->Next());
        if (record != nullptr && !record->removed) out.push_back(record);
    }
    return out;
}

template <class Record>
Record* FindLive(TwStoredContainer* container, const binding::UString& key) {
    if (container == nullptr) return nullptr;
    auto* record = dynamic_cast<Record*>(container->FindByUid(key));
    return record != nullptr && !record->removed ? record : nullptr;
}

// Inserts (or, for a uid held already, updates) a record with every value
// of object. False when its stream could not be written.
bool StoreRecord(TwStoredContainer& container, const TwContainerObject& object) {
    TwPropertyValueList values;
    object.GetPropertyValues(values);
    TwObject* stored = container.InsertObject(values);
    auto* record = dynamic_cast<TwContainerObject*>(stored);
    if (record == nullptr) return false;
    const std::vector<int32_t> unsaved = container.GetUnsavedNumbers();
    return std::find(unsaved.begin(), unsaved.end(), record->objectNumber) == unsaved.end();
}

std::string DescribeUnread(const char* what, const std::vector<TwStorageProblem>& unread) {
    std::string text = std::to_string(unread.size()) + " " + what + " could not be read";
    for (const TwStorageProblem& p : unread) text += "; stream " + p.element + ": " + p.text;
    return text;
}

struct ProcessManager {
    std::mutex lock;
    std::unique_ptr<TwFormatManager> owner;  // guarded by lock
};
// Never destroyed (see the top of this file); DeleteFormatManager is the
// orderly end.
ProcessManager& Process() {
    static binding::detail::Immortal<ProcessManager> process;
    return *process.get();
}
std::atomic<TwFormatManager*> g_current{nullptr};

// The manager readers find, both here and as the object stream's source.
void Install(TwFormatManager* manager) {
    g_current.store(manager, std::memory_order_release);
    SetTwClassDefinitionSource(manager);
}
// Uninstalls manager when it is the one installed.
void Release(TwFormatManager* manager) {
    TwFormatManager* expected = manager;
    g_current.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    ReleaseTwClassDefinitionSource(manager);
}

}  // namespace

// ---------------------------------------------------------------------------
// The process's manager.

TwFormatManager* CreateFormatManager(const binding::UString& path) {
    DeleteFormatManager();
    auto manager = std::make_unique<TwFormatManager>(TwFormatManager::Key(), path);
    ProcessManager& process = Process();
    std::lock_guard guard(process.lock);
    process.owner = std::move(manager);
    Install(process.owner.get());
    return process.owner.get();
}

TwFormatManager* GetFormatManager() { return g_current.load(std::memory_order_acquire); }

TwStoredContainer::LoadMode GetStoredContainerLoadMode() {
    // Without a format manager that read its own store there is nothing to
    // compare with, and a rewrite could store objects it failed to read.
    const TwFormatManager* manager = GetFormatManager();
    return manager != nullptr && manager->ShouldRewriteObjects() ? TwStoredContainer::LoadMode::kRewrite
                                                                 : TwStoredContainer::LoadMode::kKeep;
}

void DeleteFormatManager() {
    // A server closing on a worker after its last view stores its options
    // through this manager yet.
    if (!TwRequestScheduler::IsRunningRequest()) TwCleanupRequest::WaitForAll();
    std::unique_ptr<TwFormatManager> old;
    {
        ProcessManager& process = Process();
        std::lock_guard guard(process.lock);
        old = std::move(process.owner);
        Release(old.get());
    }
}

// ---------------------------------------------------------------------------
// Starting and upgrading.

TwFormatManager::TwFormatManager(Key, const binding::UString& path) {
    std::lock_guard guard(lock_);
    // Records written while the store is loaded and upgraded may name
    // classes (in their default values); those are recorded at the end.
    registering_ = true;
    Start(path);
    registering_ = false;
    if (IsUsable()) {
        // The store now carries the format record of the current version.
        RegisterClass(GetTwVersionClassClass());
        if (classes_->HasStorageFailures() || extended_->HasStorageFailures()) {
            Fail("the format store could not be written");
        }
    }
}

TwFormatManager::~TwFormatManager() {
    Release(this);
    builtClasses_.clear();
    extended_.reset();
    classes_.reset();
}

bool TwFormatManager::Fail(std::string text) {
    if (failure_.empty()) {
        failure_ = std::move(text);
    } else {
        failure_ += "; " + text;
    }
    return false;
}

void TwFormatManager::Start(const binding::UString& path) {
    const std::string file = Narrow(path);
    if (file.empty()) {
        Fail("no path for the format store");
        return;
    }
    created_ = !tools::Exists(tools::Path(file));
    // No repair here: a file that is not a storage is reported and left as
    // it is.
    tools::Ref<tools::Storage> storage = tools::Make<tools::Storage>();
    if (storage->Open(file, tools::kStorageReadWrite, kStorageBufferSize) != tools::kStorageOk) {
        Fail("the format store " + file + " could not be opened: " + storage->GetErrorText());
        return;
    }
    // The definitions are never rewritten on load: their upgrade below
    // decides what changes.
    classes_ = std::make_unique<TwStoredContainer>(binding::UString(kClassContainerName), storage,
                                                   GetTwStoredClassInfoClass(), TwStoredContainer::LoadMode::kKeep);
    // Readers of older objects find the manager from now on.
    Install(this);
    if (classes_->GetLoadError() != 0) {
        Fail("the format store " + file + " could not be loaded: " + classes_->GetLoadErrorText());
        classes_.reset();
        return;
    }
    if (!classes_->GetUnreadStreams().empty()) {
        Fail(DescribeUnread("class definitions", classes_->GetUnreadStreams()));
    }

    bool found = false;
    for (const TwStoredClassInfo* record : LiveRecords<TwStoredClassInfo>(*classes_)) {
        if (record->ClassName != binding::UString(kVersionClassName)) continue;
        highestFormatVersion_ = found ? std::max(highestFormatVersion_, record->Version) : record->Version;
        found = true;
    }
    if (IsUsable()) UpgradeDefinitions(found);

    tools::Ref<tools::Storage> sub =
        storage->OpenSubStorage(kExtendedStorageName, std::string_view(), tools::kStorageReadWrite);
    if (!sub) {
        Fail("the default values of the format store could not be opened");
        return;
    }
    extended_ = std::make_unique<TwStoredContainer>(
        binding::UString(kExtendedContainerName), sub, GetTwStoredClassExtendedInfoClass(),
        ShouldRewriteObjects() ? TwStoredContainer::LoadMode::kRewrite : TwStoredContainer::LoadMode::kKeep);
    if (extended_->GetLoadError() != 0) {
        Fail("the default values of the format store could not be loaded: " + extended_->GetLoadErrorText());
        extended_.reset();
        return;
    }
    if (!extended_->GetUnreadStreams().empty()) {
        Fail(DescribeUnread("default value records", extended_->GetUnreadStreams()));
    }
    if (IsUsable()) UpgradeDefaults();
}

void TwFormatManager::UpgradeDefinitions(bool found) {
    const uint32_t h = highestFormatVersion_;
    if (!found) {
        // Flags were not recorded reliably before the format record existed.
        for (TwStoredClassInfo* record : LiveRecords<TwStoredClassInfo>(*classes_)) {
            for (uint16_t i = 0; i < record->PropertyList.Count(); ++i) record->PropertyList.At(i)->Flags = 0;
            classes_->WriteObject(*record);
        }
    }
    if (h >= 2) return;
    for (TwStoredClassInfo* record : LiveRecords<TwStoredClassInfo>(*classes_)) {
        const bool listed = std::any_of(kPasswordUpgrades.begin(), kPasswordUpgrades.end(), [&](const auto& u) {
            return record->ClassName == binding::UString(u.className) && record->Version >= u.minVersion;
        });
        if (!listed) continue;
        TwNamedObject* type = GetTypeByName(record->ClassName);
        if (type != nullptr && type->GetKind() == TwNamedObject::kKindObjectClass) {
            for (uint16_t i = 0; i < record->PropertyList.Count(); ++i) {
                TwStoredPropertyInfo* p = record->PropertyList.At(i);
                if (p->PropertyName == binding::UString(kPasswordProperty)) p->Flags |= TwPropertyFlags::kProtected;
            }
        }
        classes_->WriteObject(*record);
    }
    // Old stores keyed versions above the limit reduced; such a record moves
    // to its reduced key and version. Each pass removes one, so the scan ends.
    for (;;) {
        const auto records = LiveRecords<TwStoredClassInfo>(*classes_);
        auto it = std::find_if(records.begin(), records.end(),
                               [](const TwStoredClassInfo* r) { return r->Version > kReducedVersionLimit; });
        if (it == records.end()) break;
        TwStoredClassInfo* old = *it;
        TwObject::Ptr copy = old->Clone();
        auto& moved = static_cast<TwStoredClassInfo&>(*copy);
        moved.Version = old->Version % kVersionModulus;
        moved.Uid = MakeKey(old->ClassName, moved.Version);
        if (!StoreRecord(*classes_, moved)) Fail("a class definition could not be moved to its reduced key");
        classes_->RemoveObject(old, true);
        classes_->PurgeRemoved();
    }
}

void TwFormatManager::UpgradeDefaults() {
    const uint32_t h = highestFormatVersion_;
    for (TwStoredClassInfo* record : LiveRecords<TwStoredClassInfo>(*classes_)) {
        if (h < 3) classes_->WriteObject(*record);
        const binding::UString key = MakeKey(record->ClassName, record->Version);
        if (FindLive<TwStoredClassExtendedInfo>(extended_.get(), key) != nullptr && h >= 4) continue;
        TwNamedObject* type = GetTypeByName(record->ClassName);
        if (type == nullptr || type->GetKind() != TwNamedObject::kKindObjectClass) continue;
        auto* cls = static_cast<TwObjectClass*>(type);
        const FreshObject defaults(cls);
        TwStoredClassExtendedInfo ext;
        ext.Uid = key;
        for (uint16_t i = 0; i < record->PropertyList.Count(); ++i) {
            const TwStoredPropertyInfo& p = *record->PropertyList.At(i);
            const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(p.PropertyName));
            TwValueHolder value;
            if (d != nullptr && d->GetType()->GetName() == p.TypeName) {
                value.SetValue(d->MemberOf(defaults.Get()), d->GetType());
            }
            ext.Defaults.Insert(ext.Defaults.Count(), &value);
        }
        if (!StoreRecord(*extended_, ext)) Fail("the default values of a class definition could not be stored");
    }
}

// ---------------------------------------------------------------------------
// Queries.

uint32_t TwFormatManager::GetFormatVersion() { return GetTwVersionClassClass()->GetVersion(); }

bool TwFormatManager::ShouldRewriteObjects() const {
    return IsUsable() && highestFormatVersion_ != GetFormatVersion();
}

TwStoredClassInfo* TwFormatManager::FindClassInfo(const binding::UString& name, uint32_t version) {
    std::lock_guard guard(lock_);
    if (TwStoredClassInfo* record = FindLive<TwStoredClassInfo>(classes_.get(), MakeKey(name, version))) return record;
    if (version <= kReducedVersionLimit) return nullptr;
    return FindLive<TwStoredClassInfo>(classes_.get(), MakeKey(name, version % kVersionModulus));
}

TwStoredClassExtendedInfo* TwFormatManager::FindExtendedInfo(const binding::UString& name, uint32_t version) {
    std::lock_guard guard(lock_);
    return FindLive<TwStoredClassExtendedInfo>(extended_.get(), MakeKey(name, version));
}

TwGenericObjectClass* TwFormatManager::BuildClass(TwStoredClassInfo* record) {
    if (record == nullptr) return nullptr;
    std::lock_guard guard(lock_);
    const std::u16string uid = KeyText(record->Uid);
    if (auto it = builtClasses_.find(uid); it != builtClasses_.end()) return it->second.get();

    auto cls = std::make_unique<TwGenericObjectClass>(record->ClassName, record->Version);
    for (uint16_t i = 0; i < record->PropertyList.Count(); ++i) {
        const TwStoredPropertyInfo& p = *record->PropertyList.At(i);
        // Handles follow the recorded order: a property that cannot be
        // placed would shift every later one, so the definition is refused.
        TwNamedObject* type = GetTypeByName(p.TypeName);
        if (type == nullptr || cls->AddProperty(p.PropertyName, type) == TwGenericObjectClass::kRefused) {
            return nullptr;
        }
        cls->SetPropertyFlags(static_cast<uint16_t>(cls->GetPropertyCount() - 1), p.Flags);
    }
    TwObject* defaults = cls->GetDefaultObject();
    if (const TwStoredClassExtendedInfo* ext = FindExtendedInfo(record->ClassName, record->Version)) {
        const uint16_t n = std::min(ext->Defaults.Count(), cls->GetPropertyCount());
        for (uint16_t i = 0; i < n; ++i) {
            const auto* value = static_cast<const TwValueHolder*>(ext->Defaults.GetObject(i));
            if (value != nullptr && value->GetType() == cls->GetPropertyDescriptor(i)->GetType()) {
                defaults->SetPropertyValue(i, *value);
            }
        }
    }
    TwGenericObjectClass* built = cls.get();
    builtClasses_.emplace(uid, std::move(cls));
    return built;
}

TwGenericObjectClass* TwFormatManager::FindBuiltClass(const binding::UString& name, uint32_t version) {
    std::lock_guard guard(lock_);
    return BuildClass(FindClassInfo(name, version));
}

// ---------------------------------------------------------------------------
// Registration.

bool TwFormatManager::RegisterClass(TwObjectClass* cls) {
    if (cls == nullptr || IsRecordClass(cls)) return true;
    cls->EnsureInitialized();
    // Bare run-time classes carry no name of their own worth recording.
    if (cls->GetKind() == TwNamedObject::kKindGenericObjectClass &&
        cls->GetName() == binding::UString(kGenericClassName)) {
        return true;
    }
    std::lock_guard guard(lock_);
    if (!IsUsable()) return false;
    const std::u16string key = KeyText(MakeKey(cls->GetName(), cls->GetVersion()));
    if (!registered_.insert(key).second) return true;
    if (registering_) {
        // Storing a record writes objects, whose classes come here again:
        // they wait until the record in hand is stored.
        pending_.push_back(cls);
        return true;
    }
    registering_ = true;
    bool ok = Record(cls);
    while (!pending_.empty()) {
        TwObjectClass* next = pending_.front();
        pending_.erase(pending_.begin());
        ok = Record(next) && ok;
    }
    registering_ = false;
    return ok;
}

bool TwFormatManager::Record(TwObjectClass* cls) {
    const binding::UString key = MakeKey(cls->GetName(), cls->GetVersion());
    if (FindLive<TwStoredClassInfo>(classes_.get(), key) != nullptr) return true;

    TwStoredClassInfo info;
    info.Uid = key;
    info.Version = cls->GetVersion();
    info.ClassName = cls->GetName();
    TwStoredClassExtendedInfo ext;
    ext.Uid = key;
    const FreshObject defaults(cls);
    for (uint16_t h = 0; h < cls->GetPropertyCount(); ++h) {
        const TwPropertyDescriptor& d = *cls->GetPropertyDescriptor(h);
        TwStoredPropertyInfo* p = info.PropertyList.Append();
        if (p == nullptr) return false;
        p->TypeName = d.GetType()->GetName();
        p->Flags = static_cast<uint16_t>(d.GetFlags());
        p->PropertyName = d.GetName();
        TwValueHolder value;
        value.SetValue(d.MemberOf(defaults.Get()), d.GetType());
        ext.Defaults.Insert(ext.Defaults.Count(), &value);
    }
    const bool stored = StoreRecord(*classes_, info) && StoreRecord(*extended_, ext);
    if (!stored) {
        // Left unregistered, so the next write of the class tries again.
        registered_.erase(KeyText(key));
        lastRegisterError_ = "the definition of " + Narrow(key) + " could not be stored";
    }
    return stored;
}

// ---------------------------------------------------------------------------
// The version list.

bool TwFormatManager::WriteVersionList(const tools::Path& folder, std::string* error) {
    auto fail = [&](std::string text) {
        if (error != nullptr) *error = std::move(text);
        return false;
    };
    if (folder.IsEmpty() || !tools::IsDirectory(folder)) return fail("no folder for " + std::string(kVersionListName));
    // The manager's classes are listed whether or not a manager ran.
    GetTwStoredPropertyInfoClass();
    GetTwStoredClassInfoClass();
    GetTwStoredClassExtendedInfoClass();
    GetTwVersionClassClass();

    std::vector<TwObjectClass*> classes;
    TwTypeRegistry::ForEach([&](TwNamedObject* type) {
        if (type->GetKind() == TwNamedObject::kKindObjectClass) classes.push_back(static_cast<TwObjectClass*>(type));
        return true;
    });
    const std::string path = folder.Append(kVersionListName).GetText();
    tools::FileStream out(path, tools::FileStream::kModeWriteNew);
    if (!out.IsOpen()) return fail(path + " could not be created");
    for (TwObjectClass* cls : classes) {
        // Initialised outside the registry's lock, which it may need.
        cls->EnsureInitialized();
        const std::string line = Narrow(cls->GetName()) + ": " +
                                 std::to_string(static_cast<int32_t>(cls->GetVersion())) + "\r\n";
        out.WriteBytes(line.data(), static_cast<uint32_t>(line.size()));
    }
    if (!out.Close()) return fail(path + " could not be written");
    return true;
}
