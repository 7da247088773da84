/*
 * Checks the cursor interface three ways: by its ids and keys, by the queries that turn an object
 * into a cursor, and by the type description's stub that calls a cursor by method number. A
 * recording cursor stands at the far end: the stub takes an Any sequence, calls a virtual method,
 * and the test compares the recorded name and the Any that comes back. An object without cursor
 * support supplies the refusals. The last test sends a cursor through a marshal stream and expects
 * the same object back, not a copy.
 */
#include "platform/objmodel/cursor.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/marshal.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/interface_assign.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace binding;
using objmodel::AssignInterface;
using objmodel::CursorIds;
using objmodel::CursorKeys;
using objmodel::IsCursorKey;
using objmodel::QueryCursor;
using objmodel::XCursor;
using objmodel::XCursorType;

namespace {

// Has no behaviour of its own, since only its address matters: the test of method 0 compares the
// returned reference with the cursor's row.
class Row : public RemoteObject, public XPropertyAccessor {
public:
    Reference<XPropertyCatalog> GetInfo() override { return {}; }
    void SetPropertyValue(const UString&, const Any&) override {}
    Any GetPropertyValue(const UString&) override { return {}; }
    void AddChangeListener(const UString&, const Reference<XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const UString&, const Reference<XPropertyChangeListener>&) override {}
    void AddVetoListener(const UString&, const Reference<XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const UString&, const Reference<XVetoableChangeListener>&) override {}
};

// Answers every cursor id with its cursor part and records each call; the
// answers alternate so a swapped slot shows in the result too.
class RecordingCursor : public RemoteObject, public XCursor {
public:
    // All cursor keys lead to one XCursor base pointer, which is the address the tests compare
    // with. Other keys go on to RemoteObject, so the object still answers for its ordinary
    // interfaces.
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (IsCursorKey(key)) {
            out.Set(static_cast<XCursor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    Reference<XPropertyAccessor> getCurrentRow() override { return Call("getCurrentRow", row); }
    bool isOnRow() override { return Call("isOnRow", true); }
    bool isBeforeFirst() override { return Call("isBeforeFirst", false); }
    bool isAfterLast() override { return Call("isAfterLast", true); }
    bool isFirst() override { return Call("isFirst", false); }
    bool isLast() override { return Call("isLast", true); }
    bool moveFirst() override { return Call("moveFirst", false); }
    // The count goes into the record, so a test can tell a passed count from the stub's default:
    // "moveBy -3" against "moveBy 1".
    bool moveBy(int32_t rows) override { return Call("moveBy " + std::to_string(rows), true); }
    bool moveLast() override { return Call("moveLast", false); }
    // The 0 is thrown away; it is there because Call deduces its return type from the second
    // argument and needs a value even for a void method.
    void insertNewRow() override { Call("insertNewRow", 0); }
    void editRow() override { Call("editRow", 0); }
    bool updateRow() override { return Call("updateRow", true); }
    bool deleteRow() override { return Call("deleteRow", false); }
    void cancelRowUpdate() override { Call("cancelRowUpdate", 0); }

    // Public so that a test can compare this very object with the one that comes back through the
    // stub.
    Reference<XPropertyAccessor> row{tools::Make<Row>().get()};
    std::vector<std::string> calls;

private:
    // Records first, then hands the prepared answer back by value. A refused call therefore leaves
    // calls empty, which the refusal test relies on.
    template <class R>
    R Call(std::string name, R result) {
        calls.push_back(std::move(name));
        return result;
    }
};

// Adds no interface to RemoteObject, so a query for a cursor key finds nothing here.
class Plain : public RemoteObject {};

// Builds the argument list in the form the stub expects, a sequence whose elements are anys. The
// length is fixed first and the slots are then filled in order, so Arguments({Long(-3)}) has one
// element, at index 0.
Sequence Arguments(std::initializer_list<Any> values) {
    Sequence arguments(AnyType(), values.size());
    size_t i = 0;
    for (const Any& v : values) arguments.Element<Any>(i++) = v;
    return arguments;
}

Any Long(int32_t v) {
    Any any;
    any.SetInt32(v);
    return any;
}

// Converts id to key and back for each of the three. The set drops duplicates, so a size of 3
// proves that no two ids share a key.
TEST(Cursor, TheThreeIdsHaveTheirOwnStableKeys) {
    std::set<InterfaceKey> keys;
    for (size_t i = 0; i < 3; ++i) {
        const InterfaceKey key = CursorKeys()[i];
        EXPECT_EQ(KeyOf(CursorIds()[i]), key);
        EXPECT_EQ(IdOf(key), CursorIds()[i]);
        EXPECT_GE(key, keys::kFirstAssigned);
        EXPECT_TRUE(IsCursorKey(key));
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_FALSE(IsCursorKey(keys::kXInterface));
    EXPECT_FALSE(IsCursorKey(keys::kXPropertyAccessor));

    const TypeDescription* type = XCursorType();
    EXPECT_EQ(type->Kind(), TypeClass::Interface);
    // The type description carries only the first of the three keys; the other two are still
    // recognised by IsCursorKey.
    EXPECT_EQ(type->Key(), CursorKeys()[0]);
    // The lookup must return the same description object, because types are compared by pointer in
    // these tests.
    EXPECT_EQ(FindType(type->Name()), type);
}

TEST(Cursor, EveryIdReachesTheSameCursorPart) {
    const Reference<RecordingCursor> cursor = tools::Make<RecordingCursor>();
    for (InterfaceKey key : CursorKeys()) {
        const Reference<XCursor> found = QueryInterfaceAs<XCursor>(cursor.get(), key);
        EXPECT_EQ(found.get(), static_cast<XCursor*>(cursor.get())) << key;
    }
    EXPECT_EQ(QueryCursor(cursor.get()).get(), static_cast<XCursor*>(cursor.get()));
    // The temporary from Make lives until the end of the full expression, so the object still
    // exists while it is being queried.
    EXPECT_TRUE(QueryCursor(tools::Make<Plain>().get()).IsEmpty());
    EXPECT_TRUE(QueryCursor(nullptr).IsEmpty());
}

TEST(Cursor, TypedAssignmentLeavesTheTargetEmptyWhenUnsupported) {
    const Reference<RecordingCursor> cursor = tools::Make<RecordingCursor>();
    const Reference<Plain> plain = tools::Make<Plain>();
    // The supported flag decides both checks: the return value, and whether the target still holds
    // something afterwards.
    struct Case {
        const char* what;
        XInterface* object;
        InterfaceKey key;
        bool supported;
    };
    // The casts pick one base explicitly to get an XInterface pointer. The first row uses the
    // second key, so support does not hang on the key that the type description carries.
    const Case cases[] = {
        {"cursor asked for the cursor", static_cast<XCursor*>(cursor.get()), CursorKeys()[1], true},
        {"object without a cursor", static_cast<XComponent*>(plain.get()), CursorKeys()[0], false},
        {"no object", nullptr, CursorKeys()[0], false},
        // The key is answered, but with an interface that is not a cursor.
        {"component taken as a cursor", static_cast<XComponent*>(plain.get()), keys::kXComponent, false},
    };
    for (const Case& c : cases) {
        // The target holds a cursor beforehand, so a stale one would show.
        Reference<XCursor> target(cursor.get());
        EXPECT_EQ(AssignInterface(target, c.object, c.key), c.supported) << c.what;
        EXPECT_EQ(target.IsEmpty(), !c.supported) << c.what;
    }

    // From a reference, and onto the object the target already holds.
    Reference<XCursor> target(cursor.get());
    // Source and target are the same reference, so clearing the target before querying the source
    // would lose the object and fail here.
    EXPECT_TRUE(AssignInterface(target, target, CursorKeys()[2]));
    EXPECT_EQ(target.get(), static_cast<XCursor*>(cursor.get()));
    // A refusal also empties a target when the source is a reference rather than a raw pointer.
    EXPECT_FALSE(AssignInterface(target, plain, CursorKeys()[2]));
    EXPECT_TRUE(target.IsEmpty());
}

// Ties each method number to one operation. A peer sends only the number, so reordering the
// methods would call the wrong one without any compile error.
TEST(Cursor, StubCallsTheOperationOfEachMethodNumber) {
    const Reference<RecordingCursor> cursor = tools::Make<RecordingCursor>();
    enum class Result { Void, True, False, Row };
    struct Case {
        uint32_t method;
        Sequence arguments;
        const char* call;
        Result result;
    };
    // Number 7 appears twice: with a count of -3 it passes that on, and with an empty sequence it
    // moves by 1. The other numbers take no arguments.
    const Case cases[] = {
        {0, Sequence(AnyType()), "getCurrentRow", Result::Row},
        {1, Sequence(AnyType()), "isOnRow", Result::True},
        {2, Sequence(AnyType()), "isBeforeFirst", Result::False},
        {3, Sequence(AnyType()), "isAfterLast", Result::True},
        {4, Sequence(AnyType()), "isFirst", Result::False},
        {5, Sequence(AnyType()), "isLast", Result::True},
        {6, Sequence(AnyType()), "moveFirst", Result::False},
        {7, Arguments({Long(-3)}), "moveBy -3", Result::True},
        {7, Sequence(AnyType()), "moveBy 1", Result::True},  // moveNext: no count
        {8, Sequence(AnyType()), "moveLast", Result::False},
        {9, Sequence(AnyType()), "insertNewRow", Result::Void},
        {10, Sequence(AnyType()), "editRow", Result::Void},
        {11, Sequence(AnyType()), "updateRow", Result::True},
        {12, Sequence(AnyType()), "deleteRow", Result::False},
        {13, Sequence(AnyType()), "cancelRowUpdate", Result::Void},
    };
    for (const Case& c : cases) {
        // One cursor serves all the cases, so without this the second case would find two names
        // where one is expected.
        cursor->calls.clear();
        Any result;
        // Starts with a string so that a stub which leaves the result alone fails, notably in the
        // void cases.
        result.SetString(u"stale");
        XCursorType()->InvokeMethod(result, static_cast<XCursor*>(cursor.get()), c.method, c.arguments);
        EXPECT_EQ(cursor->calls, std::vector<std::string>{c.call}) << c.method;
        bool flag = false;
        Reference<XInterface> row;
        switch (c.result) {
        case Result::Void: EXPECT_TRUE(result.IsVoid()) << c.method; break;
        // GetBool reports whether the any holds a boolean and writes it to flag. Both parts are
        // needed: a False case must be a real false, not a missing value.
        case Result::True: EXPECT_TRUE(result.GetBool(flag) && flag) << c.method; break;
        case Result::False: EXPECT_TRUE(result.GetBool(flag) && !flag) << c.method; break;
        case Result::Row:
            EXPECT_EQ(result.Type(), XPropertyAccessorType());
            EXPECT_TRUE(result.GetInterface(row) && row.get() == static_cast<XInterface*>(cursor->row.get()));
            break;
        }
    }
}

TEST(Cursor, StubRefusesBadCallsFromAPeer) {
    const Reference<RecordingCursor> cursor = tools::Make<RecordingCursor>();
    XCursor* target = cursor.get();
    Any text;
    // Text that looks like a number, to show that the stub does not convert it to a count.
    text.SetString(u"3");
    // The first list has the right element type but the wrong content; the second has the right
    // length but holds raw longs instead of anys.
    const Sequence badArguments[] = {
        Arguments({text}),            // not a long
        Sequence(Int32Type(), 1),     // not anys
    };
    Any result;
    for (const Sequence& arguments : badArguments) {
        // Written out instead of using EXPECT_THROW because the exception's position is checked
        // too. ADD_FAILURE is reached only when nothing was thrown.
        try {
            XCursorType()->InvokeMethod(result, target, 7, arguments);
            ADD_FAILURE() << "moveBy accepted a bad argument";
        } catch (const IllegalArgumentException& e) {
            EXPECT_EQ(e.ArgumentPosition(), 0);
        }
    }
    const Reference<Plain> plain = tools::Make<Plain>();
    // Method 1 takes no arguments and the sequence is well formed, so the target is the only
    // reason left to refuse.
    EXPECT_THROW(XCursorType()->InvokeMethod(result, static_cast<XComponent*>(plain.get()), 1, Sequence(AnyType())),
                 RbSystemException);
    EXPECT_THROW(XCursorType()->InvokeMethod(result, nullptr, 1, Sequence(AnyType())), RbSystemException);

    // Preset to true, so the void check below proves that the unknown method number cleared the
    // result.
    result.SetBool(true);
    // The last method is 13, so 14 is the first unknown number. It is ignored without an
    // exception, unlike a bad argument or target.
    XCursorType()->InvokeMethod(result, target, 14, Sequence(AnyType()));
    EXPECT_TRUE(result.IsVoid());
    // The record is never cleared in this test, so this covers the refused moveBy calls as well as
    // number 14.
    EXPECT_TRUE(cursor->calls.empty());
}

TEST(Cursor, AnAnyOfTheCursorTypeCrossesByReference) {
    const Reference<RecordingCursor> cursor = tools::Make<RecordingCursor>();
    Any sent;
    // The declared type travels with the reference, and the read side is expected to report the
    // same one.
    sent.SetInterface(Reference<XInterface>(static_cast<XCursor*>(cursor.get())), XCursorType());
    MemoryMarshalStream out;
    WriteAny(out, sent);
    // The reader gets the writer's object list as well as its bytes, because the any holds a
    // reference and not a plain value.
    MemoryMarshalStream in(out.Bytes(), out.Objects());
    Any back;
    ReadAny(in, back);
    EXPECT_EQ(back.Type(), XCursorType());
    Reference<XInterface> object;
    ASSERT_TRUE(back.GetInterface(object));
    EXPECT_EQ(QueryCursor(object.get()).get(), static_cast<XCursor*>(cursor.get()));
}

}  // namespace
