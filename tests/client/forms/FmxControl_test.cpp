// The control base and the control list: lookups by name and window, help
// paths and help ids, lazy windows, cached sizes, value moving by name and
// dependent enabling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxValueBinding.h"
#include "client/forms/FmxZOrderControl.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using form_test::FixedControl;
using form_test::Part;
using form_test::Record;
using form_test::Text;
using form_test::TextList;

std::string Utf8(const binding::UString& s) {
    return s.ToBytes(binding::UString::kCharsetUtf8);
}

binding::UString U(const char* s) {
    return binding::UString::FromBytes(s, binding::UString::kCharsetUtf8);
}

// A 403 leaf record with the control part's fields.
std::string Leaf(std::map<uint16_t, std::string> fields) {
    // Stack takes its children as hex text, so the record's bytes are turned into hex here. The
    // two zero bytes stand after the control part, in the place where Stack puts its second part.
    return form_test::Hex(Record(403, Part(fields) + "00 00"));
}

// A z-order record holding the children.
std::vector<uint8_t> Stack(const std::string& name, const std::vector<std::string>& children, uint16_t controlBits = 0) {
    // The list field begins with the number of children as one word, followed by the child records
    // back to back. A count that disagreed with the appended records would make the record
    // unreadable as meant.
    std::string list = form_test::Word(static_cast<uint16_t>(children.size()));
    for (const auto& c : children) list += c;
    std::map<uint16_t, std::string> control = {{0x0100, Text(name)}};
    // Of controlBits, just 0x8000 has an effect here; other bits are ignored, so a test needing
    // another control field has to extend this map.
    if (controlBits & 0x8000) control[0x8000] = "01 00";
    return Record(427, Part(control) + Part({{0x0001, list}}));
}

// Stands in for the installed services and answers from its arguments, so a test can tell from the
// result what the caller passed in. The two overrides that matter for help ids work as a pair:
// LookupHelpId notes the asked path and knows one of them.
class FakeServices : public FmxFormServices {
public:
    uint16_t LookupHelpId(const binding::UString& key) override {
        // The path is noted before the answer is chosen, so lookups that end in 0 are seen by the
        // test as well.
        keys.push_back(Utf8(key));
        return Utf8(key) == "Root/FmxEditControl(Field)" ? 4711 : 0;
    }
    uint16_t GetFirstWeekDay() override { return 2; }
    void GetPropertyValueTexts(std::vector<binding::UString>& out, const DataView&, const binding::UString& cls,
                               const binding::UString& property, const binding::UString& user) override {
        // Assigning replaces whatever the caller's vector held, and the fixed order class,
        // property, user lets a test check each argument by its index.
        out = {cls, property, user};
    }
    void GetPropertyCodeText(binding::UString& out, const DataView&, const binding::UString&,
                             const binding::UString& property, uint16_t code) override {
        out = property + U(code == 3 ? "=3" : "=?");
    }
    uint16_t GetPropertyCodeFromText(const DataView&, const binding::UString&, const binding::UString& property,
                                     const binding::UString&) override {
        // 0xFFFF is also what the translator gives when no services are installed, so a test must
        // use "Priority" to tell a forwarded call from an unanswered one.
        return Utf8(property) == "Priority" ? 2 : 0xFFFF;
    }
    void GetPropertyValueText(binding::UString& out, const DataView&, const binding::UString&,
                              const binding::UString& property, const TwValueHolder&,
                              const binding::UString&) override {
        out = property;
    }
    void GetPropertyValueFromText(TwValueHolder&, const DataView&, const binding::UString&, const binding::UString&,
                                  const binding::UString&, const binding::UString&) override {}

    std::vector<std::string> keys;
};

class FmxControlTest : public form_test::FormTest {
protected:
    // The fakes are locals of the test bodies. Clearing the pointer here covers a body that a
    // failed ASSERT leaves early, and the translator test, which does not uninstall its fake
    // itself.
    void TearDown() override { FmxFormServices::Install(nullptr); }
};

