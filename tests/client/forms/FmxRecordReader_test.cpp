// Form records read back: the compiler's golden bytes give the members they
// stand for, every record cut short at any byte is refused whole, and
// records that break what layout relies on give no form and say why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxStringList.h"
#include "client/forms/FmxTableControl.h"
#include "client/forms/FmxTopWindowControl.h"
#include "client/forms/FmxZOrderControl.h"
#include "platform/tools/resource_manager.h"
#include "tests/client/forms/form_test_support.h"

namespace {

using form_test::Bytes;
using form_test::Read;

using form_test::Hex;
using form_test::Record;

// Byte records, written as hex, go through Read, which either returns a control tree entered in an
// FmxControlList or returns null and leaves the reason in FmxRecordReader::GetLastError. The
// golden and flag tests look into the tree they get back; the cut and damage tests want null and a
// list still at zero. The last test goes through a resource file instead, where TwControlFactory
// and FmxStringList find their records by type and id. The reader's error is shared static state,
// so it is looked at right after the read it belongs to. Utf8 only makes strings comparable with
// plain literals.
std::string Utf8(const binding::UString& s) {
    return s.ToBytes(binding::UString::kCharsetUtf8);
}

// The compiler's golden for a top window holding a two-column table of
// three cells, the first spanning both columns, the third a leaf in its
// own table cell (tests/platform/rc/form_record_test.cpp).
const char* const kContainerGolden =
    "00 00 A5 01 4E 00 00 00 01 00 00 00 95 01 40 00 00 00 0B 00 02 00 03 00 "
    "00 00 9A 01 0C 00 00 00 00 04 02 00 00 00 9A 01 0C 00 00 00 02 00 02 00 "
    "00 00 93 01 16 00 00 02 00 00 9A 01 0C 00 00 00 00 01 32 00 00 00 01 00 00 00 01 00 54 00";

// Named apart from the shared fixture so that these tests form a suite of their own; it adds no
// state.
class FmxRecordReaderTest : public form_test::FormTest {};

// Each part is a mask word followed by the members whose bits are set. Bit 0x0100 carries a text,
// filled up to an even length: "Ok" and its NUL take three bytes, so a fourth follows. Bit 0x0001
// carries the minimum width as two words, the high one first: 00 00 50 00 is 80, 01 00 00 00 is
// 65536. The name is what stands before the bar: "N|Lab" gives "N", "|x" gives no name, and a text
// without a bar is the name itself. The record text keeps the bar.
TEST_F(FmxRecordReaderTest, GoldenControlPartsReadBack) {
    const int32_t px80 = FmxLogicToPixel({80, 0}).x;
    // A width of 65536 units may convert to more pixels than a control may have, so the expected
    // value has the same ceiling as the one read.
    const int32_t pxHuge = std::min(FmxLogicToPixel({65536, 0}).x, FmxRecordReader::kMaxPixels);
    const struct {
        const char* part;
        const char* name;
        const char* text;
        int32_t minWidth;
    } kCases[] = {
        {"00 01 4C 6F 67 69 6E 00", "Login", "Login", FmxControl::kUnset},
        {"00 01 4F 6B 00 00", "Ok", "Ok", FmxControl::kUnset},
        {"01 00 00 00 50 00", "", "", px80},
        {"01 00 01 00 00 00", "", "", pxHuge},
        {"00 00", "", "", FmxControl::kUnset},
        {"00 01 7C 78 00 00", "", "|x", FmxControl::kUnset},
        {"00 01 4E 7C 4C 61 62 00", "N", "N|Lab", FmxControl::kUnset},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.part);
        FmxControlList list;
        // The 00 00 put behind the part is the leaf's own mask, empty here. A record holds both
        // masks even when neither has a member.
        const auto control = Read(Record(403, std::string(c.part) + " 00 00"), list);
        ASSERT_NE(control, nullptr) << FmxRecordReader::GetLastError();
        EXPECT_EQ(Utf8(control->GetName()), c.name);
        EXPECT_EQ(Utf8(control->GetRecordText()), c.text);
        EXPECT_EQ(control->GetRecordMin(false), c.minWidth);
        EXPECT_EQ(control->GetRecordMax(true), FmxControl::kUnset);
        EXPECT_FALSE(control->IsHidden() || control->IsDisabled() || control->WantsHelpId());
        EXPECT_EQ(control->GetTableCell(), nullptr);
    }
    // If the conversion gave zero, the width case would compare zero with zero and prove nothing.
    EXPECT_GT(px80, 0);
}

