/*
 * Checks the lookups between locales and numeric language codes in both directions; locales can
 * share a code, so de_AT returns as de_DE.
 */
#include "platform/tools/language_code.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageCodeTest, CodesAndLocalesMapBothWays) {
    const struct {
        const char* locale;
        uint16_t code;
        const char* back;
    } kCases[] = {
        {"de_DE", 49, "de_DE"}, {"de_AT", 49, "de_DE"}, {"en_GB", 1, "en_US"}, {"nb_NO", 47, "nb_NO"},
        {"no", 47, "nb_NO"},    {"ja_JP", 81, "ja_JP"}, {"pl_PL", 1, "en_US"}, {"", 1, "en_US"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(tools::LanguageCodeOfLocale(c.locale), c.code);
        EXPECT_EQ(tools::LocaleOfLanguageCode(c.code), c.back);
    }
    // An unmapped code gives empty text, while the locale pl_PL falls back to 1.
    EXPECT_EQ(tools::LocaleOfLanguageCode(1023), "");
}

}  // namespace
