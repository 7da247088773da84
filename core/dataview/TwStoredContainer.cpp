// Each write replaces one object's stream whole (cut to zero first, so a
// shorter object leaves no tail), and the storage stores a stream as one
// unit: a stream holds either the old or the new form of its object.
#include "core/dataview/TwStoredContainer.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dataview/MakeUniqueId.h"
#include "core/dataview/MatchesQueryFilter.h"
#include "core/items/TwEvent.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwObjectStream.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwUStringStream.h"
#include "platform/binding/ustring_share_table.h"
#include "platform/tools/commit_scope.h"
#include "platform/tools/date_time.h"
#include "platform/tools/memory_stream.h"

namespace {

// Write failures recorded on this thread so far.
thread_local uint64_t tWriteFailures = 0;

constexpr const char16_t* kLastModifiedName = u"LastModified";
constexpr const char16_t* kUidName = u"Uid";
constexpr const char16_t* kLoginName = u"Login";
// The element of a container's directory that is never an object.
constexpr std::string_view kReservedElement = "1";
// Failures nobody takes are kept up to this count, the newest ones.
constexpr size_t kMaxKeptFailures = 256;
// The read buffer of a load is let go after a stream larger than this.
constexpr size_t kScratchKeepBytes = 64 * 1024;

uint16_t ContainerObjectHandle(const char16_t* name) {
    return GetTwContainerObjectClass()->FindProperty(binding::UString(name));
}

uint16_t LastModifiedHandle() {
    static const uint16_t handle = ContainerObjectHandle(kLastModifiedName);
    return handle;
}

uint16_t UidHandle() {
    static const uint16_t handle = ContainerObjectHandle(kUidName);
    return handle;
}

// The object number a directory element stands for: only the plain decimal
// text of a number from 0 to INT32_MAX ("5", never "05" or "+5"), so every
// loaded object is written back to the very element it came from.
bool ParseObjectNumber(std::string_view name, int32_t& out) {
    if (name.empty() || name.size() > 10) return false;
    if (name.size() > 1 && name[0] == '0') return false;
    int64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

std::string ElementName(int32_t number) { return std::to_string(number); }

// Reads the stream element of storage whole into bytes, reusing their room.
// Objects are decoded from memory afterwards: each small read of the decoder
// is then one copy, not a seek and a read through two stream layers.
uint32_t ReadWholeStream(tools::Storage& storage, const std::string& element, std::vector<uint8_t>& bytes) {
    bytes.clear();
    tools::Ref<tools::StorageStream> stored;
    const uint32_t code = storage.OpenStream(element, tools::kStorageRead, stored);
    if (code != tools::kStorageOk) return code;
    const uint32_t size = stored->GetSize();
    bytes.resize(size);
    if (size > 0 && stored->ReadBytes(bytes.data(), size) != size) return tools::kErrorIo;
    return tools::kStorageOk;
}

// While one lives, the texts that the objects read on this thread repeat
// (the owner on every item, a zone, a location) are kept once and shared.
class ShareRepeatedTexts {
public:
    ShareRepeatedTexts() : previous_(SetUStringShareTable(&table_)) {}
    ~ShareRepeatedTexts() { SetUStringShareTable(previous_); }
    ShareRepeatedTexts(const ShareRepeatedTexts&) = delete;
    ShareRepeatedTexts& operator=(const ShareRepeatedTexts&) = delete;

private:
    binding::UStringShareTable table_;
    binding::UStringShareTable* previous_;
};

// Drops the entries of one handle from both change lists (they run in step).
void DropEntries(TwPropertyValueList& changed, TwPropertyValueList& previous, uint16_t handle) {
    for (uint16_t i = changed.Count(); i > 0; --i) {
        const TwPropertyValue* entry = changed.At(i - 1);
        if (entry != nullptr && static_cast<uint16_t>(entry->handle) == handle) {
            changed.Remove(i - 1);
            previous.Remove(i - 1);
        }
    }
}

}  // namespace

TwStoredContainer::TwStoredContainer(const binding::UString& name, tools::Ref<tools::Storage> storage,
                                     TwObjectClass* objectClass, LoadMode mode)
    : name_(name), storage_(std::move(storage)), objectClass_(objectClass) {
    Load(mode);
}

TwStoredContainer::~TwStoredContainer() {
    // A commit group still open may yet report one of ours lost.
    if (storage_) storage_->WaitForCommits();
    index_.Clear();
    timeIndex_.Clear();
    objects_.clear();
}

// ---- loading ----

TwObject::Ptr TwStoredContainer::NewObject(bool forRead) const {
    std::optional<TwContainerObject::MadeForRead> reading;
    if (forRead) reading.emplace();
    void* value = nullptr;
    CreateValue(objectClass_, nullptr, &value);
    if (value == nullptr) return {};
    return TwObject::Ptr(objectClass_->ObjectFromValue(value));
}

TwStoredContainer::ObjectPtr TwStoredContainer::NewContainerObject() const {
    // The read sets the stamp: every stored object holds one.
    TwObject::Ptr owner = NewObject(true);
    auto* object = dynamic_cast<TwContainerObject*>(owner.get());
    if (object == nullptr) return {};
    owner.release();
    return ObjectPtr(object);
}

void TwStoredContainer::Unread(std::string element, uint32_t code, std::string text) {
    unread_.push_back({std::move(element), code, std::move(text)});
}

void TwStoredContainer::Load(LoadMode mode) {
    if (objectClass_ == nullptr) {
        loadError_ = kErrorNotContainerClass;
        loadErrorText_ = "no object class";
        return;
    }
    objectClass_->EnsureInitialized();
    // Without a stamp: every object's stamp differs from it, so every write
    // stores the stamp.
    defaults_ = NewObject(true);
    if (!objectClass_->IsDerivedFrom(GetTwContainerObjectClass()) ||
        dynamic_cast<TwContainerObject*>(defaults_.get()) == nullptr) {
        defaults_ = {};
        loadError_ = kErrorNotContainerClass;
        loadErrorText_ = "the object class is not a container object class";
        return;
    }
    if (!storage_ || !storage_->IsOpen()) {
        loadError_ = storage_ ? storage_->GetError() : tools::kErrorNotOpen;
        if (loadError_ == tools::kStorageOk) loadError_ = tools::kErrorNotOpen;
        loadErrorText_ = tools::StorageErrorText(loadError_);
        return;
    }
    rewrite_ = mode == LoadMode::kRewrite;
    timed_ = objectClass_->IsDerivedFrom(GetTwEventClass());

    // Every element in one pass, a few hundred per statement, in the order
    // of their names; sub-storages come along for their numbers alone.
    std::vector<int32_t> rewrites;
    std::optional<ShareRepeatedTexts> sharing(std::in_place);
    std::string last;
    bool any = false;
    const uint32_t bulk = storage_->ReadStreams(
        [&](std::string_view name, uint32_t code, std::span<const uint8_t> bytes) {
            last.assign(name);
            any = true;
            const bool storage = code == tools::kErrorWrongKind;
            LoadElement(name, storage, storage ? tools::kStorageOk : code, bytes, rewrites);
        },
        true);
    if (bulk != tools::kStorageOk) {
        // One stream at a time from there, by the listing: a damaged page
        // fails only the streams it holds.
        std::vector<tools::StorageElement> elements;
        if (const uint32_t code = storage_->GetElements(elements); code != tools::kStorageOk) {
            // Numbering from 5 now would overwrite the streams that were not listed.
            loadError_ = code;
            loadErrorText_ = tools::StorageErrorText(loadError_);
            std::lock_guard guard(lock_);
            index_.Clear();
            objects_.clear();
            unread_.clear();
            return;
        }
        std::vector<uint8_t> bytes;
        for (const tools::StorageElement& e : elements) {
            if (any && e.name <= last) continue;
            int32_t number = 0;
            const bool read = !e.is_storage && ParseObjectNumber(e.name, number) && number != 0;
            const uint32_t code = read ? ReadWholeStream(*storage_, e.name, bytes) : tools::kStorageOk;
            LoadElement(e.name, e.is_storage, code, bytes, rewrites);
            // A rare large stream does not keep its room for the rest of the load.
            if (bytes.capacity() > kScratchKeepBytes) bytes = {};
        }
    }
    sharing.reset();
    {
        std::lock_guard guard(lock_);
        SortByNumber();
        if (timed_) RebuildTimeIndexLocked();
    }
    std::stable_sort(unread_.begin(), unread_.end(), [](const TwStorageProblem& a, const TwStorageProblem& b) {
        int32_t x = 0;
        int32_t y = 0;
        (void)ParseObjectNumber(a.element, x);
        (void)ParseObjectNumber(b.element, y);
        return x < y;
    });
    // Written once the load is over: only the objects that were kept.
    if (!rewrites.empty()) {
        std::sort(rewrites.begin(), rewrites.end());
        for (const ObjectPtr& object : objects_) {
            if (std::binary_search(rewrites.begin(), rewrites.end(), object->objectNumber)) WriteObject(*object);
        }
    }
}

void TwStoredContainer::LoadElement(std::string_view name, bool storage, uint32_t code,
                                    std::span<const uint8_t> bytes, std::vector<int32_t>& rewrites) {
    if (name == kReservedElement) return;
    int32_t number = 0;
    const bool numbered = ParseObjectNumber(name, number);
    // Counted before anything is read: an element that is not loaded still
    // keeps its number from every new object.
    if (numbered && number >= nextNumber_) nextNumber_ = int64_t{number} + 1;
    if (storage) return;
    if (!numbered || number == 0) {
        Unread(std::string(name), kErrorNotObjectStream, "the name is no object number");
        return;
    }
    Candidate c = ReadCandidate(number, code, bytes);
    Admit(c, rewrites);
}

TwStoredContainer::Candidate TwStoredContainer::ReadCandidate(int32_t number, uint32_t code,
                                                              std::span<const uint8_t> bytes) const {
    Candidate c;
    c.number = number;
    if (code != tools::kStorageOk) {
        c.code = code;
        c.why = tools::StorageErrorText(code);
        return c;
    }
    c.object = NewContainerObject();
    if (c.object == nullptr) {
        c.code = kErrorNotContainerClass;
        c.why = "no object could be made";
        return c;
    }
    c.object->objectNumber = number;
    bool read = false;
    {
        tools::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
        try {
            read = TwObjectStream::ReadChanges(*c.object, stream) && stream.Good();
            if (!read) c.why = TwObjectStream::StatusText(TwObjectStream::LastReadStatus());
        } catch (const std::exception& e) {
            c.why = e.what();
        }
    }
    if (!read) {
        // Left in storage as it is: an object at its defaults must never
        // replace what could not be read.
        c.code = kErrorUnreadable;
        if (c.why.empty()) c.why = "the object could not be read";
        c.object.reset();
        return c;
    }
    // An object stored in the current form already is not written again.
    c.current = !rewrite_ || IsStoredForm(*c.object, bytes);
    return c;
}

void TwStoredContainer::Admit(Candidate& c, std::vector<int32_t>& rewrites) {
    if (c.code != 0) {
        Unread(ElementName(c.number), c.code, std::move(c.why));
        return;
    }
    // One hash per object.
    const uint32_t hash = c.object->Uid.Hash();
    if (const uint32_t at = PositionOf(c.object->Uid, hash); at != kNoPosition) {
        // Of two streams with one uid the earlier (the lower number) is kept,
        // whichever the read met first.
        const int32_t held = objects_[at]->objectNumber;
        if (held < c.number) {
            Unread(ElementName(c.number), kErrorDuplicateUid, "an earlier stream holds the same uid");
            return;
        }
        Unread(ElementName(held), kErrorDuplicateUid, "an earlier stream holds the same uid");
        std::erase(rewrites, held);
        objects_[at] = std::move(c.object);  // the same uid: its entry stays
    } else {
        const auto end = static_cast<uint32_t>(objects_.size());
        index_.Insert(hash, end);
        try {
            objects_.push_back(std::move(c.object));
        } catch (...) {
            index_.Erase(hash, end);
            throw;
        }
    }
    if (!c.current) rewrites.push_back(c.number);
}

void TwStoredContainer::SortByNumber() {
    // Numbers grow with every new object: number order is creation order.
    // The numbers are gathered first, so the sort itself stays in one array.
    std::vector<std::pair<int32_t, uint32_t>> order;  // {number, position}
    order.reserve(objects_.size());
    for (uint32_t i = 0; i < objects_.size(); ++i) order.emplace_back(objects_[i]->objectNumber, i);
    if (std::is_sorted(order.begin(), order.end())) return;
    std::sort(order.begin(), order.end());
    std::vector<ObjectPtr> sorted;
    sorted.reserve(objects_.size());
    std::vector<uint32_t> newPositions(objects_.size());
    for (const auto& [number, from] : order) {
        newPositions[from] = static_cast<uint32_t>(sorted.size());
        sorted.push_back(std::move(objects_[from]));
    }
    objects_ = std::move(sorted);
    index_.Renumber(newPositions);
}

bool TwStoredContainer::IsStoredForm(const TwObject& object, std::span<const uint8_t> bytes) const {
    tools::MemoryStream current;
    try {
        if (!TwObjectStream::WriteChanges(object, *defaults_, current) || !current.Good()) return false;
    } catch (const std::exception&) {
        return false;
    }
    return current.GetLength() == bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), current.GetData());
}

