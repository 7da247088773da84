// Browser rows at the most a browser holds: 65,534 value-list items grouped
// by one of 16 categories and sorted by title, made into rows by the row
// model (ApplySortAndGrouping), and 1,000 items inserted into a model of
// 64,534 (so it ends at 65,534: rows and source indexes are 16-bit, 0xFFFF
// meaning none). Beside it the same rows in Qt's models: a
// QSortFilterProxyModel over a QStandardItemModel sorting (category, title),
// then 1,000 insertRow calls on the source model with dynamic sorting.
//
// Our rows show in two forms: groups closed (a fresh browser's state) and
// groups open, where every item has a row as every Qt row does; with 16
// group rows the open form holds 65,518 items so no row index reaches 0xFFFF.
//
// Before anything is timed, each of our forms, sorted and after the
// insertions, is checked item by item against Qt's proxy over the same items:
// the tree's items in order (category, title) must be the proxy's rows. The
// rows of both sides run interleaved in one run; the summary gives our time
// over Qt's per row and the goal.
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
        };
        return rows;
    }
    binding::UString Uid;
    binding::UString Title;
    binding::UString Categories;
};
using BenchTaskList = TwStructList<BenchTask>;

// Item n: a scattered title and one of the categories.
std::string TitleOf(uint32_t n) { return "Task " + std::to_string((n * 7919u) % 100000u + 100000u); }
std::string CategoryOf(uint32_t n) { return "Category " + std::to_string(10 + (n * 31u) % kCategories); }

void Fill(BenchTaskList& list, uint32_t first, uint32_t count) {
    for (uint32_t n = first; n < first + count; ++n) {
        BenchTask* task = list.Append();
        task->Uid = binding::Wide("uid-" + std::to_string(n));
        task->Title = binding::Wide(TitleOf(n));
        task->Categories = binding::Wide(CategoryOf(n));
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
    std::unique_ptr<TwBrowserRowModel> Apply() {
        auto model = std::make_unique<TwBrowserRowModel>(&source);
        model->SetOpenGroups(&openGroups);
        model->SetGrouping(Key(u"Categories"));
        model->SetSorting(Key(u"Title"));
        model->ApplySortAndGrouping();
        return model;
    }
    BenchTaskList list;
    TwValueListBrowserSource source{&list};
    TwOpenGroupInfoList openGroups;
};

void RowModelApply(benchmark::State& state, bool open) {
    Rows rows(open ? kOpenItems : kItems, open);
    for (auto _ : state) {
        std::unique_ptr<TwBrowserRowModel> model = rows.Apply();
        benchmark::DoNotOptimize(model->GetRowCount());
    }
}

void RowModelInsert1000(benchmark::State& state, bool open) {
    const uint32_t before = (open ? kOpenItems : kItems) - kInserted;
    BenchTaskList made;
    Fill(made, before, kInserted);
    const TwPropertyNameList all;
    // Made and dropped outside the time.
    std::unique_ptr<Rows> rows;
    std::unique_ptr<TwBrowserRowModel> model;
    for (auto _ : state) {
        state.PauseTiming();
        model.reset();
        rows = std::make_unique<Rows>(before, open);
        model = rows->Apply();
        state.ResumeTiming();
        // Through the source, as rows arrive from a server or a list: the
        // model's own InsertRow would also open the new item's group.
        for (uint16_t i = 0; i < kInserted; ++i) rows->source.InsertRow(*made.At(i), all);
        benchmark::DoNotOptimize(model->GetRowCount());
    }
}

// The peer: (category, title) order in one proxy.
class CategoryTitleProxy final : public QSortFilterProxyModel {
protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QAbstractItemModel* model = sourceModel();
        const int byCategory = QString::compare(model->index(left.row(), 0).data().toString(),
                                                model->index(right.row(), 0).data().toString());
        if (byCategory != 0) return byCategory < 0;
        return QString::compare(model->index(left.row(), 1).data().toString(),
                                model->index(right.row(), 1).data().toString()) < 0;
    }
};

// Row n's two items; the model takes them over.
QList<QStandardItem*> QtRow(uint32_t n) {
    auto category = std::make_unique<QStandardItem>(QString::fromStdString(CategoryOf(n)));
    auto title = std::make_unique<QStandardItem>(QString::fromStdString(TitleOf(n)));
    return {category.release(), title.release()};
}

void FillQt(QStandardItemModel& model, uint32_t first, uint32_t count) {
    for (uint32_t n = first; n < first + count; ++n) model.appendRow(QtRow(n));
}