// The second argument of Find is where the search resumes: passing the last hit continues with
// older controls, so repeated calls walk through equal names until null. With three leaves, the
// third is found first, then the first, then nothing.
TEST_F(FmxControlTest, FindVisitsEqualNamesNewestFirst) {
    // The list is declared before the controls in these tests, so it is destroyed after them; the
    // controls are entered in it and must not outlive it.
    FmxControlList list;
    const auto root =
        form_test::Read(Stack("S", {Leaf({{0x0100, Text("Same")}}), Leaf({{0x0100, Text("Other")}}),
                                    Leaf({{0x0100, Text("Same|second")}})}),
                        list);
    ASSERT_NE(root, nullptr);
    FmxControl* newer = list.Find(U("Same"), nullptr);
    ASSERT_NE(newer, nullptr);
    // The name ends at the bar: "Same|second" is found as "Same", while the record text keeps both
    // halves. That is how the test tells the two hits apart.
    EXPECT_EQ(Utf8(newer->GetRecordText()), "Same|second");
    FmxControl* older = list.Find(U("Same"), newer);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(Utf8(older->GetRecordText()), "Same");
    EXPECT_EQ(list.Find(U("Same"), older), nullptr);
    EXPECT_EQ(list.Find(U("None"), nullptr), nullptr);
    // Constructing a control with a list already enters it there, which is why it has to be
    // removed before it can serve as a foreign start.
    FixedControl stranger(list, 1, 1);
    list.Remove(&stranger);
    EXPECT_EQ(list.Find(U("Same"), &stranger), nullptr);  // a start outside the list finds nothing
    // Put back before the end of the scope, so the control is destroyed in the same state its
    // constructor left it in, as a member of the list.
    list.Add(&stranger);
    EXPECT_EQ(root->FindChild(U("Same")), newer);
    EXPECT_EQ(root->FindChild(U("S")), nullptr);  // descendants only
}

// A path starts with the root's name and ends with the control's class and name in the form
// Class(Name). Between them stand just those ancestors whose record sets 0x8000, each by its bare
// name, so moving a field into an unflagged group leaves its path unchanged.
TEST_F(FmxControlTest, HelpPathsFollowTheRootAndFlaggedAncestors) {
    FmxControlList list;
    const std::string field = Leaf({{0x0100, Text("Field")}});
    const std::string unnamed = Leaf({});
    // Stack returns bytes but takes hex children, so a nested stack has to pass through Hex first.
    const std::string flagged = form_test::Hex(Stack("Group", {field}, 0x8000));
    const std::string plain = form_test::Hex(Stack("Plain", {field}));
    const auto root = form_test::Read(Stack("Root", {field, unnamed, flagged, plain}), list);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Utf8(root->GetHelpPath()), "Root");
    EXPECT_EQ(Utf8(root->GetChild(0)->GetHelpPath()), "Root/FmxEditControl(Field)");
    // Without a name the last step is empty, class included, yet the slash stays. Unnamed siblings
    // therefore share one path.
    EXPECT_EQ(Utf8(root->GetChild(1)->GetHelpPath()), "Root/");
    EXPECT_EQ(Utf8(root->GetChild(2)->GetChild(0)->GetHelpPath()), "Root/Group/FmxEditControl(Field)");
    EXPECT_EQ(Utf8(root->GetChild(3)->GetChild(0)->GetHelpPath()), "Root/FmxEditControl(Field)");
}

TEST_F(FmxControlTest, WindowsCarryNameAndHelpIdFromTheServices) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    // The first round runs without services and must give help id 0 with no lookup; the second
    // installs the fake and expects 4711.
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        FakeServices services;
        if (installed) FmxFormServices::Install(&services);
        FmxControlList list;
        // Field 0x0040 makes "Field" ask for a help id. "Quiet" lacks it, so its path must not
        // turn up among the keys.
        const auto root = form_test::Read(
            Stack("Root", {Leaf({{0x0040, "01 00"}, {0x0100, Text("Field")}}), Leaf({{0x0100, Text("Quiet")}})}),
            list);
        ASSERT_NE(root, nullptr);
        // The parent has to be known before CreateWindows, as the search for "Quiet" below top
        // relies on the windows being made under it.
        root->SetGivenParentWindow(top);
        root->CreateWindows();
        // Passing false asks for the window without creating one, so a filled result proves that
        // CreateWindows made it.
        const gui::Window field = root->GetChild(0)->GetWindow(false);
        ASSERT_FALSE(field.IsEmpty());
        EXPECT_EQ(field.GetName(), "Field");
        EXPECT_EQ(field.GetHelpId(), installed ? 4711u : 0u);
        EXPECT_EQ(top.FindChild("Quiet"), root->GetChild(1)->GetWindow(false));
        EXPECT_EQ(services.keys, installed ? std::vector<std::string>{"Root/FmxEditControl(Field)"}
                                           : std::vector<std::string>{});
        EXPECT_EQ(list.FindByWindow(field), root->GetChild(0));
        // A control without a window also reports an empty one, so an empty argument must not be
        // matched against such controls.
        EXPECT_EQ(list.FindByWindow(gui::Window()), nullptr);
        // The fake lives for one round of the loop, so it is uninstalled before its scope ends.
        FmxFormServices::Install(nullptr);
    }
    top.Destroy();
}

