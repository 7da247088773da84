/*
 * Lets macros walk, read and write calendar items as rows. Open builds a chain of client data
 * view, row source and row model, and a whole load too large for one answer puts a whole result in
 * the place of the row model's rows. Each successful move copies the row's item into one
 * long-lived current item, which the property calls read and change. insertNewRow or editRow must
 * come before updateRow, which sends that item or, for a new row in a batch, keeps it until the
 * batch is sent. Row changes come back through RowsChanged, which tells the item-change listeners
 * with the global lock let go.
 */
#include "client/scripting/TwCursor.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "client/session/EventWriter.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwCantConnectException.h"
#include "client/session/TwDataViewBrowserSource.h"
#include "client/session/FormatValueForDisplay.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwContainerUpdates.h"
#include "client/session/TwPropertyValueTexts.h"
#include "client/session/TwWholeResult.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"
#include "platform/tools/diagnostics.h"

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;

namespace {

constexpr const auto& kUid = item_names::kUid;
constexpr char16_t kLogin[] = u"Login";
constexpr uint16_t kEqual = 2;

osl::Mutex& GlobalLock() { return gui::Application::GetGlobalLock(); }

// Lets go of one hold of the lock for a while and takes it again on every
// way out.
class LockRelease {
public:
    // Remembers what Release answered, so the destructor takes back a hold only when one was
    // really given up.
    explicit LockRelease(osl::Lockable& lock) : lock_(lock), released_(lock.Release()) {}
    ~LockRelease() {
        if (released_) lock_.Acquire();
    }
    LockRelease(const LockRelease&) = delete;
    LockRelease& operator=(const LockRelease&) = delete;

private:
    osl::Lockable& lock_;
    const bool released_;
};

// Wraps a clone, not the object itself: the receiver can change the set without touching the
// source. The clone leaves its smart pointer here, so from then on the wrapper has to own it.
Reference<binding::XPropertyAccessor> OwnedCopySet(const TwObject& object) {
    Reference<binding::XPropertyAccessor> out;
    TwPropertySet::GetWrapper(out, GlobalLock(), object.Clone().release(), 1);
    return out;
}

// Maps a row-model change to the kind listeners are told. A change with no counterpart gives -1,
// on which RowsChanged drops it without an event.
int32_t EventKind(uint16_t kind) {
    switch (kind) {
    case TwBrowserChange::kInserted: return TwItemChangeEvent::kInserted;
    case TwBrowserChange::kChanged: return TwItemChangeEvent::kChanged;
    case TwBrowserChange::kRemoving: return TwItemChangeEvent::kRemoved;
    case TwBrowserChange::kResetting: return TwItemChangeEvent::kRebuilding;
    case TwBrowserChange::kReloaded: return TwItemChangeEvent::kRebuilt;
    default: return -1;
    }
}

// Moves from's rows into the empty into, copied only where the lists
// cannot swap.
void TakeRows(TwPropertySetUpdateList& into, TwPropertySetUpdateList& from) {
    if (!into.Swap(from)) {
        into = from;
        // Needed on the copy path only, so that both paths end with the rows in one list and the
        // other empty.
        from.Clear();
    }
}

}  // namespace

TwCursor::TwCursor() = default;

// Takes the chain down in the reverse of the order Open built it: the row model holds a plain
// pointer to the row source, and the row source one to the client data view, so each user goes
// before what it uses.
TwCursor::~TwCursor() {
    descriptor_.reset();
    currentItem_.reset();  // tells its wrapper
    rowModel_.reset();
    rowSource_.reset();
    whole_.reset();
    if (dataView_) {
        // An exception that left a destructor would end the program, so a failing Close is only
        // reported and the view is let go all the same.
        try {
            dataView_->Close();
        } catch (const std::exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwCursor",
                            std::string("closing the client data view failed: ") + e.what());
        }
        dataView_.Clear();
    }
}

// ---- opening and moving ----

void TwCursor::ResolveCalendarUid(const TwCursorDescriptor& descriptor, UString& out) {
    out = UString();
    // An empty uid names no calendar: the name may.
    if (descriptor.ContainerUid.IsSet() && !descriptor.ContainerUid.Get()->IsEmpty()) {
        out = *descriptor.ContainerUid.Get();
        return;
    }
    // With neither a uid nor a name, out stays empty and Open settles what that means.
    if (!descriptor.ContainerName.IsSet()) return;
    // Looks the calendar up by login among the resources and asks for the uid alone. Only the
    // first match is used, and no match leaves out empty, just as when no calendar was named.
    TwPropertySetQuery filter;
    filter.Type = 2;
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = UString(kLogin);
    term->Operator = kEqual;
    term->Value.SetValue(descriptor.ContainerName.Get(), GetUStringType());
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(kUid);
    TwPropertySetUpdateList found;
    dataViewRef_->query(found, UString(kResourcesContainerPath), UString(), filter, names);
    if (found.Count() == 0) return;
    if (const TwValueHolder* uid = FindPropertyValueByName(found.At(0)->Values, UString(kUid))) {
        (void)ExtractUString(*uid, out);
    }
}

