// Fixtures of the browser tests: a small task class {Uid, Title, Categories
// (split text), Due (optional date)} held in a value list, a class without
// Uid, and a row-model listener that records every notice.
#pragma once

#include <array>
#include <ostream>
#include <utility>
#include <cstdint>
#include <string>
#include <vector>

#include "client/session/TwBrowserRowModel.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"
#include "platform/tools/string.h"

namespace browser_test {

// Builds the data and the expected output for row-model tests. Properties ties member names to
// value types, so the model can group and sort records by names given as strings. AddTask fills a
// list with records and Keys builds the sort keys. NoticeRecorder then collects what the model
// announces, while RowTexts flattens the model's current rows into strings that a test can compare
// in one step.
inline TwNamedObject* OptionalDate() { return GetOptionalType(GetDateType()); }

struct TestTask : TwStruct<TestTask> {
    static constexpr const char16_t* kClassName = u"TestBrowserTask";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TestTask> Properties() {
        // The rows have static storage, so they outlive the call that returns the table.
        static constexpr std::array rows{
            TwStructMember<&TestTask::Uid>(u"Uid", &GetUStringType),
            TwStructMember<&TestTask::Title>(u"Title", &GetUStringType),
            TwStructMember<&TestTask::Categories>(u"Categories", &GetSplitUStringType),
            TwStructMember<&TestTask::Due>(u"Due", &OptionalDate),
        };
        return rows;
    }

    binding::UString Uid;
    binding::UString Title;
    binding::UString Categories;
    // Wraps the same GetDateType that OptionalDate wraps for the row in Properties; a change of
    // type has to be made in both places.
    TwOptionalMember<tools::Date, GetDateType> Due;
};
using TestTaskList = TwStructList<TestTask>;

// The same without Uid.
struct TestNote : TwStruct<TestNote> {
    static constexpr const char16_t* kClassName = u"TestBrowserNote";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<TestNote> Properties() {
        static constexpr std::array rows{
            TwStructMember<&TestNote::Title>(u"Title", &GetUStringType),
        };
        return rows;
    }

    binding::UString Title;
};
using TestNoteList = TwStructList<TestNote>;

// Due is left untouched; a test that needs a date sets it through the returned pointer.
inline TestTask* AddTask(TestTaskList& list, std::u16string_view uid, std::u16string_view title,
                         std::u16string_view categories = u"") {
    TestTask* task = list.Append();
    task->Uid = binding::UString(uid);
    task->Title = binding::UString(title);
    task->Categories = binding::UString(categories);
    return task;
}

// Entries keep the order given: {{u"Categories", true}, {u"Title", false}} becomes two keys with
// Ascending 1, then 0.
inline TwSortInfxList Keys(std::initializer_list<std::pair<const char16_t*, bool>> keys) {
    TwSortInfxList list;
    for (const auto& [name, ascending] : keys) {
        TwSortInfx* key = list.Append();
        key->PropertyName = binding::UString(name);
        key->Ascending = ascending ? 1 : 0;
    }
    return list;
}

struct Notice {
    uint16_t index;
    uint16_t count;
    uint16_t kind;
    bool moving;
    // Leaves out moving, so {0, 1, 2, true} equals {0, 1, 2, false}; a test that cares about moves
    // must check that field itself.
    bool operator==(const Notice& other) const {
        return index == other.index && count == other.count && kind == other.kind;
    }
};
inline std::ostream& operator<<(std::ostream& out, const Notice& notice) {
    return out << "(" << notice.index << ", " << notice.count << ", " << notice.kind << ")";
}

class NoticeRecorder final : public TwBrowserRowModelListener {
public:
    explicit NoticeRecorder(const TwBrowserRowModel* model = nullptr) : model_(model) {}
    void RowsChanged(uint16_t index, uint16_t count, uint16_t kind) override {
        // The model is asked during the callback, because its moving state may have changed by the
        // time a test looks. Without a model, moving is false.
        notices.push_back({index, count, kind, model_ != nullptr && model_->IsMovingItem()});
    }
    // Leaves the list empty, so the next call returns only notices that came in between.
    std::vector<Notice> Take() { return std::exchange(notices, {}); }

    std::vector<Notice> notices;

private:
    // Not owned; when set, it must stay alive as long as notices can arrive.
    const TwBrowserRowModel* model_;
};

// The title of each row: an item's title, a group's key value in brackets.
inline std::vector<std::string> RowTexts(const TwBrowserRowModel& model) {
    std::vector<std::string> texts;
    for (uint16_t row = 0; row < model.GetRowCount(); ++row) {
        const TwBrowserRowNode* node = model.GetNode(row);
        if (model.IsGroupRow(row)) {
            // Levels count from 1, so a group at level 2 shows keyValues[1], its own key and not
            // its parent's.
            const TwValueHolder& value = node->keyValues[node->level - 1];
            binding::UString text;
            if (ExtractUString(value, text)) {
                texts.push_back("[" + binding::Narrow(text) + "]");
            } else if (value.GetType() == GetStringType()) {
                texts.push_back("[" + std::string(static_cast<const tools::String*>(value.GetValue())->str()) + "]");
            } else {
                texts.push_back("[?]");
            }
        } else {
            // The cast is unchecked: item rows must come from a TestTaskList, not a TestNoteList.
            texts.push_back(binding::Narrow(static_cast<const TestTask*>(node->item)->Title));
        }
    }
    return texts;
}

}  // namespace browser_test
