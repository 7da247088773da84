// ImportRecords and fields of the import files, the skipped records and their
// lines, the caps, the column tables, the header match and the question
// about a differing column count.
#include "client/session/TwImportDelimitedReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/session/TwImportCsvEvents.h"
#include "client/session/TwImportCsvTasks.h"
#include "client/session/TwImportTextEvents.h"
#include "client/session/TwImportTextTasks.h"
#include "client/session/TwImportTextYearlyEvents.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/memory_stream.h"

namespace {

using binding::UString;
using ImportRecords = std::vector<std::vector<std::string>>;

// Drives the import readers over files held in memory: a case reads the header, sets the expected
// column count, may confirm a differing count, then pulls records to the end and compares their
// fields and the line numbers of skipped ones. The count matters to reading, because a record with
// more fields than expected is skipped until the user has accepted the difference. That question
// is a message box, so cases queue the answer before the call and empty the box log afterwards.
std::vector<std::string> RecordTexts(const std::vector<UString>& list) {
    std::vector<std::string> out;
    for (const UString& s : list) out.push_back(binding::Narrow(s));
    return out;
}

// Every record after the header, read by a reader expecting expected fields.
ImportRecords ReadAllRecords(TwImportReader& reader) {
    ImportRecords out;
    // Takes the first line away, so the records collected below start with the file's second line.
    reader.ReadHeader();
    while (reader.ReadRecord()) out.push_back(RecordTexts(reader.GetRecord()));
    return out;
}

// A text-layout reader whose expected count is set by the caller's file.
struct TextTasksFile {
    explicit TextTasksFile(std::string text) : bytes(std::move(text)), stream(bytes.data(), static_cast<uint32_t>(bytes.size())), reader(stream) {
        reader.SetExpectedColumns();
    }
    // Members are built in the order of declaration: the stream points into these bytes and the
    // reader works on the stream. Another order would hand the reader a stream over a string not
    // yet built.
    std::string bytes;
    tools::MemoryStream stream;
    TwImportTextTasks reader;  // 10 columns
};

// A closing quote ends a quoted field even without a separator, so "ab"cd,e gives three fields. A
// quote inside an unquoted field is dropped but still protects separators: x"y,z",w gives "xy,z"
// and "w". A separator at the line's end adds an empty last field.
TEST(TwImportDelimitedReaderTest, ReadsFieldsAndRecords) {
    const struct {
        const char* label;
        std::string bytes;
        ImportRecords expected;
    } cases[] = {
        {"quoted separator, line end and doubled quote", "h\n\"a,b\r\nc\",\"say \"\"hi\"\"\"\r\n",
         {{"a,b\r\nc", "say \"hi\""}}},
        {"closing quote then bytes", "h\n\"ab\"cd,e\n", {{"ab", "cd", "e"}}},
        {"quote inside an unquoted field", "h\nx\"y,z\",w\n", {{"xy,z", "w"}}},
        {"blank lines between records", "h\n\na\n\r\n\r\nb\n\n", {{"a"}, {"b"}}},
        {"LF line ends", "h\na\nb\nc\n", {{"a"}, {"b"}, {"c"}}},
        {"CR line ends", "h\ra\rb\rc\r", {{"a"}, {"b"}, {"c"}}},
        {"CR LF line ends", "h\r\na\r\nb\r\nc\r\n", {{"a"}, {"b"}, {"c"}}},
        {"line ending in a separator", "h\na,b,\nc\n", {{"a", "b", ""}, {"c"}}},
        {"last line without line end", "h\na,b", {{"a", "b"}}},
        {"header only", "h1,h2\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextTasksFile f(c.bytes);
        EXPECT_EQ(ReadAllRecords(f.reader), c.expected);
        // The records here have fewer than the ten expected fields, and none counts as skipped for
        // that.
        EXPECT_TRUE(f.reader.SkippedLines().empty());
    }
}

TEST(TwImportDelimitedReaderTest, HeaderNamesAreTrimmed) {
    TextTasksFile f(" Subject , Start Date ,\r\nx\r\n");
    EXPECT_TRUE(f.reader.ReadHeader());
    // The separator at the end of the header line yields a third, empty name.
    EXPECT_EQ(RecordTexts(f.reader.GetHeader()), (std::vector<std::string>{"Subject", "Start Date", ""}));
}

TEST(TwImportDelimitedReaderTest, UnreadableRecordsAreSkippedWithTheirLines) {
    const std::string surplus = "h\n1\n1,2,3,4,5,6,7,8,9,10,11\n\"two\r\nlines\"\n2\n\"open";
    {
        TextTasksFile f(surplus);
        EXPECT_EQ(ReadAllRecords(f.reader), (ImportRecords{{"1"}, {"two\r\nlines"}, {"2"}}));
        EXPECT_EQ(f.reader.SkippedLines(), (std::vector<uint32_t>{3, 7}));
    }
    {
        TextTasksFile f(surplus);
        f.reader.ReadHeader();
        gui::test::Enable();
        // The header has one column against ten expected, so the question will be shown; its
        // answer must be queued before the call.
        gui::test::AnswerMessageBox(gui::kAnswerYes);
        ASSERT_TRUE(f.reader.ConfirmColumnCount());
        (void)gui::test::TakeMessageBoxLog();
        ImportRecords records;
        while (f.reader.ReadRecord()) records.push_back(RecordTexts(f.reader.GetRecord()));
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[1].size(), 11u);
        EXPECT_EQ(f.reader.SkippedLines(), (std::vector<uint32_t>{7}));
    }
}

// A quote never closed ends at its line's end: that line is reported and
// the records after it are read, however many and whatever they quote.
TEST(TwImportDelimitedReaderTest, AnUnclosedQuoteCostsOnlyItsLine) {
    const struct {
        const char* label;
        std::string bytes;
        ImportRecords expected;
        std::vector<uint32_t> skipped;
    } cases[] = {
        {"to the end of the file", "h\na\n\"open,b\nc\r\nd\n", {{"a"}, {"c"}, {"d"}}, {3}},
        {"on the last line", "h\na\n\"open", {{"a"}}, {3}},
        {"quoted fields after it", "h\na\n\"open\n\"q\",r\nz\n", {{"a"}, {"q", "r"}, {"z"}}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TextTasksFile f(c.bytes);
        EXPECT_EQ(ReadAllRecords(f.reader), c.expected);
        EXPECT_EQ(f.reader.SkippedLines(), c.skipped);
    }
    std::string big = "h\n";
    for (int i = 0; i < 1001; ++i) big += (i == 1 ? std::string("\"open") : "r" + std::to_string(i)) + ",x\n";
    TextTasksFile f(big);
    EXPECT_EQ(ReadAllRecords(f.reader).size(), 1000u);
    EXPECT_EQ(f.reader.SkippedLines(), (std::vector<uint32_t>{3}));
}

TEST(TwImportDelimitedReaderTest, CapsFieldsAndRecordLength) {
    std::string text = "h\n" + std::string(TwImportReader::kMaxFieldBytes + 1, 'x') + "\nok\n";
    text += std::string(TwImportReader::kMaxFields + 1, ',') + "\nlast\n";
    TextTasksFile f(text);
    f.reader.ReadHeader();
    gui::test::Enable();
    gui::test::AnswerMessageBox(gui::kAnswerYes);
    ASSERT_TRUE(f.reader.ConfirmColumnCount());
    (void)gui::test::TakeMessageBoxLog();
    ImportRecords records;
    while (f.reader.ReadRecord()) records.push_back(RecordTexts(f.reader.GetRecord()));
    EXPECT_EQ(records, (ImportRecords{{"ok"}, {"last"}}));
    EXPECT_EQ(f.reader.SkippedLines(), (std::vector<uint32_t>{2, 4}));
}

// A stream that counts how often the reader asks its size: each ask is a
// system call on a file.
class CountingStream : public tools::MemoryStream {
public:
    using tools::MemoryStream::MemoryStream;
    size_t sizeAsked = 0;

protected:
    // Counts the request and passes it on, so the reader sees an ordinary memory stream.
    uint32_t GetSize() override {
        ++sizeAsked;
        return tools::MemoryStream::GetSize();
    }
};

// A field past its cap costs one pass over its bytes, not a request to the
// file per byte, and the record after it is read.
TEST(TwImportDelimitedReaderTest, AnOverLongFieldIsPassedOverInOnePass) {
    // The long field is tried as the first of its line, between quotes, and after a field that was
    // already read.
    for (const char* shape : {"plain", "quoted", "after a separator"}) {
        SCOPED_TRACE(shape);
        const std::string body(1024 * 1024, 'x');
        const std::string line = std::string(shape) == "quoted"    ? "\"" + body + "\""
                                 : std::string(shape) == "plain"   ? body
                                                                   : "a," + body;
        const std::string text = "h\n" + line + "\nok\n";
        CountingStream stream(text.data(), static_cast<uint32_t>(text.size()));
        TwImportTextTasks reader(stream);
        reader.SetExpectedColumns();
        // Requests made while the reader was set up are not counted, just those made by reading.
        stream.sizeAsked = 0;
        EXPECT_EQ(ReadAllRecords(reader), (ImportRecords{{"ok"}}));
        EXPECT_EQ(reader.SkippedLines(), (std::vector<uint32_t>{2}));
        // The field has 1,048,576 bytes, so one request per byte would exceed this bound about a
        // thousand times over, while requests per block stay far below it.
        EXPECT_LT(stream.sizeAsked, 1000u);
    }
}

// Bytes no text holds (control bytes but the tab and line ends) make their
// record unreadable; the records around it are read.
TEST(TwImportDelimitedReaderTest, ARecordWithBytesNoTextHoldsIsSkipped) {
    static constexpr char kBytes[] = "h\na\tb\nx\x01y\nok\n\"q\0r\"\nz\x7F\nend\n";
    // The bytes contain a NUL, at which a string built from the pointer alone would end. The
    // length is therefore given, less one for the literal's own terminator.
    const std::string text(kBytes, sizeof kBytes - 1);
    TextTasksFile f(text);
    EXPECT_EQ(ReadAllRecords(f.reader), (ImportRecords{{"a\tb"}, {"ok"}, {"end"}}));
    EXPECT_EQ(f.reader.SkippedLines(), (std::vector<uint32_t>{3, 5, 6}));
}

// Each step reads one record, readable or not, so that an import in slices
// never reads a long run of unreadable records in one turn.
TEST(TwImportDelimitedReaderTest, ReadNextStopsAfterEachSkippedRecord) {
    TextTasksFile f("h\nx\x01\ny\x02\nok\n");
    f.reader.ReadHeader();
    using Outcome = TwImportReader::Outcome;
    // Unlike ReadRecord, which goes on to the next readable record, ReadNext returns to its caller
    // after a bad one and says so. The lines skipped are collected all the same.
    EXPECT_EQ(f.reader.ReadNext(), Outcome::kSkipped);
    EXPECT_EQ(f.reader.ReadNext(), Outcome::kSkipped);
    EXPECT_EQ(f.reader.ReadNext(), Outcome::kRecord);
    EXPECT_EQ(RecordTexts(f.reader.GetRecord()), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(f.reader.ReadNext(), Outcome::kEnd);
    EXPECT_EQ(f.reader.SkippedLines(), (std::vector<uint32_t>{2, 3}));
}

class ImportColumnCountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    // The box log lives outside the fixture, so it is emptied before and after each case; Ask
    // would otherwise take an earlier box for its own.
    void SetUp() override { (void)gui::test::TakeMessageBoxLog(); }
    void TearDown() override { (void)gui::test::TakeMessageBoxLog(); }

    // The box's text, empty when it was not shown; answer only when it is
    // expected, so no scripted answer outlives the case.
    template <class Reader>
    std::string Ask(Reader& reader, std::optional<int16_t> answer, bool& accepted) {
        reader.ReadHeader();
        // Follows ReadHeader because the CSV readers choose their columns by matching the header's
        // names.
        reader.SetExpectedColumns();
        if (answer) gui::test::AnswerMessageBox(*answer);
        accepted = reader.ConfirmColumnCount();
        const auto log = gui::test::TakeMessageBoxLog();
        // An empty result stands for "no box shown", which callers compare against.
        if (log.empty()) return {};
        EXPECT_EQ(log.front().resId, 640);
        return log.front().text;
    }
};

TEST_F(ImportColumnCountTest, TextKindsAskAgainstTheirCounts) {
    std::string bytes = "a,b,c\n";
    tools::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    TwImportTextYearlyEvents yearly(stream);
    bool accepted = false;
    const std::string text = Ask(yearly, gui::kAnswerNo, accepted);
    EXPECT_FALSE(accepted);
    // The blanks around the digit keep it from matching inside a longer number. The box names both
    // counts, the file's 3 and the expected 8.
    EXPECT_NE(text.find(" 3 "), std::string::npos) << text;
    EXPECT_NE(text.find(" 8 "), std::string::npos) << text;
    EXPECT_EQ(yearly.GetExpectedCount(), 8);
    // The table may name more columns than the file is expected to have: ten names here against an
    // expected count of eight.
    EXPECT_EQ(yearly.GetColumns().size(), 10u);
    EXPECT_EQ(binding::Narrow(yearly.GetColumns()[9]), "Recurrencies");

    std::string eight = "1,2,3,4,5,6,7,8\n";
    tools::MemoryStream stream8(eight.data(), static_cast<uint32_t>(eight.size()));
    TwImportTextEvents events(stream8);
    // Eight columns meet the expected eight, so no box appears and the import is accepted without
    // an answer.
    EXPECT_EQ(Ask(events, std::nullopt, accepted), "");
    EXPECT_TRUE(accepted);
}

TEST_F(ImportColumnCountTest, CsvHeaderMatchPicksTheBestCandidate) {
    TwImportIniMapping mapping;
    mapping.tasksList = {
        {binding::Wide("Betreff"), binding::Wide("Beginnt am")},
        {binding::Wide("Subject"), binding::Wide("Start Date"), binding::Wide("Due Date")},
        {binding::Wide("Subject"), binding::Wide("Start Date"), binding::Wide("Due Date")},
    };
    // Just "Due Date" and "Subject" match the second candidate. "start date" differs in case and
    // "Start  Date" has two blanks, so both stay without a property, as does "Extra". The first
    // candidate matches nothing.
    std::string bytes = "Due Date, Extra,Subject,start date,Start  Date\n";
    tools::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    TwImportCsvTasks reader(stream, mapping);
    bool accepted = false;
    EXPECT_EQ(Ask(reader, std::nullopt, accepted), "");
    EXPECT_TRUE(accepted);
    EXPECT_EQ(RecordTexts(reader.GetColumns()), (std::vector<std::string>{"DueDate.Date", "", "Title", "", ""}));
    // After a match the expected count is the header's own five, which is why no question was
    // asked.
    EXPECT_EQ(reader.GetExpectedCount(), 5);
}

// An empty mapping offers no candidates, so the built-in tables apply, 21 columns for events and
// 20 for tasks. A header of that size passes silently, while "a,b" with its two names brings up
// the question.
TEST_F(ImportColumnCountTest, CsvWithoutMatchTakesTheDefaults) {
    const struct {
        std::string header;
        bool events;
        bool asked;
    } cases[] = {
        {std::string(20, ','), true, false},  // 21 names
        {std::string(19, ','), false, false},
        {"a,b", true, true},
        {"a,b", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header + (c.events ? " events" : " tasks"));
        std::string bytes = c.header + "\n";
        tools::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
        std::unique_ptr<TwImportCsv> reader;
        if (c.events)
            reader = std::make_unique<TwImportCsvEvents>(stream, TwImportIniMapping());
        else
            reader = std::make_unique<TwImportCsvTasks>(stream, TwImportIniMapping());
        bool accepted = false;
        // An answer is queued just where a box is expected; an unused one would be left for a
        // later box.
        const std::string text = Ask(*reader, c.asked ? std::optional<int16_t>(gui::kAnswerYes) : std::nullopt, accepted);
        EXPECT_EQ(!text.empty(), c.asked);
        EXPECT_TRUE(accepted);
        EXPECT_EQ(reader->GetColumns().size(), c.events ? 21u : 20u);
        EXPECT_EQ(binding::Narrow(reader->GetColumns()[c.events ? 14 : 13]), "Description");
    }
}

}  // namespace
