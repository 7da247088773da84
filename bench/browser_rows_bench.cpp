// Browser rows at the most a browser holds: 65,534 value-list items grouped
// by one of 16 categories and sorted by title, re-sorted by the row model as
// a browser does it (ApplySortAndGrouping on the model that holds the rows:
// freeing the old tree and rows is part of the run), sorted the first time
// by a new model (no text met before), and 1,000 items inserted into a model
// of 64,534 (so it ends at 65,534: rows and source indexes are 16-bit, 0xFFFF
// meaning none), and re-sorted by another column (places, texts the sort has
// not met) as a click on its header does, back and forth between title and
// place. Beside it the same rows as a Qt user keeps them: a
// QStandardItemModel with a key column holding category and title, sorted by
// a default QSortFilterProxyModel, re-sorted by invalidate() and a rowCount()
// that makes it sort (its old mapping freed in the run too), sorted the first
// time by sort() on a new proxy, sort() on the other key column (category
// and place) as a header click, then 1,000 insertRow calls on the source
// model (the proxy sorts them in dynamically). The sides are timed by the
// thread's CPU time.
//
// Our rows show in two forms: groups closed (a fresh browser's state) and
// groups open, where every item has a row as every Qt row does; with 16
// group rows the open form holds 65,518 items so no row index reaches 0xFFFF.
//
// The sides run in turn in blocks; after them each side's last rows are
// compared item by item: the tree's items in order (category, title) must be
// the proxy's rows. TW_BENCH_BREAK=1 moves one of Qt's rows to prove it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
#include "client/session/TwBrowserRowModel.h"
#include "client/session/TwValueListBrowserSource.h"
#include "client/options/TwOpenGroupInfo.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwSortInfx.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/binding/ustring.h"
#include "platform/tools/string.h"

