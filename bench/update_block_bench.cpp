// A month query's answer as the client reads it: a block of 103 entries,
// each a short Uid and three values (a Title text, StartDate and EndDate),
// turned back into an update list. "read" is the whole read of one block,
// the list freed outside the time; "read and free" both; "write" makes the
// block, for scale. There is no peer by nature: the block is the runtime's
// own wire form, which no other library reads. Each row runs in blocks,
// repeated; after them the last list read must hold every entry as it was
// written (its Uid, type, and each value's name and contents): for "read and
// free" one more read after the timed ones, for "write" the written block
// read back. TW_BENCH_BREAK=1 spoils one title of the expected answer, never
// the entries written, so every row must say DIFFER.
#include <benchmark/benchmark.h>

#include "bench/bench_main.h"
#include "bench/bench_support.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/remote/TwScheduleRoxTypes.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

namespace {

constexpr int kEntries = 103;

// Entries as the server sends them for a month: added items with their
// titles and times.
TwPropertySetUpdateList MonthAnswer() {
    TwPropertySetUpdateList list;
    for (int i = 0; i < kEntries; ++i) {
        TwPropertySetUpdate* entry = list.Append();
        entry->Uid = binding::Wide("e0-" + std::to_string(i * 10));
        entry->Type = 2;
        const tools::DateTime start(tools::Date(20250301 + i % 28), tools::Time(8 + i % 9, 0));
        const tools::DateTime end(tools::Date(20250301 + i % 28), tools::Time(9 + i % 9, 0));
        TwPropertyValue* title = entry->Values.Append();
        title->PropertyName = u"Title";
        InsertUString(title->Value, binding::Wide("Event 0-" + std::to_string(i * 10)));
        TwPropertyValue* from = entry->Values.Append();
        from->PropertyName = u"StartDate";
        InsertDateTime(from->Value, start);
        TwPropertyValue* to = entry->Values.Append();
        to->PropertyName = u"EndDate";
        InsertDateTime(to->Value, end);
    }
    return list;
}

std::vector<uint8_t> MonthBlock() {
    std::vector<uint8_t> block;
    if (!WritePropertySetUpdateBlock(MonthAnswer(), block)) std::abort();
    return block;
}

// The first place where list differs from the answer, or empty.
std::string ListDifference(const TwPropertySetUpdateList& list, const TwPropertySetUpdateList& answer) {
    if (list.Count() != answer.Count())
        return std::to_string(list.Count()) + " entries read, " + std::to_string(answer.Count()) + " written";
    for (uint16_t i = 0; i < list.Count(); ++i) {
        const TwPropertySetUpdate& a = *list.At(i);
        const TwPropertySetUpdate& b = *answer.At(i);
        const std::string at = "entry " + std::to_string(i) + ": ";
        if (a.Uid.View() != b.Uid.View() || a.Type != b.Type) return at + "Uid or type";
        if (a.Values.Count() != b.Values.Count()) return at + "count of values";
        for (uint16_t v = 0; v < a.Values.Count(); ++v) {
            const TwPropertyValue& x = *a.Values.At(v);
            const TwPropertyValue& y = *b.Values.At(v);
            if (x.PropertyName.View() != y.PropertyName.View()) return at + "value name";
            binding::UString tx, ty;
            tools::DateTime dx, dy;
            if (ExtractUString(y.Value, ty)) {
                if (!ExtractUString(x.Value, tx) || tx.View() != ty.View())
                    return at + binding::Narrow(y.PropertyName) + " \"" + binding::Narrow(tx) + "\", written \"" +
                           binding::Narrow(ty) + "\"";
            } else if (!ExtractDateTime(y.Value, dy) || !ExtractDateTime(x.Value, dx) || dx != dy) {
                return at + binding::Narrow(y.PropertyName);
            }
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    const bench::Plan plan{quick, 0, 0};
    bench::RatioTable table("bench_update_block", "-");
    table.SetNote("no peer: the block is the runtime's own wire form");
    const std::vector<uint8_t> block = MonthBlock();
    TwPropertySetUpdateList answer = MonthAnswer();
    if (bench::Broken()) InsertUString(answer.At(kEntries / 2)->Values.At(0)->Value, binding::Wide("Spoilt"));
    auto list = std::make_unique<TwPropertySetUpdateList>();
    bool read = true;
    const bench::Side readOnly{[&] { read = ReadPropertySetUpdateBlock(block.data(), block.size(), *list) && read; },
                               [&] { list = std::make_unique<TwPropertySetUpdateList>(); }};
    const bench::Timing t = bench::Interleave(readOnly, nullptr, plan);
    table.Add("read 103 entries", t, read ? ListDifference(*list, answer) : "a read failed");
    const bench::Side readAndFree{[&] {
                                      TwPropertySetUpdateList one;
                                      read = ReadPropertySetUpdateBlock(block.data(), block.size(), one) && read;
                                      if (one.Count() != kEntries) read = false;
                                  },
                                  {}};
    const bench::Timing f = bench::Interleave(readAndFree, nullptr, plan);
    // The timed runs free what they read: one more read, untimed, is checked.
    TwPropertySetUpdateList last;
    table.Add("read and free 103 entries", f,
              !read || !ReadPropertySetUpdateBlock(block.data(), block.size(), last) ? "a read failed"
                                                                                     : ListDifference(last, answer));
    // The block is written from the events, never from the answer, so a
    // spoilt answer shows in the read-back.
    const TwPropertySetUpdateList source = MonthAnswer();
    std::vector<uint8_t> written;
    bool wrote = true;
    const bench::Side write{[&] { wrote = WritePropertySetUpdateBlock(source, written) && wrote; }, {}};
    const bench::Timing w = bench::Interleave(write, nullptr, plan);
    TwPropertySetUpdateList back;
    const bool readBack = ReadPropertySetUpdateBlock(written.data(), written.size(), back);
    table.Add("write 103 entries", w,
              !wrote ? "a write failed" : !readBack ? "the written block does not read" : ListDifference(back, answer));
    table.Print();
    const double perEntry = bench::SpreadOf(t.ours).median / kEntries;
    std::printf("update block read: %s per entry\n", bench::FormatSeconds(perEntry).c_str());
    benchmark::Shutdown();
    return table.AllMatched() ? 0 : 1;
}
