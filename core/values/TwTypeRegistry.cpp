// Invariant: every registered name maps to exactly one live descriptor, and
// a descriptor removes only its own entry. The registry is built on first
// registration and never destroyed, because descriptors in any library may
// unregister during unload after every other static of this one is gone.
#include "core/values/TwTypeRegistry.h"

#include <cstdint>
#include <list>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "platform/binding/type_description.h"

namespace {

struct Registry {
    std::recursive_mutex lock;
    // Registration order; the map points into it. Both guarded by lock.
    std::list<TwNamedObject*> order;
    std::unordered_map<binding::UString, std::list<TwNamedObject*>::iterator, binding::UStringHash> byName;
    // Counts every change of the entries; the answers by remote type below
    // hold for the count they were found at.
    uint64_t generation = 0;
    std::unordered_map<const binding::TypeDescription*, TwNamedObject*> byRoxType;
    uint64_t byRoxTypeGeneration = 0;

    Registry() { byName.reserve(100); }
};

Registry& TheRegistry() {
    // Placement into static storage whose destructor never runs.
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* const registry = ::new (static_cast<void*>(storage)) Registry();
    return *registry;
}

constexpr char16_t kSequencePrefix[] = u"[]";
constexpr char16_t kOptionalPrefix[] = u"?";

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::recursive_mutex& TwTypeRegistry::Lock() { return TheRegistry().lock; }

bool TwTypeRegistry::Insert(TwNamedObject* type) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    if (r.byName.count(type->GetName()) != 0) return false;
    r.order.push_back(type);
    r.byName.emplace(type->GetName(), std::prev(r.order.end()));
    ++r.generation;
    return true;
}

void TwTypeRegistry::Remove(const TwNamedObject* type) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.byName.find(type->GetName());
    if (it == r.byName.end() || *it->second != type) return;
    r.order.erase(it->second);
    r.byName.erase(it);
    ++r.generation;
}

TwNamedObject* TwTypeRegistry::Find(const binding::UString& name) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : *it->second;
}

void TwTypeRegistry::ForEach(const std::function<bool(TwNamedObject*)>& visit) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    for (TwNamedObject* type : r.order) {
        if (!visit(type)) return;
    }
}

size_t TwTypeRegistry::Count() {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    return r.order.size();
}

TwNamedObject* FindNamedObject(const binding::UString& name) { return TwTypeRegistry::Find(name); }

TwNamedObject* GetTypeByName(const binding::UString& name) {
    if (TwNamedObject* type = FindNamedObject(name)) {
        if (type->GetKind() == TwNamedObject::kKindObjectClass) type->EnsureInitialized();
        return type;
    }
    const std::u16string_view text = name.View();
    if (StartsWith(text, kSequencePrefix)) {
        TwNamedObject* element = FindNamedObject(binding::UString(text.substr(2)));
        return element ? GetSequenceType(element) : nullptr;
    }
    if (StartsWith(text, kOptionalPrefix)) {
        TwNamedObject* target = FindNamedObject(binding::UString(text.substr(1)));
        return target ? GetOptionalType(target) : nullptr;
    }
    return nullptr;
}

TwNamedObject* FindTypeByRoxType(const binding::TypeDescription* roxType) {
    if (roxType == nullptr) return nullptr;
    // Every "[]" in the name is one sequence level to strip (and put back).
    const std::u16string_view name = roxType->Name().View();
    size_t levels = 0;
    for (size_t at = name.find(kSequencePrefix); at != std::u16string_view::npos;
         at = name.find(kSequencePrefix, at + 2)) {
        ++levels;
    }
    const binding::TypeDescription* element = roxType;
    for (size_t i = 0; i < levels && element != nullptr; ++i) element = element->ElementType();
    if (element == nullptr) return nullptr;

    // Every value that comes in as a remote one is looked up here: the
    // answer for an element type is kept until the entries change.
    Registry& r = TheRegistry();
    uint64_t generation = 0;
    bool known = false;
    TwNamedObject* found = nullptr;
    {
        std::lock_guard guard(r.lock);
        if (r.byRoxTypeGeneration != r.generation) {
            r.byRoxType.clear();
            r.byRoxTypeGeneration = r.generation;
        }
        generation = r.generation;
        if (const auto entry = r.byRoxType.find(element); entry != r.byRoxType.end()) {
            known = true;
            found = entry->second;
        }
    }
    if (known) {
        for (size_t i = 0; found != nullptr && i < levels; ++i) found = GetSequenceType(found);
        return found;
    }
    // GetRoxType may build remote types (and register derived types), so it
    // runs on a snapshot, outside the lock.
    std::vector<TwNamedObject*> candidates;
    TwTypeRegistry::ForEach([&](TwNamedObject* type) {
        if (type->GetKind() != TwNamedObject::kKindOptional) candidates.push_back(type);
        return true;
    });
    // Basic types that share one remote type read back as the most general
    // of them: signed INT16 and INT32 (a negative value keeps its sign) and
    // UString. Every other remote type goes to the first registered match.
    for (TwNamedObject* preferred : {GetInt16Type(), GetInt32Type(), GetUStringType()}) {
        if (preferred->GetRoxType(0) == element) found = preferred;
    }
    for (TwNamedObject* type : candidates) {
        if (found != nullptr) break;
        if (type->GetRoxType(0) == element) found = type;
    }
    {
        // Types registered meanwhile may change the answer: it is found
        // again next time.
        std::lock_guard guard(r.lock);
        if (r.generation == generation) r.byRoxType[element] = found;
    }
    for (size_t i = 0; found != nullptr && i < levels; ++i) found = GetSequenceType(found);
    return found;
}
