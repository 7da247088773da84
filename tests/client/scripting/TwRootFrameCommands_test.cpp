// A schedule window's own commands over the local calendar: the import and
// export dialogs with their filters and options, imports of each file kind
// into the window's calendar (times without a zone in the calendar's), the
// export's flavours and filter, the clipboard keys, and the commands that
// only stay enabled.
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "client/forms/FmxControlList.h"
#include "client/frame/TwVCalCompDlgObject.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwSlicedImport.h"
#include "platform/gui/application.h"
#include "platform/gui/check_box.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/timer.h"
#include "schedule_window_fixture.h"
#include "tests/client/session/tokyo_zone.h"
#include "tests/support/foreign_vcalendar.h"
#include "tests/client/frame/frame_test_support.h"
#include "tests/client/scripting/root_with_progress.h"

namespace {

using binding::UString;
using schedule_test::At;
using schedule_test::Stored;
using Kind = TwRootFrame::FileKind;

// The filter's name as the dialog lists it, found by the id of its text. The cases below therefore
// name filters by number and hold whatever wording the texts have.
std::string Name(uint16_t id) { return TwRootFrame::FilterName(id); }

// Opened as binary so that CR LF and quoted bytes arrive unchanged, which the searches in exported
// files rely on. A file that does not open gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

gui::CheckBox Box(gui::FileDialog& dialog, const char* name) {
    return gui::CheckBox::From(dialog.GetWindow().FindChild(name));
}

// Two events as a common calendar program writes them: a byte-order mark,
// CR LF, folded lines, a quoted-printable description over two lines, and
// local times of a zone with summer time.
const char kForeignCalendar[] =
    "\xEF\xBB\xBF"
    "BEGIN:VCALENDAR\r\n"
    "PRODID:-//Some Vendor//Some Calendar//EN\r\n"
    "VERSION:1.0\r\n"
    "TZ:+01\r\n"
    "DAYLIGHT:TRUE;+02;19990328T010000Z;19991031T010000Z;;\r\n"
    "BEGIN:VEVENT\r\n"
    "DTSTART:19990705T090000\r\n"
    "DTEND:19990705T100000\r\n"
    "SUMMARY:Summer\r\n"
    " meeting\r\n"
    "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:First line=0A=\r\n"
    "second line\r\n"
    "END:VEVENT\r\n"
    "BEGIN:VEVENT\r\n"
    "DTSTART:19990105T090000\r\n"
    "DTEND:19990105T100000\r\n"
    "SUMMARY:Winter meeting\r\n"
    "END:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Adds to the schedule window fixture the two ways of running a file command to its end. The
// dialog runs inside Execute, so its script and its answer must be in place before the command is
// given. What was stored is read back with Read(true) for events and Read(false) for tasks.
class TwRootFrameCommandsTest : public schedule_test::ScheduleWindowFixture {
protected:
    // Runs the export command of url into path with the options set as named
    // ("name=1"), the filter chosen.
    void Export(const char16_t* url, const std::string& path, std::vector<std::string> steps,
                const std::string& filter) {
        gui::test::ScriptFileDialog([steps, filter](gui::FileDialog& dialog) {
            for (const std::string& step : steps) {
                // Splits at the first '=', so "VCalExportFlavour1=1" sets the box
                // VCalExportFlavour1 to "1". Each step must contain one. SetByName answers with an
                // empty string when it succeeded.
                const size_t equals = step.find('=');
                EXPECT_EQ(gui::test::SetByName(dialog.GetWindow(), step.substr(0, equals), step.substr(equals + 1)), "");
            }
            // The filter comes after the options because choosing one can change them: the task
            // filter unchecks flavour 2 and checks the normal box.
            dialog.ChooseFilter(filter);
        });
        gui::test::AnswerFileDialog(path);
        Window().Execute(url);
    }
    // Imports path through url's dialog with the filter of text id.
    void Import(const char16_t* url, const std::string& path, uint16_t filter) {
        // The path may be empty, which stands for a cancelled dialog. Import then stores nothing
        // and the wait below ends at once.
        gui::test::ScriptFileDialog([filter](gui::FileDialog& dialog) { dialog.ChooseFilter(Name(filter)); });
        gui::test::AnswerFileDialog(path);
        Window().Execute(url);
        // A delimited file is stored in slices, on later turns.
        gui::Application::RunUntil([this] { return !Window().IsImporting(); });
    }
};

// Runs the four commands with a script but no answer, so the dialog is inspected while it is open
// and then counts as cancelled. The filters are compared as an ordered list, so their sequence in
// the dialog is checked along with their presence.
TEST_F(TwRootFrameCommandsTest, DialogsOfferTheirFiltersWithOneCurrent) {
    const struct {
        const char16_t* url;
        std::vector<uint16_t> offered;
        uint16_t current;
        uint32_t style;
        uint16_t title;
    } cases[] = {
        {TwRootFrame::kScheduleImportTasks, {631, 633, 636}, 636, 64, 638},
        {TwRootFrame::kScheduleImport, {636, 635, 631, 632, 633, 634, 637}, 635, 64, 638},
        {TwRootFrame::kScheduleExportTasks, {636}, 636, 0x400040, 639},
        {TwRootFrame::kScheduleExport, {636, 635}, 635, 0x400040, 639},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        // The command's own URL tells which expectations apply: the export dialogs carry the
        // option boxes, the import dialogs have no extra controls.
        const bool isExport = UString(c.url).View().find(u"Export") != std::u16string_view::npos;
        const bool tasksOnly = UString(c.url) == UString(TwRootFrame::kScheduleExportTasks);
        // The checks sit inside the script. Without this flag a dialog that never opened would
        // skip them and the case would still pass.
        bool ran = false;
        gui::test::ScriptFileDialog([&](gui::FileDialog& dialog) {
            ran = true;
            std::vector<std::string> want;
            for (uint16_t id : c.offered) want.push_back(Name(id));
            EXPECT_EQ(dialog.GetFilterNames(), want);
            EXPECT_EQ(dialog.GetCurrentFilter(), Name(c.current));
            if (isExport) {
                // The flavour that writes no tasks is offered only for events.
                ASSERT_FALSE(Box(dialog, "VCalExportFlavour2").IsEmpty());
                EXPECT_EQ(Box(dialog, "VCalExportFlavour2").IsEnabled(), !tasksOnly);
                EXPECT_TRUE(Box(dialog, "VCalExportNormal").IsChecked());
                EXPECT_FALSE(Box(dialog, "VCalExportUseFilter").IsChecked());
            } else {
                EXPECT_TRUE(dialog.GetExtraControls().empty());
            }
        });
        Window().Execute(c.url);  // cancelled: nothing more
        EXPECT_TRUE(ran);
        // Taking the log also empties it, so each row finds exactly the one dialog it opened
        // itself.
        const auto log = gui::test::TakeFileDialogLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].style, c.style);
        EXPECT_EQ(log[0].title, binding::Narrow(TwResId(c.title).LoadUString()));
        EXPECT_TRUE(log[0].path.empty());
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    }
    EXPECT_TRUE(Read(true).empty());
}

