/*
 * Builds resource bodies byte by byte and checks how code tables, sets of them and pair tables are
 * read from them and searched. TableEntry writes one table and SetBody puts a flag word and a
 * count before several of them; the damage cases then change single bytes of such bodies. Searches
 * prefer later entries, and a failed name lookup gives a fixed text, not an error. The last test
 * opens the built resource file instead and needs it to be present.
 */
#include "core/remote/TwResourceCodeTableSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/remote/TwResourcePairTable.h"
#include "core/values/TwLibraryServices.h"
#include "platform/binding/sequence.h"
#include "platform/tools/resource_body.h"
#include "platform/tools/resource_manager.h"

namespace {

using binding::UString;

// What TableEntry writes out: codes holds each code with its name, and their order is the order of
// the entries in the table.
struct Table {
    std::string pattern;
    std::string name;  // class; empty for every class
    std::vector<std::pair<uint16_t, std::string>> codes;
};

// Writes the names and the codes as two separate lists, each with its own count, the names first.
// A name belongs to the code at the same position, so both loops must run over the same vector.
// BeginEntry and EndEntry frame the entry, whose header a set reads and a single table must not
// see.
std::vector<uint8_t> TableEntry(const Table& t) {
    tools::ResourceBodyWriter out;
    const size_t mark = out.BeginEntry(TwResourceCodeTable::kOwnType);
    out.Put16(1 | 2 | 4 | 8);
    out.PutString(t.pattern);
    out.PutString(t.name);
    out.Put16(static_cast<uint16_t>(t.codes.size()));
    for (const auto& c : t.codes) out.PutString(c.second);
    out.Put16(static_cast<uint16_t>(t.codes.size()));
    for (const auto& c : t.codes) out.Put16(c.first);
    EXPECT_TRUE(out.EndEntry(mark));
    return out.Take();
}

// Layout: bytes 0 and 1 hold the flag word, 2 and 3 the number of tables, and the first entry
// starts at byte 4. The damage cases below rely on these offsets.
std::vector<uint8_t> SetBody(const std::vector<Table>& tables) {
    tools::ResourceBodyWriter out;
    out.Put16(1);
    out.Put16(static_cast<uint16_t>(tables.size()));
    std::vector<uint8_t> body = out.Take();
    for (const auto& t : tables) {
        const auto e = TableEntry(t);
        body.insert(body.end(), e.begin(), e.end());
    }
    return body;
}

// Names a table by pattern and class, which tells the two general tables apart: "State/" and
// "*State/". Null is allowed and means that nothing matched.
std::string NameOf(const TwResourceCodeTable* t) {
    return t == nullptr ? "(none)" : binding::Narrow(t->Pattern) + "/" + binding::Narrow(t->Name);
}

TEST(TwResourceCodeTableSet, FindByPatternPrefersTheHintedClassThenTheLastGeneralTable) {
    // The order of the tables matters: both general ones match "State", and the second must win.
    // "TaskState" is matched only by the one with the star.
    const TwResourceCodeTableSet set(SetBody({
                                         {"State", "", {{1, "general"}}},
                                         {"*State", "", {{1, "later general"}}},
                                         {"State", "TwParticipant", {{1, "participant"}}},
                                         {"Busy*", "TwEvent", {{1, "event"}}},
                                     }),
                                     nullptr);
    ASSERT_EQ(set.Count(), 4);
    const struct {
        const char16_t* hint;
        const char16_t* text;
        const char* table;
    } kCases[] = {
        {u"", u"State", "*State/"},                     // the later of two general tables
        {u"", u"!State", "*State/"},                    // "!" is dropped before matching
        {u"", u"TaskState", "*State/"},
        {u"TwParticipant", u"State", "State/TwParticipant"},
        {u"Participant", u"State", "State/TwParticipant"},  // the hint is a substring of Name
        {u"TwTask", u"State", "*State/"},               // no table for the class: a general one
        {u"", u"BusyType", "(none)"},                   // an empty hint skips named tables
        {u"TwEvent", u"BusyType", "Busy*/TwEvent"},
        {u"", u"Unknown", "(none)"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(NameOf(set.FindByPattern(c.hint, c.text)), c.table)
            << binding::Narrow(UString(c.hint)) << " " << binding::Narrow(UString(c.text));
    }
}

TEST(TwResourceCodeTable, LookupsTakeTheLastEntryAndNeverFail) {
    const auto entry = TableEntry({"BusyType", "", {{1, "Free"}, {3, "Busy"}, {1, "Free again"}}});
    // The table's constructor expects the bytes after the entry header, so the header is cut off
    // here; in a set the entries keep theirs.
    const TwResourceCodeTable table(std::span<const uint8_t>(entry).subspan(tools::kResourceEntryHeaderSize), nullptr);
    ASSERT_TRUE(table.GetLoadError().empty()) << table.GetLoadError();
    UString out;
    // Code 1 occurs twice, as "Free" and "Free again", and the later entry answers.
    table.GetName(out, 1);
    EXPECT_EQ(out, UString(u"Free again"));
    table.GetName(out, 2);
    EXPECT_EQ(out, UString(u"Not found"));
    EXPECT_EQ(table.GetCode(u"Busy"), 3);
    // An unknown name gives 0, so a caller cannot tell it from a name whose code is 0.
    EXPECT_EQ(table.GetCode(u"Tentative"), 0);
    EXPECT_EQ(table.GetValue(3), nullptr);  // no images
    binding::Sequence names;
    table.GetNames(names);
    // The names are listed per entry, so both names of code 1 appear, in table order.
    ASSERT_EQ(names.Length(), 3u);
    EXPECT_EQ(names.Element<UString>(2), UString(u"Free again"));
}

TEST(TwResourcePairTable, LookupsFromEitherSideTakeTheLaterPair) {
    tools::ResourceBodyWriter out;
    out.Put16(1);
    // The number of pairs announced; it must agree with kPairs below.
    out.Put16(4);
    const std::pair<const char*, const char*> kPairs[] = {
        {"TwEvent", "Event"}, {"TwTask", "Task"}, {"TwEvent", "Meeting"}, {"Other", "Task"}};
    for (const auto& [first, second] : kPairs) {
        const size_t mark = out.BeginEntry(TwResourcePair::kOwnType);
        out.Put16(3);
        out.PutString(first);
        out.PutString(second);
        ASSERT_TRUE(out.EndEntry(mark));
    }
    TwResourcePairTable table(out.Bytes(), u"kinds");
    ASSERT_EQ(table.Count(), 4);
    UString found;
    // "TwEvent" stands in pairs 0 and 2, so the second one, "Meeting", is found. From the other
    // side "Task" stands in pairs 1 and 3 and gives "Other".
    table.FindSecond(found, u"TwEvent");
    EXPECT_EQ(found, UString(u"Meeting"));
    table.FindFirst(found, u"Task");
    EXPECT_EQ(found, UString(u"Other"));
    table.FindSecond(found, u"Nothing");
    EXPECT_EQ(found, UString(u"Not found"));
    binding::Sequence firsts;
    table.GetFirstList(firsts);
    ASSERT_EQ(firsts.Length(), 4u);
    EXPECT_EQ(firsts.Element<UString>(3), UString(u"Other"));

    // The arguments are a start and a count: a count of 0 removes nothing, and (2, 2) removes
    // pairs 2 and 3. With "Meeting" gone, "TwEvent" leads to "Event" again.
    table.DeleteRange(2, 0);
    EXPECT_EQ(table.Count(), 4);
    table.DeleteRange(2, 2);
    table.FindSecond(found, u"TwEvent");
    EXPECT_EQ(found, UString(u"Event"));
}

TEST(TwResourceCodeTableSet, DamagedBodiesGiveEmptyTablesWithAReason) {
    const auto good = SetBody({{"BusyType", "", {{1, "Free"}, {3, "Busy"}}}});
    auto overCount = good;
    overCount[2] = 2;  // two tables announced, one there
    auto wrongType = good;
    wrongType[6] = 0xFD;  // the entry's type becomes 509 (a pair table)
    auto cutText = good;
    // Keeps the 4 leading bytes of the set and only the first 10 of the entry.
    cutText.resize(14);
    // A code count larger than the bytes left.
    auto manyCodes = TableEntry({"BusyType", "", {{1, "Free"}}});
    // The entry ends with a two-byte count and one two-byte code, so the fourth byte from the end
    // is the low byte of the count. It goes from 1 to 255, which would need 510 bytes where 2 are
    // left.
    manyCodes[manyCodes.size() - 4] = 0xFF;
    const struct {
        const char* label;
        std::vector<uint8_t> body;
    } kCases[] = {
        {"count past the entries", overCount},
        {"entry of another type", wrongType},
        {"text cut short", cutText},
        {"entry size past the end", std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0xF5, 1, 0xFF, 0xFF}},
        {"entry smaller than its header", std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 0xF5, 1, 2, 0}},
    };
    for (const auto& c : kCases) {
        const TwResourceCodeTableSet set(c.body, nullptr);
        // A set is taken whole or not at all: even the case whose first table is intact ends with
        // a count of 0. The reason is kept as text, and the constructor does not throw.
        EXPECT_EQ(set.Count(), 0) << c.label;
        EXPECT_FALSE(set.GetLoadError().empty()) << c.label;
    }
    const TwResourceCodeTable table(std::span<const uint8_t>(manyCodes).subspan(tools::kResourceEntryHeaderSize), nullptr);
    EXPECT_FALSE(table.GetLoadError().empty());
    EXPECT_EQ(table.Codes.Count(), 0);
    EXPECT_TRUE(table.Names.empty());

