// Form records from the compiler: golden bytes per field kind, and the
// faults the form readers rely on the compiler to refuse, at file and line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/rc/resource_source.h"
#include "platform/tools/resource_manager.h"
#include "tests/support/test_support.h"

namespace {

using test_support::Hex;

// The record (type, id) of the compiled source; empty with the faults as text.
std::vector<uint8_t> Compile(const std::string& text, uint16_t type, uint16_t id, std::string* faults = nullptr) {
    // Faults are gathered before Build, so the caller has them even when no record comes back.
    rc::ResourceSource source;
    source.AddText("forms.txt", text);
    for (const auto& f : source.GetErrors()) {
        if (faults != nullptr) *faults += f.where + ": " + f.message + "\n";
    }
    std::string why;
    std::vector<uint8_t> file = source.Build(why);
    // A failed build, a file the manager refuses and a record that is not there all give an empty
    // vector, so tests that expect a refusal also look at the fault text.
    if (file.empty()) return {};
    auto manager = tools::ResourceManager::FromBytes(std::move(file), "forms.res", 0);
    if (manager == nullptr) return {};
    const auto body = manager->Find(type, id);
    // Copied out because the manager goes away on return.
    return body ? std::vector<uint8_t>(body->begin(), body->end()) : std::vector<uint8_t>{};
}

// Each expected part is a 16-bit flag word, low byte first, then the fields whose bits are set. A
// name sets bit 8, so the word is 00 01. Text ends in a zero byte and is padded to an even length:
// "Ok" takes four bytes, "Login" six. A 32-bit number is stored high word first, so 65536 is 01 00
// 00 00 and 80 is 00 00 50 00.
TEST(FormRecordCompiler, GoldenControlParts) {
    // An FmxEditControl: header {0, 403, size}, control part, its own part.
    const struct {
        // The order given here does not decide the order of the bytes: companions is written
        // before name in the last row, yet name comes out first because its bit 8 is below bit 10.
        const char* fields;
        const char* part;  // the control part's bytes
    } kCases[] = {
        {"name = \"Login\"", "00 01 4C 6F 67 69 6E 00"},
        {"name = \"Ok\"", "00 01 4F 6B 00 00"},
        {"minwidth = 80", "01 00 00 00 50 00"},
        {"minwidth = 65536", "01 00 01 00 00 00"},
        {"", "00 00"},
        {"name = \"|x\"", "00 01 7C 78 00 00"},
        {"prefheight = 5, hidden = true", "A0 00 00 00 05 00 01 00"},
        {"companions = { \"a\" }, name = \"a\"", "00 05 61 00 01 00 61 00"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fields);
        std::string faults;
        const auto record = Compile(std::string("form 7 FmxEditControl { ") + c.fields + " }\n", 403, 7, &faults);
        ASSERT_FALSE(record.empty()) << faults;
        const std::string hex = Hex(record);
        const size_t size = record.size();
        char header[32];
        // The size counts the whole record with its six-byte header: for "Login" 6 + 8 + 2 = 16,
        // written 10 00. 93 01 is 403, low byte first.
        std::snprintf(header, sizeof header, "00 00 93 01 %02X %02X ", unsigned(size & 0xFF), unsigned(size >> 8));
        // The closing 00 00 is the edit control's own part with no flag set.
        EXPECT_EQ(hex, std::string(header) + c.part + " 00 00");
    }
}

// A field given as false is still written: readonly = false sets its flag and adds 00 00. The
// maximum 70000 is 0x11170 and becomes 01 00 70 11.
TEST(FormRecordCompiler, GoldenOwnParts) {
    // The own part closes the record: its flags, then its fields in bit order.
    const struct {
        const char* cls;
        uint16_t type;
        const char* fields;
        // In the push button row 09 00 sets bits 0 and 3, so label comes before ok although the
        // source gives them the other way round.
        const char* part;
    } kCases[] = {
        {"FmxEditControl", 403, "password = true", "04 00 01 00"},
        {"FmxEditControl", 403, "multiline = true, readonly = false", "03 00 01 00 00 00"},
        {"FmxNumericControl", 429, "minimum = 1, maximum = 70000", "03 00 00 00 01 00 01 00 70 11"},
        {"FmxPushButtonControl", 413, "ok = true, label = \"Go\"", "09 00 47 6F 00 00 01 00"},
        {"FmxRadioButtonControl", 415, "value = 3, groupstart = true", "0A 00 01 00 03 00"},
        {"FmxListBoxControl", 417, "entries = { \"A\" }, values = { \"X\" }", "03 00 01 00 41 00 01 00 58 00"},
        {"FmxComboBoxControl", 431, "boxoption = false", "20 00 00 00"},
        {"FmxDateControl", 422, "dateonly = true, optiona = false", "05 00 01 00 00 00"},
        {"FmxFixedTextControl", 401, "text = \"Hi\", multiline = true", "03 00 48 69 00 00 01 00"},
        {"FmxFixedLineControl", 425, "vertical = true", "01 00 01 00"},
        {"FmxImageButtonControl", 432, "image = 263", "01 00 07 01"},
        {"FmxHTabControl", 408, "buttonsperrow = 2, pages = { FmxTabPageControl { title = \"A\" } }",
         "09 00 02 00 01 00 00 00 96 01 0E 00 00 00 00 00 01 00 41 00"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fields);
        std::string faults;
        const auto record =
            Compile(std::string("form 7 ") + c.cls + " { " + c.fields + " }\n", c.type, 7, &faults);
        ASSERT_FALSE(record.empty()) << faults;
        const std::string hex = Hex(record);
        const std::string part = c.part;
        ASSERT_GE(hex.size(), part.size());
        // Only the tail is compared, so a row need not spell out the header and control part that
        // come before it.
        EXPECT_EQ(hex.substr(hex.size() - part.size()), part);
    }
}

TEST(FormRecordCompiler, ContainersEmbedWholeRecords) {
    // The sizes nest: the cells take 12 + 12 + 22 = 46 bytes, the table 6 + 2 + 6 + 46 + 4 = 64,
    // and the window 6 + 2 + 2 + 64 + 4 = 78. A change in an inner record's length therefore shows
    // in each size around it. The spans fit too: the first cell fills one row of two columns, the
    // other two children fill the second.
    const std::string source =
        "form 9 FmxTopWindowControl {\n"
        "  title = \"T\"\n"
        "  content = FmxTableControl {\n"
        "    columns = 2, colweights = { 0 }\n"
        "    cells = { FmxCellControl { colspan = 2 }\n"
        "              FmxCellControl { halign = end }, FmxEditControl { cell = FmxCellControl { vgrowth = 50 } } }\n"
        "  }\n"
        "}\n"
        "strings 3 { \"one\", \"two\" }\n";
    std::string faults;
    const auto form = Compile(source, 421, 9, &faults);
    ASSERT_FALSE(form.empty()) << faults;
    EXPECT_EQ(Hex(form),
              "00 00 A5 01 4E 00 "              // top window, 78 bytes
              "00 00 "                          // control part
              "01 00 "                          // cell part: content
              "00 00 95 01 40 00 "              //   table, 64 bytes
              "00 00 "                          //   control part
              "0B 00 02 00 03 00 "              //   table part: columns 2, cells 3
              "00 00 9A 01 0C 00 00 00 00 04 02 00 "        // cell, colspan 2
              "00 00 9A 01 0C 00 00 00 02 00 02 00 "        // cell, halign 2
              "00 00 93 01 16 00 00 02 00 00 9A 01 0C 00 00 00 00 01 32 00 00 00 "  // edit in its cell
              "01 00 00 00 "                    //   one column weight 0
              "01 00 54 00");                   // title "T"
    // The same source also yields the string list: 18 bytes, made of the six-byte header, a word
    // of 1, the count 2 and two zero-terminated texts of four bytes.
    EXPECT_EQ(Hex(Compile(source, 500, 3)), "00 00 F4 01 12 00 01 00 02 00 6F 6E 65 00 74 77 6F 00");
}

// The span case needs more than a slot count: 1 + 2 + 1 = 4 slots divide evenly into two columns,
// but the second cell starts in column two and would need a third. In the first case 3 slots leave
// the second row half empty.
TEST(FormRecordCompiler, RefusesWhatTheReadersTrust) {
    const struct {
        const char* what;
        // The line breaks are part of the case, as they decide the line number expected. The slot
        // count is reported where the cells field starts, not at the last cell; a missing partner
        // such as values is reported at the line where the form starts.
        const char* source;
        const char* fault;  // expected at forms.txt:<line>
    } kCases[] = {
        {"three single cells in two columns",
         "form 1 FmxTableControl {\n columns = 2\n cells = { FmxCellControl {}, FmxCellControl {},\n"
         " FmxCellControl {} }\n}\n",
         "forms.txt:3: the cells fill 3 slots"},
        {"cells and no columns", "form 1 FmxTableControl {\n cells = { FmxCellControl {} }\n}\n",
         "forms.txt:2: a table with cells needs a column count"},
        {"span past the last column",
         "form 1 FmxTableControl { columns = 2\n cells = { FmxCellControl {},\n FmxCellControl { colspan = 2 },\n"
         " FmxCellControl {} } }\n",
         "forms.txt:3: a column span runs past the last column"},
        {"weights longer than the lines",
         "form 1 FmxTableControl { columns = 1, cells = { FmxCellControl {} }\n rowweights = { 1, 2 } }\n",
         "forms.txt:2: rowweights holds 2 weights for 1 lines"},
        {"unregistered table child",
         "form 1 FmxTableControl { columns = 1\n cells = { FmxVToolBoxControl {} } }\n",
         "forms.txt:2: FmxVToolBoxControl has no creator"},
        {"unregistered z-order child", "form 1 FmxZOrderControl {\n children = { FmxVToolBoxControl {} } }\n",
         "forms.txt:2: FmxVToolBoxControl has no creator"},
        {"table cell that is no cell", "form 1 FmxEditControl {\n cell = FmxEditControl {} }\n",
         "forms.txt:2: the table cell of a control must be a cell"},
        {"companion naming nothing", "form 1 FmxEditControl { name = \"a\"\n companions = { \"b\" } }\n",
         "forms.txt:2: companions names 'b'"},
        {"enable list naming nothing", "form 1 FmxCheckBoxControl {\n enableunchecked = { \"x\" } }\n",
         "forms.txt:2: enableunchecked names 'x'"},
        {"unknown class", "form 1 FmxNoSuchControl {}\n", "forms.txt:1: unknown control class"},
        {"unknown field", "form 1 FmxCellControl {\n colour = 1 }\n", "forms.txt:2: FmxCellControl has no field"},
        {"field twice", "form 1 FmxCellControl { colspan = 1\n colspan = 2 }\n", "forms.txt:2: field 'colspan' is given twice"},
        {"zero span", "form 1 FmxCellControl {\n rowspan = 0 }\n", "forms.txt:2: rowspan must be at least 1"},
        {"unclosed block", "form 1 FmxCellControl {\n", "forms.txt:1: the block of FmxCellControl is not closed"},
        {"horizontal tab control without pages", "form 1 FmxCellControl { content =\n FmxHTabControl { } }\n",
         "forms.txt:2: an FmxHTabControl needs pages"},
        {"no buttons per row",
         "form 1 FmxHTabControl {\n buttonsperrow = 0, pages = { FmxTabPageControl {} } }\n",
         "forms.txt:2: buttonsperrow must be at least 1"},
        {"tab control page that is no tab page", "form 1 FmxTabControl { pages = {\n FmxCellControl {} } }\n",
         "forms.txt:2: the pages of FmxTabControl must be FmxTabPageControl"},
        {"entries without values", "form 1 FmxListBoxControl {\n entries = { \"A\" } }\n",
         "forms.txt:1: entries and values of FmxListBoxControl must come in pairs"},
        {"numeric range upside down", "form 1 FmxNumericControl { minimum = 5, maximum = 4 }\n",
         "forms.txt:1: the minimum of an FmxNumericControl is above its maximum"},
        {"own field of another class", "form 1 FmxEditControl {\n label = \"x\" }\n",
         "forms.txt:2: FmxEditControl has no field 'label'"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string faults;
        EXPECT_TRUE(Compile(c.source, 405, 1, &faults).empty());
        // The expected text may stand anywhere in the collected faults and may be just the start
        // of a message, so longer wording or further faults do not matter.
        EXPECT_NE(faults.find(c.fault), std::string::npos) << faults;
    }
}

TEST(FormRecordCompiler, RecordsOver65535BytesAreRefused) {
    std::string faults;
    // The record's size field has 16 bits, so 65,535 is the largest size it can state; 70000
    // characters exceed that on their own.
    const std::string name(70000, 'x');
    EXPECT_TRUE(Compile("form 1 FmxEditControl {\n name = \"" + name + "\" }\n", 403, 1, &faults).empty());
    EXPECT_NE(faults.find("more than 65,535"), std::string::npos) << faults;
}

}  // namespace