void TwCursor::Open(Reference<XInterface> owner, Reference<XRemoteScheduleDataView> dataView,
                    const TwCursorDescriptor& descriptor, int32_t mode) {
    owner_ = std::move(owner);
    // The copy outlives the caller's descriptor: getGroupValueText and createCursorDescriptor read
    // it long after Open has returned.
    descriptor_ = descriptor.Clone();
    dataViewRef_ = std::move(dataView);
    containerType_ = descriptor.ContainerType;

    UString calendarUid;
    ResolveCalendarUid(descriptor, calendarUid);
    // No calendar named is the user's own: on a server the empty uid would
    // name the anonymous account's.
    if (calendarUid.IsEmpty()) {
        // Only a local data view can turn the empty uid into the user's own. With a data view of
        // another kind the uid goes on empty.
        if (const auto* local = dynamic_cast<const LocalDataView*>(dataViewRef_.get())) {
            calendarUid = local->ResolveCalendarUid(calendarUid);
        }
    }

    isNew_ = isEditing_ = false;
    newItemsGetUid_ = true;

    TwPropertyNameList names;
    for (uint16_t i = 0; i < descriptor.PropertyNames.Count(); ++i) {
        names.Append()->PropertyName = *static_cast<const UString*>(descriptor.PropertyNames.GetObject(i));
    }
    // The uid is asked for even when the descriptor leaves it out, since deleteRow names the item
    // by it. The test keeps it from being listed twice.
    if (!ListContainsName(names, UString(kUid))) names.Append()->PropertyName = UString(kUid);

    TwPropertySetQuery filter;
    filter.Type = descriptor.Flags;
    filter.Query = descriptor.Filter;

    // Each of the next three objects is built on a plain pointer to the one before, so none may be
    // replaced alone while the later ones live.
    dataView_ = tools::Make<TwClientDataView>(dataViewRef_, containerType_, calendarUid, filter, names);
    rowSource_ = std::make_unique<TwDataViewBrowserSource>(dataView_.get());
    rowModel_ = std::make_unique<TwBrowserRowModel>(rowSource_.get());
    rowModel_->SetOpenByDefault(true);
    rowModel_->SetSorting(descriptor.Sorting);
    rowModel_->SetGrouping(descriptor.Grouping);
    rowModel_->ApplySortAndGrouping();
    // Whatever the loads below tell RowsChanged ends at its first test as long as nobody listens.
    // That matters for a whole load, which runs without the global lock.
    rowModel_->AddListener(this);

    itemClass_ = dataView_->GetItemClass();
    // This one object serves as the current item for the cursor's whole life. The wrapper made
    // next points at it while currentItem_ keeps owning it, so later code must assign into it and
    // not put another object in its place.
    currentItem_ = itemClass_->GetDefaultObject()->Clone();
    TwPropertySet::GetWrapper(currentItemSet_, GlobalLock(), currentItem_.get());
    uidHandle_ = itemClass_->FindProperty(UString(kUid));

    // The inner block ends before MoveTo, so the lock is held again by the time the current item
    // is rewritten.
    if (mode == objmodel::open_mode::kLoadWhole) {
        {
            // A whole load waits on the server, for seconds on a large
            // calendar. What it fills (the client data view, its rows, the
            // whole result, this cursor) is reachable from no other thread
            // until Open returns: the cursor is still its opener's alone,
            // nobody listens to it yet, and the client data view has no live
            // query handing changes to the GUI thread. So the global lock is
            // let go meanwhile, and the GUI thread keeps painting (the
            // progress box of an export whose worker opened the cursor).
            const gui::GlobalLockRelease letGo;
            try {
                dataView_->Refresh(true);
            } catch (const binding::IndexOutOfBoundsException& e) {
                // The server's one answer cannot carry the result: it is read
                // in parts instead, every item of it.
                tools::Diagnose(tools::DiagnosticLevel::kInfo, "TwCursor",
                                "reading the result in parts: " + binding::Narrow(e.Message()));
                // Once set, whole_ takes precedence over the row model in RowCount, RowKey, MoveTo
                // and moveToBookmark.
                whole_ = std::make_unique<TwWholeResult>(dataViewRef_, dataView_->GetContainerPath(),
                                                         dataView_->GetContainerUid(), dataView_->GetBaseFilter(),
                                                         dataView_->GetPropertyNames(), itemClass_);
                whole_->Sort(descriptor.Sorting);
            }
        }
        (void)MoveTo(0);
        return;
    }
    // A mode other than these two, or the whole load above, loads nothing here. Only kLoadOnce
    // goes on to the first row; with kKeepCurrent a fresh cursor stays at -1, so the first
    // moveBy(1) lands on row 0.
    if (mode == objmodel::open_mode::kLoadOnce || mode == objmodel::open_mode::kKeepCurrent) {
        dataView_->Refresh(mode == objmodel::open_mode::kLoadOnce);
    }
    if (mode == objmodel::open_mode::kLoadOnce) (void)MoveTo(0);
}

// An unopened cursor has no rows, which makes the position tests and moves below work on it
// without a check of their own.
int32_t TwCursor::RowCount() const {
    if (whole_) return static_cast<int32_t>(whole_->GetCount());
    return rowModel_ ? rowModel_->GetRowCount() : 0;
}