namespace {

constexpr uint16_t kItems = 65534;
constexpr uint16_t kInserted = 1000;
constexpr uint16_t kCategories = 16;
constexpr uint16_t kOpenItems = 0xFFFF - kCategories - 1;  // 65,518: every row fits

struct BenchTask : TwStruct<BenchTask> {
    static constexpr const char16_t* kClassName = u"BenchBrowserTask";
    static constexpr uint32_t kClassVersion = 0;
    static TwStructTable<BenchTask> Properties() {
        static constexpr std::array rows{
            TwStructMember<&BenchTask::Uid>(u"Uid", &GetUStringType),
            TwStructMember<&BenchTask::Title>(u"Title", &GetUStringType),
            TwStructMember<&BenchTask::Categories>(u"Categories", &GetSplitUStringType),
            TwStructMember<&BenchTask::Place>(u"Place", &GetUStringType),
        };
        return rows;
    }
    binding::UString Uid;
    binding::UString Title;
    binding::UString Categories;
    binding::UString Place;
};
using BenchTaskList = TwStructList<BenchTask>;

// Item n: a scattered title and one of the categories.
std::string TitleOf(uint32_t n) { return "Task " + std::to_string((n * 7919u) % 100000u + 100000u); }
std::string CategoryOf(uint32_t n) { return "Category " + std::to_string(10 + (n * 31u) % kCategories); }
// A second column, in another order than the titles, no two alike.
std::string PlaceOf(uint32_t n) { return "Room " + std::to_string((n * 4391u) % 100000u + 300000u); }

void Fill(BenchTaskList& list, uint32_t first, uint32_t count) {
    for (uint32_t n = first; n < first + count; ++n) {
        BenchTask* task = list.Append();
        task->Uid = binding::Wide("uid-" + std::to_string(n));
        task->Title = binding::Wide(TitleOf(n));
        task->Categories = binding::Wide(CategoryOf(n));
        task->Place = binding::Wide(PlaceOf(n));
    }
}

TwSortInfxList Key(const char16_t* name) {
    TwSortInfxList keys;
    TwSortInfx* key = keys.Append();
    key->PropertyName = binding::UString(name);
    key->Ascending = 1;
    return keys;
}

struct Rows {
    Rows(uint32_t count, bool open) {
        Fill(list, 0, count);
        if (open) {
            for (uint32_t c = 0; c < kCategories; ++c) {
                TwOpenGroupInfo* entry = openGroups.Append();
                const tools::String value(CategoryOf(c));
                entry->GroupValue.SetValue(&value, GetStringType());
                entry->Level = 1;
            }
        }
    }
    // A model with the keys set, not yet sorted.
    std::unique_ptr<TwBrowserRowModel> Make() {
        auto model = std::make_unique<TwBrowserRowModel>(&source);
        model->SetOpenGroups(&openGroups);
        model->SetGrouping(Key(u"Categories"));
        model->SetSorting(Key(u"Title"));
        return model;
    }
    std::unique_ptr<TwBrowserRowModel> Apply() {
        std::unique_ptr<TwBrowserRowModel> model = Make();
        model->ApplySortAndGrouping();
        return model;
    }
    BenchTaskList list;
    TwValueListBrowserSource source{&list};
    TwOpenGroupInfoList openGroups;
};

// Qt's side as a user writes it: the category, the title and a key column
// holding both, which a default QSortFilterProxyModel sorts; with places,
// the place and a key column of category and place after them.
QList<QStandardItem*> QtRow(uint32_t n, bool places = false) {
    const QString category = QString::fromStdString(CategoryOf(n));
    const QString title = QString::fromStdString(TitleOf(n));
    auto categoryItem = std::make_unique<QStandardItem>(category);
    auto titleItem = std::make_unique<QStandardItem>(title);
    auto keyItem = std::make_unique<QStandardItem>(category + QLatin1Char('\t') + title);
    QList<QStandardItem*> row{categoryItem.release(), titleItem.release(), keyItem.release()};
    if (places) {
        const QString place = QString::fromStdString(PlaceOf(n));
        row.append(std::make_unique<QStandardItem>(place).release());
        row.append(std::make_unique<QStandardItem>(category + QLatin1Char('\t') + place).release());
    }
    return row;
}

constexpr int kKeyColumn = 2;
constexpr int kPlaceKeyColumn = 4;

void FillQt(QStandardItemModel& model, uint32_t first, uint32_t count, bool places = false) {
    for (uint32_t n = first; n < first + count; ++n) model.appendRow(QtRow(n, places));
}

// ---- both sides' orders ----

using Entry = std::pair<std::string, std::string>;  // (category, title)

// Our items in tree order, whether their groups are open or not; a group's
// value must be its items' category.
std::vector<Entry> OurOrder(const TwBrowserRowModel& model, std::string& why) {
    std::vector<Entry> out;
    for (const auto& group : model.GetRoot().children) {
        const TwValueHolder& value = group->keyValues.at(0);
        if (value.GetType() != GetStringType()) {
            why = "a group value is not a text";
            return out;
        }
        const std::string category(static_cast<const tools::String*>(value.GetValue())->view());
        for (const auto& node : group->children) {
            const auto* task = static_cast<const BenchTask*>(node->item);
            out.emplace_back(binding::Narrow(task->Categories), binding::Narrow(task->Title));
            if (out.back().first != category) why = "item " + out.back().second + " is in group " + category;
        }
    }
    return out;
}

std::vector<Entry> QtOrder(const QSortFilterProxyModel& proxy) {
    std::vector<Entry> out;
    out.reserve(static_cast<size_t>(proxy.rowCount()));
    for (int row = 0; row < proxy.rowCount(); ++row) {
        out.emplace_back(proxy.index(row, 0).data().toString().toStdString(),
                         proxy.index(row, 1).data().toString().toStdString());
    }
    return out;
}

// The first row where the two orders differ; empty when they agree.
std::string Difference(const std::vector<Entry>& ours, const std::vector<Entry>& qt) {
    const size_t common = std::min(ours.size(), qt.size());
    for (size_t row = 0; row < common; ++row) {
        if (ours[row] != qt[row]) {
            return "item " + std::to_string(row) + ": ours " + ours[row].first + "/" + ours[row].second + ", Qt " +
                   qt[row].first + "/" + qt[row].second;
        }
    }
    if (ours.size() != qt.size()) return std::to_string(ours.size()) + " items, Qt " + std::to_string(qt.size());
    return {};
}

// One row of the table: our form against Qt over the same items, re-sorted,
// sorted the first time or with the last 1,000 inserted into the sorted
// rest, or re-sorted by the other column than the run before (title, then
// place), as a click on a column's header does. Each side's last run leaves
// its rows, compared item by item.
enum class Run { kReSort, kFirstSort, kInsert, kOtherColumn };

struct RowCase {
    const char* label;
    bool open;
    Run run;
};

std::string CompareRows(const RowCase& c, const TwBrowserRowModel& model, const QSortFilterProxyModel& proxy) {
    const uint32_t count = c.open ? kOpenItems : kItems;
    std::string why;
    const std::vector<Entry> ours = OurOrder(model, why);
    if (!why.empty()) return why;
    std::vector<Entry> qt = QtOrder(proxy);
    if (bench::Broken() && qt.size() > 2) std::swap(qt[qt.size() / 2], qt.back());
    why = Difference(ours, qt);
    if (why.empty() && ours.size() != count) why = std::to_string(ours.size()) + " items, not " + std::to_string(count);
    const uint32_t rowsWanted = c.open ? count + kCategories : kCategories;
    if (why.empty() && model.GetRowCount() != rowsWanted)
        why = std::to_string(model.GetRowCount()) + " rows, not " + std::to_string(rowsWanted);
    return why;
}

bench::Timing RunCase(const RowCase& c, bool quick, bench::RatioTable& table) {
    const uint32_t count = c.open ? kOpenItems : kItems;
    const bool insert = c.run == Run::kInsert;
    const uint32_t first = insert ? count - kInserted : count;
    BenchTaskList made;
    Fill(made, first, kInserted);
    const TwPropertyNameList all;
    std::unique_ptr<Rows> rows;
    std::unique_ptr<TwBrowserRowModel> model;
    bool byPlace = false, qtByPlace = false;  // whether the last run sorted by place
    bench::Side ours;
    if (insert) {
        ours.prepare = [&] {
            model.reset();
            rows = std::make_unique<Rows>(first, c.open);
            model = rows->Apply();
        };
        // Through the source, as rows arrive from a server or a list: the
        // model's own InsertRow would also open the new item's group.
        ours.run = [&] {
            for (uint16_t i = 0; i < kInserted; ++i) rows->source.InsertRow(*made.At(i), all);
        };
    } else if (c.run == Run::kFirstSort) {
        rows = std::make_unique<Rows>(count, c.open);
        ours.prepare = [&] {
            model.reset();
            model = rows->Make();
        };
        ours.run = [&] { model->ApplySortAndGrouping(); };
    } else if (c.run == Run::kOtherColumn) {
        rows = std::make_unique<Rows>(count, c.open);
        model = rows->Apply();
        ours.run = [&] {
            byPlace = !byPlace;
            model->SetSorting(Key(byPlace ? u"Place" : u"Title"));
            model->ApplySortAndGrouping();
        };
    } else {
        rows = std::make_unique<Rows>(count, c.open);
        model = rows->Apply();
        ours.run = [&] { model->ApplySortAndGrouping(); };
    }
    std::unique_ptr<QStandardItemModel> items;
    std::unique_ptr<QSortFilterProxyModel> proxy;
    bench::Side qt;
    if (insert) {
        qt.prepare = [&] {
            proxy.reset();
            items = std::make_unique<QStandardItemModel>();
            FillQt(*items, 0, first);
            proxy = std::make_unique<QSortFilterProxyModel>();
            proxy->setSourceModel(items.get());
            proxy->sort(kKeyColumn);
        };
        qt.run = [&] {
            for (uint32_t n = first; n < count; ++n) items->insertRow(items->rowCount(), QtRow(n));
        };
    } else if (c.run == Run::kFirstSort) {
        items = std::make_unique<QStandardItemModel>();
        FillQt(*items, 0, count);
        qt.prepare = [&] {
            proxy.reset();
            proxy = std::make_unique<QSortFilterProxyModel>();
            proxy->setSourceModel(items.get());
        };
        qt.run = [&] {
            proxy->sort(kKeyColumn);
            (void)proxy->rowCount();
        };
    } else if (c.run == Run::kOtherColumn) {
        items = std::make_unique<QStandardItemModel>();
        FillQt(*items, 0, count, true);
        proxy = std::make_unique<QSortFilterProxyModel>();
        proxy->setSourceModel(items.get());
        proxy->sort(kKeyColumn);
        qt.run = [&] {
            qtByPlace = !qtByPlace;
            proxy->sort(qtByPlace ? kPlaceKeyColumn : kKeyColumn);
            (void)proxy->rowCount();
        };
    } else {
        items = std::make_unique<QStandardItemModel>();
        FillQt(*items, 0, count);
        proxy = std::make_unique<QSortFilterProxyModel>();
        proxy->setSourceModel(items.get());
        proxy->sort(kKeyColumn);
        qt.run = [&] {
            proxy->invalidate();
            (void)proxy->rowCount();
        };
    }
    const bench::Timing timing = bench::Interleave(ours, qt, {quick, 0, 0, true});
    // Both sides ran as often, so both last sorted by one column.
    table.Add(c.label, timing,
              byPlace != qtByPlace ? "the sides last sorted by other columns" : CompareRows(c, *model, *proxy));
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, true)) return 1;
    bench::RatioTable table("bench_browser_rows", "Qt proxy");
    const RowCase cases[] = {
        {"re-sort 65,534, groups closed", false, Run::kReSort},
        {"re-sort 65,518, groups open", true, Run::kReSort},
        {"re-sort 65,518 by another column, open", true, Run::kOtherColumn},
        {"first sort 65,518, groups open", true, Run::kFirstSort},
        {"insert 1000 into 64,534, groups closed", false, Run::kInsert},
        {"insert 1000 into 64,518, groups open", true, Run::kInsert},
    };
    double openRatio = 0, otherRatio = 0;
    for (const RowCase& c : cases) {
        const bench::Timing timing = RunCase(c, quick, table);
        if (c.open && c.run == Run::kReSort) openRatio = bench::SpreadOf(timing.ratios).median;
        if (c.run == Run::kOtherColumn) otherRatio = bench::SpreadOf(timing.ratios).median;
    }
    table.Print();
    constexpr double kGoal = 0.5;
    std::printf("re-sort with groups open: median %.2fx the Qt proxy's CPU (goal: at most %.1fx): %s\n", openRatio,
                kGoal, bench::Met(openRatio <= kGoal));
    std::printf("re-sort by another column: median %.2fx the Qt proxy's CPU (goal: at most %.1fx): %s\n", otherRatio,
                kGoal, bench::Met(otherRatio <= kGoal));
    benchmark::Shutdown();
    return bench::ExitStatus(table.AllMatched());
}
