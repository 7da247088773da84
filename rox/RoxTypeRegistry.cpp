/*
 * Maps type names to their records and builds sequence records over them on demand. The exported C
 * functions at the end go through Get to the one registry, whose pointer and reference count sit
 * under g_lifeLock, while the tables have a lock of their own. Plain types go in by pointer; a
 * sequence request first tries the cache, keyed by element name and depth, and on a miss builds
 * the chain of levels and caches its outermost record. Functions ending in Locked expect typeLock_
 * to be held already.
 */
#include "rox/RoxTypeRegistry.h"

#include "rox/RoxSequence.h"

#include <cstring>
#include <mutex>

namespace {

constexpr size_t kBuckets = 100;
constexpr std::string_view kSeqPrefix = "[]";

// Guards the pointer and the reference count, never the registry's tables.
std::mutex g_lifeLock;
RoxTypeRegistry* g_registry = nullptr;  // guarded by g_lifeLock
int32_t g_references = 0;               // guarded by g_lifeLock

// The text after the last ".", or all of it.
const char* ShortName(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot ? dot + 1 : name;
}

}  // namespace

// Size plus 13 times the first and 5 times the last character, both taken as signed: "long" gives
// 4 + 13 * 108 + 5 * 103 = 1923. Names that collide are still told apart by the map's comparison.
size_t RoxTypeRegistry::NameHash::operator()(const std::string& name) const {
    if (name.empty()) return 0;
    const auto first = static_cast<signed char>(name.front());
    const auto last = static_cast<signed char>(name.back());
    return static_cast<size_t>(static_cast<int64_t>(name.size()) + 13 * first + 5 * last);
}

size_t RoxTypeRegistry::SeqKeyHash::operator()(const SeqKey& key) const {
    return NameHash{}(key.name) ^ key.dimensions;
}

// The returned reference outlives the lock, so it is good only until DropReference brings the
// count to zero. Get itself adds no reference.
RoxTypeRegistry& RoxTypeRegistry::Get() {
    std::lock_guard<std::mutex> hold(g_lifeLock);
    if (!g_registry) g_registry = new RoxTypeRegistry();
    return *g_registry;
}

void RoxTypeRegistry::AddReference() {
    std::lock_guard<std::mutex> hold(g_lifeLock);
    if (!g_registry) g_registry = new RoxTypeRegistry();
    ++g_references;
}

void RoxTypeRegistry::DropReference() {
    RoxTypeRegistry* gone = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lifeLock);
        // Swapped out under the lock but deleted after it, so the destruction does not hold up
        // g_lifeLock. A drop at count zero does nothing.
        if (g_references > 0 && --g_references == 0) std::swap(gone, g_registry);
    }
    delete gone;
}

RoxTypeRegistry::RoxTypeRegistry() : types_(kBuckets), sequences_(kBuckets) {}

RoxTypeRegistry::~RoxTypeRegistry() = default;

int RoxTypeRegistry::RegisterType(const RoxTypeInfo* type) {
    if (!type || !type->name) return 0;
    osl::Guard hold(typeLock_);
    // Just the pointer is stored, so the record must outlive its entry here.
    types_[type->name] = type;
    return 1;
}

const RoxTypeInfo* RoxTypeRegistry::GetTypeInfo(const char* name) const {
    osl::Guard hold(typeLock_);
    return GetTypeInfoLocked(name);
}

const RoxTypeInfo* RoxTypeRegistry::GetTypeInfoLocked(const char* name) const {
    if (!name) return nullptr;
    auto found = types_.find(ShortName(name));
    return found == types_.end() ? nullptr : found->second;
}

