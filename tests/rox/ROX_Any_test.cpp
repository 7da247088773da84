/*
 * Sends ROX_Any values through a request's parameter stream and checks what the reading side makes
 * of them. A value is either marshalled from a real any or written by hand, header first, to
 * produce input that a correct writer would not send. The stream is then rewound and unmarshalled
 * into a cell, a pointer that holds an existing any or null. Failed reads throw from RoxRequest,
 * while ROX_unmarshal leaves the exception pending instead. The remaining tests cover element
 * types, duplicates and taking a value out again.
 */
#include "rox/ROX_Any.h"

#include "rox/ORoxSystemException.h"
#include "rox/ROX_String.h"
#include "rox/Rik.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxRequest.h"
#include "rox/RoxSequence.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Gives the stream as hex bytes with single spaces between them, so that a mismatch shows up as
// readable text.
std::string Written(const RoxMarshalStream& stream) {
    std::string text;
    // Room for a space, two hex digits and the closing NUL.
    char unit[4];
    for (int32_t i = 0; i < stream.GetLength(); ++i) {
        std::snprintf(unit, sizeof unit, i ? " %02X" : "%02X", stream.GetData()[i]);
        text += unit;
    }
    return text;
}

// Lets unique_ptr release an any through the library's own function, since plain delete would
// bypass it.
struct AnyDelete {
    void operator()(ROX_Any* any) const { ROX_deleteAny(any); }
};
using Any = std::unique_ptr<ROX_Any, AnyDelete>;

// The two descriptions differ in their second field and go with the direction of the call: kAnyIn
// is used with kIn when marshalling, kAnyOut with kOut when unmarshalling.
constexpr RoxParamDesc kAnyIn[] = {{kRoxAny, 1, nullptr}};
constexpr RoxParamDesc kAnyOut[] = {{kRoxAny, 2, nullptr}};

// Reads what request holds back into a fresh any, as the peer would.
Any ReadBack(RoxRequest& request) {
    RoxRequest peer;
    peer.parameterStream = request.parameterStream;
    peer.parameterStream.SetPosition(0);
    // The cell starts as null, so the read creates the any, and the returned Any takes over its
    // ownership.
    ROX_Any* read = nullptr;
    // The array holds the address of the cell, not the any itself, so that unmarshalling can store
    // a new pointer there.
    void* values[] = {&read};
    peer.Unmarshal(values, kAnyOut, 1, RoxRequest::kOut);
    return Any(read);
}

// Writes the parameter by hand and rewinds, so that the next Unmarshal starts at the first byte
// written.
void Feed(RoxRequest& request, const std::function<void(RoxMarshalStream&)>& write) {
    write(request.parameterStream);
    request.parameterStream.SetPosition(0);
}

TEST(ROX_Any, AVoidAnyParameterIsExactlyItsHeader) {
    RoxRequest request;
    Any any(ROX_newVoidAny());
    ROX_Any* cell = any.get();
    void* values[] = {&cell};
    request.Marshal(values, kAnyIn, 1, RoxRequest::kIn);
    EXPECT_EQ(Written(request.parameterStream),
              "10 00 16 10 00 01 12 00 04 00 76 00 6F 00 69 00 64 12 00 00 0A 00 00 00 00");
    Any read = ReadBack(request);
    EXPECT_EQ(ROX_getAnyTypeCode(read.get()), kRoxVoid);
    // A void any has a type but no value, hence the null data pointer.
    EXPECT_EQ(ROX_getAnyData(read.get()), nullptr);
}

TEST(ROX_Any, AnUnregisteredTypeIsNotFoundAndTheAnyKeepsItsValue) {
    // In full, the message for this name would have 58 + 300 + 11 = 369 characters, well over the
    // 255 expected below.
    const std::string longName(300, 'F');
    for (const std::string& name : {std::string("Foo"), longName}) {
        SCOPED_TRACE(name.size());
        RoxRequest request;
        Feed(request, [&](RoxMarshalStream& s) {
            marshalTypeHeader(s, kRoxAny);
            marshalTypeHeader(s, kRoxStruct);
            marshalString(s, name.c_str());
            marshalString(s, "");
            marshalULong(s, 0);
        });
        int32_t kept = 5;
        // The cell already holds an any with the value 5. The failed read must leave both in
        // place, so the test still owns the any and deletes it at the end.
        ROX_Any* any = ROX_newAny(&kept, 4, kRoxLong, "long", "", nullptr, nullptr);
        void* values[] = {&any};
        try {
            request.Unmarshal(values, kAnyOut, 1, RoxRequest::kOut);
            // Reached just when nothing was thrown, which is itself a failure here.
            ADD_FAILURE() << "read";
        } catch (const ORoxSystemException& failure) {
            const std::string message = failure.GetMessage();
            if (name == "Foo") {
                EXPECT_EQ(message, "unmarshaling any type: runtime type information for type 'Foo' not found");
            } else {
                EXPECT_EQ(message.size(), 255u);
                // The ending has to survive the shortening, so the cut cannot simply fall at the
                // end of the message.
                EXPECT_TRUE(message.ends_with("FFF' not found"));
            }
        }
        EXPECT_EQ(*static_cast<int32_t*>(ROX_getAnyData(any)), 5);
        ROX_deleteAny(any);
    }
}

