// A cursor of one row that every new row starts again from the class's
// defaults, for targets that run the vCalendar readers without storing.
#pragma once

#include "core/remote/TwPropertySet.h"
#include "core/values/TwObject.h"
#include "platform/binding/remote_object.h"
#include "platform/objmodel/cursor.h"

namespace fuzz {

class OneRow final : public binding::RemoteObject, public objmodel::XCursor {
public:
    explicit OneRow(TwObjectClass* cls) : item_(cls->GetDefaultObject()->Clone()) {
        TwPropertySet::GetWrapper(row_, static_cast<binding::XInterface*>(nullptr), item_.get());
    }
    ~OneRow() override {
        row_.Clear();
        item_.reset();
    }
    binding::Reference<binding::XPropertyAccessor> getCurrentRow() override { return row_; }
    bool isOnRow() override { return true; }
    bool isBeforeFirst() override { return false; }
    bool isAfterLast() override { return false; }
    bool isFirst() override { return true; }
    bool isLast() override { return true; }
    bool moveFirst() override { return true; }
    bool moveBy(int32_t) override { return false; }
    bool moveLast() override { return true; }
    void insertNewRow() override { item_->AssignMembers(*item_->GetClass()->GetDefaultObject()); }
    void editRow() override {}
    bool updateRow() override { return true; }
    bool deleteRow() override { return true; }
    void cancelRowUpdate() override {}
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (objmodel::IsCursorKey(key)) {
            out = binding::Reference<binding::XInterface>(static_cast<objmodel::XCursor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

private:
    TwObject::Ptr item_;
    binding::Reference<binding::XPropertyAccessor> row_;
};

}  // namespace fuzz
