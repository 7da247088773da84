/*
 * Pins the content and the lookup of the property table: its row count and order, a search that
 * ignores case, and the canonical name with its field list. The loops over the rows stop at the
 * row whose name is null, and field lists end with a null entry in the same way, so both
 * terminators must stay in place.
 */
#include "core/vcal/TwVPropertyTable.h"

#include <gtest/gtest.h>

#include <string>

#include "core/vcal/TwVNameTable.h"

namespace {

// A null list counts as zero, so a row without fields and a name without a row compare alike.
int CountFields(const char* const* fields) {
    int n = 0;
    while (fields != nullptr && fields[n] != nullptr) ++n;
    return n;
}

TEST(TwVPropertyTable, HoldsTheRowsInOrder) {
    const TwVPropertyInfo* rows = TwVPropertyTable::Rows();
    int n = 0;
    while (rows[n].name != nullptr) ++n;
    EXPECT_EQ(n, 158);
    EXPECT_STREQ(rows[0].name, "7BIT");
    EXPECT_STREQ(rows[19].name, "ROLE");
    EXPECT_STREQ(rows[64].name, "Grouping");
    EXPECT_STREQ(rows[157].name, "XRULE");
}

TEST(TwVPropertyTable, FindsRowsWithoutRegardToCase) {
    struct Case {
        const char* name;
        // Null when the name has no row; the canonical name is then the name as given.
        const char* row;
        // Can differ from the row's own name: "cid" finds the row CID, yet its canonical name is
        // CONTENT-ID.
        const char* canonical;
        int fields;
        uint32_t flags;
    } const cases[] = {
        {"tel", "TEL", "TEL", 0, 0},
        {"cid", "CID", "CONTENT-ID", 0, 0},
        {"qp", "QP", "QUOTED-PRINTABLE", 0, 0},
        {"n", "N", "N", 5, 0},
        {"Adr", "ADR", "ADR", 7, 0},
        {"malarm", "MALARM", "MALARM", 5, 0},
        {"vcard", "VCARD", "VCARD", 0, TwVPropertyTable::kPropBegin},
        {"DataSize", "DATASIZE", "DATASIZE", 0, TwVPropertyTable::kPropInternal},
        {"grouping", "Grouping", "Grouping", 0, 0},
        {"ext add", "EXT ADD", "EXT ADD", 0, 0},
        {"X-UNKNOWN", nullptr, "X-UNKNOWN", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TwVPropertyInfo* row = TwVPropertyTable::Find(c.name);
        if (c.row == nullptr) {
            EXPECT_EQ(row, nullptr);
        } else {
            ASSERT_NE(row, nullptr);
            EXPECT_STREQ(row->name, c.row);
            EXPECT_EQ(CountFields(row->fields), c.fields);
            EXPECT_EQ(row->flags, c.flags);
        }
        const char* const* fields = nullptr;
        const char* canonical = TwVPropertyTable::CanonicalWithFields(c.name, &fields);
        EXPECT_STREQ(canonical, c.canonical);
        EXPECT_EQ(CountFields(fields), c.fields);
        TwVNameTable::Release(canonical);
    }
}

TEST(TwVPropertyTable, RepeatedNamesFindTheFirstRow) {
    const TwVPropertyInfo* rows = TwVPropertyTable::Rows();
    for (const char* name : {"GEO", "ROLE", "NOTE"}) {
        SCOPED_TRACE(name);
        int first = -1;
        for (int i = 0; rows[i].name != nullptr; ++i) {
            if (std::string(rows[i].name) == name) {
                first = i;
                break;
            }
        }
        // Compares addresses, since a later row with the same name would pass a comparison of
        // names.
        EXPECT_EQ(TwVPropertyTable::Find(name), &rows[first]);
    }
}

}  // namespace