// ---- the container interface ----

void TwStoredContainer::ResolveValueHandles(TwPropertyValueList& values) {
    ResolvePropertyValueHandles(objectClass_, values);
}

void TwStoredContainer::ResolveNameHandles(TwPropertyNameList& names) {
    ResolvePropertyNameHandles(objectClass_, names);
}

void TwStoredContainer::AddListener(TwContainerListener* listener) { listeners_.Add(listener); }

void TwStoredContainer::RemoveListener(TwContainerListener* listener) { listeners_.Remove(listener); }

void TwStoredContainer::UpdateObject(const binding::UString&, TwObject* object, TwPropertyValueList& values,
                                     uint16_t) {
    UpdateObject(object, values);
}

void TwStoredContainer::RemoveObject(const binding::UString&, TwObject* object) { RemoveObject(object, true); }

void TwStoredContainer::GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) {
    if (object != nullptr) object->GetPropertyValues(out, &names);
}

std::unique_ptr<TwContainerCursor> TwStoredContainer::Query(const TwPropertySetQuery& query) {
    std::vector<TwObject*> objects;
    std::lock_guard guard(lock_);
    // Only the object of that uid can meet a term that must hold of it.
    if (const binding::UString* uid = RequiredUid(query)) {
        const uint32_t at = PositionOf(*uid);
        if (at != kNoPosition) objects.push_back(objects_[at].get());
        return std::make_unique<TwContainerCursor>(std::move(objects));
    }
    // Only the objects of those uids can meet one of the alternatives.
    if (std::vector<const binding::UString*> uids; AlternativeUids(query, uids)) {
        std::vector<uint32_t> positions;
        for (const binding::UString* one : uids) {
            const uint32_t at = PositionOf(*one);
            if (at != kNoPosition) positions.push_back(at);
        }
        // A uid named twice is one object.
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (const uint32_t at : positions) objects.push_back(objects_[at].get());
        return std::make_unique<TwContainerCursor>(std::move(objects));
    }
    objects.reserve(objects_.size() - holes_);
    for (const ObjectPtr& object : objects_) {
        if (object) objects.push_back(object.get());
    }
    return std::make_unique<TwContainerCursor>(std::move(objects));
}

