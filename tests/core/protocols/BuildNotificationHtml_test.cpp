/*
 * Turns templates and sample items into notification HTML and compares the result as strings. Most
 * tests write template files into the fixture's folder, build an event or task and pass it through
 * Html, so that template choice, placeholder filling and escaping are exercised together. The
 * calendar link has a fixture of its own, because its address is set outside the fixture object
 * and has to be cleared after each test. The last test calls the text helpers directly, without a
 * template.
 */
#include "core/protocols/BuildNotificationHtml.h"

#include <gtest/gtest.h>

#include <string>

#include "core/items/TwEvent.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwScheduleItem.h"
#include "core/items/TwTask.h"
#include "tests/core/protocols/notification_test_support.h"

namespace {

using notificationtest::Templates;

std::string Html(const TwResourceCodeTableSet* tables, uint16_t method, const TwObject& item) {
    const auto bytes = BuildNotificationHtml(tables, method, item);
    return std::string(bytes.begin(), bytes.end());
}

using TemplateTest = Templates;

TEST_F(TemplateTest, TheItemKindAndMethodChooseTheTemplate) {
    const struct {
        bool event;
        uint16_t method;
        const char* file;
    } kCases[] = {
        {true, 1, "eventrq.htm"}, {true, 2, "eventrp.htm"}, {true, 3, "eventca.htm"}, {true, 5, "event.htm"},
        {true, 0, "event.htm"},   {false, 1, "taskrq.htm"}, {false, 3, "taskca.htm"}, {false, 4, "task.htm"},
    };
    // The templates are written before the first one is read, and each holds its own file name, so
    // a wrong choice shows the other file's text. Methods 0 and 5 for an event and 4 for a task
    // fall back to the plain file.
    for (const auto& c : kCases) Template(c.file, std::string("from ") + c.file);
    for (const auto& c : kCases) {
        auto item = c.event ? NewEvent() : NewTask();
        EXPECT_EQ(NotificationTemplateName(*item, c.method), c.file);
        EXPECT_EQ(Html(tables_.get(), c.method, *item), std::string("from ") + c.file);
    }
}

TEST_F(TemplateTest, ValuesAreEscapedAndInsertedOnce) {
    // The registered view moves local times two hours ahead: 23:15:30 on 31 December becomes
    // 01:15:30 on 1 January, so LocalDate shows the next year while Time keeps the stored hour.
    RegisterView();
    // An unknown name, a placeholder without its closing brace and the event's StartDate without a
    // format stay in the output as written; the empty Location leaves nothing between its bars.
    Template("event.htm",
             "<h1>${Title}</h1>${Description}|${Location}|${StartDate}|${StartDate,LocalTime}|"
             "${StartDate,Time}|${StartDate,LocalDate}|${BusyType}|${AccessLevel}|${DayEvent}|${NoSuch}|${Title");
    auto item = NewEvent();
    TwProtocolEvent& e = AsEvent(item);
    e.Title = u"<b>&";
    // Inserted text is not searched again, so placeholders standing in the description come out
    // literally.
    e.EditExtra().Description = u"see ${Title} and ${Yahoo!} and ${Description}";
    e.Location = u"";
    e.StartDate = tools::DateTime(tools::Date(2026, 12, 31), tools::Time(23, 15, 30, 50));
    e.BusyType = TwBusyType::kOutOfOffice;
    e.AccessLevel = TwAccessLevel::kConfidential;
    EXPECT_EQ(Html(tables_.get(), 5, *item),
              "<h1>&lt;b&gt;&amp;</h1>see ${Title} and ${Yahoo!} and ${Description}||${StartDate}|01:15:30|"
              "23:15:30|2027-01-01|Out of office|Confidential|0|${NoSuch}|${Title");
}

TEST_F(TemplateTest, CodesWithoutATableAreNumbersAndMissingPiecesNeverFail) {
    Template("event.htm", "${BusyType} ${StartDate,LocalTime} ${Participants}");
    auto item = NewEvent();
    AsEvent(item).BusyType = 3;
    AsEvent(item).StartDate = tools::DateTime(tools::Date(2026, 1, 2), tools::Time(9, 0));
    AddParticipant(AsEvent(item), u"Ann", 2, u"");
    // No code tables and no data view: numbers, and times as stored.
    EXPECT_EQ(Html(nullptr, 1 + 4, *item), "3 09:00:00 Ann - 2");
    const TwResourceCodeTableSet none(std::span<const uint8_t>{}, nullptr);
    EXPECT_EQ(Html(&none, 5, *item), "3 09:00:00 Ann - 2");
    // A code the table lacks.
    AsEvent(item).BusyType = 9;
    EXPECT_EQ(Html(tables_.get(), 5, *item).substr(0, 9), "Not found");

    // No template, no folder, no options: an empty part.
    folder_.Write("task.htm", "");
    EXPECT_EQ(Html(tables_.get(), 1, *item), "");  // eventrq.htm is missing
    options_.TemplateDirectory = binding::Wide(folder_.In("nowhere"));
    EXPECT_EQ(Html(tables_.get(), 5, *item), "");
    SetCurrentServerOptions(nullptr);
    EXPECT_EQ(Html(tables_.get(), 5, *item), "");
}

TEST_F(TemplateTest, AnEmptyOptionalValueRemovesItsPlaceholder) {
    Template("task.htm", "[${StartDate}] [${TaskState}]");
    // A new task has no start date, so its placeholder gives nothing; once set, the value is a
    // plain date and needs no format in the placeholder.
    auto item = NewTask();
    auto& task = static_cast<TwProtocolTask&>(*item);
    task.TaskState = TwTaskState::kWaiting;
    EXPECT_EQ(Html(tables_.get(), 5, *item), "[] [Waiting]");
    task.StartDate.Set(tools::Date(2027, 3, 4));
    EXPECT_EQ(Html(tables_.get(), 5, *item), "[2027-03-04] [Waiting]");
}

TEST_F(TemplateTest, ParticipantsAreEscapedLinesJoinedByBreaks) {
    Template("eventrq.htm", "<p>${Participants}</p>");
    auto item = NewEvent();
    AddParticipant(AsEvent(item), u"Ann", 2, u"");
    AddParticipant(AsEvent(item), u"Bob", 3, u"late");
    EXPECT_EQ(Html(tables_.get(), 1, *item), "<p>Ann - Accepted<br>Bob - Declined (late)</p>");
    // Name and comment are escaped piece by piece, while the break between participants is
    // inserted as HTML; escaping the joined text would turn the breaks into visible characters.
    AddParticipant(AsEvent(item), u"<i>Eve</i>", 4, u"a & b");
    EXPECT_EQ(Html(tables_.get(), 1, *item),
              "<p>Ann - Accepted<br>Bob - Declined (late)<br>&lt;i&gt;Eve&lt;/i&gt; - Tentative (a &amp; b)</p>");
}

// Puts nothing but the link's placeholder between brackets in both templates, so an omitted link
// shows as exactly []. The address outlives a test, which is why TearDown empties it: the first
// check for a missing link relies on there being no address.
class WebCalendarTest : public Templates {
protected:
    void SetUp() override {
        Templates::SetUp();
        Template("event.htm", "[${Yahoo!}]");
        Template("task.htm", "[${Yahoo!}]");
    }
    void TearDown() override {
        ASSERT_TRUE(SetWebCalendarAddress(""));
        Templates::TearDown();
    }
    // The link's query, from "v=60" to the closing quote.
    static std::string Query(const std::string& html) {
        // If the link is missing, start is npos, and a search from npos also gives npos, so both
        // failures end in the fallback text.
        const size_t start = html.find("?v=60");
        const size_t end = html.find('"', start);
        return start == std::string::npos || end == std::string::npos ? "(no link)" : html.substr(start, end - start);
    }
    TwObject::Ptr Meeting() {
        auto item = NewEvent();
        TwProtocolEvent& e = AsEvent(item);
        e.Title = u"Team meeting";
        e.EditExtra().Description = u"Room 1 & 2";
        // From 09:30 on the 9th to 11:00 on the 10th is 25 hours 30 minutes, the DUR=2530 expected
        // below.
        e.StartDate = tools::DateTime(tools::Date(2026, 3, 9), tools::Time(9, 30));
        e.EndDate = tools::DateTime(tools::Date(2026, 3, 10), tools::Time(11, 0));
        return item;
    }
};

TEST_F(WebCalendarTest, NoLinkWithoutAnAddressForTasksOrForPrivateEvents) {
    auto item = Meeting();
    EXPECT_EQ(Html(tables_.get(), 5, *item), "[]");
    ASSERT_TRUE(SetWebCalendarAddress("https://calendar.example.org/add"));
    EXPECT_EQ(Html(tables_.get(), 5, *item).rfind("[<A HREF=\"https://calendar.example.org/add?v=60&TITLE=", 0), 0u);
    for (uint16_t level : {TwAccessLevel::kPrivate, TwAccessLevel::kConfidential}) {
        AsEvent(item).AccessLevel = level;
        EXPECT_EQ(Html(tables_.get(), 5, *item), "[]") << level;
    }
    auto task = NewTask();
    EXPECT_EQ(Html(tables_.get(), 5, *task), "[]");
    // Addresses that could leave the attribute are refused.
    for (const char* bad : {"javascript:alert(1)", "https://x.org/\" onclick=\"y", "https://x.org/<b>", "ftp://x.org"}) {
        EXPECT_FALSE(SetWebCalendarAddress(bad)) << bad;
    }
    EXPECT_EQ(GetWebCalendarAddress(), "https://calendar.example.org/add");
}

TEST_F(WebCalendarTest, TheLinkCarriesTheEventsRealTimesAndRule) {
    RegisterView();
    ASSERT_TRUE(SetWebCalendarAddress("https://calendar.example.org/add"));
    auto item = Meeting();
    // Start 11:30 in the item's zone; 25 hours 30 minutes long.
    EXPECT_EQ(Query(Html(tables_.get(), 5, *item)),
              "?v=60&TITLE=Team+meeting&DESC=Room%201%20%26%202&ST=20260309T113000&DUR=2530&VIEW=d");

    // RPAT holds the frequency in two digits, but the weekdays-only rule gives 01 although its
    // frequency is 2. A rule by weekday puts the week number less one and the day in front: week
    // 2, day 5 gives 1Fr; week 5, day 7 gives 4Su. REND is the last second of the end day, counted
    // from 1 January 1970: 2 January gives 2 * 86400 - 1 = 172799, and 31 December 1969 gives -1.
    // Type 20 leaves RPAT empty.
    const struct {
        uint16_t type, frequency;
        bool onlyWeekDays, byWeekDay;
        std::vector<uint16_t> weekDays;
        uint16_t weekNumber, weekDay;
        std::optional<tools::Date> end;
        const char* tail;
    } kRules[] = {
        {1, 2, true, false, {}, 1, 1, std::nullopt, "&REND=Always&RPAT=01MoTuWeThFr"},
        {1, 3, false, false, {}, 1, 1, tools::Date(1970, 1, 2), "&REND=172799&RPAT=03Dy"},
        {2, 2, false, false, {1, 3}, 1, 1, tools::Date(1969, 12, 31), "&REND=-1&RPAT=02MoWe"},
        {3, 1, false, true, {}, 2, 5, std::nullopt, "&REND=Always&RPAT=1Fr01Mh"},
        {3, 6, false, false, {}, 1, 1, std::nullopt, "&REND=Always&RPAT=06Mh"},
        {4, 1, false, true, {}, 5, 7, std::nullopt, "&REND=Always&RPAT=4Su01Yr"},
        {4, 1, false, false, {}, 1, 1, std::nullopt, "&REND=Always&RPAT=01Yr"},
        {20, 1, false, false, {}, 1, 1, std::nullopt, "&REND=Always&RPAT="},
    };
    for (const auto& r : kRules) {
        SCOPED_TRACE(r.tail);
        // Without this the rules of earlier cases would pile up on the shared item.
        AsEvent(item).Recurrencies.Clear();
        TwRecurrency* rule = AsEvent(item).Recurrencies.Append();
        rule->Type = r.type;
        rule->Frequency = r.frequency;
        rule->OnlyWeekDays = r.onlyWeekDays;
        rule->ByWeekDay = r.byWeekDay;
        for (uint16_t d : r.weekDays) rule->WeekDays.Insert(rule->WeekDays.Count(), &d);
        rule->WeekNumber = r.weekNumber;
        rule->WeekDay = r.weekDay;
        if (r.end) rule->EndDate.Set(*r.end);
        EXPECT_EQ(Query(Html(tables_.get(), 5, *item)),
                  std::string("?v=60&TITLE=Team+meeting&DESC=Room%201%20%26%202&ST=20260309T113000&DUR=2530") +
                      r.tail + "&VIEW=d");
    }

    // A whole-day event has no time and no length; long texts are cut.
    AsEvent(item).Recurrencies.Clear();
    AsEvent(item).DayEvent = 1;
    AsEvent(item).Title = binding::Wide(std::string(100, 'a'));
    // These 130 characters are cut to 100 before encoding: 50 spaces and 50 letters remain,
    // although the spaces alone take 150 characters once each is %20. The title is cut to 79.
    AsEvent(item).EditExtra().Description = binding::Wide(std::string(50, ' ') + std::string(80, 'd'));
    EXPECT_EQ(Query(Html(tables_.get(), 5, *item)), "?v=60&TITLE=" + std::string(79, 'a') + "&DESC=" +
                                                       [] {
                                                           std::string s;
                                                           for (int i = 0; i < 50; ++i) s += "%20";
                                                           return s + std::string(50, 'd');
                                                       }() +
                                                       "&ST=20260309&VIEW=d");
}

TEST(ReplaceAll, ResumesBehindEachReplacement) {
    const struct {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    } kCases[] = {
        {"a${X}b${X}", "${X}", "1", "a1b1"},
        {"${X}", "${X}", "x${X}", "x${X}"},  // holds its own search: ends
        {"${X}${X}", "${X}", "${X}${X}", "${X}${X}${X}${X}"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"none", "${X}", "1", "none"},
        {"x", "", "y", "x"},
    };
    for (const auto& c : kCases) {
        std::string text = c.text;
        ReplaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.result) << c.text;
    }
    std::string html = "${T}";
    // Escaping is done once on the replacement, so the ampersands of the entities are not escaped
    // again.
    ReplaceAllHtml(html, "${T}", "<a href=\"x\">'&'</a>");
    EXPECT_EQ(html, "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    std::string out;
    // Both helpers overwrite out instead of appending: 07 is gone when 123 is written, and day 8,
    // outside 1 to 7, leaves an empty string in place of Su.
    TwoDigits(out, 7);
    EXPECT_EQ(out, "07");
    TwoDigits(out, 123);
    EXPECT_EQ(out, "123");
    WeekDayCode(out, 7);
    EXPECT_EQ(out, "Su");
    WeekDayCode(out, 8);
    EXPECT_EQ(out, "");
}

}  // namespace
