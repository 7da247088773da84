// The stored class definitions: for every (class name, class version) whose
// objects were written, the class's property definitions and default values,
// kept in a storage file of their own ("format.cal"), so that an object
// written under an older version of its class can still be read. One format
// manager serves the process; it also carries the format version of its own
// record store and upgrades older stores when it starts. It is the object
// stream's definition source (TwClassDefinitionSource) while it is the
// process's manager.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/dataview/TwStoredContainer.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwClassDefinitionSource.h"
#include "platform/binding/ustring.h"
#include "platform/tools/path.h"

class TwGenericObjectClass;
struct TwStoredClassExtendedInfo;
struct TwStoredClassInfo;

class TwFormatManager final : public TwClassDefinitionSource {
public:
    // Versions above this are also looked up reduced modulo kVersionModulus,
    // the key form that stores of format 1 gave them.
    static constexpr uint32_t kReducedVersionLimit = 100000000;
    static constexpr uint32_t kVersionModulus = 10000000;

    // Only CreateFormatManager makes managers.
    class Key {
        friend TwFormatManager* CreateFormatManager(const binding::UString& path);
        Key() = default;
    };
    // Opens the store, loads and upgrades its records; see CreateFormatManager.
    TwFormatManager(Key, const binding::UString& path);
    TwFormatManager(const TwFormatManager&) = delete;
    TwFormatManager& operator=(const TwFormatManager&) = delete;
    // Deletes the extended container, then the record container.
    ~TwFormatManager();

    // False when the storage could not be opened, its records could not all
    // be read, or the upgrade could not store them. The manager then neither
    // upgrades nor records anything, and stored containers must not rewrite
    // their objects (see ShouldRewriteObjects); the definitions it did read
    // are still found.
    bool IsUsable() const { return failure_.empty(); }
    const std::string& GetErrorText() const { return failure_; }
    // The storage file did not exist and was made empty: objects written
    // under older class versions will find no definition.
    bool WasCreated() const { return created_; }
    // Why the last RegisterClass that returned false failed.
    const std::string& GetLastRegisterError() const { return lastRegisterError_; }

    // The highest format version among the store's "TwVersionClass" records
    // when the manager started (0 when there was none); never changes.
    uint32_t GetHighestStoredFormatVersion() const { return highestFormatVersion_; }
    // The current format version: the class version of TwVersionClass, 4.
    static uint32_t GetFormatVersion();
    // Whether stored containers opened now should rewrite every object they
    // read in the current form: only when the manager is usable and its store
    // was of another format. Objects a container could not read are never
    // written.
    bool ShouldRewriteObjects() const;

    // Records the class's definition and defaults unless its key is recorded
    // already. The manager's own record classes are never recorded. False
    // when the manager is not usable or the records could not be stored.
    bool RegisterClass(TwObjectClass* cls) override;
    // The definition of that class version: the record of the full key
    // first, then, for a version above kReducedVersionLimit, the record of
    // the reduced key. Null when there is none. The record belongs to the
    // manager.
    TwStoredClassInfo* FindClassInfo(const binding::UString& name, uint32_t version);
    // The defaults record whose uid is name ":" version, as stored.
    TwStoredClassExtendedInfo* FindExtendedInfo(const binding::UString& name, uint32_t version);
    // The generic class of a recorded definition, made once per record and
    // kept by the manager. Null when a recorded type is not registered (or
    // cannot be placed): such a definition cannot be read with.
    TwGenericObjectClass* BuildClass(TwStoredClassInfo* record);
    // FindClassInfo and BuildClass in one step under the manager's lock.
    TwGenericObjectClass* FindBuiltClass(const binding::UString& name, uint32_t version) override;

    // The record containers; null when the storage could not be opened or
    // listed.
    TwStoredContainer* GetClassContainer() const { return classes_.get(); }
    TwStoredContainer* GetExtendedContainer() const { return extended_.get(); }

    // Writes "versions.txt" into folder: one line "Name: version" (CR LF)
    // per registered object class, in the registry's order. False, with the
    // reason in error when given, when the file could not be written. The
    // caller names the folder, as a process's current folder may be anywhere.
    static bool WriteVersionList(const tools::Path& folder, std::string* error = nullptr);

private:
    void Start(const binding::UString& path);
    // Before the default values are opened: flags, protected passwords and
    // reduced keys of old stores.
    void UpgradeDefinitions(bool found);
    // Rewrites old records and rebuilds missing or old default values.
    void UpgradeDefaults();
    // Stores the class's two records; false when they could not be stored.
    bool Record(TwObjectClass* cls);
    bool Fail(std::string text);

    // Guards the containers' maps and builtClasses_ against readers and
    // writers on other threads; re-entrant, since storing a record writes
    // objects, which registers their classes.
    mutable std::recursive_mutex lock_;
    std::unique_ptr<TwStoredContainer> classes_;   // "FormatManager"
    std::unique_ptr<TwStoredContainer> extended_;  // "ExtendedFormatInfo"
    std::map<std::u16string, std::unique_ptr<TwGenericObjectClass>> builtClasses_;  // by record uid
    std::set<std::u16string> registered_;  // keys handed to RegisterClass in this run; guarded by lock_
    bool registering_ = false;               // a record is being stored; guarded by lock_
    std::vector<TwObjectClass*> pending_;    // classes met meanwhile; guarded by lock_
    uint32_t highestFormatVersion_ = 0;
    bool created_ = false;
    std::string failure_;
    std::string lastRegisterError_;  // guarded by lock_
};

// Opens (or creates) the store at path, loads and upgrades its records and
// makes the manager the process's format manager (and the object stream's
// definition source), deleting an earlier one. Always returns the new
// manager; check IsUsable.
TwFormatManager* CreateFormatManager(const binding::UString& path);
// The process's format manager, or null.
TwFormatManager* GetFormatManager();
// How a stored container opened now loads: kRewrite only when the process's
// format manager asks for it (ShouldRewriteObjects). Openers of containers
// of stored objects pass it on.
TwStoredContainer::LoadMode GetStoredContainerLoadMode();
// Deletes the process's format manager when there is one. A program may
// also just end: exit leaves the manager alone (every record is stored when
// it is made), since the class descriptors its records use may already be
// gone by then.
// Waits first for the clean-ups of servers whose last view went.
void DeleteFormatManager();
