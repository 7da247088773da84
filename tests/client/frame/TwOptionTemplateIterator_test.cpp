// Templates of a kind, the environment's before the configuration's; the
// style and filter menus built from them; the shared item-id counter.
#include "client/frame/TwOptionTemplateIterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/frame/TwMenuItemIdCounter.h"
#include "client/frame/TwTemplateMenus.h"
#include "client/options/TwNamedOptions.h"
#include "platform/gui/menu.h"
#include "running_options_fixture.h"

namespace {

using binding::Narrow;
using binding::UString;

// The item-id counter is reached through static calls and so outlives a test. The fixture
// therefore adds a reset of it to what the running options already undo.
class TwOptionTemplateIteratorTest : public frame_test::RunningOptionsFixture {
protected:
    void TearDown() override {
        // 0xFFFF stands for a counter that has handed out nothing, so the next id is 5000 again.
        // Without this, the ids a later test sees would depend on the tests that ran before it.
        TwMenuItemIdCounter::SetForTest(0xFFFF);
        RunningOptionsFixture::TearDown();
    }

    // Starts over with First(), so it can be called again on an iterator that has been moved or
    // whose lists have changed. It leaves the iterator at its end, with no current template, and a
    // test that needs a position must call Find() afterwards.
    static std::vector<std::string> Names(TwOptionTemplateIterator& it) {
        std::vector<std::string> names;
        for (const TwNamedOptions* t = it.First(); t != nullptr; t = it.Next()) names.push_back(Narrow(t->Name));
        return names;
    }
};

TEST_F(TwOptionTemplateIteratorTest, EnvironmentListFirstThenConfiguration) {
    TwOptionTemplateIterator styles(events, &Options(), u"EventStyle");
    // The first two names come from the environment's own list, the third from the configuration.
    // The iterator runs from one into the other without a gap.
    EXPECT_EQ(Names(styles), (std::vector<std::string>{"Style one", "Style two", "Global style"}));
    EXPECT_EQ(styles.Next(), nullptr);  // stays at the end
    EXPECT_EQ(styles.Current(), nullptr);

    // An empty environment list starts with the configuration's.
    TwOptionTemplateIterator otherStyles(other, &Options(), u"EventStyle");
    EXPECT_EQ(Names(otherStyles), (std::vector<std::string>{"Global style"}));
    TwOptionTemplateIterator none(other, &Options(), u"TaskStyle");
    EXPECT_EQ(none.First(), nullptr);
    // A kind name that matches nothing gives an empty iteration, just like a kind without
    // templates, so callers need no separate check.
    TwOptionTemplateIterator unknown(events, &Options(), u"Nonsense");
    EXPECT_EQ(unknown.First(), nullptr);
}

TEST_F(TwOptionTemplateIteratorTest, FindByUidAndName) {
    TwRunningOptionsState state(nullptr, *events);
    // Built from a running state instead of an options pair, the iterator still reaches the
    // configuration's templates: the global style is found below by uid and by name.
    TwOptionTemplateIterator styles(state, u"EventStyle");
    const UString globalUid = Options().Templates.EventStyleOptionsTemplates.At(0)->Uid;
    EXPECT_EQ(styles.Find(style2->Uid), style2);
    EXPECT_EQ(styles.FindByName(u"Global style")->Uid, globalUid);
    EXPECT_EQ(styles.Find(u"missing"), nullptr);
    EXPECT_EQ(FindTemplate(state, u"EventStyle", globalUid)->Name, UString(u"Global style"));
    // The uid exists, but among the event styles. The kind limits the search, so the same uid
    // asked for as a filter gives null.
    EXPECT_EQ(FindTemplate(state, u"EventFilter", style1->Uid), nullptr);  // another kind
}

TEST_F(TwOptionTemplateIteratorTest, AppendAndRemoveTemplates) {
    TwOptionTemplateIterator styles(events, &Options(), u"EventStyle");
    // The flag picks the list: true appends to the environment's, false to the configuration's.
    // That is why "Made" comes before "Global style" below and "Made global" after it, although
    // the two were appended one after the other.
    TwNamedOptions* made = styles.AppendTemplate(true);
    ASSERT_NE(made, nullptr);
    made->Name = u"Made";
    TwNamedOptions* global = styles.AppendTemplate(false);
    ASSERT_NE(global, nullptr);
    global->Name = u"Made global";
    EXPECT_EQ(Names(styles), (std::vector<std::string>{"Style one", "Style two", "Made", "Global style", "Made global"}));

    // Find() also moves the iterator onto what it finds, and RemoveCurrent() works on that
    // position. After the removal the current template is the one that followed: with "Style two"
    // gone from index 1, "Made" moves up into its place.
    ASSERT_NE(styles.Find(style2->Uid), nullptr);
    styles.RemoveCurrent();
    EXPECT_EQ(Narrow(styles.Current()->Name), "Made");
    EXPECT_EQ(Names(styles), (std::vector<std::string>{"Style one", "Made", "Global style", "Made global"}));
}

TEST_F(TwOptionTemplateIteratorTest, StyleAndFilterMenusUseConsecutiveIds) {
    TwMenuItemIdCounter::SetForTest(0xFFFF);
    TwRunningOptionsState state(nullptr, *events);
    // The order of these two calls matters, since both menus draw from the one counter: the styles
    // take 5000 to 5003, so the filters start at 5004.
    std::unique_ptr<gui::Menu> styles = CreateStyleMenu(state, u"Event");
    std::unique_ptr<gui::Menu> filters = CreateFilterMenu(state, u"Event");

    struct Row {
        uint16_t id;
        std::string label, command;
    };
    auto rows = [](const gui::Menu& menu) {
        std::vector<Row> out;
        for (uint16_t pos = 0; pos < menu.GetItemCount(); ++pos) {
            // Position gives the id, and the id gives text and command. The row with id 0
            // therefore reads back with both empty, and it uses up no number of the counter.
            const uint16_t id = menu.GetItemId(pos);
            out.push_back({id, menu.GetItemText(id), menu.GetItemCommand(id)});
        }
        return out;
    };
    const std::string base = ".rox:tw/templates/";
    const UString globalUid = Options().Templates.EventStyleOptionsTemplates.At(0)->Uid;
    const std::vector<Row> styleRows = rows(*styles);
    const std::vector<Row> wantStyles = {
        {5000, "Style one", base + "EventStyle/" + Narrow(style1->Uid)},
        {5001, "Style two", base + "EventStyle/" + Narrow(style2->Uid)},
        {5002, "Global style", base + "EventStyle/" + Narrow(globalUid)},
        {0, "", ""},
        {5003, "Edit Views...", ".rox:tw/editviews"},
    };
    const std::vector<Row> filterRows = rows(*filters);
    // The command that drops the filter names the kind but no uid, which tells it apart from the
    // command of a real filter.
    const std::vector<Row> wantFilters = {
        {5004, "Work", base + "EventFilter/" + Narrow(filter->Uid)},
        {0, "", ""},
        {5005, "No Filter", base + "EventFilter"},
        {5006, "Edit Filters...", ".rox:tw/editfilters"},
    };
    for (const auto& [got, want] : {std::pair{&styleRows, &wantStyles}, std::pair{&filterRows, &wantFilters}}) {
        // Must be an ASSERT: the loop below indexes both vectors with the size of the first.
        ASSERT_EQ(got->size(), want->size());
        for (size_t i = 0; i < got->size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ((*got)[i].id, (*want)[i].id);
            EXPECT_EQ((*got)[i].label, (*want)[i].label);
            EXPECT_EQ((*got)[i].command, (*want)[i].command);
        }
    }
}

TEST_F(TwOptionTemplateIteratorTest, ItemIdsNeverReachTheNoItemAnswer) {
    // 0xFFFF is what a menu answers for "no item", so it must not become an id. From 0xFFFD the
    // counter gives 0xFFFE, then skips 0xFFFF and starts again at 5000.
    TwMenuItemIdCounter::SetForTest(0xFFFD);
    EXPECT_EQ(TwMenuItemIdCounter::Next(), 0xFFFE);
    EXPECT_EQ(TwMenuItemIdCounter::Next(), 5000);
    EXPECT_EQ(TwMenuItemIdCounter::Next(), 5001);
    TwMenuItemIdCounter::SetForTest(0xFFFF);  // none handed out yet
    EXPECT_EQ(TwMenuItemIdCounter::Next(), 5000);
}

}  // namespace