// Sizes and points go to pixels alike and come back from them, all on the
// one reference window.
TEST_F(FmxRecordReaderTest, FormUnitsConvertToPixelsAndBack) {
    // Results above 80 and 64 show that units are not simply taken as pixels. The way back must
    // give exactly 80 and 64, so rounding in the two directions may not add up to a lost unit.
    const gui::Point pixels = FmxLogicToPixel(gui::Point{80, 64});
    EXPECT_GT(pixels.x, 80);
    EXPECT_GT(pixels.y, 64);
    const gui::Size size = FmxLogicToPixelSize(gui::Size{80, 64});
    EXPECT_EQ(size.width, pixels.x);
    EXPECT_EQ(size.height, pixels.y);
    const gui::Point back = FmxPixelToLogic(pixels);
    EXPECT_EQ(back.x, 80);
    EXPECT_EQ(back.y, 64);
    const gui::Size sizeBack = FmxPixelToLogicSize(size);
    EXPECT_EQ(sizeBack.width, 80);
    EXPECT_EQ(sizeBack.height, 64);
}

// The two columns and three cells give four grid places, counted row by row. The first cell spans
// places 0 and 1 but is found at 0 only, so place 1 is null; the others take 2 and 3. The child
// list has no such gap, which is why place 2 is child 1.
TEST_F(FmxRecordReaderTest, ContainerGoldenReadsBack) {
    FmxControlList list;
    const auto root = Read(Bytes(kContainerGolden), list);
    ASSERT_NE(root, nullptr) << FmxRecordReader::GetLastError();
    auto* top = dynamic_cast<FmxTopWindowControl*>(root.get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Utf8(top->GetTitle()), "T");
    auto* table = dynamic_cast<FmxTableControl*>(top->GetContent());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetColumnCount(), 2);
    EXPECT_EQ(table->GetRowCount(), 2);
    ASSERT_EQ(table->GetChildCount(), 3);
    EXPECT_EQ(table->GetGridCell(0), table->GetChild(0));
    EXPECT_EQ(table->GetGridCell(1), nullptr);
    EXPECT_EQ(table->GetGridCell(2), table->GetChild(1));
    EXPECT_EQ(table->GetGridCell(3), table->GetChild(2));
    EXPECT_EQ(table->GetGridCell(1 + 1)->GetAlignment(false), FmxCellControl::kAlignEnd);
    // The leaf moved into its own table cell, which the table took.
    FmxCellControl* leafCell = table->GetGridCell(3);
    // The leaf's control part has bit 0x0200 set and embeds a cell record with growth 0x32, which
    // is 50. The parents must follow the new nesting: table, cell, leaf.
    ASSERT_NE(leafCell->GetContent(), nullptr);
    EXPECT_EQ(leafCell->GetGrowth(true), 50);
    EXPECT_EQ(leafCell->GetContent()->GetParent(), leafCell);
    EXPECT_EQ(leafCell->GetParent(), table);
    EXPECT_EQ(list.GetCount(), 6u);  // top, table, two cells, the leaf and its cell
}