TEST_F(FmxControlTest, HiddenControlGetsNoWindowFromLayoutAndStaysHidden) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    FmxControlList list;
    // Field 0x0080 hides the first control, and 0x0400 of the second names it as a companion whose
    // window is created together with the opener's.
    const auto root = form_test::Read(
        Stack("S", {Leaf({{0x0080, "01 00"}, {0x0100, Text("Hidden")}}),
                    Leaf({{0x0100, Text("Opener")}, {0x0400, TextList({"Hidden"})}})}),
        list);
    ASSERT_NE(root, nullptr);
    root->SetGivenParentWindow(top);
    FmxControl* hidden = root->GetChild(0);
    // The flag selects the axis, false for horizontal and true for vertical, followed by position
    // and size. Both calls together describe a 50 by 20 area at (5, 7).
    hidden->SetPosSize(false, 5, 50);
    hidden->SetPosSize(true, 7, 20);
    EXPECT_TRUE(hidden->GetWindow(false).IsEmpty());
    root->GetChild(1)->CreateWindows();  // the companion's window comes along
    ASSERT_FALSE(hidden->GetWindow(false).IsEmpty());
    // With the top window shown, the invisible state checked at the end cannot be blamed on an
    // unshown parent.
    top.Show();
    hidden->SetPosSize(false, 5, 50);
    hidden->SetPosSize(true, 7, 20);
    EXPECT_EQ(hidden->GetWindow(false).GetPos(), (gui::Point{5, 7}));
    EXPECT_EQ(hidden->GetWindow(false).GetSize(), (gui::Size{50, 20}));
    EXPECT_FALSE(hidden->GetWindow(false).IsVisible());
    top.Destroy();
}

// Each size is cached per axis and kind at its first request. The minimum width was asked before
// the record sizes changed and stays 40; the preferred width is asked afterwards and gives 99.
// Code that changes record sizes must do so before the first layout.
TEST_F(FmxControlTest, SizesAreComputedOnce) {
    FmxControlList list;
    FixedControl control(list, 40, 10);
    EXPECT_EQ(control.GetMinSize(false), 40);
    control.SetRecordSizes(false, 99, 99, 99);
    EXPECT_EQ(control.GetMinSize(false), 40);
    EXPECT_EQ(control.GetPrefSize(false), 99);  // not asked before
    control.SetRecordSizes(true, FmxControl::kUnset, FmxControl::kUnset, FmxControl::kUnset);
    EXPECT_EQ(control.GetMinSize(true), 0);  // an unset minimum is 0
    EXPECT_EQ(control.GetMaxSize(true), FmxControl::kUnset);
}

class RecordingControl : public FixedControl {
public:
    using FixedControl::FixedControl;
    void SetValue(FmxValueBinding&, const TwValueHolder&) override { ++loaded; }
    TwValueHolder GetValue(FmxValueBinding&) override {
        ++stored;
        // An empty value is enough, because the binding is still expected to be called for it:
        // StoreValues does not filter out empty results.
        return TwValueHolder();
    }
    int loaded = 0;
    int stored = 0;
};

class RecordingBinding : public FmxValueBinding {
public:
    // The value is left untouched, so LoadValues hands the control an empty holder; the paths
    // alone are under test.
    void GetValue(const binding::UString& path, TwValueHolder&) override { read.push_back(Utf8(path)); }
    void SetValue(const binding::UString& path, const TwValueHolder&) override { written.push_back(Utf8(path)); }
    std::vector<std::string> read, written;
};

// The list is walked from the newest control back, so b comes before a. A leading "!" marks a
// standard control, which is skipped like one without a name, and dotted names reach the binding
// whole.
TEST_F(FmxControlTest, ValuesMoveByNameSkippingStandardAndUnnamedControls) {
    FmxControlList list;
    RecordingControl a(list, 1, 1), ok(list, 1, 1), unnamed(list, 1, 1), b(list, 1, 1);
    a.SetName(U("Summary"));
    ok.SetName(U("!Ok"));
    b.SetName(U("Location.Room"));
    RecordingBinding binding;
    list.LoadValues(binding);
    list.StoreValues(binding);
    EXPECT_EQ(binding.read, (std::vector<std::string>{"Location.Room", "Summary"}));
    EXPECT_EQ(binding.written, binding.read);
    // Two controls, each loaded once and stored once, make 4.
    EXPECT_EQ(a.loaded + a.stored + b.loaded + b.stored, 4);
    EXPECT_EQ(ok.loaded + ok.stored + unnamed.loaded + unnamed.stored, 0);
    FmxValueBinding none;  // the base binding reads and writes nothing
    list.LoadValues(none);
    // The control is loaded even though the binding supplied nothing, which raises the count from
    // 1 to 2. SetValue must therefore cope with an empty value.
    EXPECT_EQ(a.loaded, 2);
}

