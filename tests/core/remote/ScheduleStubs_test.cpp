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
#include "core/remote/XAddressBookFields.h"
#include "core/remote/XHandheldConfigDialog.h"
#include "core/remote/XQueryListenerProxy.h"
#include "core/remote/XScheduleDataView.h"
#include "core/remote/XSynchronizeCallback.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/invoker.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/sequence.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "remote_test_fakes.h"
#include "rox/RoxLimits.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::Sequence;
using binding::UString;
using remote_test::FakeDataView;

// Records which of its own methods and of the base's ones were called.
class LocalView final : public remote_test::NullDataViewOf<XScheduleDataView> {
public:
    // Answers for its own interface first and leaves the other keys to the base, which knows
    // nothing of XScheduleDataView. Without this override QueryXScheduleDataView would find
    // nothing on this object.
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
    // One log for all overrides, each entry ending in a space, so a single comparison checks which
    // methods ran, how often and in what order.
    std::string calls;
};

// Packs the arguments as the stubs expect them: a sequence whose element type is any, each element
// keeping its own type. An empty list gives a sequence of length zero, which stands for a call
// without arguments.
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
    // Numbering starts anew in each interface. On the same object, 2 runs hasOtherView through
    // XScheduleDataView and reflectType through XRemoteScheduleDataView, so the description chosen
    // matters as much as the number.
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
        // A stale 7 is put in first, so the void result shows that the stub cleared the any and
        // did not merely leave it alone. The number 3 is the one directly after hasOtherView,
        // which catches a bound that is off by one.
        result.SetInt32(7);
        GetXScheduleDataViewRoxType()->InvokeMethod(result, view.get(), method,
                                                    Args({}));
        EXPECT_TRUE(result.IsVoid());
    }
    result.SetInt32(7);
    GetXRemoteScheduleDataViewRoxType()->InvokeMethod(result, view.get(), 20,
                                                      Args({}));
    EXPECT_TRUE(result.IsVoid());
    // The log is the same as before the unknown numbers, so none of them reached one of the
    // recorded methods.
    EXPECT_EQ(view->calls, "hasOtherView reflectType ");
}

TEST(ScheduleStubsTest, HandlesArriveAsIntegersAndResultsInTheResultAny) {
    const Reference<FakeDataView> view = tools::Make<FakeDataView>();
    Any result;
    // 0x8001 is 32769, which does not fit a signed 16-bit integer and would turn into -32767
    // there. The log below shows 32769, so the handle keeps its full value on the way through the
    // stub.
    InvokeXRemoteScheduleDataView(*view, result, 14, Args({Int32(0x8001)}));
    ASSERT_EQ(view->calls.size(), 1u);
    EXPECT_EQ(binding::Narrow(view->calls[0]), "coreReleaseQuery 32769");
    EXPECT_TRUE(result.IsVoid());

    Any query;
    TwPropertySetQuery empty;
    query.Set(GetTwPropertySetQueryRoxType(), &empty);
    Any names;
    ListToAny(names, TwPropertyNameList());
    // Method 15 takes two strings, a query struct and a name list, and its answer comes back in
    // the result any as a list. An empty query and an empty name list are enough, as the fake
    // answers with one fixed entry.
    InvokeXRemoteScheduleDataView(*view, result, 15, Args({Text(u"Events"), Text(u"a"), query, names}));
    TwPropertySetUpdateList found;
    ASSERT_TRUE(ListFromAny(result, found));
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(binding::Narrow(found.At(0)->Uid), "found");

    // A handle that is not an integer, or a missing argument, is refused by position.
    for (const Sequence& bad : {Args({Text(u"0x8001")}), Args({})}) {
        // Written as try and catch because the exception's argument position has to be read as
        // well. Both cases report position 0: the first has a string where the integer belongs,
        // the second has nothing there.
        try {
            InvokeXRemoteScheduleDataView(*view, result, 14, bad);
            ADD_FAILURE() << "accepted";
        } catch (const binding::IllegalArgumentException& refused) {
            EXPECT_EQ(refused.ArgumentPosition(), 0);
        }
    }
    // The two entries are the accepted calls of methods 14 and 15. The refused calls added none,
    // so arguments are checked before the view is called.
    EXPECT_EQ(view->calls.size(), 2u);
}