bool TwCursor::IsOnItemRow() const {
    if (position_ < 0 || position_ >= RowCount()) return false;
    // whole_ is tested first because its positions may not fit 16 bits: row 70000 would be cut to
    // 4464 by the cast. Its rows are items only, so there is no group row to rule out.
    return whole_ || !rowModel_->IsGroupRow(static_cast<uint16_t>(position_));
}

UString TwCursor::RowKey(int32_t row) const {
    if (row < 0) return UString();
    if (whole_) return whole_->GetKey(static_cast<uint32_t>(row));
    if (!rowModel_ || row >= rowModel_->GetRowCount() || rowModel_->IsGroupRow(static_cast<uint16_t>(row))) {
        return UString();
    }
    // Rows are sorted and mixed with group rows, so a row number is not an item number: the row
    // model translates it into the client data view's index before the key is read.
    const uint16_t index = rowModel_->GetSourceIndex(static_cast<uint16_t>(row));
    if (index >= dataView_->GetItemCount()) return UString();
    return dataView_->GetKey(index);
}

TwPropertySet* TwCursor::CurrentWrapper() const { return TwPropertySet::CastTo(currentItemSet_.get()); }

// Assigns into the existing object because currentItemSet_ wraps that very object. Macros that
// hold the set, and the listeners on it, thus stay attached from row to row.
void TwCursor::ReplaceCurrent(const TwObject& source) {
    TwPropertySet* wrapper = CurrentWrapper();
    if (wrapper != nullptr) wrapper->BeginChange();
    currentItem_->AssignMembers(source);
    if (wrapper != nullptr) wrapper->EndChange();
}

bool TwCursor::MoveTo(int32_t index) {
    // The position is kept even when it is off the rows, so isBeforeFirst and isAfterLast can
    // answer. With 3 rows, moveBy(1) from row 2 gives position 3 and false, and the current item
    // still holds row 2's values; moveBy(-1) then returns to row 2.
    position_ = index;
    if (index < 0 || index >= RowCount()) return false;
    // A successful move drops an edit that was not sent; a move off the rows has returned above
    // and leaves the edit open.
    isEditing_ = isNew_ = false;
    if (whole_) {
        groupLevel_ = 0;
        ReplaceCurrent(*whole_->GetItem(static_cast<uint32_t>(index)));
        return true;
    }
    const auto row = static_cast<uint16_t>(index);
    const TwBrowserRowNode* node = rowModel_->GetNode(row);
    // Node levels count from 1 where the group level counts from 0: level 1 gives 0 and level 3
    // gives 2. Level 0 also gives 0, which keeps the unsigned result from wrapping.
    groupLevel_ = node->level > 0 ? static_cast<uint16_t>(node->level - 1) : 0;
    // A group row names no item: the current item holds the class's defaults.
    if (rowModel_->IsGroupRow(row) || node->item == nullptr) {
        ReplaceCurrent(*itemClass_->GetDefaultObject());
    } else {
        ReplaceCurrent(*node->item);
    }
    return true;
}

// ---- class records and parts ----

const binding::ClassRecord* TwCursor::StaticClassRecord() {
    // Built at the first call and shared by all cursors; the language lets just one thread run the
    // initialization of a local static.
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwCursor",
        nullptr,
        {objmodel::XCursorType(), objmodel::XCursorPositionType(), objmodel::XCursorOwnerType(),
         objmodel::XCursorDescriptorFactoryType(), objmodel::XItemChangeBroadcasterType(),
         objmodel::XItemBookmarksType(), binding::XPropertyAccessorType(), objmodel::XGroupRowAccessType(),
         objmodel::XItemDisplayTextType(), objmodel::XPropertyNameTranslationType(), objmodel::XItemCopyType(),
         objmodel::XPropertyDefaultsType()},
        {}});
    return record.get();
}

const binding::ClassRecord* TwCursor::CreatorClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwCursor", nullptr, {}, [] {
            // The local reference keeps the new cursor alive until the returned one holds it. The
            // cast goes through XCursor, the same base RowsChanged uses for an event's source.
            const Reference<TwCursor> cursor = tools::Make<TwCursor>();
            return Reference<XInterface>(static_cast<objmodel::XCursor*>(cursor.get()));
        }});
    return record.get();
}

binding::Sequence TwCursor::GetClasses() {
    binding::Sequence classes(binding::ClassRecordType(), 1);
    classes.Element<const binding::ClassRecord*>(0) = StaticClassRecord();
    return classes;
}

