/*
 * Presents a single object as a cursor that returns itself as its current row and passes property
 * calls on to that object. Its only changing state is whether it stands on the row; the property
 * calls do not look at it, so they work off the row too. The constructor refuses an empty
 * reference, which is why the forwarding methods use object_ untested.
 */
#include "core/dataview/TwCastrateCursor.h"

#include <utility>

#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"

TwCastrateCursor::TwCastrateCursor(binding::Reference<binding::XPropertyAccessor> object)
    : object_(std::move(object)) {
    if (!object_) throw binding::IllegalArgumentException();
}

TwCastrateCursor::~TwCastrateCursor() = default;

const binding::ClassRecord* TwCastrateCursor::GetStaticClassInfo() {
    // Built on the first call and shared by all cursors.
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwCastrateCursor",
        nullptr,
        {binding::XComponentType(), objmodel::XCursorType(), binding::XPropertyAccessorType()},
        {}});
    return record.get();
}

bool TwCastrateCursor::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (objmodel::IsCursorKey(key)) {
        // The class has several interface bases, so the cast decides which of them the caller
        // receives.
        out.Set(static_cast<objmodel::XCursor*>(this));
        return true;
    }
    if (key == binding::keys::kXPropertyAccessor) {
        out.Set(static_cast<binding::XPropertyAccessor*>(this));
        return true;
    }
    if (key == binding::keys::kXPropertyCatalog) {
        // The catalogue is the wrapped object's: the cursor is none itself.
        binding::Reference<binding::XPropertyCatalog> catalog = object_->GetInfo();
        out.Set(catalog.get());
        // False if the wrapped object returned no catalogue.
        return static_cast<bool>(out);
    }
    return RemoteObject::queryInterface(key, out);
}

binding::Reference<binding::XPropertyAccessor> TwCastrateCursor::getCurrentRow() {
    return binding::Reference<binding::XPropertyAccessor>(this);
}

bool TwCastrateCursor::moveBy(int32_t rows) {
    // The side on which the row was left is not remembered: after moveBy(1) has left it, either 1
    // or -1 returns, while 0 or 2 stays off.
    onRow_ = onRow_ ? rows == 0 : rows == 1 || rows == -1;
    return onRow_;
}

binding::Reference<binding::XPropertyCatalog> TwCastrateCursor::GetInfo() { return object_->GetInfo(); }

void TwCastrateCursor::SetPropertyValue(const binding::UString& name, const binding::Any& value) {
    // Written through at once, so updateRow has nothing left to store and cancelRowUpdate cannot
    // take it back.
    object_->SetPropertyValue(name, value);
}

binding::Any TwCastrateCursor::GetPropertyValue(const binding::UString& name) {
    return object_->GetPropertyValue(name);
}

void TwCastrateCursor::AddChangeListener(const binding::UString& name,
                                         const binding::Reference<binding::XPropertyChangeListener>& listener) {
    // Listeners are registered with the wrapped object. The cursor keeps no list of them and
    // removes none when it is destroyed.
    object_->AddChangeListener(name, listener);
}

void TwCastrateCursor::RemoveChangeListener(const binding::UString& name,
                                            const binding::Reference<binding::XPropertyChangeListener>& listener) {
    object_->RemoveChangeListener(name, listener);
}

void TwCastrateCursor::AddVetoListener(const binding::UString& name,
                                       const binding::Reference<binding::XVetoableChangeListener>& listener) {
    object_->AddVetoListener(name, listener);
}

void TwCastrateCursor::RemoveVetoListener(const binding::UString& name,
                                          const binding::Reference<binding::XVetoableChangeListener>& listener) {
    object_->RemoveVetoListener(name, listener);
}