TEST(ScheduleStubsTest, QueryFunctionsGiveNothingForNullOrForeignObjects) {
    const Reference<FakeDataView> plain = tools::Make<FakeDataView>();
    Reference<XScheduleDataView> local;
    QueryXScheduleDataView(local, nullptr);
    EXPECT_TRUE(local.IsEmpty());
    // The object is alive and offers XRemoteScheduleDataView, but not the interface asked for, so
    // the reference must stay empty instead of holding a wrongly typed pointer.
    QueryXScheduleDataView(local, static_cast<XRemoteScheduleDataView*>(plain.get()));
    EXPECT_TRUE(local.IsEmpty());
    Reference<XRemoteScheduleDataViewManager> manager;
    QueryXRemoteScheduleDataViewManager(manager, static_cast<XRemoteScheduleDataView*>(plain.get()));
    EXPECT_TRUE(manager.IsEmpty());

    const Reference<LocalView> view = tools::Make<LocalView>();
    QueryXScheduleDataView(local, static_cast<XRemoteScheduleDataView*>(view.get()));
    EXPECT_EQ(local.get(), view.get());

    // Interface keys are compared for equality, as in LocalView::queryInterface, so a key function
    // has to return the same key on every call.
    for (binding::InterfaceKey (*key)() : {&GetRikXScheduleDataView, &GetRikXRemoteScheduleDataViewManager}) {
        EXPECT_EQ(key(), key());
    }
    EXPECT_NE(GetRikXScheduleDataView(), GetRikXRemoteScheduleDataView());
    EXPECT_EQ(binding::FindType(UString(u"kelvarn.schedule.XScheduleDataView")), GetXScheduleDataViewRoxType());
}

// The three call-backs of a client in one object; each records its call.
class CallBacks final : public binding::RemoteObject,
                        public XHandheldConfigDialog,
                        public XAddressBookFields,
                        public XSynchronizeCallback {
public:
    // Answers the categories' text in a new entry, so the out list shows
    // both arguments arrived.
    bool execute(TwPropertyValueList& values, const Any& categories) override {
        calls += "execute ";
        UString text;
        (void)categories.GetString(text);
        TwValueHolder value;
        InsertUString(value, text);
        // Appended behind the entries that came in, so the caller finds its own values first and
        // this one last.
        AppendPropertyValue(values, UString(u"Seen"), value);
        return true;
    }
    void getFields(UString& location, binding::Sequence& fields, binding::Sequence& columns) override {
        calls += "getFields ";
        location = UString(u"contacts");
        // The sequence is created with the string type because it is then filled through
        // Element<UString>; the element type and the accessor have to match.
        fields = binding::Sequence(binding::StringType(), 1);
        fields.Element<UString>(0) = UString(u"Phone");
        columns = binding::Sequence(binding::StringType(), 1);
        columns.Element<UString>(0) = UString(u"phone");
    }
    int16_t onSynchronize(const Reference<binding::XInterface>&, const Reference<binding::XInterface>&,
                          const Reference<binding::XInterface>&, int16_t step) override {
        calls += "onSynchronize " + std::to_string(step) + " ";
        // Negated so that the answer differs from the argument: 7 comes back as -7, and a stub
        // that merely echoed the step would be noticed. The cast is needed because the minus sign
        // promotes the value to int.
        return static_cast<int16_t>(-step);
    }
    std::string calls;
};

// An empty reference that still carries the interface type. It passes as an interface argument
// without an object behind it, which is enough because onSynchronize ignores its three references.
Any Ref() {
    Any a;
    a.SetInterface({}, binding::XInterfaceType());
    return a;
}

// The step is declared as a 16-bit integer, so it is packed as one.
Any Short(int16_t v) {
    Any a;
    a.SetInt16(v);
    return a;
}