// An empty cell is given the any read, and nothing when the read fails.
TEST(ROX_Any, AnEmptyCellGetsTheAnyReadOrNothing) {
    // The last case has a complete header announcing a long but no value after it, so it fails
    // later than the unregistered type, once the type is already known.
    const struct {
        const char* what;
        std::function<void(RoxMarshalStream&)> write;
        bool reads;
    } cases[] = {
        {"a long", [](RoxMarshalStream& s) {
             marshalTypeHeader(s, kRoxAny);
             marshalTypeHeader(s, kRoxLong);
             marshalString(s, "long");
             marshalString(s, "");
             marshalULong(s, 0);
             marshalLong(s, 7);
         }, true},
        {"an unregistered type", [](RoxMarshalStream& s) {
             marshalTypeHeader(s, kRoxAny);
             marshalTypeHeader(s, kRoxStruct);
             marshalString(s, "Foo");
             marshalString(s, "");
             marshalULong(s, 0);
         }, false},
        {"a long cut short", [](RoxMarshalStream& s) {
             marshalTypeHeader(s, kRoxAny);
             marshalTypeHeader(s, kRoxLong);
             marshalString(s, "long");
             marshalString(s, "");
             marshalULong(s, 0);
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RoxRequest request;
        Feed(request, c.write);
        ROX_Any* cell = nullptr;
        void* values[] = {&cell};
        try {
            request.Unmarshal(values, kAnyOut, 1, RoxRequest::kOut);
            // Both ways out check the flag, so a read that wrongly succeeds is caught as surely as
            // one that wrongly throws.
            EXPECT_TRUE(c.reads);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(*static_cast<int32_t*>(ROX_getAnyData(cell)), 7);
        } catch (const ORoxSystemException&) {
            EXPECT_FALSE(c.reads);
            EXPECT_EQ(cell, nullptr);
        }
        // The two failing cases get here with a null cell, so ROX_deleteAny has to accept null.
        ROX_deleteAny(cell);
    }
}

TEST(ROX_Any, ThroughUnmarshalTheNotFoundTypeBecomesPending) {
    RoxRequest request;
    Feed(request, [](RoxMarshalStream& s) {
        marshalTypeHeader(s, kRoxAny);
        marshalTypeHeader(s, kRoxStruct);
        marshalString(s, "Foo");
        marshalString(s, "x.y");
        marshalULong(s, 0);
    });
    ROX_Any* any = nullptr;
    void* values[] = {&any};
    // The call returns normally with 0 although the read failed; the error shows up just as the
    // pending exception fetched below.
    EXPECT_EQ(ROX_unmarshal(&request, values, kAnyOut, 1), 0);
    void* value = nullptr;
    const RoxTypeInfo* type = nullptr;
    // An ASSERT, because value is dereferenced next. Once taken, the exception belongs to the
    // test, which frees it.
    ASSERT_TRUE(RoxExceptionRegistry::TakePendingException(&value, &type));
    EXPECT_STREQ(static_cast<ORoxSystemException*>(value)->GetMessage(),
                 "unmarshaling any type: runtime type information for type 'Foo' not found");
    ROX_freeException(value);
    ROX_deleteAny(any);
}

TEST(ROX_Any, ASequenceAnyOfTwoLevelsRecordsTheOneLevelElement) {
    const RoxTypeInfo* twoLevels = ROX_getSeqTypeInfo("long", 2);
    // No source value is given, so the any starts out with the type's default, the empty sequence
    // that the last check looks at.
    Any any(ROX_newAny(nullptr, sizeof(RoxSequence*), kRoxSequence, "[][]long", "", twoLevels->initFunction,
                       nullptr));
    ASSERT_NE(any->elementType, nullptr);
    EXPECT_STREQ(any->elementType->name, "[]long");
    // Compares pointers: the any must refer to the same description that the two-level type uses,
    // not to another one of the same name.
    EXPECT_EQ(any->elementType, twoLevels->elementType);
    EXPECT_EQ(ROX_getLengthSeq(*static_cast<RoxSequence**>(ROX_getAnyData(any.get()))), 0u);
}

// Values of each kind travel and come back with their description.
TEST(ROX_Any, ValuesRoundTrip) {
    const int64_t hyper = -5;
    const int32_t number = 42;
    ROX_String* text = ROX_newString("text");
    Rik key = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const RoxTypeInfo* longs = ROX_getSeqTypeInfo("long", 1);
    RoxSequence* sequence = ROX_newSeq(&number, 1, ROX_Long_getTypeInfo());
    // The name is both the trace label and the type name expected after the trip. Any cannot be
    // copied, so the loop takes the cases by reference.
    struct Case {
        const char* name;
        Any any;
        std::function<void(const ROX_Any*)> check;
    };
    // For strings and sequences the value is the handle, so the address of the pointer and the
    // size of a pointer are passed. The Rik row also supplies its own marshal function, while the
    // others pass null there.
    Case cases[] = {
        {"long", Any(ROX_newAny(&number, 4, kRoxLong, "long", "", nullptr, nullptr)),
         [](const ROX_Any* a) { EXPECT_EQ(*static_cast<int32_t*>(ROX_getAnyData(a)), 42); }},
        {"hyper", Any(ROX_newAny(&hyper, 8, kRoxHyper, "hyper", "", nullptr, nullptr)),
         [](const ROX_Any* a) { EXPECT_EQ(*static_cast<int64_t*>(ROX_getAnyData(a)), -5); }},
        {"string", Any(ROX_newAny(&text, sizeof(ROX_String*), kRoxString, "string", "", ROX_initFunctionROX_String,
                                  nullptr)),
         [](const ROX_Any* a) { EXPECT_STREQ(ROX_getString(*static_cast<ROX_String**>(ROX_getAnyData(a))), "text"); }},
        {"Rik", Any(ROX_newAny(&key, sizeof(Rik), kRoxStruct, "Rik", "kelvarn.rox", ROX_initFunction_RIK,
                               ROX_marshalFunction_RIK)),
         [&](const ROX_Any* a) { EXPECT_TRUE(*static_cast<Rik*>(ROX_getAnyData(a)) == key); }},
        {"[]long", Any(ROX_newAny(&sequence, sizeof(RoxSequence*), kRoxSequence, "[]long", "", longs->initFunction,
                                  nullptr)),
         [](const ROX_Any* a) {
             const auto* read = *static_cast<RoxSequence**>(ROX_getAnyData(a));
             // This ASSERT leaves just the lambda, not the test, but it does keep the next line
             // from reading an element of an empty sequence.
             ASSERT_EQ(ROX_getLengthSeq(read), 1u);
             EXPECT_EQ(*static_cast<int32_t*>(ROX_getPointerSeq(read)), 42);
         }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoxRequest request;
        ROX_Any* cell = c.any.get();
        void* values[] = {&cell};
        request.Marshal(values, kAnyIn, 1, RoxRequest::kIn);
        Any read = ReadBack(request);
        EXPECT_EQ(ROX_getAnyTypeCode(read.get()), ROX_getAnyTypeCode(c.any.get()));
        EXPECT_STREQ(ROX_getAnyName(read.get()), c.name);
        c.check(read.get());
        // The temporary Any lives until the end of the full expression, so the duplicate is
        // deleted after the check has read it.
        c.check(Any(ROX_duplicateAny(c.any.get())).get());
    }
    // The anys in cases are destroyed later, at the end of the scope, so they must not depend on
    // these two handles.
    ROX_deleteString(text);
    ROX_deleteSeq(sequence);
}

TEST(ROX_Any, GetValueWantsTheSameSizeAndTypecode) {
    ROX_String* text = ROX_newString("held");
    Any any(ROX_newAny(&text, sizeof(ROX_String*), kRoxString, "string", "", ROX_initFunctionROX_String, nullptr));
    // The test gives up its own handle before reading, so the "held" found below must be kept
    // alive by the any.
    ROX_deleteString(text);
    ROX_String* out = ROX_newEmptyString();
    // Size 4 is a mismatch where pointers have 8 bytes, so this check presumes a 64-bit build.
    EXPECT_EQ(ROX_getAnyValue(any.get(), &out, 4, kRoxString, "string", "", nullptr), 0);
    EXPECT_EQ(ROX_getAnyValue(any.get(), &out, sizeof(ROX_String*), kRoxLong, "string", "", nullptr), 0);
    // With size and typecode both right the value is stored in out, replacing the empty string,
    // and the test has to delete what it received.
    EXPECT_EQ(ROX_getAnyValue(any.get(), &out, sizeof(ROX_String*), kRoxString, "string", "", nullptr), 1);
    EXPECT_STREQ(ROX_getString(out), "held");
    ROX_deleteString(out);
    // Without an any the typecode is kRoxNoType, distinct from the kRoxVoid of an any that holds
    // nothing.
    EXPECT_EQ(ROX_getAnyTypeCode(nullptr), kRoxNoType);
    EXPECT_EQ(ROX_getAnyValue(nullptr, &out, 0, 0, "", "", nullptr), 0);
}

}  // namespace