TEST_F(FmxRecordReaderTest, EveryCutIsRefused) {
    // The records differ in what a cut can hit: nested containers, a single text, a width with a
    // counted text list, and a z-order control with two children. The 410 record has all sixteen
    // mask bits set, so an embedded cell and fifteen words follow.
    const std::vector<std::vector<uint8_t>> records = {
        Bytes(kContainerGolden),
        Record(403, "00 01 4C 6F 67 69 6E 00 00 00"),
        Record(403, "01 05 00 00 50 00 61 00 02 00 61 00 62 63 00 00 00 00"),
        Record(410, "00 00 FF FF 00 00 9A 01 0A 00 00 00 00 00 03 00 01 00 06 00 06 00 06 00 06 00 32 00 32 00 "
                    "00 00 01 00 01 00 01 00 01 00 01 00 01 00"),
        Record(427, "00 00 01 00 02 00 00 00 9A 01 0A 00 00 00 00 00 00 00 9A 01 0A 00 00 00 00 00"),
    };
    for (const auto& whole : records) {
        SCOPED_TRACE(Hex(whole));
        {
            // The whole record must read first; otherwise the refusals below could have some other
            // cause than the cut.
            FmxControlList list;
            ASSERT_NE(Read(whole, list), nullptr) << FmxRecordReader::GetLastError();
        }
        // The first round reads the uncorrected header, whose size is larger than the bytes given.
        // The list must be empty after each refusal, so controls already built when the bytes ran
        // out have to leave it again.
        for (size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(n);
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
            FmxControlList list;
            EXPECT_EQ(Read(cut, list), nullptr);
            EXPECT_EQ(list.GetCount(), 0u);
            // The size stands in bytes 4 and 5, low byte first, and counts the six header bytes
            // too. The golden cut at 40 then claims 40, but its table starts at byte 10 and still
            // claims 64, so the refusal has to come from deeper in the record.
            if (n >= 6) {  // the header agrees with the cut: the parts run short
                cut[4] = static_cast<uint8_t>(n & 0xFF);
                cut[5] = static_cast<uint8_t>(n >> 8);
                EXPECT_EQ(Read(cut, list), nullptr);
                EXPECT_EQ(list.GetCount(), 0u);
            }
        }
    }
}

