// The control factory: the newest creator of a type wins, types without a
// creator give nothing, and a record given by class type only still finds
// its class.
#include <gtest/gtest.h>

#include <string>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxFixedTextControl.h"
#include "client/forms/FmxGenericControl.h"
#include "client/forms/FmxHTabControl.h"
#include "client/forms/FmxTableControl.h"
#include "platform/tools/resource_manager.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using form_test::FixedControl;
using form_test::Record;

// Number of the Marked creator that ran last; 0 until one has run.
int gLastCreator = 0;

// Each N gives a separate function with the signature Register takes, so two creators of one type
// can be told apart. The control itself comes from the ordinary FixedControl creator.
template <int N>
std::unique_ptr<FmxControl> Marked(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                   const TwResId& id) {
    gLastCreator = N;
    return TwControlFactory::Creator<FixedControl>(parent, list, handler, id);
}

// Creators live in the factory, not in the fixture, so what one test registers is still there for
// the next.
class TwControlFactoryTest : public form_test::FormTest {};

TEST_F(TwControlFactoryTest, RegisteredTypesMakeTheirClasses) {
    const struct {
        uint16_t type;
        // An empty part is one zero flags word. Four bytes are thus two parts and six bytes three,
        // such as the control, content and title parts that TopWindow writes for 421.
        const char* parts;  // every part with no field set
        const char* className;
    } kCases[] = {
        {410, "00 00 00 00", "FmxCellControl"},
        {411, "00 00 00 00 00 00", "FmxGroupBoxControl"},
        {406, "00 00 00 00 00 00", "FmxTabPageControl"},
        {405, "00 00 00 00", "FmxTableControl"},
        {421, "00 00 00 00 00 00", "FmxTopWindowControl"},
        {427, "00 00 00 00", "FmxZOrderControl"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.className);
        // Declared before the control so that it is destroyed after it: a control is taken off its
        // list when it is deleted.
        FmxControlList list;
        const auto control = form_test::Read(Record(c.type, c.parts), list);
        ASSERT_NE(control, nullptr) << FmxRecordReader::GetLastError();
        EXPECT_EQ(control->GetClassName().ToBytes(binding::UString::kCharsetUtf8), c.className);
    }
}

TEST_F(TwControlFactoryTest, TypesWithoutCreatorGiveNothing) {
    for (uint16_t type : {426, 409, 402, 500}) {
        SCOPED_TRACE(type);
        FmxControlList list;
        EXPECT_EQ(form_test::Read(Record(type, "00 00"), list), nullptr);
        // A refused type must not leave a half-made control behind in the list.
        EXPECT_EQ(list.GetCount(), 0u);
    }
}

TEST_F(TwControlFactoryTest, ClassTypeStandsInWhenTheTypeIsNotGiven) {
    std::string why;
    // The file holds one record under type 410 and id 5, the same pair the id below has to lead
    // to.
    std::vector<uint8_t> file = tools::BuildResourceFile({{410, 5, Record(410, "00 00 00 00")}}, why);
    auto manager = tools::ResourceManager::FromBytes(std::move(file), "forms.res", 0);
    ASSERT_NE(manager, nullptr) << why;
    TwResId id(5);
    // The id holds a plain pointer, so manager has to stay alive for both Create calls.
    id.manager = manager.get();
    // With no type in the id, the factory can look up the record and choose the creator only by
    // classType.
    id.type = TwResId::kTypeNotGiven;
    id.classType = 410;
    FmxControlList list;
    const auto control = TwControlFactory::Create(nullptr, list, nullptr, id);
    ASSERT_NE(control, nullptr) << FmxRecordReader::GetLastError();
    EXPECT_TRUE(control->IsKindOf(FmxTypeTag::kCell));
    // Record 5 is still in the file, but an id number alone is not enough to find it.
    id.classType = TwResId::kTypeNotGiven;  // neither type given
    EXPECT_EQ(TwControlFactory::Create(nullptr, list, nullptr, id), nullptr);
}

// A control class with its record id in sight.
template <class Control>
struct WithResId : Control {
    using Control::Control;
    using Control::GetResId;
};

TEST_F(TwControlFactoryTest, ARecordIdWithoutATypeTakesTheClassesDefaultType) {
    TwResId id(5);
    // The id has neither a manager nor record bytes; the test is about the type each constructor
    // fills in.
    id.type = TwResId::kTypeNotGiven;
    FmxControlList list;
    const WithResId<FmxFixedTextControl> text(nullptr, list, nullptr, id, false);
    const WithResId<FmxGenericControl> generic(nullptr, list, nullptr, id, false);
    const WithResId<FmxHTabControl> tabs(nullptr, list, nullptr, id, false);
    const WithResId<FmxTableControl> table(nullptr, list, nullptr, id, false);
    // The text and generic classes end up with 0, while the tab and table controls take a record
    // type of their own; 405 is also what Column writes.
    EXPECT_EQ(text.GetResId().type, 0);
    EXPECT_EQ(generic.GetResId().type, 0);
    EXPECT_EQ(tabs.GetResId().type, 407);  // the tab control's
    EXPECT_EQ(table.GetResId().type, 405);
}

TEST_F(TwControlFactoryTest, TheNewestCreatorOfATypeWins) {
    // Both go under 401, so the second call has to take precedence over the first. If the first
    // were kept, gLastCreator would end up as 1.
    TwControlFactory::Register(401, &Marked<1>);
    TwControlFactory::Register(401, &Marked<2>);
    FmxControlList list;
    const auto control = form_test::Read(Record(401, "00 00 00 00"), list);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(gLastCreator, 2);
}

}  // namespace
