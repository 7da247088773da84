// binding::UString beside the form it replaced (a shared_ptr to a const
// std::u16string, kept here as the peer) on short (5 units) and long (40
// units) texts: construction from a view, copy, equality of separately made
// equal texts, hash, and destruction of the last copy. Each run handles a
// batch of distinct texts. The sides run in turn in blocks; after them each
// side's last results are compared (the texts made or copied, the count of
// equal pairs, the sum of hashes). TW_BENCH_BREAK=1 spoils the peer's.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_support.h"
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
    const Text& Get(size_t i) { return *At(i); }

private:
    struct alignas(Text) Cell {
        unsigned char bytes[sizeof(Text)];
    };
    Text* At(size_t i) { return reinterpret_cast<Text*>(cells_[i].bytes); }

    std::unique_ptr<Cell[]> cells_ = std::make_unique<Cell[]>(kBatch);
};

// One side of each operation on a batch of texts; result says what its
// last run gave.
template <class Text>
class Batch {
public:
    explicit Batch(size_t units) : texts_(Texts(units)) {
        for (const std::u16string& t : texts_) {
            sources_.emplace_back(t);
            apart_.emplace_back(t);  // equal, but made apart
        }
    }
    ~Batch() { Clear(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    bench::Side Operation(const std::string& name) {
        if (name == "construct")
            return {[this] { Make(true); }, [this] { Clear(); }};
        if (name == "copy") return {[this] { Make(false); }, [this] { Clear(); }};
        if (name == "compare_equal") {
            return {[this] {
                        size_t equal = 0;
                        for (size_t i = 0; i < kBatch; ++i) equal += sources_[i] == apart_[i];
                        result_ = std::to_string(equal);
                    },
                    {}};
        }
        if (name == "hash") {
            return {[this] {
                        uint32_t sum = 0;
                        for (const Text& t : sources_) sum += t.Hash();
                        result_ = std::to_string(sum);
                    },
                    {}};
        }
        // The last copy goes: the text's memory is given back.
        return {[this] {
                    slots_.DestroyAll();
                    made_ = false;
                    result_ = "gone";
                },
                [this] {
                    Clear();
                    Make(true);
                }};
    }
    // The texts the last run made, else its figure.
    std::string Result() {
        if (!made_) return result_;
        std::string out;
        for (size_t i = 0; i < kBatch; ++i)
            for (const char16_t c : slots_.Get(i).View()) out.push_back(static_cast<char>(c));
        return out;
    }

private:
    void Make(bool fromView) {
        for (size_t i = 0; i < kBatch; ++i) {
            if (fromView)
                slots_.Make(i, std::u16string_view(texts_[i]));
            else
                slots_.Make(i, sources_[i]);
        }
        made_ = true;
    }
    void Clear() {
        if (made_) slots_.DestroyAll();
        made_ = false;
    }

    std::vector<std::u16string> texts_;
    std::vector<Text> sources_, apart_;
    Slots<Text> slots_;
    bool made_ = false;
    std::string result_;
};

struct Size {
    const char* name;
    size_t units;
};
constexpr Size kSizes[] = {{"short5", 5}, {"long40", 40}};

}  // namespace

int main(int argc, char** argv) {
    // The programs that hold texts run threads; once a process has started
    // one, the peer's counts are atomic as they are there.
    std::thread([] {}).join();
    bool quick = false;
    if (!bench::InitializeBenchmarks(argc, argv, quick, false)) return 1;
    bench::RatioTable table("bench_ustring", "shared_ptr");
    for (const char* op : {"construct", "copy", "compare_equal", "hash", "destroy"}) {
        for (const Size& size : kSizes) {
            Batch<binding::UString> ours(size.units);
            Batch<SharedU16String> old(size.units);
            bench::Timing t = bench::Interleave(ours.Operation(op), old.Operation(op), {quick, 0, 0});
            // Per text, not per batch.
            for (std::vector<double>* v : {&t.ours, &t.peer})
                for (double& seconds : *v) seconds /= kBatch;
            std::string theirs = old.Result();
            if (bench::Broken()) theirs += "!";
            const std::string mine = ours.Result();
            table.Add(std::string(op) + "/" + size.name + " (per text)", t,
                      mine == theirs ? "" : "UString gave " + mine.substr(0, 40) + ", shared_ptr " + theirs.substr(0, 40));
        }
    }
    table.Print();
    benchmark::Shutdown();
    return table.AllMatched() ? 0 : 1;
}