TEST_F(FmxRecordReaderTest, DamagedRecordsGiveNoFormAndSayWhy) {
    const std::string cell = "00 00 9A 01 0A 00 00 00 00 00 ";
    // Each round wraps the last result as the content of another cell. With the one in the case
    // table that makes 41 levels, well past 32. The two bytes at the core are no record, but the
    // depth limit stops the reader before it gets there.
    std::string deep = "00 00";
    for (int i = 0; i < 40; ++i) {
        const std::vector<uint8_t> inner = Record(410, "00 00 01 00 " + deep);
        deep = Hex(inner);
    }
    // Each record breaks one rule, and its reason must name that rule. In the span case the first
    // cell takes column 0, so a span of two starting in column 1 would need a third column. The
    // weight case has one column and two weights. Type 0x01AA stands for a child without a
    // creator.
    const struct {
        const char* what;
        std::vector<uint8_t> record;
        const char* why;
    } kCases[] = {
        {"three single cells in two columns", Record(405, "00 00 03 00 02 00 03 00 " + cell + cell + cell),
         "do not fill whole rows"},
        {"cells and no columns", Record(405, "00 00 02 00 01 00 " + cell), "has no column count"},
        {"span past the last column",
         Record(405, "00 00 03 00 02 00 03 00 " + cell + "00 00 9A 01 0C 00 00 00 00 04 02 00 " + cell),
         "span runs past"},
        {"weights longer than the lines", Record(405, "00 00 0B 00 01 00 01 00 " + cell + "02 00 01 00 01 00"),
         "weight list holds 2"},
        {"unregistered table child", Record(405, "00 00 03 00 01 00 01 00 00 00 AA 01 08 00 00 00"),
         "no creator is registered"},
        {"unregistered z-order child", Record(427, "00 00 01 00 01 00 00 00 AA 01 08 00 00 00"),
         "no creator is registered"},
        {"table cell that is no cell", Record(403, "00 02 00 00 93 01 0A 00 00 00 00 00 00 00"), "is no cell"},
        {"a zero span", Record(410, "00 00 00 04 00 00"), "spans no column"},
        {"nesting too deep", Record(410, "00 00 01 00 " + deep), "nest deeper than 32"},
        {"a count past the end", Record(403, "00 04 FF FF 61 00 00 00"), "runs past the form record's end"},
        {"a text without its NUL", Record(403, "00 01 61 62"), "text runs past"},
        {"an embedded record past its container", Record(410, "00 00 01 00 00 00 9A 01 40 00 00 00 00 00"),
         "runs past its container's end"},
        {"a header size below the header", {0, 0, 0x9A, 0x01, 4, 0, 0, 0, 0, 0}, "does not fit"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        FmxControlList list;
        EXPECT_EQ(Read(c.record, list), nullptr);
        // Only a piece of the message is compared, so the wording around it may change without
        // touching the table.
        EXPECT_NE(FmxRecordReader::GetLastError().find(c.why), std::string::npos) << FmxRecordReader::GetLastError();
        EXPECT_EQ(list.GetCount(), 0u);
    }
}

TEST_F(FmxRecordReaderTest, CellFlagsAndSkippedTableWord) {
    FmxControlList list;
    // Limit both and scrolled: both limits end clear.
    auto cell = Read(Record(410, "00 00 00 C0 01 00 01 00"), list);
    ASSERT_NE(cell, nullptr);
    auto* c = static_cast<FmxCellControl*>(cell.get());
    EXPECT_TRUE(c->IsScrolled());
    EXPECT_FALSE(c->GetLimit(false) || c->GetLimit(true));
    // Bit 0x0004 reads one word over before the column weights.
    auto table = Read(Record(405, "00 00 0F 00 01 00 01 00 00 00 9A 01 0A 00 00 00 00 00 77 77 01 00 00 00"), list);
    // The word 77 77 is the one skipped; 01 00 00 00 is then one weight of zero. Taken as the
    // weight count, 0x7777 would be far more than the single column and the table would be
    // refused.
    ASSERT_NE(table, nullptr) << FmxRecordReader::GetLastError();
    auto* t = static_cast<FmxTableControl*>(table.get());
    EXPECT_EQ(t->GetColumnCount(), 1);
    EXPECT_EQ(t->GetRowCount(), 1);
}

TEST_F(FmxRecordReaderTest, FormsComeFromTheResourceFileByTypeAndId) {
    std::string why;
    std::vector<uint8_t> file = tools::BuildResourceFile(
        {{405, 20, Record(405, "00 00 03 00 01 00 01 00 00 00 9A 01 0A 00 00 00 00 00")},
         {500, 21, Bytes("00 00 F4 01 12 00 01 00 02 00 6F 6E 65 00 74 77 6F 00")},
         {500, 22, Bytes("00 00 F4 01 0A 00 01 00 05 00")}},
        why);
    auto manager = tools::ResourceManager::FromBytes(std::move(file), "forms.res", 0);
    ASSERT_NE(manager, nullptr) << why;
    // The id holds a plain pointer to the manager, so the manager has to live as long as the id is
    // used.
    TwResId id(20);
    id.manager = manager.get();
    id.type = 405;
    FmxControlList list;
    auto table = TwControlFactory::Create(nullptr, list, nullptr, id);
    ASSERT_NE(table, nullptr) << FmxRecordReader::GetLastError();
    EXPECT_EQ(table->GetChildCount(), 1);

    // This id gets no type, unlike the form's. The record's body is a mask, the count 2 and two
    // texts, each with its NUL.
    TwResId strings(21);
    strings.manager = manager.get();
    const FmxStringList list21(strings);
    ASSERT_TRUE(list21.IsSound());
    ASSERT_EQ(list21.GetTexts().size(), 2u);
    EXPECT_EQ(Utf8(list21.GetTexts()[1]), "two");
    strings.number = 22;  // five texts claimed, none there
    const FmxStringList list22(strings);
    // A count that the bytes cannot meet makes the whole list unsound; no partial list of texts is
    // handed out.
    EXPECT_FALSE(list22.IsSound());
    EXPECT_TRUE(list22.GetTexts().empty());
    id.number = 99;  // no such record
    EXPECT_EQ(TwControlFactory::Create(nullptr, list, nullptr, id), nullptr);
    EXPECT_NE(FmxRecordReader::GetLastError().find("no form record 99"), std::string::npos);
}

}  // namespace
