// One object as a cursor with exactly one row: code that reads or writes
// items row by row through a cursor can be pointed at a single object. The
// row is the cursor itself as a property set, every operation handed on to
// the wrapped object's property interface. The cursor starts on its row;
// moving by anything but 0 leaves it, moving back by one or to the first or
// last row returns. The editing operations do nothing and succeed.
#pragma once

#include <cstdint>

#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/objmodel/cursor.h"

class TwCastrateCursor final : public binding::RemoteObject,
                               public objmodel::XCursor,
                               public binding::XPropertyAccessor {
public:
    // The object must offer its property interface (IllegalArgumentException
    // for an empty reference). Hold the cursor in a binding::Reference.
    explicit TwCastrateCursor(binding::Reference<binding::XPropertyAccessor> object);

    // The record "TwCastrateCursor" with the component, cursor and property
    // interface types.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }
    // The cursor part for each of the cursor's ids, the row for the property
    // interface, the wrapped object's catalogue for the catalogue; the base
    // answers the rest.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // ---- the cursor, in slot order ----
    binding::Reference<binding::XPropertyAccessor> getCurrentRow() override;
    bool isOnRow() override { return onRow_; }
    bool isBeforeFirst() override { return !onRow_; }
    bool isAfterLast() override { return !onRow_; }
    bool isFirst() override { return onRow_; }
    bool isLast() override { return onRow_; }
    bool moveFirst() override { return onRow_ = true; }
    // On the row, stays there only for 0; off it, comes back for 1 or -1.
    bool moveBy(int32_t rows) override;
    bool moveLast() override { return onRow_ = true; }
    void insertNewRow() override {}
    void editRow() override {}
    bool updateRow() override { return true; }
    bool deleteRow() override { return true; }
    void cancelRowUpdate() override {}

    // ---- the row, handed on to the wrapped object ----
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

private:
    ~TwCastrateCursor() override;

    const binding::Reference<binding::XPropertyAccessor> object_;
    // Read and written without a lock, as one cursor serves one reader.
    bool onRow_ = true;
};
