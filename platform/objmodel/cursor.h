// The row cursor of the object model: a position over rows, the current row
// as a property set, and editing of rows. The interface is known by three
// ids; an object that offers it answers each of them with its cursor part,
// and the first is the key of the interface's type.
#pragma once

#include "platform/binding/interface_id.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"

#include <array>
#include <cstdint>

namespace objmodel {

// Operations in slot order; the stub numbers them from 0 in this order.
class XCursor : public virtual binding::XInterface {
public:
    // The current row; it follows the cursor as it moves.
    virtual binding::Reference<binding::XPropertyAccessor> getCurrentRow() = 0;
    virtual bool isOnRow() = 0;
    virtual bool isBeforeFirst() = 0;
    virtual bool isAfterLast() = 0;
    virtual bool isFirst() = 0;
    virtual bool isLast() = 0;
    // The moves are false when no row is reached.
    virtual bool moveFirst() = 0;
    virtual bool moveBy(int32_t rows) = 0;
    virtual bool moveLast() = 0;
    // One row on, or back: moveBy(1) and moveBy(-1).
    bool moveNext() { return moveBy(1); }
    bool movePrevious() { return moveBy(-1); }
    // Editing may throw DatabaseException.
    virtual void insertNewRow() = 0;
    virtual void editRow() = 0;
    virtual bool updateRow() = 0;
    virtual bool deleteRow() = 0;
    virtual void cancelRowUpdate() = 0;
};

// The three ids, parsed once; the same on every call.
const std::array<binding::InterfaceId, 3>& CursorIds();
const std::array<binding::InterfaceKey, 3>& CursorKeys();
bool IsCursorKey(binding::InterfaceKey key);

// The interface type, registered by name at load. Its stub takes moveBy
// without a count as moveNext, throws IllegalArgumentException for a
// missing or mistyped argument otherwise and
// RbSystemException when the target is not a cursor.
const binding::TypeDescription* XCursorType();

// The object's cursor, or empty when it has none.
binding::Reference<XCursor> QueryCursor(binding::XInterface* object);

}  // namespace objmodel