// Names under 0x0800 are enabled while their switch is enabled and checked, names under 0x1000
// while it is enabled and unchecked. The outcome is passed on, so Deeper depends on Detail, which
// in turn depends on Switch.
TEST_F(FmxControlTest, DependentEnablingFollowsCheckedStateAlongTheChain) {
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    FmxControlList list;
    const auto root = form_test::Read(
        Stack("S", {Leaf({{0x0100, Text("Switch")}, {0x0800, TextList({"Detail"})}, {0x1000, TextList({"Other"})}}),
                    Leaf({{0x0100, Text("Detail")}, {0x0800, TextList({"Deeper"})}}), Leaf({{0x0100, Text("Deeper")}}),
                    Leaf({{0x0100, Text("Other")}}),
                    // A list leading back to itself ends at the depth cap.
                    Leaf({{0x0100, Text("Loop")}, {0x1000, TextList({"Loop"})}})}),
        list);
    ASSERT_NE(root, nullptr);
    root->SetGivenParentWindow(top);
    auto* sw = static_cast<FixedControl*>(root->GetChild(0));
    auto* detail = static_cast<FixedControl*>(root->GetChild(1));
    // Passing true creates a missing window, so the state can be read although CreateWindows is
    // not called in this test.
    const auto enabled = [&](int i) { return root->GetChild(i)->GetWindow(true).IsEnabled(); };
    list.EnableNamed({U("Switch")}, true);
    EXPECT_TRUE(enabled(0));
    EXPECT_FALSE(enabled(1));
    EXPECT_FALSE(enabled(2));
    EXPECT_TRUE(enabled(3));
    sw->checked = true;
    detail->checked = true;
    list.EnableNamed({U("Switch")}, true);
    EXPECT_TRUE(enabled(1));
    EXPECT_TRUE(enabled(2));
    EXPECT_FALSE(enabled(3));
    // EnableByName does not follow the dependent lists, so Detail keeps its enabled state while
    // its switch is disabled.
    list.EnableByName(U("Switch"), false);  // the control alone
    EXPECT_FALSE(enabled(0));
    EXPECT_TRUE(enabled(1));
    // Loop is unchecked and names itself under 0x1000, so each pass enables it again until the cap
    // stops the descent. The unknown name is skipped without disturbing the rest.
    list.EnableNamed({U("Loop"), U("Nobody")}, true);
    EXPECT_TRUE(enabled(4));
    top.Destroy();
}

TEST_F(FmxControlTest, TranslatorAsksTheServicesAboutThePropertyBeforeTheColon) {
    FmxControlList list;
    TwPropertyValueTranslator& t = list.GetTranslator();
    t.SetClassName(U("TwEvent"));
    t.SetUserId(U("u1"));
    std::vector<binding::UString> texts;
    binding::UString text;
    // Asked before any services are installed: the output stays as it was, and a text has no code,
    // which is answered with 0xFFFF.
    t.GetValueTexts(texts, U("Priority:list"));
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(t.TextToCode(U("Priority"), U("High")), 0xFFFF);
    FakeServices services;
    FmxFormServices::Install(&services);
    t.GetValueTexts(texts, U("Priority:list"));
    ASSERT_EQ(texts.size(), 3u);
    // "Priority:list" arrives as "Priority": the part from the colon on tells controls apart but
    // is not part of the property name. Class and user come from the translator's own settings.
    EXPECT_EQ(Utf8(texts[0]) + "," + Utf8(texts[1]) + "," + Utf8(texts[2]), "TwEvent,Priority,u1");
    t.CodeToText(text, U("Priority:x"), 3);
    EXPECT_EQ(Utf8(text), "Priority=3");
    EXPECT_EQ(t.TextToCode(U("Priority:x"), U("High")), 2);
    t.ValueToText(text, U("Location"), TwValueHolder());
    EXPECT_EQ(Utf8(text), "Location");
    // The copy takes the class name along and reaches the installed services just as the original
    // does.
    const auto copy = t.Clone();
    copy->GetValueTexts(texts, U("Categories"));
    EXPECT_EQ(Utf8(texts[0]), "TwEvent");
}

}  // namespace