std::unique_ptr<TwContainerCursor> TwStoredContainer::QueryTimeSpan(const TwPropertySetQuery& query,
                                                                    const TwTimeSpan& span) {
    if (!timed_ || span.IsOpen()) return Query(query);
    std::vector<uint32_t> positions;
    std::vector<TwObject*> objects;
    std::lock_guard guard(lock_);
    timeIndex_.Collect(span, positions);
    objects.reserve(positions.size());
    for (uint32_t at : positions) {
        // The index holds the live positions only; a hole would be a fault.
        if (at < objects_.size() && objects_[at]) objects.push_back(objects_[at].get());
    }
    return std::make_unique<TwContainerCursor>(std::move(objects));
}

const binding::UString* TwStoredContainer::RequiredUid(const TwPropertySetQuery& query) {
    const bool all = (query.Type & TwQueryType::kAllTerms) != 0;
    if (!all && query.Query.Count() != 1) return nullptr;
    for (uint16_t i = 0; i < query.Query.Count(); ++i) {
        const TwPropertyQuery* term = query.Query.At(i);
        // Plain equality compares the very characters, as the index does.
        if (term != nullptr && term->Operator == TwMatchOp::kEqual && term->PropertyName == binding::UString(u"Uid") &&
            term->Value.GetType() == GetUStringType() && term->Value.GetValue() != nullptr) {
            return static_cast<const binding::UString*>(term->Value.GetValue());
        }
    }
    return nullptr;
}

