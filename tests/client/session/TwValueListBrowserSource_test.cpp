// The value-list source: what it reports for inserts, removals and updates,
// and when; the rows it hands out by index and finds by identity.
#include "client/session/TwValueListBrowserSource.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "browser_test_support.h"
#include "core/values/TwPropertyName.h"

using namespace browser_test;
namespace change = TwBrowserChange;

namespace {

// Records the notices a value-list source sends while tests insert, remove and update rows of a
// three-task list. Each notice is stored before the optional callback runs, and the callback looks
// at the list from inside the notice. That is how the tests prove the order: removal and the first
// update notice come before the list changes, the second update notice after it.
class SourceRecorder final : public TwBrowserSourceListener {
public:
    void SourceChanged(uint16_t index, uint16_t count, uint16_t kind) override {
        notices.push_back({index, count, kind, false});
        if (onNotice) onNotice(index, kind);
    }
    std::vector<Notice> notices;
    std::function<void(uint16_t, uint16_t)> onNotice;
};

class ValueListSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddTask(list_, u"1", u"A", u"a");
        AddTask(list_, u"2", u"B", u"b");
        AddTask(list_, u"3", u"C", u"c");
        source_.SetListener(&recorder_);
    }
    TestTaskList list_;
    // The source works on list_ itself, so the tests can check its effects directly in the list.
    TwValueListBrowserSource source_{&list_};
    SourceRecorder recorder_;
};

TEST_F(ValueListSourceTest, RowsByIndexAndIdentity) {
    EXPECT_EQ(source_.GetRowCount(), 3);
    EXPECT_EQ(source_.GetRowClass(), TestTask::Class());
    EXPECT_EQ(source_.GetRow(1), list_.At(1));
    EXPECT_EQ(source_.GetRow(3), nullptr);
    EXPECT_EQ(source_.IndexOf(list_.At(2)), 2);
    TestTask copy = *list_.At(2);
    // The copy has equal values but another address, and rows are found by address.
    EXPECT_EQ(source_.IndexOf(&copy), TwBrowserDataSource::kNone);
    EXPECT_TRUE(source_.CanChangeRow(0));
    EXPECT_TRUE(source_.CanRemoveRow(0));
    EXPECT_TRUE(source_.IsCellEditable(1, 0));
}

TEST_F(ValueListSourceTest, InsertReportsTheNewLastRow) {
    TestTask data;
    data.Uid = u"4";
    data.Title = u"D";
    // Categories is set but left out of names, so its value must not reach the new row.
    data.Categories = u"d";
    TwPropertyNameList names;
    names.Append()->PropertyName = u"Title";
    names.Append()->PropertyName = u"Uid";
    source_.InsertRow(data, names);
    EXPECT_EQ(recorder_.notices, (std::vector<Notice>{{3, 1, change::kInserted, false}}));
    ASSERT_EQ(list_.Count(), 4);
    EXPECT_EQ(list_.At(3)->Title, u"D");
    EXPECT_EQ(list_.At(3)->Uid, u"4");
    EXPECT_EQ(list_.At(3)->Categories, u"");  // not named
}

TEST_F(ValueListSourceTest, RemovalIsReportedWhileTheRowExists) {
    const TestTask* second = list_.At(1);
    recorder_.onNotice = [&](uint16_t index, uint16_t) {
        // The count is still 3 inside the notice, so a listener can still read the row that is
        // about to go.
        EXPECT_EQ(source_.GetRowCount(), 3);
        EXPECT_EQ(source_.GetRow(index), second);
    };
    source_.RemoveRow(1);
    EXPECT_EQ(recorder_.notices, (std::vector<Notice>{{1, 1, change::kRemoving, false}}));
    EXPECT_EQ(list_.Count(), 2);
    // Two rows are left, so index 5 is out of range: nothing is removed and no notice is sent.
    source_.RemoveRow(5);
    EXPECT_EQ(recorder_.notices.size(), 1u);
}

TEST_F(ValueListSourceTest, OnlyARealUpdateIsReported) {
    TestTask same = *list_.At(0);
    // Writing back equal values sends neither of the two notices.
    source_.UpdateRow(0, same);
    EXPECT_TRUE(recorder_.notices.empty());

    TestTask changed = same;
    changed.Title = u"Z";
    recorder_.onNotice = [&](uint16_t, uint16_t kind) {
        // The first notice still sees the old title "A", the second already the new "Z".
        EXPECT_EQ(list_.At(0)->Title, kind == change::kChanging ? u"A" : u"Z");
    };
    source_.UpdateRow(0, changed);
    EXPECT_EQ(recorder_.notices,
              (std::vector<Notice>{{0, 1, change::kChanging, false}, {0, 1, change::kChanged, false}}));
}

}  // namespace
