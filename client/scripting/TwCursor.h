// The calendar-access object macros work with: a row cursor over the items
// of one container, loaded through a client data view and arranged in rows
// (group rows and item rows) by a row model with the descriptor's grouping
// and sorting. The current item is a copy of the current row's item (or a
// new item) that macros read and write through the cursor's property-set
// part; updateRow sends it to the server, and the rows change when the
// server's change reaches the client data view. Opened to load whole
// (objmodel::open_mode::kLoadWhole), a result that one answer of the server
// cannot carry is read in parts into a whole result instead: its rows are
// items only, in the descriptor's sorting, with 32-bit positions, and they
// do not follow later changes.
// In a row batch (XRowBatch) new rows are kept and go to the server
// together, in one write; the rows of a refused write are kept until the
// next write, to be sent again one by one when asked.
//
// Locks: the GUI library's global mutex guards every member and the
// listener list; the operations that take it say so in the class below.
// RowsChanged runs with it held (on the GUI thread), lets it go while the
// listeners run and takes it again on every way out; the client data view
// tells it with no lock of its own held, so taking it again there waits on
// nothing that view holds. Nobody sets that view's listener while it runs:
// the row source sets it in Open, before any query, and clears it when the
// cursor goes, which RowsChanged's hold on the cursor defers. Open lets it
// go while a whole load waits on the server: until Open returns, nothing it
// fills is reachable from another thread.
//
// Lifetime: the cursor holds its owner (the service). While listeners run it
// holds itself; when a listener let go of the last other reference, that
// last release is posted to the GUI thread, so the row model and client
// data view that are calling RowsChanged are not deleted under it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/session/TwBrowserRowModel.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwCursorDescriptor.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/objmodel/calendar_access.h"
#include "platform/objmodel/cursor.h"
#include "platform/objmodel/cursor_parts.h"
#include "platform/objmodel/name_lookup.h"

class TwClientDataView;
class TwDataViewBrowserSource;
class TwWholeResult;
class TwObjectClass;
class TwPropertySet;

