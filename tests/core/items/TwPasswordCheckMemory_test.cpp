#include "core/items/TwPasswordCheckMemory.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/items/TwResource.h"

namespace {

// Checks inside the library now, and the most seen at once.
std::atomic<int> inside{0};
std::atomic<int> mostInside{0};

}  // namespace

// Every check of this program passes through here on its way to the library.
extern "C" int crypto_pwhash_str_verify(const char* hash, const char* password, unsigned long long length) {
    using Verify = int (*)(const char*, const char*, unsigned long long);
    static const Verify real = reinterpret_cast<Verify>(dlsym(RTLD_NEXT, "crypto_pwhash_str_verify"));
    const int now = ++inside;
    int most = mostInside.load();
    while (now > most && !mostInside.compare_exchange_weak(most, now)) {
    }
    const int result = real != nullptr ? real(hash, password, length) : -1;
    --inside;
    return result;
}

namespace {

// Parallel guesses check no more passwords at once than the budget holds
// hashes, and each still gets its answer.
TEST(TwPasswordCheckMemoryTest, ParallelChecksTakeNoMoreMemoryThanTheBudget) {
    constexpr size_t kHashMemory = size_t{8} << 20;
    const TwPasswordHashCost saved = GetPasswordHashCost();
    const uint64_t savedBudget = TwPasswordCheckMemory::GetBudget();
    ASSERT_TRUE(SetPasswordHashCost({1, kHashMemory}));
    TwResource user;
    ASSERT_TRUE(SetResourcePassword(user, binding::UString(u"right")));
    TwPasswordCheckMemory::SetBudget(2 * kHashMemory);
    mostInside = 0;
    std::atomic<int> refused{0};
    std::vector<std::thread> guessers;
    for (int i = 0; i < 8; ++i) {
        guessers.emplace_back([&] {
            for (int j = 0; j < 3; ++j) {
                if (!VerifyResourcePassword(user, binding::UString(u"wrong"))) ++refused;
            }
        });
    }
    for (std::thread& t : guessers) t.join();
    EXPECT_EQ(refused, 24);
    EXPECT_GE(mostInside, 1);
    EXPECT_LE(mostInside, 2);
    // A right password still gets in, and a hash dearer than the whole
    // budget runs alone rather than never.
    TwPasswordCheckMemory::SetBudget(kHashMemory / 2);
    EXPECT_TRUE(VerifyResourcePassword(user, binding::UString(u"right")));
    TwPasswordCheckMemory::SetBudget(savedBudget);
    ASSERT_TRUE(SetPasswordHashCost(saved));
}

}  // namespace