// Each branch casts to its own base first, because with so many bases the pointers differ and the
// caller will use out as exactly the interface it asked for. A newly added interface needs a
// branch here as well as its base class.
bool TwCursor::queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) {
    if (objmodel::IsCursorKey(key)) {
        out.Set(static_cast<objmodel::XCursor*>(this));
    } else if (key == objmodel::CursorPositionKey()) {
        out.Set(static_cast<objmodel::XCursorPosition*>(this));
    } else if (key == objmodel::CursorOwnerKey()) {
        out.Set(static_cast<objmodel::XCursorOwner*>(this));
    } else if (key == objmodel::CursorDescriptorFactoryKey()) {
        out.Set(static_cast<objmodel::XCursorDescriptorFactory*>(this));
    } else if (key == objmodel::ItemChangeBroadcasterKey()) {
        out.Set(static_cast<objmodel::XItemChangeBroadcaster*>(this));
    } else if (key == objmodel::ItemBookmarksKey()) {
        out.Set(static_cast<objmodel::XItemBookmarks*>(this));
    } else if (key == binding::keys::kXPropertyAccessor) {
        out.Set(static_cast<binding::XPropertyAccessor*>(this));
    } else if (key == objmodel::GroupRowAccessKey()) {
        out.Set(static_cast<objmodel::XGroupRowAccess*>(this));
    } else if (key == objmodel::ItemDisplayTextKey()) {
        out.Set(static_cast<objmodel::XItemDisplayText*>(this));
    } else if (key == objmodel::PropertyNameTranslationKey()) {
        out.Set(static_cast<objmodel::XPropertyNameTranslation*>(this));
    } else if (key == objmodel::ItemCopyKey()) {
        out.Set(static_cast<objmodel::XItemCopy*>(this));
    } else if (key == objmodel::PropertyDefaultsKey()) {
        out.Set(static_cast<objmodel::XPropertyDefaults*>(this));
    } else if (key == objmodel::RowBatchKey()) {
        // Reached by its key alone: the class record does not list the row-batch interface.
        out.Set(static_cast<objmodel::XRowBatch*>(this));
    } else {
        return RemoteObject::queryInterface(key, out);
    }
    return true;
}

binding::RemoteObject* TwCursor::castTo(const binding::ClassRecord* record) {
    // Both records stand for this class, so a cast by either finds the cursor, and a null record
    // matches too. Other records are left to the base class.
    if (record == nullptr || record == StaticClassRecord() || record == CreatorClassRecord()) return this;
    return RemoteObject::castTo(record);
}

// ---- XCursor ----

Reference<binding::XPropertyAccessor> TwCursor::getCurrentRow() {
    // The cursor is its own row. A caller may keep this reference over moves, and it will read
    // whatever the current item holds by then.
    return Reference<binding::XPropertyAccessor>(static_cast<binding::XPropertyAccessor*>(this));
}

bool TwCursor::isOnRow() {
    osl::Guard guard(GlobalLock());
    // Group rows count as rows here, unlike in IsOnItemRow.
    return position_ >= 0 && position_ < RowCount();
}

bool TwCursor::isBeforeFirst() {
    osl::Guard guard(GlobalLock());
    return position_ < 0;
}

bool TwCursor::isAfterLast() {
    osl::Guard guard(GlobalLock());
    return position_ >= RowCount();
}

bool TwCursor::isFirst() { return position_ == 0; }

bool TwCursor::isLast() {
    osl::Guard guard(GlobalLock());
    return RowCount() == position_ + 1;
}

// Every move rewrites the current item, which the GUI thread's row changes
// may touch at the same time: each takes the lock.
bool TwCursor::moveFirst() {
    osl::Guard guard(GlobalLock());
    return MoveTo(0);
}

bool TwCursor::moveBy(int32_t rows) {
    osl::Guard guard(GlobalLock());
    // Counts from the stored position, on the rows or off them. moveBy(0) copies the current row
    // afresh and ends any editing.
    return MoveTo(position_ + rows);
}

bool TwCursor::moveLast() {
    osl::Guard guard(GlobalLock());
    // With no rows this is MoveTo(-1), which leaves the cursor before the first row and answers
    // false.
    return MoveTo(RowCount() - 1);
}

void TwCursor::insertNewRow() {
    osl::Guard guard(GlobalLock());
    // Before Open there is no item to fill, and isNew_ must stay false then, since updateRow
    // counts on an open cursor for a new item.
    if (!currentItem_) return;
    isEditing_ = isNew_ = true;
    TwPropertySet* wrapper = CurrentWrapper();
    if (wrapper != nullptr) wrapper->BeginChange();
    // ReplaceCurrent is not used here, so that the defaults and the new uid fall within one
    // BeginChange and EndChange. position_ stays as it is, which is how cancelRowUpdate finds its
    // way back.
    currentItem_->AssignMembers(*itemClass_->GetDefaultObject());
    defaultedNames_.clear();
    // The uid is made on the client and travels with the insert like any other value. A macro may
    // still overwrite it before updateRow.
    if (newItemsGetUid_ && uidHandle_ != kTwNoProperty) {
        UString uid;
        MakeUniqueId(uid);
        TwValueHolder value;
        value.SetValue(&uid, GetUStringType());
        (void)currentItem_->SetPropertyValue(uidHandle_, value);
    }
    if (wrapper != nullptr) wrapper->EndChange();
}

void TwCursor::editRow() {
    osl::Guard guard(GlobalLock());
    // Marks set for an earlier edit must not hold back values of this one. isNew_ is left alone,
    // so editRow after insertNewRow still ends in an insert.
    defaultedNames_.clear();
    isEditing_ = true;
}