class TwCursor final : public binding::RemoteObject,
                       public objmodel::XCursor,
                       public objmodel::XCursorPosition,
                       public objmodel::XCursorOwner,
                       public objmodel::XCursorDescriptorFactory,
                       public objmodel::XItemChangeBroadcaster,
                       public objmodel::XItemBookmarks,
                       public binding::XPropertyAccessor,
                       public TwBrowserRowModelListener,
                       public objmodel::XGroupRowAccess,
                       public objmodel::XItemDisplayText,
                       public objmodel::XPropertyNameTranslation,
                       public objmodel::XItemCopy,
                       public objmodel::XPropertyDefaults,
                       public objmodel::XRowBatch {
public:
    // Unopened: only counting, queryInterface and casts may be used.
    TwCursor();

    // Copies the descriptor, finds the calendar uid (ContainerUid, else the
    // uid of the login ContainerName in "Rights.Resources", else empty),
    // makes the client data view, row source and row model and the current
    // item, and loads by mode (objmodel::open_mode). The server's exceptions
    // pass through. Call under the global lock; a whole load lets go of
    // every hold the thread has on it while it runs, and takes them back.
    void Open(binding::Reference<binding::XInterface> owner, binding::Reference<XRemoteScheduleDataView> dataView,
              const TwCursorDescriptor& descriptor, int32_t mode);
    // Sets the position to index whatever follows; on a row, ends editing and
    // copies the row's item into the current item (a group row: the item
    // class's defaults). False off the rows. Call under the global lock.
    bool MoveTo(int32_t index);

    // "TwCursor" with the twelve interface types; the creator record makes
    // an unopened cursor.
    static const binding::ClassRecord* StaticClassRecord();
    static const binding::ClassRecord* CreatorClassRecord();
    const binding::ClassRecord* GetClassRecord() const noexcept override { return StaticClassRecord(); }
    binding::Sequence GetClasses() override;
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override;

    // ---- XCursor (locked but getCurrentRow and isFirst) ----
    // The object model has one row cursor, the one the vCalendar import
    // writes through and the one-row cursor offers; the calendar cursor
    // speaks it too, so an import can be pointed at it. Its row operations
    // are the item operations, and moveBy(1) is the step to the next row.
    binding::Reference<binding::XPropertyAccessor> getCurrentRow() override;
    bool isOnRow() override;
    bool isBeforeFirst() override;
    bool isAfterLast() override;
    bool isFirst() override;
    bool isLast() override;
    bool moveFirst() override;
    bool moveBy(int32_t rows) override;
    bool moveLast() override;
    void insertNewRow() override;
    void editRow() override;
    // Sends the edited or new item; off an item row an edited item is not
    // sent and the answer is false. Without editing, nothing and true.
    bool updateRow() override;
    bool deleteRow() override;
    void cancelRowUpdate() override;

    // ---- XCursorPosition, XCursorOwner, XCursorDescriptorFactory ----
    int32_t getPosition() override;
    bool moveToPosition(int32_t index) override;
    binding::Reference<binding::XInterface> getOwner() override;
    binding::Reference<binding::XPropertyAccessor> createCursorDescriptor() override;

    // ---- XItemChangeBroadcaster ----
    void addItemChangeListener(const binding::Reference<binding::XInterface>& listener) override;
    void removeItemChangeListener(const binding::Reference<binding::XInterface>& listener) override;

    // ---- XItemBookmarks ----
    binding::Any getBookmark() override;
    bool moveToBookmark(const binding::Any& bookmark) override;

    // ---- property-set part: the current item's set ----
    binding::Reference<binding::XPropertyCatalog> GetInfo() override;
    void SetPropertyValue(const binding::UString& name, const binding::Any& value) override;
    binding::Any GetPropertyValue(const binding::UString& name) override;
    void AddChangeListener(const binding::UString& name,
                           const binding::Reference<binding::XPropertyChangeListener>& listener) override;
    void RemoveChangeListener(const binding::UString& name,
                              const binding::Reference<binding::XPropertyChangeListener>& listener) override;
    void AddVetoListener(const binding::UString& name,
                         const binding::Reference<binding::XVetoableChangeListener>& listener) override;
    void RemoveVetoListener(const binding::UString& name,
                            const binding::Reference<binding::XVetoableChangeListener>& listener) override;

    // ---- row-model listener ----
    void RowsChanged(uint16_t index, uint16_t count, uint16_t kind) override;

    // ---- XGroupRowAccess, XItemDisplayText, XPropertyNameTranslation ----
    uint16_t getGroupLevel() override;
    binding::UString getGroupValueText(uint16_t index) override;
    binding::Any getGroupValue(uint16_t index) override;
    binding::UString getDisplayText(const binding::UString& path) override;
    void getDisplayName(binding::UString& out, const binding::UString& propertyName) override;

    // ---- XItemCopy ----
    void copyCurrentFrom(const binding::Reference<binding::XInterface>& other) override;

    // ---- XPropertyDefaults ----
    int32_t getDefaultState(const binding::UString& name) override;
    binding::Sequence getDefaultStates(const binding::Sequence& names) override;
    void setToDefault(const binding::UString& name) override;
    binding::Any getDefaultValue(const binding::UString& name) override;
    void setPropertiesToDefault(const binding::Sequence&, const binding::Any&) override {}
    void getPropertyDefaults(const binding::Sequence&, const binding::Any&) override {}

    // ---- XRowBatch (locked) ----
    void beginRowBatch() override;
    int32_t sendRowBatch() override;
    int32_t sendRefusedRowsSingly() override;

    // What tests and the exchange read: the client data view (null before
    // Open) and the row model.
    TwClientDataView* GetClientDataView() const { return dataView_.get(); }
    const TwBrowserRowModel* GetRowModel() const { return rowModel_.get(); }

private:
    ~TwCursor() override;

    int32_t RowCount() const;
    bool IsOnItemRow() const;
    // The key the client data view (or the whole result) holds the row's
    // item under; empty for a group row or a row past the end.
    binding::UString RowKey(int32_t row) const;
    // Sets every member of currentItem_ from source between BeginChange and
    // EndChange of its wrapper.
    void ReplaceCurrent(const TwObject& source);
    TwPropertySet* CurrentWrapper() const;
    // RbSystemException before Open.
    binding::XPropertyAccessor& CurrentSet() const;
    bool IsDefaulted(const binding::UString& name) const;
    void ResolveCalendarUid(const TwCursorDescriptor& descriptor, binding::UString& out);
    // Sends the kept rows in one write and empties the batch; the count sent.
    int32_t SendBatchLocked();

    // All guarded by the global lock.
    TwObject::Ptr descriptor_;  // a copy of the descriptor opened with
    binding::Reference<TwClientDataView> dataView_;
    std::unique_ptr<TwDataViewBrowserSource> rowSource_;
    std::unique_ptr<TwBrowserRowModel> rowModel_;
    std::unique_ptr<TwWholeResult> whole_;  // the rows instead of the row model's, when read whole
    TwObject::Ptr currentItem_;
    binding::Reference<binding::XPropertyAccessor> currentItemSet_;
    TwObjectClass* itemClass_ = nullptr;
    uint16_t groupLevel_ = 0;
    int32_t position_ = -1;
    binding::Reference<XRemoteScheduleDataView> dataViewRef_;
    uint16_t uidHandle_ = 0xFFFF;
    bool isNew_ = false;
    bool isEditing_ = false;
    binding::UString containerType_;
    bool newItemsGetUid_ = true;
    bool batching_ = false;
    TwPropertySetUpdateList batch_;  // the new rows a row batch keeps
    TwPropertySetUpdateList refusedBatch_;  // the rows of the last batch write refused
    std::vector<binding::Reference<binding::XInterface>> listeners_;
    std::vector<binding::UString> defaultedNames_;
    binding::Reference<binding::XInterface> owner_;
};
