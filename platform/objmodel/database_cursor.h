// The object model's database cursor: a remote-object face over a row set of
// the database engine, so an address-book view can hand the rows it shows
// to whoever inserts into them (a vCard drop). It stays in the process: the
// row set is reached by pointer.
#pragma once

#include "platform/binding/interface_id.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"
#include "platform/db/row_cursor.h"

namespace objmodel {

class XDatabaseCursor : public virtual binding::XInterface {
public:
    // The rows; null once they are gone.
    virtual db::RowCursor* GetRowCursor() = 0;
};

binding::InterfaceKey DatabaseCursorKey();
// Registered by name at load; its stub refuses every call from a peer.
const binding::TypeDescription* XDatabaseCursorType();

}  // namespace objmodel
