// The stubs of the scheduling interfaces as the binding calls them: method
// numbers per interface, integers by value, results in the result any,
// unknown numbers calling nothing; asking objects for the interfaces; and
// the library's version record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/remote/GetVersionInfo.h"
#include "core/remote/TwScheduleRoxTypes.h"
#include "core/remote/XRemoteScheduleDataViewManager.h"
#include "core/remote/XScheduleDataView.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/sequence.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "remote_test_fakes.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::Sequence;
using binding::UString;
using remote_test::FakeDataView;

// Records which of its own methods and of the base's ones were called.
class LocalView final : public remote_test::NullDataViewOf<XScheduleDataView> {
public:
    bool queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) override {
        if (key == GetRikXScheduleDataView()) {
            out.Set(static_cast<XScheduleDataView*>(this));
            return true;
        }
        return NullDataViewOf::queryInterface(key, out);
    }
    void reflectType(const UString&, const UString&, TwPropertyInfxList&) override { calls += "reflectType "; }
    void setReference(const Reference<binding::XInterface>&) override { calls += "setReference "; }
    void clearReference() override { calls += "clearReference "; }
    bool hasOtherView() override {
        calls += "hasOtherView ";
        return true;
    }
    std::string calls;
};

Sequence Args(std::initializer_list<Any> values) {
    Sequence out(binding::AnyType(), values.size());
    size_t i = 0;
    for (const Any& value : values) out.Element<Any>(i++) = value;
    return out;
}

Any Int32(int32_t v) {
    Any a;
    a.SetInt32(v);
    return a;
}

Any Text(const char16_t* v) {
    Any a;
    a.SetString(UString(v));
    return a;
}

TEST(ScheduleStubsTest, MethodNumbersCountWithinTheDeclaringInterface) {
    const Reference<LocalView> view = tools::Make<LocalView>();
    Any result;
    GetXScheduleDataViewRoxType()->InvokeMethod(result, view.get(), 2, Args({}));
    bool answer = false;
    EXPECT_TRUE(result.GetBool(answer));
    EXPECT_TRUE(answer);
    EXPECT_EQ(view->calls, "hasOtherView ");

    // Number 2 of the remote view is reflectType.
    GetXRemoteScheduleDataViewRoxType()->InvokeMethod(result, view.get(), 2,
                                                      Args({Text(u"Events"), Text(u"a")}));
    EXPECT_EQ(view->calls, "hasOtherView reflectType ");

    // Unknown numbers call nothing and answer void.
    for (uint32_t method : {3u, 99u}) {
        result.SetInt32(7);
        GetXScheduleDataViewRoxType()->InvokeMethod(result, view.get(), method,
                                                    Args({}));
        EXPECT_TRUE(result.IsVoid());
    }
    result.SetInt32(7);
    GetXRemoteScheduleDataViewRoxType()->InvokeMethod(result, view.get(), 20,
                                                      Args({}));
    EXPECT_TRUE(result.IsVoid());
    EXPECT_EQ(view->calls, "hasOtherView reflectType ");
}

TEST(ScheduleStubsTest, HandlesArriveAsIntegersAndResultsInTheResultAny) {
    const Reference<FakeDataView> view = tools::Make<FakeDataView>();
    Any result;
    InvokeXRemoteScheduleDataView(*view, result, 14, Args({Int32(0x8001)}));
    ASSERT_EQ(view->calls.size(), 1u);
    EXPECT_EQ(binding::Narrow(view->calls[0]), "coreReleaseQuery 32769");
    EXPECT_TRUE(result.IsVoid());

    Any query;
    TwPropertySetQuery empty;
    query.Set(GetTwPropertySetQueryRoxType(), &empty);
    Any names;
    ListToAny(names, TwPropertyNameList());
    InvokeXRemoteScheduleDataView(*view, result, 15, Args({Text(u"Events"), Text(u"a"), query, names}));
    TwPropertySetUpdateList found;
    ASSERT_TRUE(ListFromAny(result, found));
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(binding::Narrow(found.At(0)->Uid), "found");

    // A handle that is not an integer, or a missing argument, is refused by position.
    for (const Sequence& bad : {Args({Text(u"0x8001")}), Args({})}) {
        try {
            InvokeXRemoteScheduleDataView(*view, result, 14, bad);
            ADD_FAILURE() << "accepted";
        } catch (const binding::IllegalArgumentException& refused) {
            EXPECT_EQ(refused.ArgumentPosition(), 0);
        }
    }
    EXPECT_EQ(view->calls.size(), 2u);
}

TEST(ScheduleStubsTest, QueryFunctionsGiveNothingForNullOrForeignObjects) {
    const Reference<FakeDataView> plain = tools::Make<FakeDataView>();
    Reference<XScheduleDataView> local;
    QueryXScheduleDataView(local, nullptr);
    EXPECT_TRUE(local.IsEmpty());
    QueryXScheduleDataView(local, static_cast<XRemoteScheduleDataView*>(plain.get()));
    EXPECT_TRUE(local.IsEmpty());
    Reference<XRemoteScheduleDataViewManager> manager;
    QueryXRemoteScheduleDataViewManager(manager, static_cast<XRemoteScheduleDataView*>(plain.get()));
    EXPECT_TRUE(manager.IsEmpty());

    const Reference<LocalView> view = tools::Make<LocalView>();
    QueryXScheduleDataView(local, static_cast<XRemoteScheduleDataView*>(view.get()));
    EXPECT_EQ(local.get(), view.get());

    for (binding::InterfaceKey (*key)() : {&GetRikXScheduleDataView, &GetRikXRemoteScheduleDataViewManager}) {
        EXPECT_EQ(key(), key());
    }
    EXPECT_NE(GetRikXScheduleDataView(), GetRikXRemoteScheduleDataView());
    EXPECT_EQ(binding::FindType(UString(u"kelvarn.schedule.XScheduleDataView")), GetXScheduleDataViewRoxType());
}

TEST(ScheduleStubsTest, VersionRecordIsNewEveryCallWithItsFieldsAtTheirOffsets) {
    const std::unique_ptr<TwVersionRecord> first = GetVersionInfo();
    const std::unique_ptr<TwVersionRecord> second = GetVersionInfo();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_STREQ(first->data() + 40, "517");
    EXPECT_EQ((*first)[45], 'i');
    EXPECT_STREQ(first->data() + 46, "4191");
    EXPECT_EQ(std::strlen(first->data()), 8u);  // hh:mm:ss
    EXPECT_NE(std::strlen(first->data() + 20), 0u);
}

}  // namespace