bool TwStoredContainer::AlternativeUids(const TwPropertySetQuery& query, std::vector<const binding::UString*>& out) {
    out.clear();
    if ((query.Type & TwQueryType::kAllTerms) != 0 || query.Query.Count() < 2) return false;
    for (uint16_t i = 0; i < query.Query.Count(); ++i) {
        const TwPropertyQuery* term = query.Query.At(i);
        if (term == nullptr || term->Operator != TwMatchOp::kEqual || term->PropertyName != binding::UString(u"Uid") ||
            term->Value.GetType() != GetUStringType() || term->Value.GetValue() == nullptr) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<const binding::UString*>(term->Value.GetValue()));
    }
    return true;
}

uint32_t TwStoredContainer::PositionOf(const binding::UString& uid, uint32_t hash) const {
    return index_.Find(hash, [&](uint32_t at) { return objects_[at]->Uid == uid; });
}

TwObject* TwStoredContainer::FindByUid(const binding::UString& uid) {
    std::lock_guard guard(lock_);
    const uint32_t at = PositionOf(uid);
    return at == kNoPosition ? nullptr : objects_[at].get();
}

TwObject* TwStoredContainer::FindLiveObject(const binding::UString& uid) {
    std::lock_guard guard(lock_);
    const uint32_t at = PositionOf(uid);
    return at == kNoPosition || objects_[at]->removed != 0 ? nullptr : objects_[at].get();
}

