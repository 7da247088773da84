// A client data view at size: lookups by Uid in views of 1k, 10k and 60k
// items (the view keeps an index, so a lookup takes the same steps at every
// size), beside two peers on the same keys: a plain std::unordered_map of
// std::u16string (what any hash lookup costs once the table outgrows the
// caches) and the scan from the last key to the first that the view made
// before (its cost grows with the count, and a load that looks up each
// record grew with its square); and the synchronous load of the same items.
// Keys are looked up in a scattered order, as change records name them.
//
// The view is filled by a synchronous refresh from a data view that answers
// the query with N insert records of one text property. Nothing needs the
// GUI: a synchronous refresh applies the records on the calling thread.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/session/TwClientDataView.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyValue.h"
#include "platform/tools/ref.h"
#include "tests/core/remote/null_data_view.h"

namespace {

using binding::Reference;
using binding::UString;

UString UidOf(uint32_t n) { return binding::Wide("item-" + std::to_string(n)); }

// Answers every query with count insert records.
class FilledDataView final : public remote_test::NullDataView {
public:
    explicit FilledDataView(uint32_t count) {
        const UString title(u"A meeting of the working group");
        TwValueHolder value;
        value.SetValue(&title, GetUStringType());
        for (uint32_t n = 0; n < count; ++n) {
            TwPropertySetUpdate* record = records_.Append();
            record->Type = TwClientDataView::kInsert;
            record->Uid = UidOf(n);
            AppendPropertyValue(record->Values, UString(u"Title"), value);
        }
    }
    void query(TwPropertySetUpdateList& out, const UString&, const UString&, const TwPropertySetQuery&,
               const TwPropertyNameList&) override {
        out = records_;
    }

private:
    TwPropertySetUpdateList records_;
};

struct Filled {
    explicit Filled(uint32_t count) : source(tools::Make<FilledDataView>(count)) {
        (void)itemClass.AddProperty(UString(u"Title"), GetUStringType());
        static const char16_t* const kNames[] = {u"Title", nullptr};
        view = tools::Make<TwClientDataView>(Reference<XRemoteScheduleDataView>(source.get()), UString(u"Events"),
                                             UString(u"a"), &itemClass, kNames);
        view->Refresh(true);
        for (uint16_t i = 0; i < view->GetItemCount(); ++i) keys.push_back(view->GetKey(i));
    }
    ~Filled() { view->Close(); }

    TwGenericObjectClass itemClass;
    Reference<FilledDataView> source;
    Reference<TwClientDataView> view;
    std::vector<UString> keys;
};

void BM_FindItem(benchmark::State& state) {
    Filled filled(static_cast<uint32_t>(state.range(0)));
    if (filled.keys.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("the view was not filled");
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filled.view->FindItem(filled.keys[next]));
        next = (next + 7919) % filled.keys.size();
    }
    state.SetComplexityN(state.range(0));
}

// The view's former lookup: the keys searched from the last to the first.
void BM_FindByScanPeer(benchmark::State& state) {
    Filled filled(static_cast<uint32_t>(state.range(0)));
    size_t next = 0;
    for (auto _ : state) {
        const UString& uid = filled.keys[next];
        size_t found = 0;
        for (size_t i = filled.keys.size(); i > 0; --i) {
            if (filled.keys[i - 1] == uid) {
                found = i - 1;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        next = (next + 7919) % filled.keys.size();
    }
    state.SetComplexityN(state.range(0));
}

void BM_FindByStdMapPeer(benchmark::State& state) {
    Filled filled(static_cast<uint32_t>(state.range(0)));
    std::unordered_map<std::u16string, size_t> index;
    std::vector<std::u16string> keys;
    for (size_t i = 0; i < filled.keys.size(); ++i) {
        keys.emplace_back(filled.keys[i].Data(), filled.keys[i].Length());
        index.emplace(keys.back(), i);
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.find(keys[next]));
        next = (next + 7919) % keys.size();
    }
    state.SetComplexityN(state.range(0));
}

void BM_LoadSynchronously(benchmark::State& state) {
    Filled filled(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) filled.view->Refresh(true);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b, bool quick) {
    for (const int64_t n : {1000, 10000, 60000}) {
        if (!quick || n <= 10000) b->Arg(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    Sizes(benchmark::RegisterBenchmark("ClientDataView/FindItem", BM_FindItem)->Complexity(benchmark::o1), quick);
    Sizes(benchmark::RegisterBenchmark("Peer/StdUnorderedMap", BM_FindByStdMapPeer)->Complexity(benchmark::o1),
          quick);
    Sizes(benchmark::RegisterBenchmark("Peer/ScanFromTheLastKey", BM_FindByScanPeer)->Complexity(benchmark::oN),
          quick);
    Sizes(benchmark::RegisterBenchmark("ClientDataView/LoadSynchronously", BM_LoadSynchronously)
              ->Unit(benchmark::kMillisecond)
              ->Complexity(benchmark::oN),
          quick);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
