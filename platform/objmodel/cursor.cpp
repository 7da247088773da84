/*
 * Describes the cursor interface to the binding layer: its three ids, the keys made from them, and
 * a type whose stub maps method numbers to cursor calls. Ids feed keys and keys feed the type,
 * each built on first use, so the registration at load finds them ready. Local callers skip the
 * stub and get a cursor from an object through QueryCursor.
 */
#include "platform/objmodel/cursor.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/interface_assign.h"
#include "platform/objmodel/stub_arguments.h"

#include <algorithm>
#include <string_view>

namespace objmodel {

namespace {

using binding::Any;
using binding::InterfaceId;
using binding::InterfaceKey;
using binding::Reference;
using binding::Sequence;
using binding::XInterface;

// The object model's ids share the family tail of the runtime's interfaces.
constexpr std::string_view kCursorIdTexts[3] = {
    "{E2291C01-33D6-11D1-A000-BEAA90559D24}",
    "{E2291C02-33D6-11D1-A000-BEAA90559D24}",
    "{E2291C03-33D6-11D1-A000-BEAA90559D24}",
};

void SetRow(Any& result, const Reference<binding::XPropertyAccessor>& row) {
    result.SetInterface(Reference<XInterface>(row.get()), binding::XPropertyAccessorType());
}

class CursorType final : public binding::InterfaceTypeDescription {
public:
    CursorType() : InterfaceTypeDescription(u"kelvarn.one.data.XCursor", CursorKeys()[0]) {}

    // The numbers are what callers send, so an existing case must keep its number and a new method
    // needs a new one.
    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence& arguments) const override {
        XCursor& c = detail::StubTarget<XCursor>(target, u"XCursor");
        // Clearing first leaves the result empty for the methods that return nothing (9, 10 and
        // 13) and for unknown numbers, instead of a value from an earlier call.
        result.Clear();
        switch (method) {
        case 0: return SetRow(result, c.getCurrentRow());
        case 1: return result.SetBool(c.isOnRow());
        case 2: return result.SetBool(c.isBeforeFirst());
        case 3: return result.SetBool(c.isAfterLast());
        case 4: return result.SetBool(c.isFirst());
        case 5: return result.SetBool(c.isLast());
        case 6: return result.SetBool(c.moveFirst());
        // Without a count it is the one-row step peers call moveNext.
        case 7:
            return result.SetBool(arguments.Length() == 0 ? c.moveNext()
                                                          : c.moveBy(detail::Int32Argument(arguments, 0)));
        case 8: return result.SetBool(c.moveLast());
        case 9: return c.insertNewRow();
        case 10: return c.editRow();
        case 11: return result.SetBool(c.updateRow());
        case 12: return result.SetBool(c.deleteRow());
        case 13: return c.cancelRowUpdate();
        default: return;
        }
    }
};

}  // namespace

const std::array<InterfaceId, 3>& CursorIds() {
    // Each parse result is dereferenced without a test, so the texts above must stay well-formed
    // ids.
    static const std::array<InterfaceId, 3> ids{*InterfaceId::Parse(kCursorIdTexts[0]),
                                                *InterfaceId::Parse(kCursorIdTexts[1]),
                                                *InterfaceId::Parse(kCursorIdTexts[2])};
    return ids;
}

const std::array<InterfaceKey, 3>& CursorKeys() {
    static const std::array<InterfaceKey, 3> keys{binding::KeyOf(CursorIds()[0]), binding::KeyOf(CursorIds()[1]),
                                                  binding::KeyOf(CursorIds()[2])};
    return keys;
}

bool IsCursorKey(InterfaceKey key) {
    const auto& keys = CursorKeys();
    // Any of the three keys counts as a cursor's, while the type and QueryCursor use only the
    // first.
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const binding::TypeDescription* XCursorType() {
    static binding::detail::Immortal<const CursorType> type;
    // The lambda runs once, when the static is initialised, so repeated calls do not register the
    // type again.
    static const binding::TypeDescription* registered = [] {
        binding::RegisterType(type.get());
        return type.get();
    }();
    return registered;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad = XCursorType() != nullptr;
}  // namespace

Reference<XCursor> QueryCursor(XInterface* object) {
    Reference<XCursor> cursor;
    // The reference stays empty when the object is null or offers no cursor, so callers must test
    // it.
    AssignInterface(cursor, object, CursorKeys()[0]);
    return cursor;
}

}  // namespace objmodel
