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
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/bench_main.h"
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

void BM_RowModelApply(benchmark::State& state) {
    const bool open = state.range(0) != 0;
    Rows rows(open ? kOpenItems : kItems, open);
    for (auto _ : state) {
        std::unique_ptr<TwBrowserRowModel> model = rows.Apply();
        benchmark::DoNotOptimize(model->GetRowCount());
    }
    state.SetLabel(open ? "groups open" : "groups closed");
}

void BM_RowModelInsert1000(benchmark::State& state) {
    const bool open = state.range(0) != 0;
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
    state.SetLabel(open ? "groups open" : "groups closed");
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

void BM_QtProxySort(benchmark::State& state) {
    QStandardItemModel model;
    FillQt(model, 0, kItems);
    for (auto _ : state) {
        CategoryTitleProxy proxy;
        proxy.setSourceModel(&model);
        proxy.sort(0);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
}

void BM_QtProxyInsert1000(benchmark::State& state) {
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

BENCHMARK(BM_RowModelApply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtProxySort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowModelInsert1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtProxyInsert1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
