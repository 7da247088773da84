/*
 * Checks a service that maps display names to property names and back, over a small pair table
 * each case supplies. ServiceOver builds the service, and Text and Names turn its answers into
 * plain strings that can be compared with literals. The same lookups are reached directly, then
 * through interfaces queried by key, then through the method numbers of the interface types. The
 * last case turns to three translator classes and checks that their class records create them and
 * name the service as their base.
 */
#include "client/scripting/TwResMapService.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/scripting/TwEventTranslator.h"
#include "client/scripting/TwStringTranslator.h"
#include "client/scripting/TwTaskTranslator.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/interface_id.h"
#include "platform/objmodel/name_lookup.h"
#include "platform/tools/ref.h"
#include "tests/client/options/options_test_support.h"

namespace {

using binding::Reference;
using binding::UString;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A service over a table of its own built from a body, so that a case may
// hold two equal display names.
Reference<TwResMapService> ServiceOver(const Pairs& pairs) {
    return tools::Make<TwResMapService>(std::unique_ptr<const TwResourcePairTable>(optionstest::MakeNameTable(pairs)));
}

std::string Text(const binding::Any& any) {
    UString text;
    // EXPECT, because a fatal ASSERT returns without a value and does not compile in a function
    // that returns a string. A result without text is recorded here and the caller's comparison
    // still runs.
    EXPECT_TRUE(any.GetString(text));
    return binding::Narrow(text);
}

std::vector<std::string> Names(const binding::Sequence& names) {
    std::vector<std::string> out;
    for (size_t i = 0; i < names.Length(); ++i) out.push_back(binding::Narrow(names.Element<UString>(i)));
    return out;
}

TEST(TwResMapService, LookupsAnswerEveryName) {
    // A miss is told by the text "Not found", and contains goes by that same text. So the pair
    // Odd, "Not found" is in the table and still counts as not contained.
    const struct {
        const char* name;
        Pairs pairs;
        const char16_t* display;
        const char* property;
        bool contained;
    } cases[] = {
        {"a display name", {{"Due date", "DueDate"}}, u"Due date", "DueDate", true},
        {"a name not in the table", {{"Due date", "DueDate"}}, u"Due", "Not found", false},
        {"the later of two equal names wins", {{"Start", "StartDate"}, {"Start", "DueDate"}}, u"Start", "DueDate", true},
        {"a property literally named Not found", {{"Odd", "Not found"}}, u"Odd", "Not found", false},
        {"names match exactly", {{"Title", "Title"}}, u"title", "Not found", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reference<TwResMapService> service = ServiceOver(c.pairs);
        EXPECT_EQ(Text(service->lookup(UString(c.display))), c.property);
        EXPECT_EQ(service->contains(UString(c.display)), c.contained);
    }
}

TEST(TwResMapService, DisplayNamesOfPropertiesAndTheNameList) {
    const Reference<TwResMapService> service =
        ServiceOver({{"Start", "StartDate"}, {"Begins", "StartDate"}, {"Title", "Title"}});
    UString display;
    service->getDisplayName(display, UString(u"StartDate"));
    EXPECT_EQ(binding::Narrow(display), "Begins");  // the later pair wins
    // display still holds "Begins" from the call before, so a miss has to overwrite the text and
    // not merely leave it alone.
    service->getDisplayName(display, UString(u"EndDate"));
    EXPECT_EQ(binding::Narrow(display), "Not found");
    EXPECT_EQ(Names(service->getNames()), (std::vector<std::string>{"Start", "Begins", "Title"}));
    EXPECT_TRUE(service->hasEntries());
    EXPECT_EQ(service->getEntryType(), binding::StringType());
}

TEST(TwResMapService, AnEmptyTableHasNoNames) {
    // Two kinds of empty: a table with no pairs, and no table at all (a null pointer). Both must
    // answer without names.
    for (const Reference<TwResMapService>& service :
         {ServiceOver({}), tools::Make<TwResMapService>(std::unique_ptr<const TwResourcePairTable>())}) {
        EXPECT_FALSE(service->hasEntries());
        EXPECT_EQ(service->getNames().Length(), 0u);
        EXPECT_FALSE(service->contains(UString(u"Title")));
    }
}

TEST(TwResMapService, InterfacesByKey) {
    const Reference<TwResMapService> service = ServiceOver({{"Title", "Title"}});
    binding::XInterface* object = static_cast<objmodel::XNameLookup*>(service.get());

    Reference<binding::XInterface> part;
    ASSERT_TRUE(object->queryInterface(binding::keys::kXNameLookup, part));
    ASSERT_NE(dynamic_cast<objmodel::XNameLookup*>(part.get()), nullptr);
    EXPECT_TRUE(dynamic_cast<objmodel::XNameLookup*>(part.get())->contains(UString(u"Title")));
    ASSERT_TRUE(object->queryInterface(objmodel::PropertyNameTranslationKey(), part));
    EXPECT_NE(dynamic_cast<objmodel::XPropertyNameTranslation*>(part.get()), nullptr);

    // The element-access key is the base's to answer, as is every other.
    for (binding::InterfaceKey key : {binding::keys::kXElementAccess, binding::keys::kXComponent,
                                      binding::keys::kXPropertyAccessor}) {
        Reference<binding::XInterface> ours;
        Reference<binding::XInterface> base;
        const bool answered = object->queryInterface(key, ours);
        // The qualified call skips the service's own override and asks the base directly. For
        // these keys the two must agree both on the answer and on the pointer handed out, which
        // stays null in both when neither answers.
        EXPECT_EQ(answered, service->RemoteObject::queryInterface(key, base)) << key;
        EXPECT_EQ(ours.get(), base.get()) << key;
    }
}

TEST(TwResMapService, PeersReachBothInterfacesThroughTheirStubs) {
    const Reference<TwResMapService> service = ServiceOver({{"Due date", "DueDate"}});
    binding::XInterface* target = static_cast<objmodel::XNameLookup*>(service.get());
    // Calls a method by its number in the interface type, with its one string argument packed in a
    // sequence, as a stub would. The numbers used below are 2 for lookup, 4 for contains and 0 for
    // getDisplayName, so reordering an interface's methods breaks these calls.
    const auto call = [&](const binding::TypeDescription* type, uint32_t method, const char16_t* argument) {
        binding::Sequence arguments(binding::AnyType(), 1);
        arguments.Element<binding::Any>(0).SetString(UString(argument));
        binding::Any result;
        type->InvokeMethod(result, target, method, arguments);
        return result;
    };
    EXPECT_EQ(Text(call(objmodel::XNameLookupType(), 2, u"Due date")), "DueDate");
    // Starts as true so that the false checked below must have come out of the result.
    bool contained = true;
    EXPECT_TRUE(call(objmodel::XNameLookupType(), 4, u"Start").GetBool(contained));
    EXPECT_FALSE(contained);
    EXPECT_EQ(Text(call(objmodel::XPropertyNameTranslationType(), 0, u"DueDate")), "Due date");
}

TEST(TwResMapService, ClassRecordsOfTheTranslators) {
    CreateResourceManager();
    const struct {
        const binding::ClassRecord* record;
        const char* name;
    } cases[] = {
        {TwTaskTranslator::StaticClassRecord(), "TwTaskTranslator"},
        {TwEventTranslator::StaticClassRecord(), "TwEventTranslator"},
        {TwStringTranslator::StaticClassRecord(), "TwStringTranslator"},
    };
    const binding::ClassRecord* base = TwResMapService::StaticClassRecord();
    EXPECT_EQ(binding::Narrow(base->name), "TwResMapService");
    EXPECT_EQ(base->base, nullptr);
    ASSERT_EQ(base->interfaces.size(), 2u);
    EXPECT_EQ(base->interfaces[0], objmodel::XPropertyNameTranslationType());
    EXPECT_EQ(base->interfaces[1], objmodel::XNameLookupType());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(binding::Narrow(c.record->name), c.name);
        const Reference<binding::XInterface> made = c.record->Create();
        ASSERT_TRUE(made);
        // A cast without a record gives the creator record.
        EXPECT_EQ(binding::ClassRecordOf(made.get()), c.record);
        EXPECT_NE(made->castTo(c.record), nullptr);
        // The chain of records ends at TwResMapService, whose record has a null base. RemoteObject
        // is a base in C++ but not in that chain, so a cast to its record gives null.
        EXPECT_EQ(made->castTo(binding::RemoteObject::StaticClassRecord()), nullptr);
        auto* table = dynamic_cast<binding::XClassTable*>(made.get());
        ASSERT_NE(table, nullptr);
        // The table lists the base's record alone: the translator's own record is not in it.
        const binding::Sequence classes = table->GetClasses();
        ASSERT_EQ(classes.Length(), 1u);
        EXPECT_EQ(classes.Element<const binding::ClassRecord*>(0), base);
    }
}

}  // namespace