TEST_F(TwRootFrameCommandsTest, ChosenFiltersNameTheirFileKinds) {
    // The name is matched without its pattern: " (*.vcs)" is 8 characters long, counting the
    // space. "(*.txt)" has only 7, fewer than are cut off, and must give kNone. "Anything" is what
    // remains of the other unknown name, and it matches no filter text.
    const struct {
        std::string name;
        Kind kind;
    } cases[] = {
        {Name(633), Kind::kTextTasks},        {Name(632), Kind::kCsvEvents},  {Name(634), Kind::kTextEvents},
        {Name(637), Kind::kTextYearlyEvents}, {Name(631), Kind::kCsvTasks},   {Name(635), Kind::kVCalEvents},
        {Name(636), Kind::kVCalTasks},        {"Anything (*.vcs)", Kind::kNone}, {"(*.txt)", Kind::kNone},
        // The last 8 characters are taken off whatever they are.
        {binding::Narrow(TwResId(633).LoadUString()) + " (*.xyz)", Kind::kTextTasks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TwRootFrame::RecognizeFilter(c.name), c.kind);
    }
}

TEST_F(TwRootFrameCommandsTest, TaskFilterInTheEventExportTurnsFlavourTwoOff) {
    bool ran = false;
    gui::test::ScriptFileDialog([&](gui::FileDialog& dialog) {
        ran = true;
        // Puts the boxes in the state the task filter has to undo: flavour 2 checked and the
        // normal box unchecked. The ASSERTs leave only the script when they fail, not the whole
        // test.
        ASSERT_EQ(gui::test::SetByName(dialog.GetWindow(), "VCalExportFlavour2", "1"), "");
        ASSERT_EQ(gui::test::SetByName(dialog.GetWindow(), "VCalExportNormal", "0"), "");
        dialog.ChooseFilter(Name(636));
        EXPECT_FALSE(Box(dialog, "VCalExportFlavour2").IsChecked());
        EXPECT_FALSE(Box(dialog, "VCalExportFlavour2").IsEnabled());
        EXPECT_TRUE(Box(dialog, "VCalExportNormal").IsChecked());
        // Going back to the event filter makes the flavour 2 box usable again but does not bring
        // its check back. The normal box keeps the check it was given.
        dialog.ChooseFilter(Name(635));
        EXPECT_TRUE(Box(dialog, "VCalExportFlavour2").IsEnabled());
        EXPECT_FALSE(Box(dialog, "VCalExportFlavour2").IsChecked());
        EXPECT_TRUE(Box(dialog, "VCalExportNormal").IsChecked());
    });
    Window().Execute(TwRootFrame::kScheduleExport);
    EXPECT_TRUE(ran);
}

// The option boxes lie on top in their frame: a click on one reaches it.
TEST_F(TwRootFrameCommandsTest, TheOptionBoxesTakeAMouseClick) {
    bool ran = false;
    gui::test::ScriptFileDialog([&](gui::FileDialog& dialog) {
        ran = true;
        for (const char* name : {"VCalExportNormal", "VCalExportFlavour2", "VCalExportFlavour1", "VCalExportUseFilter"}) {
            SCOPED_TRACE(name);
            gui::CheckBox box = Box(dialog, name);
            ASSERT_FALSE(box.IsEmpty());
            // Read just before the click, because the boxes do not begin alike: VCalExportNormal
            // starts checked and VCalExportUseFilter does not. The click must turn the state
            // round, whichever it was.
            const bool before = box.IsChecked();
            // On the box itself, at the left end, as a user clicks it.
            const gui::Window hit = gui::test::ClickWhereShown(box, {6, box.GetSize().height / 2});
            EXPECT_TRUE(hit == box) << "the click went to " << hit.GetName();
            EXPECT_NE(box.IsChecked(), before);
        }
    });
    Window().Execute(TwRootFrame::kScheduleExport);  // cancelled
    EXPECT_TRUE(ran);
}