void QtProxySort(benchmark::State& state) {
    QStandardItemModel model;
    FillQt(model, 0, kItems);
    for (auto _ : state) {
        CategoryTitleProxy proxy;
        proxy.setSourceModel(&model);
        proxy.sort(0);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}

void QtProxyInsert1000(benchmark::State& state) {
    // Made and dropped outside the time, as ours.
    std::unique_ptr<CategoryTitleProxy> proxy;
    std::unique_ptr<QStandardItemModel> model;
    for (auto _ : state) {
        state.PauseTiming();
        proxy.reset();
        model = std::make_unique<QStandardItemModel>();
        FillQt(*model, 0, kItems - kInserted);
        proxy = std::make_unique<CategoryTitleProxy>();
        proxy->setDynamicSortFilter(true);
        proxy->setSourceModel(model.get());
        proxy->sort(0);
        state.ResumeTiming();
        for (uint32_t n = kItems - kInserted; n < kItems; ++n) model->insertRow(model->rowCount(), QtRow(n));
        benchmark::DoNotOptimize(proxy->rowCount());
    }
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

// Each of our forms against Qt over the same items, sorted and after the
// insertions; the first difference, or empty when every order agrees.
std::string CheckOrders() {
    for (const bool open : {false, true}) {
        const uint32_t count = open ? kOpenItems : kItems;
        const std::string form = open ? "groups open" : "groups closed";
        for (const bool insert : {false, true}) {
            const uint32_t first = insert ? count - kInserted : count;
            Rows rows(first, open);
            std::unique_ptr<TwBrowserRowModel> model = rows.Apply();
            QStandardItemModel items;
            FillQt(items, 0, first);
            CategoryTitleProxy proxy;
            proxy.setDynamicSortFilter(true);
            proxy.setSourceModel(&items);
            proxy.sort(0);
            if (insert) {
                BenchTaskList made;
                Fill(made, first, kInserted);
                const TwPropertyNameList all;
                for (uint16_t i = 0; i < kInserted; ++i) rows.source.InsertRow(*made.At(i), all);
                for (uint32_t n = first; n < count; ++n) items.insertRow(items.rowCount(), QtRow(n));
            }
            std::string why;
            const std::vector<Entry> ours = OurOrder(*model, why);
            if (why.empty()) why = Difference(ours, QtOrder(proxy));
            const uint32_t rowsWanted = open ? count + kCategories : kCategories;
            if (why.empty() && model->GetRowCount() != rowsWanted) {
                why = std::to_string(model->GetRowCount()) + " rows, not " + std::to_string(rowsWanted);
            }
            if (!why.empty()) return form + (insert ? ", after the insertions: " : ": ") + why;
        }
    }
    return {};
}

void PrintSummary(const bench::MedianRecorder& recorder, const std::string& orders) {
    constexpr double kGoal = 0.5;
    auto at = [&](const std::string& name) {
        auto it = recorder.times.find(name);
        return it != recorder.times.end() ? it->second : 0.0;
    };
    std::printf("\n%-28s %10s %10s %10s\n", "rows", "ours ms", "Qt ms", "ours/Qt");
    const struct {
        const char* label;
        const char* ours;
        const char* qt;
    } rows[] = {
        {"sort, groups closed", "sort/groups_closed/ours", "sort/qt_proxy"},
        {"sort, groups open", "sort/groups_open/ours", "sort/qt_proxy"},
        {"insert 1000, groups closed", "insert1000/groups_closed/ours", "insert1000/qt_proxy"},
        {"insert 1000, groups open", "insert1000/groups_open/ours", "insert1000/qt_proxy"},
    };
    for (const auto& row : rows) {
        const double ours = at(row.ours);
        const double qt = at(row.qt);
        if (ours <= 0 || qt <= 0) continue;
        std::printf("%-28s %10.2f %10.2f %9.2fx\n", row.label, ours * 1e3, qt * 1e3, ours / qt);
    }
    const double open = at("sort/groups_open/ours");
    const double qt = at("sort/qt_proxy");
    if (open > 0 && qt > 0) {
        std::printf("sort with groups open: %.2fx QSortFilterProxyModel (goal: at most %.1fx): %s\n", open / qt, kGoal,
                    open / qt <= kGoal ? "met" : "not met");
    }
    std::printf("orders equal to Qt's: %s\n", orders.empty() ? "yes" : ("no: " + orders).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, true)) return 1;
    const std::string orders = CheckOrders();
    if (!orders.empty()) std::printf("the orders differ: %s\n", orders.c_str());
    std::fflush(stdout);
    benchmark::RegisterBenchmark("sort/groups_closed/ours", RowModelApply, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sort/groups_open/ours", RowModelApply, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sort/qt_proxy", QtProxySort)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("insert1000/groups_closed/ours", RowModelInsert1000, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("insert1000/groups_open/ours", RowModelInsert1000, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("insert1000/qt_proxy", QtProxyInsert1000)->Unit(benchmark::kMillisecond);
    bench::MedianRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    PrintSummary(recorder, orders);
    benchmark::Shutdown();
    return orders.empty() ? 0 : 1;
}