TEST(ScheduleStubsTest, CallBackStubsCallTheirOneMethodAndNothingElse) {
    const Reference<CallBacks> target = tools::Make<CallBacks>();
    // CallBacks inherits from several interfaces, so the path to XInterface has to be named. The
    // same pointer then goes to all three type descriptions, two of which get a pointer that did
    // not come from their own interface.
    binding::XInterface* object = static_cast<XHandheldConfigDialog*>(target.get());
    Any result;
    TwPropertyValueList passed;
    TwValueHolder server;
    InsertUString(server, UString(u"srv"));
    AppendPropertyValue(passed, UString(u"ServerPathUid"), server);
    Any values;
    ListToAny(values, passed);
    // execute has a return value and a list that it changes, so the result is a sequence: element
    // 0 holds the returned bool and element 1 the list as it stands after the call.
    GetXHandheldConfigDialogRoxType()->InvokeMethod(result, object, 0, Args({values, Text(u"Work")}));
    {
        Sequence outs;
        ASSERT_TRUE(result.GetSequence(outs));
        ASSERT_EQ(outs.Length(), 2u);
        bool confirmed = false;
        EXPECT_TRUE(outs.Element<Any>(0).GetBool(confirmed) && confirmed);
        TwPropertyValueList answered;
        ASSERT_TRUE(ListFromAny(outs.Element<Any>(1), answered));
        // One entry was passed and execute appends one, so two come back in that order. The second
        // carries "Work", which shows that the categories argument arrived too.
        ASSERT_EQ(answered.Count(), 2u);
        EXPECT_EQ(answered.At(0)->PropertyName, UString(u"ServerPathUid"));
        EXPECT_EQ(answered.At(1)->PropertyName, UString(u"Seen"));
        UString seen;
        EXPECT_TRUE(ExtractUString(answered.At(1)->Value, seen));
        EXPECT_EQ(seen, UString(u"Work"));
    }
    // A string in place of the value list and, below, a missing second argument are both refused.
    // The log at the end of the test holds a single "execute", so neither call reached the object.
    EXPECT_THROW(GetXHandheldConfigDialogRoxType()->InvokeMethod(result, object, 0, Args({Text(u"x"), Ref()})),
                 binding::IllegalArgumentException);
    EXPECT_THROW(GetXHandheldConfigDialogRoxType()->InvokeMethod(result, object, 0, Args({values})),
                 binding::IllegalArgumentException);

    // getFields returns nothing, so the result sequence holds just its three out arguments in
    // declared order: location, fields, columns.
    GetXAddressBookFieldsRoxType()->InvokeMethod(result, object, 0, Args({}));
    binding::Sequence outs;
    ASSERT_TRUE(result.GetSequence(outs));
    ASSERT_EQ(outs.Length(), 3u);
    UString location;
    EXPECT_TRUE(outs.Element<Any>(0).GetString(location));
    EXPECT_EQ(binding::Narrow(location), "contacts");
    for (size_t i : {1u, 2u}) {
        binding::Sequence names;
        ASSERT_TRUE(outs.Element<Any>(i).GetSequence(names));
        ASSERT_EQ(names.Length(), 1u);
        // The two names differ only in their first letter, so fields and columns swapped by the
        // stub would fail here.
        EXPECT_EQ(binding::Narrow(names.Element<UString>(0)), i == 1 ? "Phone" : "phone");
    }

    // onSynchronize has no out arguments, so its answer stands in the result directly and is not
    // wrapped in a sequence.
    GetXSynchronizeCallbackRoxType()->InvokeMethod(result, object, 0, Args({Ref(), Ref(), Ref(), Short(7)}));
    int16_t answer = 0;
    EXPECT_TRUE(result.GetInt16(answer));
    EXPECT_EQ(answer, -7);
    // The text "7" is not converted to a number; the argument must already be an integer.
    EXPECT_THROW(GetXSynchronizeCallbackRoxType()->InvokeMethod(result, object, 0,
                                                                Args({Ref(), Ref(), Ref(), Text(u"7")})),
                 binding::IllegalArgumentException);

    for (const binding::TypeDescription* type :
         {GetXHandheldConfigDialogRoxType(), GetXAddressBookFieldsRoxType(), GetXSynchronizeCallbackRoxType()}) {
        result.SetInt32(1);
        // Each of these interfaces has one method, number 0, so 1 is the first unknown number. The
        // preset integer shows that the result is cleared.
        type->InvokeMethod(result, object, 1, Args({}));
        EXPECT_TRUE(result.IsVoid());
    }
    // One entry for each successful call. The refused calls and the unknown numbers left no trace.
    EXPECT_EQ(target->calls, "execute getFields onSynchronize 7 ");
}

