/*
 * Checks the process-wide registry of value types, looked up by name and by remote type. A
 * descriptor enters the registry when it is constructed and leaves it when it is destroyed, so the
 * tests steer registration through the scopes of local descriptors. FindNamedObject only looks,
 * while GetTypeByName also makes a sequence type for a leading "[]" or an optional type for a
 * leading "?" once the rest of the name is registered. Because the registry is shared, each test
 * uses "Reg" names of its own.
 */
#include "core/values/TwTypeRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "platform/binding/type_description.h"
#include "values_test_support.h"

using values_test::TestIntType;

namespace {

binding::UString U(const char16_t* s) { return binding::UString(s); }

// A descriptor with a remote type of its own, so the look-up by remote type
// can be tested apart from the built-in types.
class RoxTestType : public TestIntType {
public:
    // Only the pointer is kept, so the description must outlive this type; the tests declare it
    // first, which makes it go last.
    RoxTestType(const char16_t* name, const binding::TypeDescription* rox) : TestIntType(name), rox_(rox) {}
    // Answers for flag 0 alone; another flag gives null and so never matches a remote type.
    const binding::TypeDescription* GetRoxType(uint8_t flag) const override { return flag == 0 ? rox_ : nullptr; }

private:
    const binding::TypeDescription* rox_;
};

class TestRoxDescription final : public binding::TypeDescription {
public:
    explicit TestRoxDescription(const char16_t* name) : TypeDescription(binding::TypeClass::Long, U(name)) {}
    size_t Size() const noexcept override { return 4; }
    size_t Alignment() const noexcept override { return 4; }
    // A null source gives the value 0, while Assign below always reads its source.
    void Construct(void* memory, const void* source) const override {
        *static_cast<int32_t*>(memory) = source ? *static_cast<const int32_t*>(source) : 0;
    }
    void Destroy(void*) const noexcept override {}
    void Assign(void* target, const void* source) const override {
        *static_cast<int32_t*>(target) = *static_cast<const int32_t*>(source);
    }
};

// Kind 1: counts the one-time initialisations that the look-up asks for.
class TestClass final : public TwNamedObject {
public:
    explicit TestClass(const char16_t* name) : TwNamedObject(U(name), kKindObjectClass) {}
    int initialised = 0;

    void Construct(void*) const override {}
    void Destruct(void*) const override {}
    void Assign(const void*, void*) const override {}
    uint32_t GetSize() const override { return 0; }
    bool Equals(const void*, const void*) const override { return true; }
    void Write(const void*, tools::Stream&) const override {}
    void Read(void*, tools::Stream&) const override {}

protected:
    // Counts each call without any guard, so a test sees how often the look-up asks and not just
    // whether it did.
    void EnsureInitialized() override { ++initialised; }
};

// Collects the names in the order ForEach visits them, which the load-order test depends on. The
// callback returns true each time so that the walk goes on to the end.
std::vector<std::string> RegisteredNames() {
    std::vector<std::string> names;
    TwTypeRegistry::ForEach([&](TwNamedObject* type) {
        names.push_back(binding::Narrow(type->GetName()));
        return true;
    });
    return names;
}

TEST(TwTypeRegistryTest, BuiltInsAreRegisteredFirstInLoadOrder) {
    const std::vector<std::string> expected = {
        "TwVoid", "BOOL", "INT16", "UINT16", "UINT32", "INT32", "double", "Time", "Date", "String", "TwDuration",
        // The struct classes, the later basic types, then two more classes.
        "TwPropertyName", "TwPropertyInfx", "TwPropertyQuery", "TwPropertySetQuery", "TwPropertyValue",
        "TwPropertySetUpdate", "TwContainerObject", "TwAny", "UString", "TwSplitUString", "DateTime", "TwSortInfx",
        "TwCursorDescriptor"};
    const std::vector<std::string> names = RegisteredNames();
    // Must stop the test on failure: with fewer names, the iterator built below from
    // expected.size() would run past the end.
    ASSERT_GE(names.size(), expected.size());
    // Only the front of the list is compared, since further types may be registered behind the
    // built-ins.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    EXPECT_EQ(FindNamedObject(U(u"UString")), GetUStringType());
    EXPECT_EQ(GetTypeByName(U(u"DateTime")), GetDateTimeType());
}

TEST(TwTypeRegistryTest, SequenceNameIsMadeOnceAndRegistered) {
    TestIntType x(u"RegSeqX");
    // The plain look-up makes nothing, so the sequence is still unknown although its element type
    // is registered.
    EXPECT_EQ(FindNamedObject(U(u"[]RegSeqX")), nullptr);
    TwNamedObject* seq = GetTypeByName(U(u"[]RegSeqX"));
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->GetKind(), TwNamedObject::kKindSequence);
    EXPECT_EQ(static_cast<TwSequenceType*>(seq)->GetElementType(), &x);
    // Types are compared by address, so asking by name again, asking through the element and the
    // plain look-up must all give this one object.
    EXPECT_EQ(GetTypeByName(U(u"[]RegSeqX")), seq);
    EXPECT_EQ(GetSequenceType(&x), seq);
    EXPECT_EQ(FindNamedObject(U(u"[]RegSeqX")), seq);
}

