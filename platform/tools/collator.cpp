/*
 * Compares texts and builds sort keys with ICU collators for one process-wide locale. The locale
 * text sits behind a mutex with a generation counter beside it; each thread caches a pair of
 * collators and rebuilds them once the counter has moved on. Collate and CollationKey get their
 * collator from CollatorFor, so a new locale reaches a thread at its next call. Where no collator
 * can be made, they fall back to plain code unit order.
 */
#include "platform/tools/collator.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace tools {

namespace {

constexpr const char* kDefaultLocale = "en_US";

std::mutex g_localeMutex;
std::string g_locale;                     // guarded by g_localeMutex; empty until first use
std::atomic<uint32_t> g_localeGeneration{1};  // bumped by every SetCollationLocale

// Needs g_localeMutex held, as it may fill g_locale. The environment is read only while no locale
// is set, so a later change of TW_LOCALE goes unnoticed; an empty variable counts as unset.
std::string LocaleLocked() {
    if (g_locale.empty()) {
        const char* env = std::getenv("TW_LOCALE");
        g_locale = env && *env ? env : kDefaultLocale;
    }
    return g_locale;
}

icu::Locale ToIcuLocale(std::string id) {
    // A POSIX id may carry an encoding ("de_DE.UTF-8"); ICU wants none.
    const size_t dot = id.find('.');
    // Only the part from the dot up to an '@' goes: "de_DE.UTF-8@euro" becomes "de_DE@euro". This
    // has to precede the test for '-', which the hyphen in "UTF-8" would otherwise meet.
    if (dot != std::string::npos) {
        const size_t at = id.find('@', dot);
        id.erase(dot, at == std::string::npos ? std::string::npos : at - dot);
    }
    if (id.find('-') != std::string::npos && id.find('@') == std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale l = icu::Locale::forLanguageTag(id, status);
        if (U_SUCCESS(status)) return l;
    }
    return icu::Locale::createCanonical(id.c_str());
}

// Tries the locale, then the root order; null when both fail, which the callers must handle.
std::unique_ptr<icu::Collator> MakeCollator(const icu::Locale& locale, bool ignoreCase) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !c) {
        status = U_ZERO_ERROR;
        c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) c.reset();
    }
    if (c) c->setStrength(ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY);
    return c;
}

// Each thread keeps its own pair of collators, so no ICU object is shared and
// a strength is never changed under another thread.
struct ThreadCollators {
    // Differs from the counter's starting value of 1, so a thread's first call builds its
    // collators.
    uint32_t generation = 0;
    std::unique_ptr<icu::Collator> tertiary;
    std::unique_ptr<icu::Collator> secondary;
};

icu::Collator* CollatorFor(bool ignoreCase) {
    thread_local ThreadCollators t;
    // Read before the locale text. If the locale changes in between, the new text is kept under
    // the old number and merely rebuilt at the next call; the other order could keep an old locale
    // under the new number.
    const uint32_t gen = g_localeGeneration.load(std::memory_order_acquire);
    if (t.generation != gen) {
        std::string id;
        {
            std::lock_guard<std::mutex> lock(g_localeMutex);
            id = LocaleLocked();
        }
        const icu::Locale locale = ToIcuLocale(std::move(id));
        t.tertiary = MakeCollator(locale, false);
        t.secondary = MakeCollator(locale, true);
        t.generation = gen;
    }
    return ignoreCase ? t.secondary.get() : t.tertiary.get();
}

// The enum values are not signs: a negative result becomes Less (1), a positive one Greater (2).
Collation FromResult(int r) {
    return r == 0 ? Collation::Equal : r < 0 ? Collation::Less : Collation::Greater;
}

int32_t IcuLength(size_t n) {
    return static_cast<int32_t>(std::min<size_t>(n, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void SetCollationLocale(std::string locale) {
    std::lock_guard<std::mutex> lock(g_localeMutex);
    g_locale = locale.empty() ? kDefaultLocale : std::move(locale);
    // Bumped after the text is set, so a thread that sees the new number also finds the new text.
    g_localeGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::string GetCollationLocale() {
    std::lock_guard<std::mutex> lock(g_localeMutex);
    return LocaleLocked();
}

Collation Collate(std::string_view a, std::string_view b, bool ignoreCase) {
    icu::Collator* c = CollatorFor(ignoreCase);
    if (!c) return FromResult(a.compare(b));  // no ICU data: byte order
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), IcuLength(a.size())),
                                              icu::StringPiece(b.data(), IcuLength(b.size())), status);
    if (U_FAILURE(status)) return FromResult(a.compare(b));
    return FromResult(r);
}

Collation Collate(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    icu::Collator* c = CollatorFor(ignoreCase);
    if (!c) return FromResult(a.compare(b));
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = c->compare(a.data(), IcuLength(a.size()), b.data(), IcuLength(b.size()), status);
    if (U_FAILURE(status)) return FromResult(a.compare(b));
    return FromResult(r);
}

std::string CollationKey(std::string_view text, bool ignoreCase) {
    icu::Collator* c = CollatorFor(ignoreCase);
    if (!c) return std::string(text);  // byte order, as Collate without ICU data
    // Ill-formed bytes become U+FFFD, as compareUTF8 reads them.
    const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), IcuLength(text.size())));
    // A first guess at the size. getSortKey returns the full length, terminator included, even
    // when the key does not fit: for 70 the buffer grows to 70, the second call fills it, and 69
    // bytes are kept.
    std::string key(64, '\0');
    int32_t length = c->getSortKey(wide, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<size_t>(length));
        length = c->getSortKey(wide, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    }
    // The terminating zero is the only zero byte of a key: without it the
    // keys still compare as their texts collate.
    key.resize(length > 0 ? static_cast<size_t>(length - 1) : 0);
    return key;
}

}  // namespace tools