void TwStoredContainer::RebuildTimeIndexLocked() {
    timeIndex_.Assign(static_cast<uint32_t>(objects_.size()), [this](uint32_t at) {
        return objects_[at] ? TwTimeIndex::ExtentOf(*objects_[at]) : std::nullopt;
    });
    // Holes are no objects: nothing visits them.
    for (uint32_t i = 0; i < objects_.size(); ++i) {
        if (!objects_[i]) timeIndex_.Erase(i);
    }
}

void TwStoredContainer::IndexTimes(uint32_t position) {
    if (!timed_) return;
    const std::optional<TwTimeSpan> extent = TwTimeIndex::ExtentOf(*objects_[position]);
    std::lock_guard guard(lock_);
    timeIndex_.Set(position, extent);
}

TwObject* TwStoredContainer::InsertObject(TwPropertyValueList& values) {
    if (loadError_ != 0) {
        RecordFailure(-1, kErrorNotLoaded, "the container did not load: " + loadErrorText_);
        return nullptr;
    }
    TwObject::Ptr owner = NewObject();
    auto* created = dynamic_cast<TwContainerObject*>(owner.get());
    if (created == nullptr) return nullptr;
    MakeUniqueId(created->Uid);
    ApplyValues(*created, values, nullptr, nullptr);

    TwContainerObject* target = nullptr;
    const uint32_t hash = created->Uid.Hash();
    if (const uint32_t at = PositionOf(created->Uid, hash); at != kNoPosition) {
        target = objects_[at].get();
        if (!target->removed) {
            UpdateObject(target, values);
            return target;
        }
        target->removed = 0;
        --marked_;
        // An insert makes a new item: none of the removed one's values come
        // back under it, whatever the insert left out.
        target->AssignMembers(*created);
        IndexTimes(at);
    } else {
        if (nextNumber_ > std::numeric_limits<int32_t>::max()) {
            RecordFailure(-1, kErrorNumbersExhausted, "no object number is left");
            return nullptr;
        }
        target = created;
        target->objectNumber = static_cast<int32_t>(nextNumber_++);
        const std::optional<TwTimeSpan> extent = timed_ ? TwTimeIndex::ExtentOf(*created) : std::nullopt;
        std::lock_guard guard(lock_);
        const auto end = static_cast<uint32_t>(objects_.size());
        index_.Insert(hash, end);
        try {
            objects_.emplace_back();
            if (timed_) timeIndex_.Set(end, extent);
        } catch (...) {
            index_.Erase(hash, end);
            if (objects_.size() > end) objects_.pop_back();
            throw;
        }
        owner.release();
        objects_.back().reset(created);
    }
    WriteObject(*target, false);  // a new number, or a stream removed with its object
    listeners_.NotifyInserted(target);
    return target;
}

