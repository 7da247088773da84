// Runs a fuzz target over every file of a corpus folder, so the seed corpus
// is checked on every test run without libFuzzer. With "--mutate SECONDS
// MAX_LEN" it then runs the target that long on inputs made from the seeds
// by random changes, growing to MAX_LEN (a slice repeated many times makes
// the deep nesting a large input can hold): a short fuzz run without
// libFuzzer's coverage. The changes follow a fixed seed (TW_FUZZ_SEED sets
// another); with AddressSanitizer an input that ends the run is written to
// "crash-input" in the working folder.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define TW_FUZZ_DEATH_CALLBACK 1
#endif
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes* g_current = nullptr;

#ifdef TW_FUZZ_DEATH_CALLBACK
void WriteCurrent() {
    if (g_current == nullptr) return;
    std::ofstream out("crash-input", std::ios::binary);
    out.write(reinterpret_cast<const char*>(g_current->data()), static_cast<std::streamsize>(g_current->size()));
}
#endif

void Run(const Bytes& bytes) {
    g_current = &bytes;
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    g_current = nullptr;
}

// One random change of input, kept within maxLen.
void Mutate(Bytes& input, const std::vector<Bytes>& seeds, size_t maxLen, std::mt19937_64& random) {
    const auto below = [&random](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
    switch (below(6)) {
        case 0:  // flip a byte
            if (!input.empty()) input[below(input.size())] ^= static_cast<uint8_t>(1u << below(8));
            break;
        case 1:  // a byte of the input's own or a line end
            input.insert(input.begin() + static_cast<std::ptrdiff_t>(below(input.size() + 1)),
                         input.empty() || below(2) == 0 ? uint8_t{'\n'} : input[below(input.size())]);
            break;
        case 2:  // cut a piece out
            if (!input.empty()) {
                const size_t at = below(input.size());
                const size_t length = 1 + below(std::min<size_t>(input.size() - at, 64));
                input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                            input.begin() + static_cast<std::ptrdiff_t>(at + length));
            }
            break;
        case 3:  // a slice repeated until the input is large
            if (!input.empty()) {
                const size_t at = below(input.size());
                const size_t length = 1 + below(std::min<size_t>(input.size() - at, 16));
                const Bytes slice(input.begin() + static_cast<std::ptrdiff_t>(at),
                                  input.begin() + static_cast<std::ptrdiff_t>(at + length));
                const size_t times = 1 + below(std::max<size_t>(1, maxLen / 2 / length));
                Bytes grown(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(at));
                for (size_t i = 0; i < times && grown.size() + length <= maxLen; ++i) {
                    grown.insert(grown.end(), slice.begin(), slice.end());
                }
                grown.insert(grown.end(), input.begin() + static_cast<std::ptrdiff_t>(at), input.end());
                input.swap(grown);
            }
            break;
        case 4:  // a piece of another seed
            if (!seeds.empty()) {
                const Bytes& other = seeds[below(seeds.size())];
                if (!other.empty()) {
                    const size_t from = below(other.size());
                    const size_t length = 1 + below(std::min<size_t>(other.size() - from, 256));
                    input.insert(input.begin() + static_cast<std::ptrdiff_t>(below(input.size() + 1)),
                                 other.begin() + static_cast<std::ptrdiff_t>(from),
                                 other.begin() + static_cast<std::ptrdiff_t>(from + length));
                }
            }
            break;
        default:  // start again from a seed
            if (!seeds.empty()) input = seeds[below(seeds.size())];
            break;
    }
    if (input.size() > maxLen) input.resize(maxLen);
}

}  // namespace

#ifdef TW_FUZZ_CORPORA
// A fuzz_on_ program holds several targets: its first argument names the one to run.
bool ChooseFuzzTarget(const char* name);
#endif

int main(int argc, char** argv) {
#ifdef TW_FUZZ_CORPORA
    if (argc < 2 || !ChooseFuzzTarget(argv[1])) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS_FOLDER [--mutate SECONDS MAX_LEN]\n", argv[0]);
        return 2;
    }
    --argc;
    ++argv;
#endif
    const bool mutate = argc == 5 && std::string(argv[2]) == "--mutate";
    if (argc != 2 && !mutate) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER [--mutate SECONDS MAX_LEN]\n", argv[0]);
        return 2;
    }
#ifdef TW_FUZZ_DEATH_CALLBACK
    __sanitizer_set_death_callback(WriteCurrent);
#endif
    std::vector<Bytes> seeds;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (entry.is_regular_file()) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Run(seeds.back());
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("%zu inputs\n", seeds.size());
    if (seeds.empty()) return 1;
    if (!mutate) return 0;

    const double seconds = std::atof(argv[3]);
    const size_t maxLen = static_cast<size_t>(std::strtoull(argv[4], nullptr, 10));
    const char* seedText = std::getenv("TW_FUZZ_SEED");
    const uint64_t seed = seedText != nullptr ? std::strtoull(seedText, nullptr, 10) : 20240305;
    std::mt19937_64 random(seed);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Bytes input = seeds.front();
    size_t runs = 0;
    size_t largest = 0;
    while (std::chrono::steady_clock::now() < end) {
        const size_t changes = 1 + static_cast<size_t>(random() % 4);
        for (size_t i = 0; i < changes; ++i) Mutate(input, seeds, maxLen, random);
        Run(input);
        largest = std::max(largest, input.size());
        ++runs;
    }
    std::printf("%zu runs from seed %llu, largest input %zu bytes\n", runs, static_cast<unsigned long long>(seed),
                largest);
    return 0;
}