    // Without bit 0 the table is empty, and that is no damage.
    const TwResourceCodeTableSet flagless(std::vector<uint8_t>{0, 0}, nullptr);
    EXPECT_EQ(flagless.Count(), 0);
    EXPECT_TRUE(flagless.GetLoadError().empty());
}

TEST(TwResourceCodeTableSet, TheBuiltResourceFileHoldsTheCoresTables) {
    std::string error;
    auto manager = tools::ResourceManager::Create(kTwResourceFileName, kTwResourceLanguage, &error);
    ASSERT_NE(manager, nullptr) << error;
    TwResId id(TwResourceCodeTableSet::kCoreCodeTables);
    // The id only borrows the manager, which therefore has to live as long as the id is used to
    // load.
    id.manager = manager.get();
    const TwResourceCodeTableSet set(id);
    ASSERT_TRUE(set.GetLoadError().empty()) << set.GetLoadError();
    const struct {
        const char16_t* hint;
        const char16_t* property;
        uint16_t code;
        const char* name;
    } kCases[] = {
        {u"", u"ParticipantState", 2, "Accepted"},
        {u"TwParticipant", u"State", 3, "Declined"},
        {u"TwParticipant", u"Role", 3, "Organizer"},
        {u"", u"BusyType", 4, "Out of office"},
        {u"", u"AccessLevel", 3, "Confidential"},
        {u"", u"DefaultAccessLevel", 1, "Private"},
        {u"", u"TaskState", 5, "Deferred"},
    };
    for (const auto& c : kCases) {
        const TwResourceCodeTable* table = set.FindByPattern(c.hint, c.property);
        ASSERT_NE(table, nullptr) << binding::Narrow(UString(c.property));
        UString name;
        table->GetName(name, c.code);
        EXPECT_EQ(binding::Narrow(name), c.name);
    }
    for (uint16_t number : {318, 319, 731, 1000}) {
        TwResId pairs(number);
        pairs.manager = manager.get();
        const TwResourcePairTable table(pairs, u"kinds");
        EXPECT_GT(table.Count(), 0) << number;
        EXPECT_TRUE(table.GetLoadError().empty()) << number;
    }
}

}  // namespace