bool TwCursor::updateRow() {
    osl::Guard guard(GlobalLock());
    if (!isEditing_) return true;
    // An edited item belongs to the current row: off an item row there is
    // none to change.
    if (!isNew_ && !IsOnItemRow()) {
        isEditing_ = false;
        return false;
    }
    // A new row of a batch leaves out what the server would give it anyway:
    // the rows of a large import are most of its time on the wire and in
    // the server. The server makes a new item from its defaults, and an
    // insert over a removed item starts from them too.
    const TwClientDataView* serverDefaults =
        isNew_ && batching_ && dataView_ && dataView_->GetItemClass() == itemClass_ ? dataView_.get() : nullptr;
    // An unopened cursor does not get this far: insertNewRow does nothing without a current item,
    // and an edit alone fails the item-row test above. The item class and data view can therefore
    // be used unchecked from here on.
    TwPropertyValueList values;
    // Collects every readable property of the current item, not just the changed ones. Testing
    // before the decrement lets the unsigned handle count down to 0 without wrapping: 3 properties
    // give 2, 1, 0, and none gives no pass.
    for (uint16_t handle = itemClass_->GetPropertyCount(); handle-- > 0;) {
        const TwPropertyDescriptor* property = itemClass_->GetPropertyDescriptor(handle);
        // A property marked by setToDefault is left out of the write altogether; its value in the
        // current item is not sent.
        if (property == nullptr || IsDefaulted(property->GetName())) continue;
        // Both conditions are needed: the server must have a default for the property, and the
        // item's value must equal the class's default. A value that differs is always sent.
        if (serverDefaults != nullptr && serverDefaults->HasServerDefault(handle) &&
            property->GetType()->Equals(property->MemberOf(std::as_const(*currentItem_)),
                                        property->MemberOf(std::as_const(*itemClass_->GetDefaultObject())))) {
            continue;
        }
        TwValueHolder value;
        if (!currentItem_->GetPropertyValue(handle, value)) continue;
        AppendPropertyValue(values, property->GetName(), value);
    }
    // Handles stay unresolved: the item class is the client's own, and the
    // server finds its handles by name.
    if (isNew_ && batching_) {
        // Only new rows are batched; an edited row goes on to be sent at once even during a batch.
        TwPropertySetUpdate* kept = batch_.Append();
        // A list holds no more: the rows kept so far go first.
        if (kept == nullptr) {
            (void)SendBatchLocked();
            // Reached only when the early send went through. If it throws, this row is not yet in
            // the batch and the editing flags are still set, so the current item keeps its values
            // and updateRow can be called again.
            kept = batch_.Append();
        }
        kept->Type = TwPropertySetUpdate::kInsert;
        kept->Values = values;
        isEditing_ = isNew_ = false;
        return true;
    }
    const EventWriter writer(*dataViewRef_, dataView_->GetContainerPath(), dataView_->GetContainerUid());
    // An insert names its item by the uid among the values, while an update is addressed by the
    // key of the row the cursor stands on.
    if (isNew_) writer.Insert(values);
    else writer.Update(RowKey(position_), values);
    // A write that throws skips this line, so the edit stays open and can be corrected, sent again
    // or cancelled.
    isEditing_ = isNew_ = false;
    return true;
}

bool TwCursor::deleteRow() {
    osl::Guard guard(GlobalLock());
    if (!currentItem_) return true;
    TwValueHolder value;
    UString uid;
    // The item to remove is named by the uid in the current item, not by the row's key.
    if (uidHandle_ != kTwNoProperty && currentItem_->GetPropertyValue(uidHandle_, value)) (void)ExtractUString(value, uid);
    EventWriter(*dataViewRef_, dataView_->GetContainerPath(), dataView_->GetContainerUid()).Remove(uid);
    return true;
}

void TwCursor::cancelRowUpdate() {
    osl::Guard guard(GlobalLock());
    if (!isEditing_) return;
    // Editing and insertNewRow change only the current item, never position_, so moving to the
    // same position copies the row's own item back over the unsent values.
    isEditing_ = isNew_ = false;
    (void)MoveTo(position_);
}

// ---- row batches ----

void TwCursor::beginRowBatch() {
    osl::Guard guard(GlobalLock());
    // Rows already kept stay in the batch; calling this again just leaves batching on.
    batching_ = true;
}

namespace {

// The client's "server cannot be reached" is an access refusal: to a row
// batch it is none, as the server may have stored what it was sent.
binding::RbSystemException ServerGone(const TwCantConnectException& gone) {
    return binding::RbSystemException(gone.Message());
}

}  // namespace

int32_t TwCursor::sendRowBatch() {
    osl::Guard guard(GlobalLock());
    // Cleared before the send, so batching is over even when the send throws. The count returned
    // covers this write only: rows that updateRow had to send early because the list was full are
    // not in it.
    batching_ = false;
    return SendBatchLocked();
}