RoxTypeInfo* RoxTypeRegistry::BuildLevelsLocked(const RoxTypeInfo* element, uint32_t count,
                                                RoxMarshalFunction marshal) {
    const RoxTypeInfo* below = element;
    RoxTypeInfo* level = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        // Allocated one by one on the heap: info points into the strings beside it, and those
        // addresses must hold while levels_ grows. Over "long", two levels are named "[]long" and
        // "[][]long".
        auto made = std::make_unique<SeqLevel>();
        made->name = std::string(kSeqPrefix) + (below->name ? below->name : "");
        made->package = element->package ? element->package : "";
        made->info = RoxTypeInfo{sizeof(void*), kRoxSequence, nullptr, nullptr, RoxSequenceInitFunction,
                                 marshal, nullptr, below};
        made->info.name = made->name.c_str();
        made->info.package = made->package.c_str();
        level = &made->info;
        owned_.emplace(level, level);
        levels_.push_back(std::move(made));
        below = level;
    }
    return level;
}

const RoxTypeInfo* RoxTypeRegistry::CreateSeqTypeInfo(const RoxTypeInfo* element, uint32_t dimensions) {
    if (!element || !element->name || dimensions == 0) return nullptr;
    osl::Guard hold(typeLock_);
    std::string_view name = element->name;
    // An element "[]long" with dimensions 2 gives the key "long" at depth 3, yet just two new
    // levels are built, on top of the caller's record.
    uint32_t depth = dimensions;
    while (name.starts_with(kSeqPrefix)) {
        name.remove_prefix(kSeqPrefix.size());
        ++depth;
    }
    if (depth > kRoxMaxSequenceDepth) return nullptr;
    SeqKey key{std::string(name), depth};
    auto found = sequences_.find(key);
    if (found != sequences_.end()) return found->second;
    RoxTypeInfo* outer = BuildLevelsLocked(element, dimensions, nullptr);
    sequences_.emplace(std::move(key), outer);
    return outer;
}

const RoxTypeInfo* RoxTypeRegistry::GetSeqTypeInfo(const char* name, uint32_t dimensions) {
    if (!name || dimensions == 0 || dimensions > kRoxMaxSequenceDepth) return nullptr;
    osl::Guard hold(typeLock_);
    SeqKey key{ShortName(name), dimensions};
    auto found = sequences_.find(key);
    if (found != sequences_.end()) {
        // A re-registered element type is picked up by the innermost level.
        // Only levels of our own are changed: a cached chain may end in a
        // caller's sequence record.
        const RoxTypeInfo* inner = found->second;
        // For dimensions 3, two steps lead from the outermost level to the innermost, whose
        // elementType is the element itself.
        for (uint32_t i = 1; i < dimensions && inner; ++i) inner = inner->elementType;
        auto own = owned_.find(inner);
        const RoxTypeInfo* element = GetTypeInfoLocked(name);
        if (own != owned_.end() && element) own->second->elementType = element;
        return found->second;
    }
    const RoxTypeInfo* element = GetTypeInfoLocked(name);
    // A miss is not cached, so the same request can succeed once the element is registered.
    if (!element) return nullptr;
    RoxTypeInfo* outer = BuildLevelsLocked(element, dimensions, element->marshalFunction);
    sequences_.emplace(std::move(key), outer);
    return outer;
}

uint32_t RoxTypeRegistry::NextUniqueNumber() {
    // A lock of its own keeps the numbering from waiting while a chain is built.
    osl::Guard hold(counterLock_);
    return ++counter_;
}

ROX_EXPORT int ROX_registerType(const RoxTypeInfo* type) {
    return RoxTypeRegistry::Get().RegisterType(type);
}

ROX_EXPORT const RoxTypeInfo* ROX_getTypeInfo(const char* name) {
    return RoxTypeRegistry::Get().GetTypeInfo(name);
}

ROX_EXPORT const RoxTypeInfo* ROX_createSeqTypeInfo(const RoxTypeInfo* element, uint32_t dimensions) {
    return RoxTypeRegistry::Get().CreateSeqTypeInfo(element, dimensions);
}

ROX_EXPORT const RoxTypeInfo* ROX_getSeqTypeInfo(const char* name, uint32_t dimensions) {
    return RoxTypeRegistry::Get().GetSeqTypeInfo(name, dimensions);
}
