// binding::UString beside the form it replaced (a shared_ptr to a const
// std::u16string, kept here as the peer) on short (5 units) and long (40
// units) texts: construction from a view, copy, equality of separately made
// equal texts, hash, and destruction of the last copy. Each run handles a
// batch of distinct texts; "per_text" is the time per text. A table of both
// side by side follows the usual output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/binding/ustring.h"

namespace {

// The former representation, as it was.
class SharedU16String {
public:
    SharedU16String() noexcept = default;
    explicit SharedU16String(std::u16string_view text)
        : text_(text.empty() ? nullptr : std::make_shared<const std::u16string>(std::u16string(text))) {}
    std::u16string_view View() const noexcept { return text_ ? std::u16string_view(*text_) : std::u16string_view(); }
    uint32_t Hash() const noexcept {
        uint32_t h = 2166136261u;
        for (char16_t c : View()) {
            h = (h ^ (c & 0xFFu)) * 16777619u;
            h = (h ^ (c >> 8)) * 16777619u;
        }
        return h;
    }
    friend bool operator==(const SharedU16String& a, const SharedU16String& b) noexcept {
        return a.View() == b.View();
    }

private:
    std::shared_ptr<const std::u16string> text_;
};

constexpr size_t kBatch = 4096;

std::vector<std::u16string> Texts(size_t units) {
    std::vector<std::u16string> texts;
    texts.reserve(kBatch);
    for (size_t i = 0; i < kBatch; ++i) {
        std::u16string t;
        for (size_t k = 0; k < units; ++k) t += static_cast<char16_t>(u'A' + (i * 7 + k * 13) % 58);
        t[0] = static_cast<char16_t>(u'0' + i % 10);
        texts.push_back(std::move(t));
    }
    return texts;
}

// Raw room for a batch, so construction and destruction can be timed apart.
template <class Text>
class Slots {
public:
    template <class... Args>
    void Make(size_t i, Args&&... args) {
        std::construct_at(At(i), std::forward<Args>(args)...);
    }
    void DestroyAll() {
        for (size_t i = 0; i < kBatch; ++i) std::destroy_at(At(i));
    }

private:
    struct alignas(Text) Cell {
        unsigned char bytes[sizeof(Text)];
    };
    Text* At(size_t i) { return reinterpret_cast<Text*>(cells_[i].bytes); }

    std::unique_ptr<Cell[]> cells_ = std::make_unique<Cell[]>(kBatch);
};

void PerText(benchmark::State& state) {
    state.counters["per_text"] = benchmark::Counter(static_cast<double>(kBatch),
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

template <class Text>
void Construct(benchmark::State& state, size_t units) {
    const std::vector<std::u16string> texts = Texts(units);
    Slots<Text> slots;
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) slots.Make(i, std::u16string_view(texts[i]));
        benchmark::ClobberMemory();
        state.PauseTiming();
        slots.DestroyAll();
        state.ResumeTiming();
    }
    PerText(state);
}

template <class Text>
void Copy(benchmark::State& state, size_t units) {
    std::vector<Text> sources;
    for (const std::u16string& t : Texts(units)) sources.emplace_back(t);
    Slots<Text> slots;
    for (auto _ : state) {
        for (size_t i = 0; i < kBatch; ++i) slots.Make(i, sources[i]);
        benchmark::ClobberMemory();
        state.PauseTiming();
        slots.DestroyAll();
        state.ResumeTiming();
    }
    PerText(state);
}

template <class Text>
void CompareEqual(benchmark::State& state, size_t units) {
    std::vector<Text> a, b;
    for (const std::u16string& t : Texts(units)) {
        a.emplace_back(t);
        b.emplace_back(t);  // equal, but made apart
    }
    for (auto _ : state) {
        size_t equal = 0;
        for (size_t i = 0; i < kBatch; ++i) equal += a[i] == b[i];
        benchmark::DoNotOptimize(equal);
    }
    PerText(state);
}

template <class Text>
void Hash(benchmark::State& state, size_t units) {
    std::vector<Text> texts;
    for (const std::u16string& t : Texts(units)) texts.emplace_back(t);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const Text& t : texts) sum += t.Hash();
        benchmark::DoNotOptimize(sum);
    }
    PerText(state);
}

// The last copy goes: the text's memory is given back.
template <class Text>
void Destroy(benchmark::State& state, size_t units) {
    const std::vector<std::u16string> texts = Texts(units);
    Slots<Text> slots;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < kBatch; ++i) slots.Make(i, std::u16string_view(texts[i]));
        state.ResumeTiming();
        slots.DestroyAll();
        benchmark::ClobberMemory();
    }
    PerText(state);
}

using Bench = void (*)(benchmark::State&, size_t);

struct Operation {
    const char* name;
    Bench old;
    Bench ours;
};

const Operation kOperations[] = {
    {"construct", Construct<SharedU16String>, Construct<binding::UString>},
    {"copy", Copy<SharedU16String>, Copy<binding::UString>},
    {"compare_equal", CompareEqual<SharedU16String>, CompareEqual<binding::UString>},
    {"hash", Hash<SharedU16String>, Hash<binding::UString>},
    {"destroy", Destroy<SharedU16String>, Destroy<binding::UString>},
};

struct Size {
    const char* name;
    size_t units;
};
constexpr Size kSizes[] = {{"short5", 5}, {"long40", 40}};

// The usual console output, then one line per case: old and new side by side.
class SideBySide : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("per_text");
            // With repetitions the median stands for the case.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred || it == run.counters.end())
                continue;
            const std::string name = run.run_name.function_name;
            const size_t slash = name.rfind('/');
            figures_[name.substr(0, slash)][name.substr(slash + 1)] = it->second.value * 1e9;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-22s %14s %14s %8s\n", "ns per text", "shared_ptr", "UString", "old/new");
        for (const auto& [name, sides] : figures_) {
            const auto old = sides.find("old");
            const auto ours = sides.find("new");
            if (old == sides.end() || ours == sides.end()) continue;
            std::printf("%-22s %14.2f %14.2f %8.2f\n", name.c_str(), old->second, ours->second,
                        ours->second > 0 ? old->second / ours->second : 0.0);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> figures_;
};

}  // namespace

int main(int argc, char** argv) {
    // The programs that hold texts run threads; once a process has started
    // one, the peer's counts are atomic as they are there.
    std::thread([] {}).join();
    for (const Operation& op : kOperations) {
        for (const Size& size : kSizes) {
            const std::string base = std::string(op.name) + "/" + size.name + "/";
            benchmark::RegisterBenchmark((base + "old").c_str(), op.old, size.units);
            benchmark::RegisterBenchmark((base + "new").c_str(), op.ours, size.units);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SideBySide reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