TEST_F(TwRootFrameCommandsTest, FlavourBoxesGiveTheWritersMode) {
    // Flavour 1 wins when both boxes are checked, and neither gives 0. The normal box is not set
    // in these rows, so the code is checked against the two flavours alone.
    const struct {
        bool flavour1, flavour2;
        uint8_t code;
    } cases[] = {{true, true, 1}, {true, false, 1}, {false, true, 2}, {false, false, 0}};
    for (const auto& c : cases) {
        TwVCalCompDlgObject options;
        options.VCalExportFlavour1 = c.flavour1;
        options.VCalExportFlavour2 = c.flavour2;
        EXPECT_EQ(options.GetFlavourCode(), c.code) << c.flavour1 << c.flavour2;
    }
    // The four options in their order, all BOOL.
    TwObjectClass* cls = GetTwVCalCompDlgObjectClass();
    // Flavour 2 stands before flavour 1 here. The loop compares the position FindProperty gives
    // with the position in this list, so moving a property in the class fails the test.
    const char16_t* names[] = {u"VCalExportNormal", u"VCalExportFlavour2", u"VCalExportFlavour1",
                               u"VCalExportUseFilter"};
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(cls->FindProperty(UString(names[i])), i);
}

TEST_F(TwRootFrameCommandsTest, FlavourOneWritesCrLfInsideQuotedValues) {
    Import(TwRootFrame::kScheduleImport, File("in.vcs", kForeignCalendar), 635);
    // Fatal, since the exports below can only be compared when both events, one of them with a
    // line break in its description, are really in the calendar.
    ASSERT_EQ(Read(true).size(), 2u);
    (void)gui::test::TakeMessageBoxLog();  // the import's count
    const std::string normal = folder_.In("normal.vcs");
    const std::string flavour1 = folder_.In("flavour1.vcs");
    Export(TwRootFrame::kScheduleExport, normal, {}, Name(635));
    Export(TwRootFrame::kScheduleExport, flavour1, {"VCalExportFlavour1=1"}, Name(635));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    const std::string a = ReadWhole(normal);
    const std::string b = ReadWhole(flavour1);
    // The break inside the description is what differs: the normal mode writes it as =0A, flavour
    // 1 as =0D=0A. The search for "First line=0A" cannot match the second form, because there =0D
    // follows the text directly.
    EXPECT_NE(a.find("First line=0A"), std::string::npos) << a;
    EXPECT_EQ(a.find("=0D=0A"), std::string::npos);
    EXPECT_NE(b.find("First line=0D=0A"), std::string::npos) << b;
    // Flavour 1 shares one envelope between the items.
    EXPECT_EQ(b.find("BEGIN:VCALENDAR"), b.rfind("BEGIN:VCALENDAR"));
}

TEST_F(TwRootFrameCommandsTest, ExportLeavesOutWhatTheFilterHidesUnlessAllAreAsked) {
    // The title filter fits "Summer meeting" and hides "Winter meeting". It bears on what is
    // exported, not on what is imported: both events are counted in the calendar right after the
    // import.
    environment_->RunningOptions.EventFilterOptions.Title = u"Summer";
    Import(TwRootFrame::kScheduleImport, File("in.vcs", kForeignCalendar), 635);
    ASSERT_EQ(Read(true).size(), 2u);
    const std::string filtered = folder_.In("filtered.vcs");
    const std::string all = folder_.In("all.vcs");
    Export(TwRootFrame::kScheduleExport, filtered, {}, Name(635));
    // The box works the other way round from its name: checked, it writes the hidden events too.
    // Left unchecked, as in the export before, it keeps to the window's filter.
    Export(TwRootFrame::kScheduleExport, all, {"VCalExportUseFilter=1"}, Name(635));
    const std::string a = ReadWhole(filtered);
    const std::string b = ReadWhole(all);
    EXPECT_NE(a.find("Summer"), std::string::npos);
    EXPECT_EQ(a.find("Winter"), std::string::npos) << a;
    EXPECT_NE(b.find("Summer"), std::string::npos);
    EXPECT_NE(b.find("Winter"), std::string::npos) << b;
}