int32_t TwCursor::SendBatchLocked() {
    // An empty batch returns before the next line clears the refused rows, so those of an earlier
    // write can still be sent singly.
    if (batch_.Count() == 0) return 0;
    refusedBatch_.Clear();
    // Stored or refused, the rows leave the batch: a write is never sent
    // twice unless the caller asks for the refused one's rows singly.
    TwPropertySetUpdateList rows;
    TakeRows(rows, batch_);
    if (!dataViewRef_ || !dataView_) throw binding::RbSystemException(UString(u"the cursor is not open"));
    // The order of the handlers matters. TwCantConnectException is itself an access refusal, and
    // the first handler that fits is taken, so it has to stand before AccessDeniedException or a
    // lost server would pass for a refusal.
    try {
        EventWriter(*dataViewRef_, dataView_->GetContainerPath(), dataView_->GetContainerUid()).InsertAll(rows);
    } catch (const TwCantConnectException& gone) {
        // The rows are dropped with the local list and not kept as refused: some may already be
        // stored, and sending them again could store them twice.
        throw ServerGone(gone);
    } catch (const binding::AccessDeniedException&) {
        // Keeps the rows for sendRefusedRowsSingly. refusedBatch_ was cleared above, which meets
        // TakeRows' need for an empty target. The three handlers below do the same.
        TakeRows(refusedBatch_, rows);
        throw;
    } catch (const binding::InvalidValueException&) {
        TakeRows(refusedBatch_, rows);
        throw;
    } catch (const binding::IllegalArgumentException&) {
        TakeRows(refusedBatch_, rows);
        throw;
    } catch (const binding::DatabaseException&) {
        TakeRows(refusedBatch_, rows);
        throw;
    }
    return rows.Count();
}

int32_t TwCursor::sendRefusedRowsSingly() {
    osl::Guard guard(GlobalLock());
    TwPropertySetUpdateList rows;
    // The rows are taken out before the first is sent, so each gets one more try at most: a second
    // call finds nothing and returns 0, and a row refused again is not kept.
    TakeRows(rows, refusedBatch_);
    if (rows.Count() == 0) return 0;
    if (!dataViewRef_ || !dataView_) throw binding::RbSystemException(UString(u"the cursor is not open"));
    const EventWriter writer(*dataViewRef_, dataView_->GetContainerPath(), dataView_->GetContainerUid());
    // Counts only the rows the server accepted: of 5 rows with 1 refused again, the answer is 4,
    // which tells the caller how many were left out.
    int32_t taken = 0;
    for (uint16_t i = 0; i < rows.Count(); ++i) {
        // Only refusals are passed over; a server gone leaves at once.
        try {
            writer.Insert(rows.At(i)->Values);
            ++taken;
        } catch (const TwCantConnectException& gone) {
            throw ServerGone(gone);
        } catch (const binding::AccessDeniedException&) {
        } catch (const binding::InvalidValueException&) {
        } catch (const binding::IllegalArgumentException&) {
        } catch (const binding::DatabaseException&) {
        }
    }
    return taken;
}

// ---- position, owner, descriptor ----

int32_t TwCursor::getPosition() { return position_; }

bool TwCursor::moveToPosition(int32_t index) {
    osl::Guard guard(GlobalLock());
    return MoveTo(index);
}

Reference<XInterface> TwCursor::getOwner() { return owner_; }

Reference<binding::XPropertyAccessor> TwCursor::createCursorDescriptor() {
    osl::Guard guard(GlobalLock());
    // Before Open the class's default descriptor stands in. Either way the caller gets a copy, so
    // changing it does not affect this cursor.
    const TwObject& source = descriptor_ ? *descriptor_ : *GetTwCursorDescriptorClass()->GetDefaultObject();
    return OwnedCopySet(source);
}

// ---- listeners ----

void TwCursor::addItemChangeListener(const Reference<XInterface>& listener) {
    if (!listener) return;
    osl::Guard guard(GlobalLock());
    // Duplicates are kept: a listener added twice is called twice and must be removed twice.
    listeners_.push_back(listener);
}

void TwCursor::removeItemChangeListener(const Reference<XInterface>& listener) {
    osl::Guard guard(GlobalLock());
    // Compares the pointers themselves, so the listener must be passed as the same reference it
    // was added with. One entry goes per call, the earliest.
    const auto found = std::find_if(listeners_.begin(), listeners_.end(),
                                    [&](const Reference<XInterface>& l) { return l.get() == listener.get(); });
    if (found != listeners_.end()) listeners_.erase(found);
}

void TwCursor::RowsChanged(uint16_t index, uint16_t count, uint16_t kind) {
    (void)count;
    if (listeners_.empty()) return;
    const int32_t eventKind = EventKind(kind);
    if (eventKind < 0) return;

    TwItemChangeEvent event;
    event.Source = Reference<XInterface>(static_cast<objmodel::XCursor*>(this));
    event.Kind = eventKind;
    // Relies on the number order of the event kinds: those below kInserted concern no single row
    // and carry neither uid nor item.
    if (eventKind >= TwItemChangeEvent::kInserted && index < RowCount() && !rowModel_->IsGroupRow(index)) {
        const TwBrowserRowNode* node = rowModel_->GetNode(index);
        if (node != nullptr && node->item != nullptr) {
            event.Uid.SetString(RowKey(index));
            // Listeners run without the lock, when the row's own item may change or go, so they
            // are given a copy made while the lock is still held.
            event.Item = OwnedCopySet(*node->item);
        }
    }

    // A listener may let go of the last reference: the cursor stays until
    // the row model that called is done.
    Reference<TwCursor> self(this);
    // With the lock let go, listeners may be added or removed, by a running listener too, and that
    // would break a loop over the member itself. The copy also keeps each listener alive until its
    // turn; one removed meanwhile is still called.
    const std::vector<Reference<XInterface>> snapshot = listeners_;
    {
        LockRelease unlocked(GlobalLock());
        for (const Reference<XInterface>& listener : snapshot) {
            // Listeners are stored as plain references and asked for the interface only here; one
            // that does not offer it is passed over.
            const auto typed = binding::QueryInterfaceAs<objmodel::XItemChangeListener>(
                listener.get(), objmodel::ItemChangeListenerKey());
            if (!typed) continue;
            try {
                // Caught one by one, so a failing listener does not keep the event from those
                // after it.
                typed->itemChanged(event);
            } catch (const std::exception& e) {
                tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwCursor",
                                std::string("an item-change listener failed: ") + e.what());
            }
        }
    }
    // The event's source is a reference to this cursor. It must go before the count is read, or
    // the count would be at least 2 and the last-reference case would not be seen.
    event = TwItemChangeEvent();
    if (self->RefCount() == 1) {
        // The last reference goes after the caller's stack has unwound.
        const uint32_t posted = gui::Application::PostUserEvent([keep = self](uint32_t) mutable {
            // The destructor changes members the global lock guards, and it runs inside Clear when
            // this is the last reference.
            osl::Guard guard(GlobalLock());
            keep.Clear();
        });
        if (posted == 0) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwCursor",
                            "no event loop to release a cursor after its listeners; released at once");
        }
    }
}

