// Cursors of one row over an object they own. OneRow starts every new row
// again from the class's defaults, for targets that run the vCalendar
// readers without storing.
#pragma once

#include "core/remote/TwPropertySet.h"
#include "core/values/TwObject.h"
#include "platform/binding/remote_object.h"
#include "platform/objmodel/cursor.h"

namespace fuzz {

// A cursor of one row over an object it owns; updateRow hands the row to
// commit, deleteRow to remove.
class RowCursor : public binding::RemoteObject, public objmodel::XCursor {
public:
    explicit RowCursor(TwObject::Ptr item, bool onRow) : item_(std::move(item)), onRow_(onRow) {
        TwPropertySet::GetWrapper(row_, static_cast<binding::XInterface*>(nullptr), item_.get());
    }
    ~RowCursor() override {
        row_.Clear();
        item_.reset();
    }
    TwObject& Item() { return *item_; }

    binding::Reference<binding::XPropertyAccessor> getCurrentRow() override { return row_; }
    bool isOnRow() override { return onRow_; }
    bool isBeforeFirst() override { return !onRow_; }
    bool isAfterLast() override { return false; }
    bool isFirst() override { return onRow_; }
    bool isLast() override { return onRow_; }
    bool moveFirst() override { return onRow_; }
    bool moveBy(int32_t) override { return false; }
    bool moveLast() override { return onRow_; }
    void insertNewRow() override { item_->AssignMembers(*item_->GetClass()->GetDefaultObject()); }
    void editRow() override {}
    bool updateRow() override { return Commit(); }
    bool deleteRow() override { return Remove(); }
    void cancelRowUpdate() override {}
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (objmodel::IsCursorKey(key)) {
            out = binding::Reference<binding::XInterface>(static_cast<objmodel::XCursor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

protected:
    virtual bool Commit() { return true; }
    virtual bool Remove() { return false; }

private:
    TwObject::Ptr item_;
    bool onRow_;
    binding::Reference<binding::XPropertyAccessor> row_;
};

class OneRow final : public RowCursor {
public:
    explicit OneRow(TwObjectClass* cls) : RowCursor(cls->GetDefaultObject()->Clone(), true) {}

private:
    bool Remove() override { return true; }
};

}  // namespace fuzz
