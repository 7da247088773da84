// A client data view at size: lookups by Uid in views of 1k, 10k and 60k
// items (the view keeps an index, so a lookup takes the same steps at every
// size), beside two peers on the same keys: a plain std::unordered_map of
// std::u16string (what any hash lookup costs once the table outgrows the
// caches) and the scan from the last key to the first that the view made
// before (its cost grows with the count, and a load that looks up each
// record grew with its square); and the synchronous load of the same items.
// Keys are looked up in a scattered order, as change records name them, in
// batches of 1,000 lookups. The sides run in turn in blocks; after them the
// positions each side found for the last batch are compared.
// TW_BENCH_BREAK=1 spoils one of the peer's.
//
// The view is filled by a synchronous refresh from a data view that answers
// the query with N insert records of one text property. Nothing needs the
// GUI: a synchronous refresh applies the records on the calling thread.
#include "bench/bench_main.h"
#include "bench/bench_support.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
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

constexpr size_t kLookups = 1000;

// The scattered keys of one batch.
std::vector<size_t> Batch(size_t count) {
    std::vector<size_t> out;
    for (size_t i = 0, next = 0; i < kLookups; ++i, next = (next + 7919) % count) out.push_back(next);
    return out;
}

std::string FoundDifference(const std::vector<size_t>& ours, std::vector<size_t> peer) {
    if (bench::Broken() && !peer.empty()) peer[peer.size() / 2] += 1;
    for (size_t i = 0; i < std::min(ours.size(), peer.size()); ++i)
        if (ours[i] != peer[i])
            return "lookup " + std::to_string(i) + ": ours " + std::to_string(ours[i]) + ", peer " +
                   std::to_string(peer[i]);
    return ours.size() == peer.size() ? "" : "another count of lookups";
}

void RunSize(uint32_t n, bool quick, bench::RatioTable& table) {
    const std::string size = std::to_string(n / 1000) + "k items";
    Filled filled(n);
    if (filled.keys.size() != n) {
        table.Fail("find by uid, " + size, "the view was not filled");
        return;
    }
    const std::vector<size_t> batch = Batch(n);
    // Ours: the item found, as its position in the view.
    std::unordered_map<const TwObject*, size_t> positions;
    for (uint16_t i = 0; i < filled.view->GetItemCount(); ++i) positions[filled.view->GetItem(i)] = i;
    std::vector<const TwObject*> found(kLookups);
    const bench::Side ours{[&] {
                               for (size_t i = 0; i < kLookups; ++i) found[i] = filled.view->FindItem(filled.keys[batch[i]]);
                           },
                           {}};
    const auto oursFound = [&] {
        std::vector<size_t> out;
        for (const TwObject* item : found) out.push_back(positions.count(item) != 0 ? positions[item] : SIZE_MAX);
        return out;
    };
    // A std::unordered_map of std::u16string.
    std::unordered_map<std::u16string, size_t> index;
    std::vector<std::u16string> keys;
    for (size_t i = 0; i < filled.keys.size(); ++i) {
        keys.emplace_back(filled.keys[i].Data(), filled.keys[i].Length());
        index.emplace(keys.back(), i);
    }
    std::vector<size_t> mapFound(kLookups);
    const bench::Side map{[&] {
                              for (size_t i = 0; i < kLookups; ++i) {
                                  const auto it = index.find(keys[batch[i]]);
                                  mapFound[i] = it != index.end() ? it->second : SIZE_MAX;
                              }
                          },
                          {}};
    const bench::Plan plan{quick, 0, 0};
    const bench::Timing byMap = bench::Interleave(ours, map, plan);
    table.Add("find by uid, " + size + " (std::unordered_map)", byMap, FoundDifference(oursFound(), mapFound));
    // The view's former lookup: the keys searched from the last to the first.
    std::vector<size_t> scanFound(kLookups);
    const bench::Side scan{[&] {
                               for (size_t k = 0; k < kLookups; ++k) {
                                   const UString& uid = filled.keys[batch[k]];
                                   scanFound[k] = SIZE_MAX;
                                   for (size_t i = filled.keys.size(); i > 0; --i) {
                                       if (filled.keys[i - 1] == uid) {
                                           scanFound[k] = i - 1;
                                           break;
                                       }
                                   }
                               }
                           },
                           {}};
    const bench::Timing byScan = bench::Interleave(ours, scan, plan);
    table.Add("find by uid, " + size + " (scan from the last key)", byScan, FoundDifference(oursFound(), scanFound));
    // The synchronous load alone; every item must be there afterwards.
    const bench::Timing load = bench::Interleave({[&] { filled.view->Refresh(true); }, {}}, nullptr, plan);
    std::string why = "-";
    if (filled.view->GetItemCount() != n) why = std::to_string(filled.view->GetItemCount()) + " items loaded";
    for (uint16_t i = 0; i < filled.view->GetItemCount() && why == "-"; ++i)
        if (filled.view->GetKey(i) != UidOf(i)) why = "item " + std::to_string(i) + " has another uid";
    table.Add("load synchronously, " + size, load, why);
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    bench::RatioTable table("bench_client_data_view", "peer");
    for (const uint32_t n : {1000u, 10000u, 60000u}) {
        if (quick && n > 10000) continue;
        RunSize(n, quick, table);
    }
    table.Print();
    benchmark::Shutdown();
    return table.AllMatched() ? 0 : 1;
}
