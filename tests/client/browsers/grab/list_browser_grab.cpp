// Draws a list browser for docs/screens: tasks grouped by category and
// sorted by title, the cursor on an item: list_browser_grab OUT.png.
// Offscreen, at the tests' font.
#include <array>
#include <memory>
#include <string>

#include "client/browsers/TwListBrowser.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/TwValueListBrowserSource.h"
#include "core/remote/TwResourcePairTable.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwOptionalMember.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructList.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "platform/tools/diagnostics.h"
#include "tests/client/session/browser_test_support.h"

namespace {

// Shows tasks from memory, with no server or data view involved. GrabTask names its members as
// properties, a struct list holds the tasks, and a value list source hands that list to the
// browser, while the configuration picks columns, sorting and grouping by the same property names.
// After the columns are built, main opens two of the three groups, sets the cursor and grabs the
// window. The list, source, configuration and header names are passed by address and must outlive
// the browser.
TwNamedObject* OptionalDate() { return GetOptionalType(GetDateType()); }

// A task as the task list shows it: names the item kinds' field table knows.
struct GrabTask : TwStruct<GrabTask> {
    static constexpr const char16_t* kClassName = u"ListBrowserGrabTask";
    static constexpr uint32_t kClassVersion = 0;
    // Ties each member to the name by which the columns, sort keys, group keys and create field
    // below refer to it; renaming a row means changing those too. Types are given as functions,
    // not as results, which keeps the table constant.
    static TwStructTable<GrabTask> Properties() {
        static constexpr std::array rows{
            TwStructMember<&GrabTask::Title>(u"Title", &GetUStringType),
            TwStructMember<&GrabTask::Categories>(u"Categories", &GetSplitUStringType),
            TwStructMember<&GrabTask::DueDate>(u"DueDate", &OptionalDate),
        };
        return rows;
    }

    binding::UString Title;
    binding::UString Categories;
    TwOptionalMember<tools::Date, GetDateType> DueDate;
};

// The item kinds' field names (labels and property names).
constexpr uint16_t kTaskFieldNames = 318;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "list_browser_grab", "usage: list_browser_grab OUT.png");
        return 2;
    }
    gui::test::Enable();
    CreateResourceManager();
    TwStructList<GrabTask> tasks;
    const struct {
        const char16_t* title;
        const char16_t* categories;
        uint32_t due;
    } rows[] = {
        {u"Book the meeting room", u"Office", 20240311}, {u"Budget review", u"Finance", 20240306},
        {u"Call the printer", u"Office", 0},             {u"Quarterly figures", u"Finance", 20240329},
        {u"Travel expenses", u"Finance", 20240315},      {u"Water the plants", u"Office", 0},
        {u"Renew passport", u"Private", 20240420},
    };
    for (const auto& row : rows) {
        GrabTask* task = tasks.Append();
        task->Title = row.title;
        task->Categories = row.categories;
        // Zero stands for no due date: "Call the printer" and "Water the plants" keep an unset
        // optional instead of a date made from 0.
        if (row.due != 0) task->DueDate.Set(tools::Date(row.due));
    }
    TwBrowserConfig config;
    const struct {
        const char16_t* field;
        double width;
        uint16_t display;
    } columns[] = {{u"Title", 190, TwColumnDisplay::kText},
                   {u"Categories", 100, TwColumnDisplay::kCategories},
                   {u"DueDate", 90, TwColumnDisplay::kDate}};
    for (const auto& c : columns) {
        TwBrowserColumnConfig* column = config.Columns.Append();
        column->Field = c.field;
        column->Header = 0;
        // Counted after the append, so Title, Categories and DueDate get positions 0, 1 and 2.
        column->Position = static_cast<uint16_t>(config.Columns.Count() - 1);
        column->Width = c.width;
        column->DisplayType = c.display;
    }
    config.CreateField = u"Title";
    config.SortInfos = browser_test::Keys({{u"Title", true}});
    // Together with the title sort this gives Finance with three tasks, Office with three and
    // Private with one, whatever order the rows were added in.
    config.ThreadInfos = browser_test::Keys({{u"Categories", true}});
    const TwResourcePairTable names(TwResId(kTaskFieldNames), u"Task");
    config.AutoSize = 1;
    TwValueListBrowserSource source(&tasks);

    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    top.SetText("Tasks");
    top.SetPosSize(0, 0, 440, 260);
    top.Show();
    {
        // The block destroys the browser before its parent window goes, and before the source,
        // names and configuration declared above.
        TwListBrowser browser(top, 0, TwListBrowser::kFlagCellEditing, &source, &config);
        browser.SetHeaderNames(&names);
        gui::Window window = browser.GetBrowseBox().GetWindow();
        window.SetPosSize(0, 0, 440, 260);
        window.Show();
        // Comes after the header names and the window size are set, so both are in place for the
        // columns.
        browser.RebuildColumns();
        TwBrowserRowModel& model = *browser.GetRowModel();
        // Open Finance and Office (first and second group), keep Private closed.
        model.ToggleGroup(0, true);
        // With Finance open, its tasks fill rows 1 to 3 and Office stands at row 4, the first
        // group row this search meets. Stopping there leaves Private closed, at row 8 once Office
        // has opened.
        for (uint16_t row = 1; row < model.GetRowCount(); ++row) {
            if (model.IsGroupRow(row)) {
                model.ToggleGroup(row, true);
                break;
            }
        }
        // Row 0 is the Finance group and row 1 "Budget review", so row 2 puts the cursor on
        // "Quarterly figures".
        browser.SetCursorHighlight(false);
        (void)browser.GetBrowseBox().GoToRow(2);
        (void)browser.GetBrowseBox().GoToColumnId(1);
        gui::Application::RunUntil([] { return true; });
        if (!gui::test::Grab(top, argv[1])) {
            tools::Diagnose(tools::DiagnosticLevel::kError, "list_browser_grab", std::string("cannot write ") + argv[1]);
            return 1;
        }
    }
    top.Destroy();
    return 0;
}