// ---- the stored container's own operations ----

uint32_t TwStoredContainer::FindSlot(const TwObject* object) const {
    const auto* stored = dynamic_cast<const TwContainerObject*>(object);
    if (stored == nullptr) return kNoPosition;
    const uint32_t at = PositionOf(stored->Uid);
    return at != kNoPosition && objects_[at].get() == stored ? at : kNoPosition;
}

bool TwStoredContainer::UpdateObject(TwObject* object, TwPropertyValueList& values) {
    const uint32_t at = FindSlot(object);
    if (at == kNoPosition) return false;
    TwContainerObject* stored = objects_[at].get();
    const binding::UString oldUid = stored->Uid;

    TwPropertyValueList changed;
    TwPropertyValueList previous;
    ApplyValues(*stored, values, &changed, &previous);
    if (stored->Uid != oldUid) {
        // The uid is the key: a new one moves the object to it, but never
        // over another object's.
        const uint32_t hash = stored->Uid.Hash();
        const uint32_t other =
            index_.Find(hash, [&](uint32_t p) { return p != at && objects_[p]->Uid == stored->Uid; });
        if (other == kNoPosition) {
            std::lock_guard guard(lock_);
            index_.Erase(oldUid.Hash(), at);
            index_.Insert(hash, at);  // never grows: an entry just went
        } else {
            stored->Uid = oldUid;
            DropEntries(changed, previous, UidHandle());
        }
    }
    IndexTimes(at);
    const bool written = WriteObject(*stored);
    if (changed.Count() > 0) listeners_.NotifyChanged(stored, previous, changed);
    return written;
}

void TwStoredContainer::ApplyValues(TwObject& object, TwPropertyValueList& values, TwPropertyValueList* changed,
                                    TwPropertyValueList* previous) {
    const uint16_t handle = LastModifiedHandle();
    if (FindPropertyValueByHandle(values, handle) == nullptr) {
        tools::DateTime now = tools::DateTime::Now();
        TwPropertyValue stamp;
        stamp.PropertyName = binding::UString(kLastModifiedName);
        stamp.handle = static_cast<int16_t>(handle);
        stamp.Value.SetValue(&now, GetDateTimeType());
        if (values.Append(stamp) == nullptr) {
            // A full list cannot carry the stamp; it is applied on its own.
            TwPropertyValueList alone;
            alone.Append(stamp);
            object.SetPropertyValues(alone, changed, previous);
        }
    }
    object.SetPropertyValues(values, changed, previous);
}

bool TwStoredContainer::WriteObject(TwObject& object, bool exists) {
    auto* stored = dynamic_cast<TwContainerObject*>(&object);
    if (stored == nullptr) return false;
    const int32_t number = stored->objectNumber;
    if (number <= 0) {
        RecordFailure(number, kErrorStreamFailed, "the object has no stream");
        return false;
    }
    if (stored->removed) return true;
    if (loadError_ != 0 || !storage_) {
        RecordFailure(number, kErrorNotLoaded, "the container did not load: " + loadErrorText_);
        return false;
    }
    // Encoded in memory first: a failed encoding never reaches the storage,
    // and the stream is stored with one statement.
    tools::MemoryStream bytes;
    std::string why;
    bool encoded = false;
    try {
        encoded = defaults_ && TwObjectStream::WriteChanges(object, *defaults_, bytes) && bytes.Good();
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!encoded) {
        RecordFailure(number, kErrorStreamFailed, why.empty() ? "the object could not be written" : why);
        return false;
    }
    const uint32_t code = storage_->PutStream(ElementName(number), std::span(bytes.GetData(), bytes.GetLength()),
                                              exists, &why);
    if (code != tools::kStorageOk) {
        RecordFailure(number, code, why);
        return false;
    }
    MarkSaved(number);
    WatchCommit(number);
    return true;
}

bool TwStoredContainer::RemoveStream(int32_t number) {
    if (loadError_ != 0 || !storage_) {
        RecordFailure(number, kErrorNotLoaded, "the container did not load: " + loadErrorText_);
        return false;
    }
    const uint32_t code = storage_->Remove(ElementName(number));
    // A stream that never made it to the storage is as gone as can be.
    if (code != tools::kStorageOk && code != tools::kErrorNotFound) {
        RecordFailure(number, code, tools::StorageErrorText(code));
        return false;
    }
    MarkSaved(number);
    if (code == tools::kStorageOk) WatchCommit(number);
    return true;
}