// Keeps the requests a proxy hands it.
class RecordingInvoker final : public binding::RemoteObject, public binding::XInvoker {
public:
    void invokeOneway(const binding::InvocationRequest& request) override { oneWay.push_back(request); }
    // Records the request before throwing, so a test can see that a two-way call was sent even
    // though it fails every time.
    Any invoke(const binding::InvocationRequest& request) override {
        twoWay.push_back(request);
        throw binding::InvocationTargetException(u"listener trouble", {}, Any());
    }
    std::vector<binding::InvocationRequest> oneWay;
    std::vector<binding::InvocationRequest> twoWay;
};

TEST(ScheduleStubsTest, ListenerProxySendsChangesOneWayAndIgnoresTroubleInDisposing) {
    const Reference<RecordingInvoker> invoker = tools::Make<RecordingInvoker>();
    // The factory returns a plain XInterface, so the listener interface has to be asked for, as a
    // client would do.
    const Reference<binding::XInterface> made = XQueryListenerProxy::GetFactory().CreateProxy(
        Reference<binding::XInvoker>(invoker.get()), Text(u"remote listener"));
    Reference<XQueryListener> listener;
    QueryXQueryListener(listener, made.get());
    ASSERT_TRUE(listener);
    Reference<binding::XInterface> asEventListener;
    ASSERT_TRUE(listener->queryInterface(binding::keys::kXEventListener, asEventListener));
    // The cast goes back from the event listener reference to the proxy, which shows that one
    // object answers for both interfaces.
    EXPECT_EQ(dynamic_cast<XQueryListener*>(asEventListener.get()), listener.get());

    TwPropertySetUpdateList changes;
    changes.Append()->Uid = UString(u"e1");
    listener->updateQuery(changes);
    ASSERT_EQ(invoker->oneWay.size(), 1u);
    EXPECT_EQ(invoker->oneWay[0].interfaceType, GetXQueryListenerRoxType());
    // The method travels as its number written out as text: updateQuery is "0".
    EXPECT_EQ(binding::Narrow(invoker->oneWay[0].method), "0");
    TwPropertySetUpdateList sent;
    ASSERT_TRUE(ListFromAny(invoker->oneWay[0].arguments.Element<Any>(0), sent));
    EXPECT_EQ(binding::Narrow(sent.At(0)->Uid), "e1");

    // disposing goes through invoke, which throws here, and the proxy must swallow that. The
    // counts below are needed as well: without them a proxy that sent nothing at all would pass.
    EXPECT_NO_THROW(listener->disposing(binding::EventObject()));
    EXPECT_EQ(invoker->twoWay.size(), 1u);
    EXPECT_EQ(invoker->oneWay.size(), 1u);
    EXPECT_EQ(invoker->twoWay[0].source.get(), static_cast<binding::XInterface*>(listener.get()));
    // Each request holds the proxy that holds the invoker.
    invoker->oneWay.clear();
    invoker->twoWay.clear();
}