// ---- bookmarks ----

Any TwCursor::getBookmark() {
    osl::Guard guard(GlobalLock());
    Any out;
    // The bookmark is the item's key, not its position, so it still finds the item after rows were
    // added or sorted anew. A group row, or a place off the rows, gives an empty one.
    if (IsOnItemRow()) out.SetString(RowKey(position_));
    return out;
}

bool TwCursor::moveToBookmark(const Any& bookmark) {
    osl::Guard guard(GlobalLock());
    UString key;
    // A bookmark that holds no string leaves the position alone. A key goes through MoveTo, which
    // sets the position even where it answers false.
    if (!bookmark.GetString(key) || !rowModel_) return false;
    if (whole_) return MoveTo(whole_->Find(key));
    return MoveTo(rowModel_->FindRowByKey(key));
}

// ---- property-set part ----

binding::XPropertyAccessor& TwCursor::CurrentSet() const {
    // A cursor made by its class record has no item until it is opened.
    if (!currentItemSet_) throw binding::RbSystemException(UString(u"the cursor is not open"));
    return *currentItemSet_;
}

Reference<binding::XPropertyCatalog> TwCursor::GetInfo() { return CurrentSet().GetInfo(); }

void TwCursor::SetPropertyValue(const UString& name, const Any& value) {
    osl::Guard guard(GlobalLock());
    // The value is set first: if that throws, the name keeps its default mark. Once it is set, the
    // mark goes, so updateRow sends the property again. Without insertNewRow or editRow the value
    // changes the local copy only, and updateRow sends nothing.
    CurrentSet().SetPropertyValue(name, value);
    defaultedNames_.erase(std::remove(defaultedNames_.begin(), defaultedNames_.end(), name), defaultedNames_.end());
}

Any TwCursor::GetPropertyValue(const UString& name) {
    osl::Guard guard(GlobalLock());
    return CurrentSet().GetPropertyValue(name);
}

void TwCursor::AddChangeListener(const UString& name, const Reference<binding::XPropertyChangeListener>& listener) {
    // The listener is attached to the current item's set and not to a row. As that set stays the
    // same over moves, it needs no attaching anew.
    CurrentSet().AddChangeListener(name, listener);
}

void TwCursor::RemoveChangeListener(const UString& name,
                                    const Reference<binding::XPropertyChangeListener>& listener) {
    CurrentSet().RemoveChangeListener(name, listener);
}

void TwCursor::AddVetoListener(const UString& name, const Reference<binding::XVetoableChangeListener>& listener) {
    CurrentSet().AddVetoListener(name, listener);
}

void TwCursor::RemoveVetoListener(const UString& name,
                                  const Reference<binding::XVetoableChangeListener>& listener) {
    CurrentSet().RemoveVetoListener(name, listener);
}

// ---- group rows and texts ----

uint16_t TwCursor::getGroupLevel() { return groupLevel_; }

namespace {

// The row's key value of grouping entry index; null past the row's keys.
const TwValueHolder* GroupKey(const TwBrowserRowModel* model, int32_t position, uint16_t index) {
    // The position may lie off the rows, so it is checked before the cast to 16 bits. The pointer
    // returned leads into the row's node, so callers use it only while they hold the lock.
    if (model == nullptr || position < 0 || position >= model->GetRowCount()) return nullptr;
    if (index >= model->GetGroupingCount()) return nullptr;
    const TwBrowserRowNode* node = model->GetNode(static_cast<uint16_t>(position));
    if (node == nullptr || index >= node->keyValues.size()) return nullptr;
    return &node->keyValues[index];
}

}  // namespace