bool TwStoredContainer::RemoveObject(TwObject* object, bool markOnly) {
    const uint32_t at = FindSlot(object);
    if (at == kNoPosition) return false;
    TwContainerObject* stored = objects_[at].get();
    if (stored->removed) {
        // Told and gone from storage already.
        if (!markOnly) {
            Erase(at);
            --marked_;
            Compact(false);
        }
        return true;
    }
    listeners_.NotifyRemoved(stored);
    const bool removed = stored->objectNumber > 0 && RemoveStream(stored->objectNumber);
    if (markOnly) {
        stored->removed = 1;
        ++marked_;
    } else {
        Erase(at);
        Compact(false);
    }
    return removed;
}

TwStoredContainer::ObjectPtr TwStoredContainer::Erase(uint32_t position) {
    TwContainerObject* stored = objects_[position].get();
    // A lock must not outlive its object, or the container could never be
    // locked again.
    if (stored->objectLocked && lockedObjects_ > 0) --lockedObjects_;
    ObjectPtr gone;
    {
        std::lock_guard guard(lock_);
        index_.Erase(stored->Uid.Hash(), position);
        timeIndex_.Erase(position);
        ++holes_;
        gone = std::move(objects_[position]);
    }
    return gone;
}

void TwStoredContainer::Compact(bool always) {
    if (holes_ == 0 || (!always && holes_ * 2 <= objects_.size())) return;
    std::lock_guard guard(lock_);
    size_t live = 0;
    for (ObjectPtr& object : objects_) {
        if (object) objects_[live++] = std::move(object);
    }
    objects_.resize(live);
    holes_ = 0;
    // The entries come back at the new positions; the index has room for
    // them all, since it held them before.
    index_.Clear();
    for (uint32_t i = 0; i < live; ++i) index_.Insert(objects_[i]->Uid.Hash(), i);
    if (objects_.capacity() > 4 * live + 16) objects_.shrink_to_fit();
    if (timed_) RebuildTimeIndexLocked();
}

void TwStoredContainer::PurgeRemoved(std::vector<TwObject::Ptr>* keep) {
    std::vector<uint32_t> marked;
    for (uint32_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i] && objects_[i]->removed) marked.push_back(i);
    }
    if (marked.empty()) return;
    // A removal whose commit group is lost counts as unsaved then, and is
    // taken back (RevertUnsaved): its object must still be here for that.
    if (storage_) storage_->WaitForCommits();
    const std::vector<int32_t> unsaved = GetUnsavedNumbers();
    for (const uint32_t i : marked) {
        if (std::find(unsaved.begin(), unsaved.end(), objects_[i]->objectNumber) != unsaved.end()) continue;
        ObjectPtr gone = Erase(i);
        --marked_;
        if (keep != nullptr) keep->push_back(std::move(gone));
    }
    Compact(true);
}

TwObject* TwStoredContainer::FindByName(const binding::UString& login) {
    const TwPropertyDescriptor* d = objectClass_ != nullptr
                                        ? objectClass_->GetPropertyDescriptor(
                                              objectClass_->FindProperty(binding::UString(kLoginName)))
                                        : nullptr;
    if (d == nullptr || d->GetType() != GetUStringType()) return nullptr;
    std::lock_guard guard(lock_);
    for (const ObjectPtr& object : objects_) {
        if (!object || object->removed) continue;
        if (*static_cast<const binding::UString*>(d->MemberOf(*object)) == login) return object.get();
    }
    return nullptr;
}

uint16_t TwStoredContainer::GetObjectCount() const {
    std::lock_guard guard(lock_);
    return static_cast<uint16_t>(std::min<size_t>(objects_.size() - holes_, 0xFFFF));
}

// ---- locks ----

bool TwStoredContainer::LockContainer() {
    if (lockedObjects_ > 0 || containerLocked_) return false;
    containerLocked_ = true;
    return true;
}

void TwStoredContainer::UnlockContainer() { containerLocked_ = false; }

bool TwStoredContainer::LockObject(TwObject* object) {
    const uint32_t at = FindSlot(object);
    if (at == kNoPosition || containerLocked_ || objects_[at]->objectLocked) return false;
    objects_[at]->objectLocked = 1;
    ++lockedObjects_;
    return true;
}