// A list too large for one message of the runtime goes in parts, each well
// within the limit, holding the same entries in the same order; an entry
// larger than a part goes alone.
TEST(ScheduleStubsTest, ListenerProxySendsAListTooLargeForOneMessageInParts) {
    // 65536 bytes. The parts are checked against a quarter of this, 16384 bytes.
    constexpr uint32_t kLimit = 64u << 10;
    // The limit is shared by the whole process, so the destructor restores the default, also when
    // a failed ASSERT leaves the test early.
    struct MessageLimit {
        MessageLimit() { RoxLimits::SetMessageBytes(kLimit); }
        ~MessageLimit() { RoxLimits::SetMessageBytes(RoxLimits::kDefaultMessageBytes); }
    } limit;
    const Reference<RecordingInvoker> invoker = tools::Make<RecordingInvoker>();
    Reference<XQueryListener> listener;
    QueryXQueryListener(listener, XQueryListenerProxy::GetFactory()
                                      .CreateProxy(Reference<binding::XInvoker>(invoker.get()), Text(u"listener"))
                                      .get());
    ASSERT_TRUE(listener);
    // Entry 50 exceeds 16384 bytes even at one byte per character, so it has to travel alone. All
    // titles together come to 199 * 1000 + 20000 = 219000 characters, more than three times the
    // whole message limit.
    const auto titleLength = [](size_t i) { return i == 50 ? size_t{20000} : size_t{1000}; };
    TwPropertySetUpdateList changes;
    std::vector<std::string> uids;
    for (size_t i = 0; i < 200; ++i) {
        uids.push_back("e" + std::to_string(i));
        TwPropertySetUpdate* change = changes.Append();
        change->Uid = binding::Wide(uids.back());
        TwValueHolder title;
        InsertUString(title, UString(std::u16string(titleLength(i), u'x')));
        AppendPropertyValue(change->Values, UString(u"Title"), title);
    }
    listener->updateQuery(changes);

    ASSERT_GT(invoker->oneWay.size(), 1u);
    std::vector<std::string> heard;
    for (const binding::InvocationRequest& request : invoker->oneWay) {
        const Any& argument = request.arguments.Element<Any>(0);
        // A split list arrives as TwPropertySetUpdateBlock, which carries its entries as bytes.
        // ListFromAny reads that form as well, so a receiver handles it with the same call as an
        // unsplit list.
        const auto* block = argument.ValueAs<TwPropertySetUpdateBlock>(GetTwPropertySetUpdateBlockRoxType());
        ASSERT_NE(block, nullptr);
        TwPropertySetUpdateList part;
        ASSERT_TRUE(ListFromAny(argument, part));
        // A part may exceed the quarter only when it holds a single entry, since one entry is not
        // split further.
        EXPECT_TRUE(block->bytes.size() <= kLimit / 4 || part.Count() == 1) << block->bytes.size();
        for (uint16_t i = 0; i < part.Count(); ++i) {
            heard.push_back(binding::Narrow(part.At(i)->Uid));
            const TwValueHolder* title = FindPropertyValueByName(part.At(i)->Values, UString(u"Title"));
            UString text;
            ASSERT_TRUE(title != nullptr && ExtractUString(*title, text));
            // The uid was just added, so heard.size() - 1 is this entry's index in the whole list,
            // counted across parts, and gives the length its title was made with.
            EXPECT_EQ(text.Length(), titleLength(heard.size() - 1));
        }
    }
    // Comparing the complete lists catches entries that were lost, sent twice or put in another
    // order.
    EXPECT_EQ(heard, uids);
    invoker->oneWay.clear();
}

TEST(ScheduleStubsTest, VersionRecordIsNewEveryCallWithItsFieldsAtTheirOffsets) {
    const std::unique_ptr<TwVersionRecord> first = GetVersionInfo();
    const std::unique_ptr<TwVersionRecord> second = GetVersionInfo();
    ASSERT_TRUE(first && second);
    // Both records are alive at this point, so different addresses prove that they are separate
    // objects.
    EXPECT_NE(first.get(), second.get());
    // The record is read at fixed byte offsets. "517" and its closing zero fill 40 to 43, the
    // single character sits at 45, and the next text starts right behind it at 46. Moving a field
    // breaks whoever reads by offset.
    EXPECT_STREQ(first->data() + 40, "517");
    EXPECT_EQ((*first)[45], 'i');
    EXPECT_STREQ(first->data() + 46, "4191");
    EXPECT_EQ(std::strlen(first->data()), 8u);  // hh:mm:ss
    // The text at offset 20 is only checked for not being empty, as its content is not fixed by
    // this test.
    EXPECT_NE(std::strlen(first->data() + 20), 0u);
}

}  // namespace