TEST_F(TwRootFrameCommandsTest, FailingExportKeepsTheFileThatWasThere) {
    const std::string path = File("kept.vcs", "old contents");
    Window();  // its calendar is found, then its service goes
    for (const TwScriptingService& row : GetScriptingServices()) {
        (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
    }
    Export(TwRootFrame::kScheduleExport, path, {}, Name(635));
    // A failed export must leave the old file's bytes as they were, so the target may not be
    // emptied or overwritten before the new contents are complete.
    EXPECT_EQ(ReadWhole(path), "old contents");
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwRootFrame::kExportStopped);
    EXPECT_NE(boxes[0].text.find("(the schedule manager is not available)"), std::string::npos) << boxes[0].text;
    // Nothing of ours is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.Text())) {
        // Counts the .vcs files and whatever has a name beginning with ".kept", the form a
        // half-written neighbour of kept.vcs would take. A total of 1 means that just the original
        // is there.
        if (entry.path().extension() == ".vcs" || entry.path().filename().string().starts_with(".kept")) ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(TwRootFrameCommandsTest, ImportsIntoTheWindowsCalendar) {
    // The header's names mean nothing, so the columns go by their position. A record fills 7
    // fields (title, start date and time, end date and time, two flags) and leaves 14 empty, which
    // makes the 21 of the header.
    const std::string events =
        "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21\n"
        "One,01.03.2027,09:00,01.03.2027,10:00,No,No,,,,,,,,,,,,,,\n"
        "Two,02.03.2027,09:00,02.03.2027,10:00,No,No,,,,,,,,,,,,,,\n"
        "Three,03.03.2027,09:00,03.03.2027,10:00,No,No,,,,,,,,,,,,,,\n";
    const std::string skipped =
        "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21\n"
        "One,01.03.2027,09:00,01.03.2027,10:00,No,No,,,,,,,,,,,,,,\n"
        "Two,02.03.2027,09:00,02.03.2027,10:00,No,No,,,,,,,,,,,,,,,\n"
        "Three,03.03.2027,09:00,03.03.2027,10:00,No,No,,,,,,,,,,,,,,\n";
    const std::string kHeader = "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21\n";
    // A record without a start is no event; the one after it is stored.
    const std::string noStart = kHeader + "No start,,,,,No,No,,,,,,,,,,,,,,\n" +
                                "One,01.03.2027,09:00,01.03.2027,10:00,No,No,,,,,,,,,,,,,,\n";
    // Bytes of no text after the header: nothing of them is an event.
    std::string noise = kHeader;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The
    // multiplication wraps around, which is defined for unsigned numbers. The top byte is taken
    // because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (int i = 0; i < 256 * 1024; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(seed >> 24));
    }
    const std::string version2 =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Later\r\nDTSTART:20270301T090000Z\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // Two calendars in one file with the same UID. The first holds a plain event and is stored.
    // The second is a reply without an ATTENDEE line, so there is nobody whose answer it could be,
    // and it is reported as not imported.
    const std::string reply =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:h-1\r\nSUMMARY:Meeting\r\n"
        "DTSTART:20270301T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nX-METHOD:REPLY\r\nUID:h-1\r\nSUMMARY:Meeting\r\n"
        "DTSTART:20270301T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    const std::string kTasks =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:Chore\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    // The date is the third field and the title the fourth. The time of 00:00:00 is dropped in
    // effect: the entry becomes a day event that starts on 24 December 1998.
    const std::string yearly = "a,b,c,d,e,f,g,h\n,,24.12.1998 00:00:00,Christmas,,,1,\n";
    // 1,001 records, the second with a quote never closed.
    std::string unclosed = "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21\n";
    for (int i = 0; i < 1001; ++i) {
        unclosed += (i == 1 ? "\"Open" : "E" + std::to_string(i)) + ",01.03.2027,09:00,01.03.2027,10:00,No,No,,,,,,,,,,,,,,\n";
    }
    // The first event breaks off at its third line; the second is whole.
    const std::string broken =
        "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Broken\r\nEND:VTODO\r\n"
        "BEGIN:VEVENT\r\nSUMMARY:Whole\r\nDTSTART:20270301T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    // More exception dates than an item keeps: the first 10,000 are stored.
    std::string exceptions = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Daily\r\n"
                             "DTSTART:20270301T090000Z\r\nRRULE:D1 #0\r\n";
    // Starts on the day after DTSTART and moves on a day at a time, at the time of day of the
    // series, so the exceptions are 13,000 different dates. The first is 20270302T090000Z. With
    // 10,000 kept, the report must name 3,000 as left out.
    tools::Date day(2027, 3, 2);
    for (int i = 0; i < 13000; ++i, ++day) {
        char text[16];
        std::snprintf(text, sizeof text, "%04u%02u%02u", day.GetYear(), unsigned{day.GetMonth()}, unsigned{day.GetDay()});
        exceptions += std::string("EXDATE:") + text + "T090000Z\r\n";
    }
    exceptions += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // More attendees than the file reader keeps, and than the server takes.
    std::string crowd = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Crowd\r\n"
                        "DTSTART:20270301T090000Z\r\n";
    // Two limits apply in turn. The reader cuts the 12,000 attendees to 10,000, then the server
    // refuses the item because it takes no more than 500. That is why the message speaks of 10000
    // participants and not of 12000.
    for (int i = 0; i < 12000; ++i) crowd += "ATTENDEE:p" + std::to_string(i) + "@example.org\r\n";
    crowd += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    // Each row is one file run through the same import command, with the filter choosing how it is
    // read. boxes lists the ids of the message boxes in their order, where 0 is the report of what
    // was stored and the named ids are errors. told need only occur somewhere in the joined texts
    // of the boxes. check receives the events found in the calendar afterwards.
    const struct {
        const char* what;
        std::string path;  // empty: cancelled
        uint16_t filter;
        std::vector<uint16_t> boxes;
        std::function<void(const std::vector<Stored>&)> check;
        const char* told = "";  // what the boxes say
    } cases[] = {
        {"delimited events", File("three.csv", events), 632, {0},
         [](const std::vector<Stored>& s) {
             // Fatal because the title is read from the first element next. It returns from this
             // function only, and the loop goes on with the next row.
             ASSERT_EQ(s.size(), 3u);
             EXPECT_EQ(s[0].title, "One");
         }},
        {"a record with a field too many", File("skip.csv", skipped), 632, {0},
         [](const std::vector<Stored>& s) { EXPECT_EQ(s.size(), 2u); }, "Imported: 2 events.\n\nLeft out:\nline 3: "},
        {"a record without a start", File("nostart.csv", noStart), 632, {0},
         [](const std::vector<Stored>& s) {
             ASSERT_EQ(s.size(), 1u);
             EXPECT_EQ(s[0].title, "One");
         },
         "Imported: 1 event.\n\nLeft out:\nline 2: the record gives no StartDate, so it was left out"},
        {"random bytes", File("noise.csv", noise), 632, {0},
         [](const std::vector<Stored>& s) { EXPECT_TRUE(s.empty()); }, "Imported: 0 events.\n\nLeft out:\nline 2"},
        {"an unclosed quote", File("quote.csv", unclosed), 632, {0},
         [](const std::vector<Stored>& s) { EXPECT_EQ(s.size(), 1000u); },
         "Imported: 1000 events.\n\nLeft out:\nline 3: the record could not be read"},
        {"a broken object", File("broken.vcs", broken), 635, {0},
         [](const std::vector<Stored>& s) { EXPECT_EQ(s.size(), 1u); }, "Imported: 1 event.\n\nLeft out:\nline 3: VEVENT without END:VEVENT skipped\nline 5"},
        {"more exceptions than an item keeps", File("exceptions.vcs", exceptions), 635, {0},
         [](const std::vector<Stored>& s) { EXPECT_EQ(s.size(), 1u); },
         "item 1 \"Daily\": 3000 exception dates past the first 10000 left out"},
        {"more attendees than the server takes", File("crowd.vcs", crowd), 635, {TwRootFrame::kImportStopped},
         [](const std::vector<Stored>& s) { EXPECT_TRUE(s.empty()); },
         "the item has 10000 participants, more than the 500 this server takes (MaxParticipants)"},
        {"yearly text", File("yearly.txt", yearly), 637, {0},
         [](const std::vector<Stored>& s) {
             ASSERT_EQ(s.size(), 1u);
             EXPECT_EQ(s[0].title, "Christmas");
             EXPECT_TRUE(s[0].dayEvent);
             EXPECT_EQ(s[0].start, At(19981224));
         }},
        {"vCalendar of another program", File("foreign.vcs", kForeignCalendar), 635, {0},
         [](const std::vector<Stored>& s) {
             ASSERT_EQ(s.size(), 2u);
             // Looked up by title, so the check does not depend on the order in which the calendar
             // gives its events back.
             std::map<std::string, Stored> byTitle;
             for (const Stored& one : s) byTitle[one.title] = one;
             // Both events start at 09:00 in the file. 5 July lies within the DAYLIGHT line's
             // dates, so +02 applies and the start is 07:00 UTC. 5 January lies outside them, so
             // +01 applies and it is 08:00 UTC.
             EXPECT_EQ(byTitle["Summer meeting"].start, At(19990705, 7));
             EXPECT_EQ(byTitle["Winter meeting"].start, At(19990105, 8));
             // The =0A is a real line break, while the lone '=' at the end of the line only
             // continues the value. The two lines of the file thus give one text with a single
             // break. The folded SUMMARY is joined in a similar way to "Summer meeting".
             EXPECT_EQ(byTitle["Summer meeting"].description, "First line\nsecond line");
         }},
        {"a file that does not open", folder_.In("missing.vcs"), 635, {TwRootFrame::kOpenError},
         [](const std::vector<Stored>& s) { EXPECT_TRUE(s.empty()); }},
        {"an empty vCalendar file", File("empty.vcs", ""), 635, {TwRootFrame::kNothingParsed},
         [](const std::vector<Stored>& s) { EXPECT_TRUE(s.empty()); }},
        {"cancelled", "", 635, {}, [](const std::vector<Stored>& s) { EXPECT_TRUE(s.empty()); }},
        {"a vCalendar of another version", File("v2.vcs", version2), 635, {TwRootFrame::kImportStopped},
         [](const std::vector<Stored>& s) { EXPECT_TRUE(s.empty()); }},
        {"a reply that names nobody", File("reply.vcs", reply), 635, {0},
         [](const std::vector<Stored>& s) { EXPECT_EQ(s.size(), 1u); }, "1 entry of the file was not imported"},
        {"vCalendar tasks", File("tasks.vcs", kTasks), 636, {0}, [this](const std::vector<Stored>& s) {
             // The argument holds the events, of which a task file must leave none. The tasks are
             // read separately, which is why this check captures the test itself.
             EXPECT_TRUE(s.empty());
             const std::vector<Stored> tasks = Read(false);
             ASSERT_EQ(tasks.size(), 1u);
             EXPECT_EQ(tasks[0].title, "Chore");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the row on a fresh calendar, so the counts do not include what earlier rows
        // stored. TearDown comes first to keep the calls paired: the framework has already run
        // SetUp once and will run TearDown once more at the end. The files were written while the
        // table was built, so they must outlast this.
        TearDown();
        SetUp();
        Import(TwRootFrame::kScheduleImport, c.path, c.filter);
        std::vector<uint16_t> boxes;
        std::string texts;
        for (const auto& box : gui::test::TakeMessageBoxLog()) {
            boxes.push_back(box.resId);
            texts += box.text;
            // The report of what was stored, named as the program's windows are.
            if (box.resId == 0) EXPECT_EQ(box.title, "Import - Tidewell") << box.text;
        }
        // The whole list is compared, so an extra box fails the row as much as a missing one. A
        // cancelled dialog must show none.
        EXPECT_EQ(boxes, c.boxes);
        // Searching for an empty string succeeds at position 0, so rows that name no text pass
        // here.
        EXPECT_NE(texts.find(c.told), std::string::npos) << texts;
        c.check(Read(true));
    }
}

// File > Import takes a vCalendar file with its events and tasks, and
// always says what it stored.
TEST_F(TwRootFrameCommandsTest, FileImportTakesAVCalendarFileAndSaysWhatItStored) {
    const std::string both = File("both.vcs",
                                  "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
                                  "BEGIN:VEVENT\r\nSUMMARY:Dentist\r\nDTSTART:20270105T090000Z\r\n"
                                  "DTEND:20270105T100000Z\r\nEND:VEVENT\r\n"
                                  "BEGIN:VTODO\r\nSUMMARY:Call back\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    gui::test::AnswerFileDialog(both);
    Window().Execute(TwFrame::kImport);
    auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    // The report counts the event and the task together and calls them items, where the imports of
    // a single kind speak of events.
    EXPECT_EQ(boxes[0].text, "Imported: 2 items.");
    const std::vector<Stored> events = Read(true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, "Dentist");
    const std::vector<Stored> tasks = Read(false);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].title, "Call back");

    // A file with nothing to store says so too.
    gui::test::AnswerFileDialog(File("none.vcs", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nEND:VCALENDAR\r\n"));
    Window().Execute(TwFrame::kImport);
    boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the words. More may follow them.
    EXPECT_EQ(boxes[0].text.rfind("Imported: 0 items.", 0), 0u) << boxes[0].text;
    // Still the one event of the first import: the empty file neither added nor removed anything.
    EXPECT_EQ(Read(true).size(), 1u);
}

// A delimited file is stored a slice a turn: the command returns with the
// import running, the window's loop turns between its slices, and one box
// tells the end.
TEST_F(TwRootFrameCommandsTest, ADelimitedFileIsStoredInSlicesOnLaterTurns) {
    std::string text = "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21\n";
    constexpr size_t kRecords = 500;
    for (size_t i = 0; i < kRecords; ++i) text += "E" + std::to_string(i) + ",01.03.2027,09:00,01.03.2027,10:00,No,No,,,,,,,,,,,,,,\n";
    const std::string path = File("many.csv", text);
    // Import is not used here because it waits for the import to end, and this case looks at the
    // state in between.
    gui::test::ScriptFileDialog([](gui::FileDialog& dialog) { dialog.ChooseFilter(Name(632)); });
    gui::test::AnswerFileDialog(path);
    Window().Execute(TwRootFrame::kScheduleImport);
    EXPECT_TRUE(Window().IsImporting());
    // Fewer than all may be there when the command returns. How many is left open, since it
    // depends on how far the first slice got.
    EXPECT_LT(Read(true).size(), kRecords);
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    // A second import waits for the first: it is told, not started.
    Window().Execute(TwRootFrame::kScheduleImport);
    auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("An import is still running", 0), 0u) << boxes[0].text;
    size_t turns = 0;
    gui::Timer tick;
    tick.SetTimeout(0);
    // The timer is started again from its own handler with no delay, so it fires about once a turn
    // of the loop for as long as the import runs. turns then shows whether the loop got to do
    // other work between the slices.
    tick.SetHandler([&] {
        ++turns;
        tick.Start();
    });
    tick.Start();
    gui::Application::RunUntil([this] { return !Window().IsImporting(); });
    // Stopped as soon as the import is over, since the handler refers to turns and tick, which are
    // local to this test.
    tick.Stop();
    // A loose lower bound: on average no more than four full slices may pass between two ticks. An
    // import that stored the whole file in one go would leave the count near zero.
    EXPECT_GE(turns, kRecords / (4 * TwSlicedImport::kMaxSliceItems));
    EXPECT_EQ(Read(true).size(), kRecords);
    boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    // One report for the whole file, with the total of all slices and not a box for each.
    EXPECT_EQ(boxes[0].text, "Imported: 500 events.");
}

// A time without a zone means the calendar's own: the window shows Tokyo time.
TEST_F(TwRootFrameCommandsTest, TimesWithoutAZoneAreTheCalendarsLocalTime) {
    LocalDataView* view = Window().GetLocalDataView().object;
    ASSERT_NE(view, nullptr);
    // A fatal failure inside a helper returns from the helper alone. The wrapper ends the test as
    // well, so that the imports do not run against a calendar that was never set to Tokyo time.
    ASSERT_NO_FATAL_FAILURE(test_support::ShowInTokyoTime(*view));
    const std::vector<test_support::ForeignVCalendar> cases = test_support::ForeignVCalendars();
    for (const auto& c : cases) {
        Import(TwRootFrame::kScheduleImport, File(std::string(c.what) + ".vcs", test_support::ForeignVCalendarText(c)),
               635);
    }
    // Each import ends with its summary and nothing else.
    const auto boxes = gui::test::TakeMessageBoxLog();
    // The log was not taken between the imports, so it holds the boxes of them all: one for each
    // file.
    EXPECT_EQ(boxes.size(), cases.size());
    for (const auto& box : boxes) EXPECT_EQ(box.resId, 0) << box.text;
    std::map<std::string, Stored> byTitle;
    for (const Stored& one : Read(true)) byTitle[one.title] = one;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Asked before the lookups below, because operator[] would add an empty entry for a title
        // that was not stored and hide the real reason for the failure.
        ASSERT_EQ(byTitle.count(c.what), 1u);
        // The expected times are in UTC and one hour apart. Each case carries the hour that its
        // own way of writing the time should give, on 5 July 2026.
        EXPECT_EQ(byTitle[c.what].start, At(20260705, c.utcHour));
        EXPECT_EQ(byTitle[c.what].end, At(20260705, c.utcHour + 1));
    }
}

// A series of a file's own zone whose day Tokyo time does not keep (21:00
// at -05 is the next morning there) lives in the server's zone of the
// file's clock and keeps its rule.
TEST_F(TwRootFrameCommandsTest, ASeriesOfAFilesZoneLivesInTheServersZoneOfThatClock) {
    LocalDataView* view = Window().GetLocalDataView().object;
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(test_support::ShowInTokyoTime(*view));
    const UString bogota(u"-05(America/Bogota)");
    // The zone has to be on the server before the import, which picks it by the file's offset. The
    // last argument is that offset in seconds: -5 * 3600 = -18000.
    ASSERT_NO_FATAL_FAILURE(test_support::StoreFixedZone(bogota, UString(u"America/Bogota (-05)"), -5 * 3600));
    // The rule asks for the last Friday of each month, four times, and 26 November 1999 is such a
    // Friday. In Tokyo the same moment is 11:00 on Saturday the 27th, so the rule would name the
    // wrong weekday if the series were kept in the window's zone.
    Import(TwRootFrame::kScheduleImport,
           File("friday.vcs", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:-05\r\nBEGIN:VEVENT\r\nSUMMARY:Friday\r\n"
                              "DTSTART:19991126T210000\r\nRRULE:MP1 1- FR #4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
           635);
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Imported: 1 event.");
    const std::vector<Stored> stored = Read(true);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].zone, binding::Narrow(bogota));
    // 21:00 at -05 is five hours later in UTC, which is 02:00 on the next day. The stored moment
    // is unchanged and only the zone beside it tells on which weekday the series falls.
    EXPECT_EQ(stored[0].start, At(19991127, 2));
}