UString TwCursor::getGroupValueText(uint16_t index) {
    osl::Guard guard(GlobalLock());
    UString text;
    const TwValueHolder* value = GroupKey(rowModel_.get(), position_, index);
    if (value == nullptr) return text;
    // The row model keeps the grouping names the item class has, in order.
    const auto& descriptor = static_cast<const TwCursorDescriptor&>(*descriptor_);
    // Counts only the grouping names the item class knows, to match the row model's numbering.
    // With the groupings A, X and B, where the class lacks X, index 1 passes A as 0, skips X and
    // stops at B.
    uint16_t seen = 0;
    for (uint16_t i = 0; i < descriptor.Grouping.Count(); ++i) {
        const UString& name = descriptor.Grouping.At(i)->PropertyName;
        if (itemClass_->FindProperty(name) == kTwNoProperty) continue;
        if (seen++ == index) {
            FormatValueForDisplay(text, containerType_, name, *value);
            break;
        }
    }
    return text;
}

Any TwCursor::getGroupValue(uint16_t index) {
    osl::Guard guard(GlobalLock());
    Any out;
    const TwValueHolder* value = GroupKey(rowModel_.get(), position_, index);
    // A key without a type has nothing to convert, and the answer stays empty.
    if (value != nullptr && value->GetType() != nullptr) value->GetType()->ToRoxAny(out, value->GetValue(), 1, nullptr);
    return out;
}

UString TwCursor::getDisplayText(const UString& path) {
    osl::Guard guard(GlobalLock());
    TwValueHolder value;
    TwPropertySet* wrapper = CurrentWrapper();
    // When there is no wrapped item, value stays unset and the formatter gets it in that state.
    if (wrapper != nullptr && wrapper->GetWrappedObject() != nullptr) currentItem_->GetPropertyValueByPath(path, value);
    UString text;
    FormatValueForDisplay(text, containerType_, path, value);
    return text;
}

void TwCursor::getDisplayName(UString& out, const UString& propertyName) {
    osl::Guard guard(GlobalLock());
    // A container type with "Task" anywhere in it, in this spelling, counts as tasks; everything
    // else, an unopened cursor's empty type included, counts as events.
    const bool task = containerType_.View().find(u"Task") != std::u16string_view::npos;
    TwPropertyValueTexts::FindItemKindPairFirst(out, propertyName, UString(task ? u"Task" : u"Event"));
}

// ---- copy ----

void TwCursor::copyCurrentFrom(const Reference<XInterface>& other) {
    osl::Guard guard(GlobalLock());
    // Only another TwCursor will do, since its current item is read directly; any other object, or
    // none, is refused with the exception below.
    TwCursor* from = binding::CastTo<TwCursor>(other.get());
    if (from == nullptr) throw binding::IllegalArgumentException(UString(), 0);
    // Copies only into an item being edited or new; otherwise the call changes nothing and reports
    // nothing.
    if (!isEditing_ || !from->currentItem_ || !currentItem_) return;
    TwPropertyValueList values;
    from->currentItem_->GetPropertyValues(values);
    // The handles belong to the other cursor's item class, which may number its properties
    // differently. They are dropped and found again by name in this cursor's class; a property it
    // lacks keeps a negative handle and is skipped in the loop.
    ResetPropertyValueHandles(values);
    ResolvePropertyValueHandles(itemClass_, values);
    TwPropertySet* wrapper = CurrentWrapper();
    if (wrapper != nullptr) wrapper->BeginChange();
    for (uint16_t i = 0; i < values.Count(); ++i) {
        const TwPropertyValue* entry = values.At(i);
        if (entry->handle < 0) continue;
        (void)currentItem_->SetPropertyValue(static_cast<uint16_t>(entry->handle), entry->Value);
    }
    if (wrapper != nullptr) wrapper->EndChange();
    // The marks go along with the values, so a property the other cursor would leave out of its
    // write is left out of this one too.
    if (from != this) defaultedNames_ = from->defaultedNames_;
}

// ---- defaults ----

bool TwCursor::IsDefaulted(const UString& name) const {
    return std::find(defaultedNames_.begin(), defaultedNames_.end(), name) != defaultedNames_.end();
}

int32_t TwCursor::getDefaultState(const UString& name) {
    osl::Guard guard(GlobalLock());
    return IsDefaulted(name) ? 1 : 0;
}

binding::Sequence TwCursor::getDefaultStates(const binding::Sequence& names) {
    osl::Guard guard(GlobalLock());
    binding::Sequence states(binding::Int32Type(), names.Length());
    for (size_t i = 0; i < names.Length(); ++i) {
        UString name;
        // Names may come as strings or as Any values holding strings. With another element type
        // the name stays empty and is looked up as such, so the result has one state for each
        // element in any case.
        if (names.ElementType() == binding::StringType()) {
            name = names.Element<UString>(i);
        } else if (names.ElementType() == binding::AnyType()) {
            (void)names.Element<Any>(i).GetString(name);
        }
        // Takes the global lock a second time on this thread, which counts on the lock allowing
        // nested holds.
        states.Element<int32_t>(i) = getDefaultState(name);
    }
    return states;
}

void TwCursor::setToDefault(const UString& name) {
    osl::Guard guard(GlobalLock());
    // Only marks the name: the current item keeps its value, and GetPropertyValue still returns
    // it. Since insertNewRow and editRow clear the marks, this has to be called after them and
    // before updateRow.
    if (!IsDefaulted(name)) defaultedNames_.push_back(name);
}

// No default is given out here, whatever the name: the answer is an empty Any.
Any TwCursor::getDefaultValue(const UString&) { return Any(); }