void TwStoredContainer::UnlockObject(TwObject* object) {
    const uint32_t at = FindSlot(object);
    if (at == kNoPosition || !objects_[at]->objectLocked) return;
    objects_[at]->objectLocked = 0;
    if (lockedObjects_ > 0) --lockedObjects_;
}

// ---- storage failures ----

void TwStoredContainer::RecordFailure(int32_t number, uint32_t code, std::string text) {
    ++tWriteFailures;
    std::lock_guard guard(failureLock_);
    if (failures_.size() >= kMaxKeptFailures) failures_.erase(failures_.begin());
    failures_.push_back({number > 0 ? ElementName(number) : std::string(), code, std::move(text)});
    if (number > 0) unsaved_.insert(number);
}

void TwStoredContainer::WatchCommit(int32_t number) {
    tools::CommitScope* scope = tools::CommitScope::Current();
    if (scope == nullptr) return;
    // Its owner hears of a lost group; the object is behind its stream again.
    scope->OnLoss([this, number](uint32_t, const std::string&) {
        std::lock_guard guard(failureLock_);
        unsaved_.insert(number);
    });
}

uint64_t TwStoredContainer::GetThreadWriteFailures() { return tWriteFailures; }

void TwStoredContainer::MarkSaved(int32_t number) {
    std::lock_guard guard(failureLock_);
    unsaved_.erase(number);
}

std::vector<TwStorageProblem> TwStoredContainer::TakeStorageFailures() {
    std::lock_guard guard(failureLock_);
    return std::exchange(failures_, {});
}

bool TwStoredContainer::HasStorageFailures() const {
    std::lock_guard guard(failureLock_);
    return !failures_.empty();
}

std::vector<int32_t> TwStoredContainer::GetUnsavedNumbers() const {
    std::lock_guard guard(failureLock_);
    return {unsaved_.begin(), unsaved_.end()};
}

bool TwStoredContainer::SaveUnsaved() {
    for (int32_t number : GetUnsavedNumbers()) {
        auto it = std::find_if(objects_.begin(), objects_.end(),
                               [&](const ObjectPtr& object) { return object && object->objectNumber == number; });
        if (it != objects_.end() && !(*it)->removed) {
            WriteObject(**it);
        } else {
            RemoveStream(number);
        }
    }
    return GetUnsavedNumbers().empty();
}

bool TwStoredContainer::RevertUnsaved() {
    if (loadError_ != 0 || !storage_) return GetUnsavedNumbers().empty();
    std::vector<uint8_t> bytes;
    for (const int32_t number : GetUnsavedNumbers()) {
        uint32_t at = kNoPosition;
        for (uint32_t i = 0; i < objects_.size() && at == kNoPosition; ++i) {
            if (objects_[i] && objects_[i]->objectNumber == number) at = i;
        }
        const uint32_t code = ReadWholeStream(*storage_, ElementName(number), bytes);
        if (code == tools::kErrorNotFound) {
            // Never stored (or its removal is): what memory holds beyond it goes.
            if (at != kNoPosition && !objects_[at]->removed) {
                listeners_.NotifyRemoved(objects_[at].get());
                Erase(at);
                Compact(false);
            }
            MarkSaved(number);
            continue;
        }
        // An object whose stream cannot be read, or that memory no longer
        // holds, stays as it is: nothing better is known of it.
        if (code != tools::kStorageOk || at == kNoPosition) continue;
        Candidate c = ReadCandidate(number, code, bytes);
        if (c.object == nullptr || c.object->Uid != objects_[at]->Uid) continue;
        TwContainerObject* stored = objects_[at].get();
        TwPropertyValueList values;
        c.object->GetPropertyValues(values);
        TwPropertyValueList changed;
        TwPropertyValueList previous;
        stored->SetPropertyValues(values, &changed, &previous);
        IndexTimes(at);
        MarkSaved(number);
        if (stored->removed) {
            // A removal that was not stored: the object is back.
            stored->removed = 0;
            --marked_;
            listeners_.NotifyInserted(stored);
        } else if (changed.Count() > 0) {
            listeners_.NotifyChanged(stored, previous, changed);
        }
    }
    return GetUnsavedNumbers().empty();
}
