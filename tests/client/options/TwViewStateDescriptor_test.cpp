/*
 * Checks how a view state takes its selection: from a list, from one uid, and by name from a
 * descriptor of another class. Each test sets the state through those calls, then reads
 * SelectedUids back as narrow strings, in stored order, and compares it and Container with the
 * expected values.
 */
#include "client/options/TwViewStateDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/options/TwEventViewStateDescriptor.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

namespace {

using binding::UString;
using Names = std::vector<std::string>;

Names Selected(const TwViewStateDescriptor& state) {
    Names out;
    for (uint16_t i = 0; i < state.SelectedUids.Count(); ++i)
        out.push_back(binding::Narrow(*static_cast<const UString*>(state.SelectedUids[i])));
    return out;
}

TEST(TwViewStateDescriptor, ASelectionListIsKeptLastFirst) {
    TwViewStateDescriptor state;
    const std::vector<UString> uids{UString(u"a"), UString(u"b"), UString(u"c")};
    state.SetSelectionList(uids, UString(u"Tasks"));
    EXPECT_EQ(Selected(state), (Names{"c", "b", "a"}));
    EXPECT_EQ(binding::Narrow(state.Container), "Tasks");

    // An empty list still sets the container, but the uids of the earlier call stay, so a caller
    // cannot clear the selection this way.
    state.SetSelectionList({}, UString(u"Events"));
    EXPECT_EQ(Selected(state), (Names{"c", "b", "a"}));
    EXPECT_EQ(binding::Narrow(state.Container), "Events");

    state.SetSelectionList(std::vector<UString>{UString(u"d")}, UString(u"Tasks"));
    EXPECT_EQ(Selected(state), (Names{"d"}));
}

TEST(TwViewStateDescriptor, ASelectionReplacesTheWholeList) {
    TwViewStateDescriptor state;
    state.SetSelectionList(std::vector<UString>{UString(u"a"), UString(u"b")}, UString(u"Tasks"));
    state.SetSelection(UString(u"x"), UString(u"Events"));
    EXPECT_EQ(Selected(state), (Names{"x"}));
    EXPECT_EQ(binding::Narrow(state.Container), "Events");
}

TEST(TwViewStateDescriptor, AnEventViewTakesOnlyTheSelectionByName) {
    TwViewStateDescriptor plain;
    plain.SetSelection(UString(u"x"), UString(u"Events"));
    TwEventViewStateDescriptor event;
    const tools::Date day(2024, 5, 6);
    event.CurrentDay = day;
    event.ShownDays.Insert(0, &day);
    // The days are set before the assignment, so one that cleared or replaced them would show:
    // CurrentDay stays as set and ShownDays keeps its one entry while the uid and the container
    // come over.
    event.AssignByName(plain);
    EXPECT_EQ(Selected(event), (Names{"x"}));
    EXPECT_EQ(binding::Narrow(event.Container), "Events");
    EXPECT_EQ(event.CurrentDay, day);
    EXPECT_EQ(event.ShownDays.Count(), 1);
    EXPECT_EQ(event.SelectedDays.Count(), 0);
}

}  // namespace