TEST(TwTypeRegistryTest, DerivedNamesResolveOneLevelAtATime) {
    TestIntType x(u"RegNestX");
    // "[]?X" and "?[]X" resolve only once the inner derived type exists.
    EXPECT_EQ(GetTypeByName(U(u"[]?RegNestX")), nullptr);
    EXPECT_EQ(GetTypeByName(U(u"?[]RegNestX")), nullptr);
    EXPECT_EQ(GetTypeByName(U(u"[][]RegNestX")), nullptr);

    // Making "?RegNestX" registers the name that "[]?RegNestX" needs: the look-up takes off "[]",
    // finds "?RegNestX" and wraps it in a sequence.
    TwNamedObject* opt = GetTypeByName(U(u"?RegNestX"));
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(opt->GetKind(), TwNamedObject::kKindOptional);
    EXPECT_EQ(static_cast<TwOptionalType*>(opt)->GetTarget(), &x);

    TwNamedObject* seqOfOpt = GetTypeByName(U(u"[]?RegNestX"));
    ASSERT_NE(seqOfOpt, nullptr);
    EXPECT_EQ(seqOfOpt, GetSequenceType(opt));
    EXPECT_EQ(seqOfOpt->GetName(), U(u"[]?RegNestX"));

    // This has to come before the next line, which takes one "[]" off "[][]RegNestX" and needs
    // "[]RegNestX" to be registered by then.
    TwNamedObject* seq = GetTypeByName(U(u"[]RegNestX"));
    TwNamedObject* seqSeq = GetTypeByName(U(u"[][]RegNestX"));
    ASSERT_NE(seqSeq, nullptr);
    EXPECT_EQ(static_cast<TwSequenceType*>(seqSeq)->GetElementType(), seq);
    EXPECT_EQ(GetTypeByName(U(u"?[]RegNestX")), GetOptionalType(seq));
}

TEST(TwTypeRegistryTest, UnknownNamesGiveNull) {
    // Covers an unregistered base with and without prefixes, the empty name, prefixes with nothing
    // behind them, half a sequence prefix, a doubled "?" and "ustring", which differs from the
    // built-in "UString" only in case.
    const char16_t* names[] = {u"RegFoo", u"[]RegFoo", u"?RegFoo", u"", u"[]", u"?", u"[", u"??RegFoo", u"ustring"};
    for (const char16_t* name : names) {
        EXPECT_EQ(GetTypeByName(U(name)), nullptr) << binding::Narrow(binding::UString(name));
        // A failed GetTypeByName must not leave an entry behind.
        EXPECT_EQ(FindNamedObject(U(name)), nullptr);
    }
}

TEST(TwTypeRegistryTest, DestroyingADescriptorRemovesItsDerivedNames) {
    // Held by pointer so that the test can choose the moment of destruction and look at the
    // registry afterwards.
    auto x = std::make_unique<TestIntType>(u"RegGoneX");
    GetOptionalType(x.get());
    GetSequenceType(x.get());
    GetSequenceType(GetOptionalType(x.get()));  // "[]?RegGoneX" lives in ?X
    for (const char16_t* name : {u"RegGoneX", u"?RegGoneX", u"[]RegGoneX", u"[]?RegGoneX"}) {
        EXPECT_NE(FindNamedObject(U(name)), nullptr);
    }
    // Taken after the derived types are made, so the difference below is exactly the four names:
    // the type, its optional, its sequence and the sequence of its optional.
    const size_t before = TwTypeRegistry::Count();
    x.reset();
    for (const char16_t* name : {u"RegGoneX", u"?RegGoneX", u"[]RegGoneX", u"[]?RegGoneX"}) {
        EXPECT_EQ(FindNamedObject(U(name)), nullptr);
    }
    EXPECT_EQ(TwTypeRegistry::Count(), before - 4);
}

TEST(TwTypeRegistryTest, SecondDescriptorOfANameStaysOutAndLeavesTheFirstAlone) {
    TestIntType first(u"RegDup");
    {
        // A name already taken is no error: the second descriptor works but is not registered.
        TestIntType second(u"RegDup");
        EXPECT_EQ(FindNamedObject(U(u"RegDup")), &first);
        // Its derived types belong to it, not to the registered descriptor.
        TwNamedObject* opt = GetOptionalType(&second);
        EXPECT_EQ(static_cast<TwOptionalType*>(opt)->GetTarget(), &second);
        EXPECT_EQ(FindNamedObject(U(u"?RegDup")), nullptr);
    }
    // Destroying the second descriptor must not remove the entry under the name they share, as
    // that entry belongs to the first.
    EXPECT_EQ(FindNamedObject(U(u"RegDup")), &first);
    // With the name "?RegDup" still free, the look-up now makes the optional from the registered
    // descriptor.
    EXPECT_EQ(static_cast<TwOptionalType*>(GetTypeByName(U(u"?RegDup")))->GetTarget(), &first);
}