// The window's export writes a series' zone with its description beside
// it, so a calendar whose server lacks that zone still reads the series on
// its days.
TEST_F(TwRootFrameCommandsTest, TheExportDescribesASeriesZone) {
    LocalDataView* view = Window().GetLocalDataView().object;
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(test_support::ShowInTokyoTime(*view));
    ASSERT_NO_FATAL_FAILURE(
        test_support::StoreFixedZone(UString(u"-05(America/Bogota)"), UString(u"America/Bogota (-05)"), -5 * 3600));
    // The series is brought in through a file, so that it gets the server's zone as in the case
    // above and the export has a zone to describe.
    Import(TwRootFrame::kScheduleImport,
           File("friday.vcs", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nTZ:-05\r\nBEGIN:VEVENT\r\nSUMMARY:Friday\r\n"
                              "DTSTART:19991126T210000\r\nRRULE:MP1 1- FR #4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
           635);
    (void)gui::test::TakeMessageBoxLog();  // the import's count
    const std::string path = folder_.In("out.vcs");
    Export(TwRootFrame::kScheduleExport, path, {}, Name(635));
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    const std::string text = ReadWhole(path);
    // The two lines are searched as one string with their CR LF, so the offset must stand directly
    // after the zone's name.
    EXPECT_NE(text.find("X-TIMEZONEUID:-05(America/Bogota)\r\nTZ:-05\r\n"), std::string::npos) << text;
}

TEST_F(TwRootFrameCommandsTest, ProgressShowsTheTextOfTheKindWhileTheCommandRuns) {
    const std::string events = File("events.csv",
                                    "h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,h16,h17,h18,h19,h20,h21\n"
                                    "One,01.03.2027,09:00,01.03.2027,10:00,No,No,,,,,,,,,,,,,,\n");
    const std::string tasks = File("tasks.vcs", "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\n"
                                                "SUMMARY:Chore\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    // The order of the rows matters. The export comes last and writes the one event the first row
    // stored. The task from the second row is not counted, because filter 635 is the one for
    // events.
    const struct {
        const char16_t* url;
        std::string path;
        uint16_t filter;
        uint16_t text;
    } cases[] = {
        {TwRootFrame::kScheduleImport, events, 632, 602},
        {TwRootFrame::kScheduleImportTasks, tasks, 636, 604},
        {TwRootFrame::kScheduleExport, folder_.In("out.vcs"), 635, 603},
    };
    // The commands run on a root that has a progress indicator of its own kind, over the fixture's
    // environment, and not on Window(). Its indicator records the texts and values it is given.
    test_support::RootWithProgress root(*environment_, TwClientSession::Get().GetDefaultServerConnection());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test_support::RecordingIndicator& indicator = *root.indicator;
        // Emptied for each row, so that the first and last texts checked below belong to this
        // command.
        indicator.texts.clear();
        indicator.values.clear();
        gui::test::ScriptFileDialog([&c](gui::FileDialog& dialog) { dialog.ChooseFilter(Name(c.filter)); });
        gui::test::AnswerFileDialog(c.path);
        root.Execute(c.url);
        // Needed for the delimited file, which goes on after the command returns. For a command
        // that is already finished the condition holds at once.
        gui::Application::RunUntil([&root] { return !root.IsImporting(); });
        ASSERT_FALSE(indicator.texts.empty());
        EXPECT_EQ(indicator.texts.front(), TwResId(c.text).LoadUString());
        // An export that wrote its file says so until its time is up.
        if (c.text == 603) {
            EXPECT_EQ(indicator.texts.back(), UString(u"Exported 1 event to out.vcs."));
            // Fires the note's timer by hand so that the test need not wait for it. After that the
            // last text must be empty, as it is after an import.
            EXPECT_TRUE(gui::test::FireTimer(root.GetExchangeNoteTimer()));
        }
        EXPECT_EQ(indicator.texts.back(), UString());  // ended
        ASSERT_FALSE(indicator.values.empty());
        for (int32_t value : indicator.values) EXPECT_LE(value, 100);
    }
    // Only the two imports' counts.
    const auto boxes = gui::test::TakeMessageBoxLog();
    // The successful export adds no box, since it has told its result through the indicator.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) EXPECT_EQ(box.text.rfind("Imported: 1 ", 0), 0u) << box.text;
    EXPECT_EQ(Read(true).size(), 1u);
}

TEST_F(TwRootFrameCommandsTest, ClipboardKeysReachTheWindowsDispatchers) {
    frame_test::FakeDispatcher dispatcher;
    // Gives the dispatcher the three clipboard commands as enabled ones. It notes what it is asked
    // to execute, and the rows below compare that list.
    for (const char16_t* url : {TwRootFrame::kCut, TwRootFrame::kCopy, TwRootFrame::kPaste}) dispatcher.Set(url, true);
    TwStandaloneWindow& window = Window();
    window.GetChain().Push(&dispatcher);
    const uint16_t ctrl = gui::kModControl, shift = gui::kModShift;
    // Counts on from the code of A, so 'C' gives gui::kKeyA + 2. This holds for capital letters
    // only.
    const auto letter = [](char c) { return static_cast<uint16_t>(gui::kKeyA + (c - 'A')); };
    // Shift added to Ctrl+C still copies. Ctrl+R and a C without Ctrl belong to no clipboard
    // command, so they must be left unconsumed for others to handle.
    const struct {
        uint16_t code;
        const char* executed;  // "" for none
        bool consumed;
    } cases[] = {
        {static_cast<uint16_t>(ctrl | letter('C')), ".rox:Copy", true},
        {static_cast<uint16_t>(ctrl | shift | letter('C')), ".rox:Copy", true},
        {static_cast<uint16_t>(ctrl | letter('X')), ".rox:Cut", true},
        {static_cast<uint16_t>(ctrl | letter('V')), ".rox:Paste", true},
        {static_cast<uint16_t>(ctrl | letter('R')), "", false},
        {static_cast<uint16_t>(ctrl | shift | letter('R')), "", false},
        {letter('C'), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        gui::Event event;
        event.kind = gui::EventKind::kKeyInput;
        event.key.code = c.code;
        EXPECT_EQ(window.Notify(event), c.consumed);
        const std::vector<std::string> want = *c.executed ? std::vector<std::string>{c.executed}
                                                          : std::vector<std::string>{};
        EXPECT_EQ(dispatcher.executed, want);
        // Emptied so that the next row sees only what its own key set off.
        dispatcher.executed.clear();
    }
    // Consumed even when no dispatcher answers.
    window.GetChain().Remove(&dispatcher);
    gui::Event event;
    event.kind = gui::EventKind::kKeyInput;
    event.key.code = static_cast<uint16_t>(ctrl | letter('C'));
    // Whether the key is consumed is settled by the key itself and not by a command having run, so
    // it does not travel on to another handler.
    EXPECT_TRUE(window.Notify(event));
}

TEST_F(TwRootFrameCommandsTest, PropertyDialogAndCloneStayEnabledAndHolidaysLoadTheMacro) {
    std::vector<std::string> loads;
    // Takes the place of the real macro runner and only writes down the address and the target,
    // joined by a space. No macro is run.
    TwHookRegistry::Get().SetMacroRunner([&loads](const UString& address, const UString& target, int32_t,
                                                  const std::vector<binding::NamedValue>&) {
        loads.push_back(binding::Narrow(address) + " " + binding::Narrow(target));
    });
    TwStandaloneWindow& window = Window();
    // These two commands have a dispatcher and report themselves enabled, yet executing them does
    // nothing that can be seen. The four checks after the loop confirm it: no macro, no file
    // dialog, no message box and no other dialog.
    for (const char16_t* url : {TwRootFrame::kShowPropertyDialog, u".rox:tw/cloneenvironment"}) {
        SCOPED_TRACE(binding::Narrow(UString(url)));
        TwCommandDispatcher* dispatcher = window.GetWindowProvider().QueryDispatch(TwDispatchRequest(UString(url)));
        ASSERT_NE(dispatcher, nullptr);
        TwCommandState state;
        state.URL = url;
        dispatcher->GetState(state);
        EXPECT_TRUE(state.Enabled);
        dispatcher->Execute(UString(url));
    }
    EXPECT_TRUE(loads.empty());
    EXPECT_TRUE(gui::test::TakeFileDialogLog().empty());
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
    EXPECT_TRUE(gui::test::TakeDialogLog().empty());

    window.Execute(TwRootFrame::kImportHolidays);
    // Comparing the whole list shows that the command loads the macro exactly once, and that the
    // two commands before it added nothing.
    EXPECT_EQ(loads, std::vector<std::string>{"macro://#Schedule.CalendarMain.CalGuidewrightTable _blank"});
}

}  // namespace