TEST(TwTypeRegistryTest, KindFourIsNeverRegistered) {
    struct Generic final : public TwNamedObject {
        Generic() : TwNamedObject(U(u"RegKind4"), kKindGenericObjectClass) {}
        void Construct(void*) const override {}
        void Destruct(void*) const override {}
        void Assign(const void*, void*) const override {}
        uint32_t GetSize() const override { return 0; }
        bool Equals(const void*, const void*) const override { return true; }
        void Write(const void*, tools::Stream&) const override {}
        void Read(void*, tools::Stream&) const override {}
    } generic;
    EXPECT_EQ(FindNamedObject(U(u"RegKind4")), nullptr);
    // A sequence of an unregistered element can still be had directly, but its name stays out of
    // the registry too.
    ASSERT_NE(GetSequenceType(&generic), nullptr);
    EXPECT_EQ(FindNamedObject(U(u"[]RegKind4")), nullptr);
}

TEST(TwTypeRegistryTest, LookupRunsTheClassInitialisationForKindOneOnly) {
    TestClass cls(u"RegClass");
    // The plain look-up returns the class without asking for its initialisation, so the count
    // stays 0.
    EXPECT_EQ(FindNamedObject(U(u"RegClass")), &cls);
    EXPECT_EQ(cls.initialised, 0);
    EXPECT_EQ(GetTypeByName(U(u"RegClass")), &cls);
    EXPECT_EQ(GetTypeByName(U(u"RegClass")), &cls);
    EXPECT_EQ(cls.initialised, 2);  // the class itself makes it one-time
    // The inner look-up of a derived name is plain.
    ASSERT_NE(GetTypeByName(U(u"[]RegClass")), nullptr);
    // Still 2: making "[]RegClass" finds the class without initialising it.
    EXPECT_EQ(cls.initialised, 2);
}

TEST(TwTypeRegistryTest, FindTypeByRoxTypeStripsAndRestoresSequenceLevels) {
    TestRoxDescription rox(u"RegRoxA");
    RoxTestType first(u"RegRoxFirst", &rox);
    RoxTestType second(u"RegRoxSecond", &rox);  // same remote type, registered later

    // Where two types share a remote type, the one registered first wins.
    EXPECT_EQ(FindTypeByRoxType(&rox), &first);
    // One sequence level is taken off to reach rox, which finds first, and one is put back around
    // the result. The next line does the same with two levels.
    EXPECT_EQ(FindTypeByRoxType(rox.SequenceType()), GetSequenceType(&first));
    EXPECT_EQ(FindTypeByRoxType(rox.SequenceType()->SequenceType()), GetSequenceType(GetSequenceType(&first)));

    TestRoxDescription unknown(u"RegRoxNone");
    // An unknown remote type gives null, with or without sequence levels around it, and so does a
    // null pointer.
    EXPECT_EQ(FindTypeByRoxType(&unknown), nullptr);
    EXPECT_EQ(FindTypeByRoxType(unknown.SequenceType()), nullptr);
    EXPECT_EQ(FindTypeByRoxType(nullptr), nullptr);
}

// The answers by remote type are kept, but follow the registry: a type
// registered or removed after a look-up changes the next one.
TEST(TwTypeRegistryTest, FindTypeByRoxTypeFollowsRegistrationsAfterALookUp) {
    TestRoxDescription rox(u"RegRoxLater");
    // This miss must not be kept as a lasting answer, or the type registered next would not be
    // found.
    EXPECT_EQ(FindTypeByRoxType(&rox), nullptr);
    {
        RoxTestType later(u"RegRoxLaterType", &rox);
        EXPECT_EQ(FindTypeByRoxType(&rox), &later);
        EXPECT_EQ(FindTypeByRoxType(&rox), &later);
    }
    // The answer given before now points to a destroyed type, so it must have been dropped
    // together with the registration.
    EXPECT_EQ(FindTypeByRoxType(&rox), nullptr);
}

TEST(TwTypeRegistryTest, FirstUseOfDerivedTypesFromManyThreadsAgrees) {
    TestIntType x(u"RegThreads");
    constexpr int kThreads = 8;
    // Sized before the threads start, and thread i writes only slots 2i and 2i + 1, so the vector
    // needs no lock. Even slots hold the sequence, odd ones the optional.
    std::vector<TwNamedObject*> seen(kThreads * 2, nullptr);
    // Holds every thread in a spin until all are started, so that their first look-ups fall as
    // close together as possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            seen[2 * i] = GetTypeByName(U(u"[]RegThreads"));
            seen[2 * i + 1] = GetOptionalType(&x);
        });
    }
    go = true;
    // The slots may be read only after the joins.
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[2 * i], seen[0]);
        EXPECT_EQ(seen[2 * i + 1], seen[1]);
    }
    // Needed besides the comparisons above, which would also hold if every thread had got null.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(FindNamedObject(U(u"[]RegThreads")), seen[0]);
}

}  // namespace
