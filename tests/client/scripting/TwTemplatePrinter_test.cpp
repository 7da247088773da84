// The template printer over a session whose local calendar lives in a
// scratch folder: a template loaded "AsTemplate" prints the shown days'
// events (a repeated one on each day it occurs) or the selected tasks into
// the PDF file the user names, and every way a print fails is shown to the
// user and writes nothing.
#include "client/scripting/TwTemplatePrinter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "client/frame/TwPrintTemplateInfo.h"
#include "client/options/TwCalendarServerPath.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/options/TwUIConfiguration.h"
#include "client/scripting/RegisterScriptingServices.h"
#include "client/scripting/TwMacroRegistry.h"
#include "client/scripting/TwStandardTemplates.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwFormatManager.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/any.h"
#include "platform/gui/application.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/printer.h"
#include "platform/gui/test_hooks.h"
#include "platform/osl/mutex.h"
#include "tests/client/session/scratch_session_test.h"
#include "tests/support/test_support.h"

namespace {

using binding::UString;
using tools::Date;

// The text pdftotext reads from a PDF file; empty when it cannot.
std::string PdfText(const std::string& path) {
    // The "-" makes pdftotext write to its standard output, which the pipe reads. Its error
    // messages are dropped, so a failed run shows up only as empty text.
    const std::string command = "pdftotext -q '" + path + "' - 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), read);
    ::pclose(pipe);
    return text;
}

// Prepares a session in which the standard templates lie in the scratch folder, so a test can
// print one by its file name. Items are added through the session's local data view, and a print
// context is then filled from one of the environments in the options. The services, hooks and
// macros live in process-wide registries, which is why TearDown removes them before the session
// itself is taken down.
class TwTemplatePrinterTest : public session_test::ScratchSessionTest {
protected:
    void SetUp() override {
        ScratchSessionTest::SetUp();
        TwOptions& options = TwClientSession::Get().GetOptions();
        // The events are stored in UTC too, so the day they fall on does not depend on the time
        // zone of the machine.
        options.TimeZoneUid = UString(u"UTC");
        ASSERT_TRUE(RegisterScriptingServices(binding::ServiceManager::Instance()));
        for (const TwStandardTemplate& standard : TwStandardTemplates::Get()) {
            (void)folder_.Write(standard.fileName, standard.text);
        }
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeFileDialogLog();
    }
    void TearDown() override {
        // Reset here as well, since a test that ends early could leave the printers unusable for
        // the next one.
        gui::test::SetPrintersUnusable(false);
        for (const TwScriptingService& row : GetScriptingServices()) {
            (void)binding::ServiceManager::Instance().Unregister(UString(row.serviceName));
        }
        TwHookRegistry::Get().SetServiceMaker(nullptr);
        TwHookRegistry::Get().SetMacroRunner(nullptr);
        TwHookRegistry::Get().SetTemplatePrinter(nullptr);
        TwMacroRegistry::Get().Clear();
        (void)gui::test::TakeMessageBoxLog();
        (void)gui::test::TakeFileDialogLog();
        ScratchSessionTest::TearDown();
    }

    // Stores one item as a single update holding its property values. The task flag must fit the
    // item, because it alone decides whether the update goes to the tasks or to the events
    // container.
    static void Add(const TwObject& item, bool task) {
        const LocalDataViewRef view = TwClientSession::Get().GetDefaultServerConnection()->GetDataView(false);
        ASSERT_NE(view.object, nullptr);
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Type = 2;
        item.GetPropertyValues(change->Values);
        view.object->updateContainer(UString(task ? u"Client.Rights.Tasks" : u"Client.Rights.Events"), UString(),
                                     changes);
    }
    // weekly: repeated every week from day on.
    static void AddEvent(const char16_t* uid, const char16_t* title, Date day, bool weekly = false) {
        TwEvent event;
        event.Uid = UString(uid);
        event.Title = UString(title);
        event.TimeZoneUid = UString(u"UTC");
        event.StartDate = tools::DateTime(day, tools::Time(10, 0));
        event.EndDate = tools::DateTime(day, tools::Time(11, 0));
        if (weekly) {
            TwRecurrency* rule = event.Recurrencies.Append();
            rule->Type = 1;  // daily, every seventh day
            // With a start on 24 February 2027 the rule gives 3 March and then 10 March, the day
            // the printout test shows.
            rule->Frequency = 7;
        }
        Add(event, false);
    }
    static void AddTask(const char16_t* uid, const char16_t* title) {
        TwTask task;
        task.Uid = UString(uid);
        task.Title = UString(title);
        task.DueDate.Set(Date(20270315));
        Add(task, true);
    }
    // The context's configuration: the first environment of the type.
    static void Configure(TwPrintContextDescriptor& context, const char16_t* type) {
        const TwOptions& options = TwClientSession::Get().GetOptions();
        for (uint16_t i = 0; i < options.Environments.Count(); ++i) {
            const TwEnvironmentOptions* environment = options.Environments.At(i);
            if (environment->Type != UString(type)) continue;
            // The configuration is filled under the application's global lock, which the guard
            // releases on return. When no environment has the type, the test is marked as failed
            // but runs on with the context unchanged.
            osl::Guard guard(gui::Application::GetGlobalLock());
            TwUIConfiguration::InitFromView(*environment, context.Configuration);
            return;
        }
        ADD_FAILURE() << "no environment of that type";
    }
    // Loads the standard template fileName as the print commands do.
    void Load(const std::string& fileName) const {
        // Loading goes through the hook registry and not straight to the printer, so this also
        // covers the hook that registration set. No context is passed and no result comes back: a
        // test must fill the shared print context beforehand and judge by the PDF and the boxes.
        binding::Any yes;
        yes.SetBool(true);
        TwHookRegistry::Get().LoadComponent(TwPrintTemplateInfo::FileUrlOf(folder_.In(fileName)), UString(u"_hidden"),
                                            0, {binding::NamedValue{UString(u"AsTemplate"), yes}});
    }

};

TEST_F(TwTemplatePrinterTest, ADayPrintoutHoldsTheShownDaysEventsAndNamesItsFile) {
    AddEvent(u"e1", u"Dentist", Date(20270310));
    AddEvent(u"e2", u"Haircut", Date(20270312));
    // Wednesday 24 February, then every week: on the day shown too.
    AddEvent(u"e3", u"Team meeting", Date(20270224), true);
    TwPrintContextDescriptor& context = GetTwPrintContextDescriptor();
    // The context is a reference to the shared descriptor, which Load has no other way to receive.
    // The copy taken here puts it back at the end, so the shown day does not carry over into other
    // tests.
    const TwPrintContextDescriptor saved = context;
    Configure(context, u"event");
    const Date shown = Date(20270310);
    // Days already in the view state would be printed too, so the list is emptied before the one
    // day goes in.
    context.EventViewState.ShownDays.Clear();
    context.EventViewState.ShownDays.Insert(0, &shown);
    const std::string pdf = folder_.In("day.pdf");
    // The answer must be set before Load, because the file dialog runs inside that call.
    gui::test::AnswerFileDialog(pdf);
    Load("tw01.vor");

    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Dentist"), std::string::npos) << text;
    EXPECT_NE(text.find("Team meeting"), std::string::npos) << text;
    // Haircut is on 12 March, two days after the day shown. An empty text would also pass this
    // check, so it relies on the two before it to prove that the PDF could be read.
    EXPECT_EQ(text.find("Haircut"), std::string::npos) << text;
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, 7230);
    EXPECT_NE(boxes[0].text.find(pdf), std::string::npos) << boxes[0].text;
    // The shared printer keeps no file of its own.
    EXPECT_EQ(gui::Printer::GetShared().GetFileName(), "");
    context = saved;
}

TEST_F(TwTemplatePrinterTest, ADetailTasksPrintoutHoldsOnlyTheSelectedTasks) {
    AddTask(u"t1", u"Renew passport");
    AddTask(u"t2", u"Water the plants");
    // This context is local and handed straight to Print, so the shared one is not touched and
    // needs no restoring.
    TwPrintContextDescriptor context;
    Configure(context, u"task");
    const std::vector<UString> selected{UString(u"t1")};
    // The selection names the item by its uid together with the container type it belongs to. Only
    // t1 is listed, though both tasks are stored.
    context.TaskViewState.SetSelectionList(selected, UString(u"Client.Rights.Tasks"));
    const std::string pdf = folder_.In("tasks");
    gui::test::AnswerFileDialog(pdf);
    EXPECT_TRUE(TwTemplatePrinter::Print(TwPrintTemplateInfo::FileUrlOf(folder_.In("tw10.vor")), context));

    // A name without an extension gets ".pdf".
    const std::string text = PdfText(pdf + ".pdf");
    EXPECT_NE(text.find("Renew passport"), std::string::npos) << text;
    EXPECT_EQ(text.find("Water the plants"), std::string::npos) << text;
}

TEST_F(TwTemplatePrinterTest, EveryFailureIsShownAndPrintsNothing) {
    // Each row is one way to fail, with the one box it should show. A null file and an empty one
    // differ: null means the print must fail before it asks for a file, while "" means the dialog
    // runs and is cancelled. The last field has a default, so just the row that needs it sets it.
    const struct {
        const char* name;
        bool unusable;
        const char* file;   // the file dialog's answer ("" cancels); null: no dialog runs
        const char* templ;  // the template printed
        uint16_t box;       // 0: none
        bool unknownServer = false;  // the context names a server the options lack
    } cases[] = {
        {"the file dialog cancelled", false, "", "tw01.vor", 0},
        {"a file that cannot be written", false, "no/such/folder/out.pdf", "tw01.vor", 7231},
        {"no usable printer", true, nullptr, "tw01.vor", 740},
        {"a damaged template", false, nullptr, "damaged.vor", 7233},
        {"a calendar that cannot be read", false, nullptr, "tw01.vor", 7234, true},
    };
    (void)folder_.Write("damaged.vor", "not a template");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gui::test::SetPrintersUnusable(c.unusable);
        TwPrintContextDescriptor context;
        Configure(context, u"event");
        // This has to follow Configure, which fills in the configuration that is changed here.
        if (c.unknownServer) context.Configuration.ServerPathUid = UString(u"no-such-server");
        // The string is empty both for a cancelled dialog and for no dialog, so the lines below
        // look at c.file to tell the two apart.
        const std::string file = c.file != nullptr && *c.file ? folder_.In(c.file) : std::string();
        if (c.file != nullptr) gui::test::AnswerFileDialog(file);
        EXPECT_FALSE(TwTemplatePrinter::Print(TwPrintTemplateInfo::FileUrlOf(folder_.In(c.templ)), context));
        // Reset right after the print, so the next row starts with usable printers.
        gui::test::SetPrintersUnusable(false);
        EXPECT_FALSE(!file.empty() && std::filesystem::exists(file));
        // An unusable printer, a damaged template and an unreadable calendar are all noticed
        // before the user is asked for a file name, so the log stays empty for them. The other two
        // rows get as far as the dialog and log it once.
        EXPECT_EQ(gui::test::TakeFileDialogLog().size(), c.file != nullptr ? 1u : 0u);
        const auto boxes = gui::test::TakeMessageBoxLog();
        std::vector<uint16_t> ids;
        for (const auto& box : boxes) ids.push_back(box.resId);
        // The whole list is compared, so a second box for the same failure would be caught.
        // Cancelling is the user's own choice and must show none.
        EXPECT_EQ(ids, c.box == 0 ? std::vector<uint16_t>{} : std::vector<uint16_t>{c.box});
        // An unreadable calendar is told with what refused it.
        if (c.unknownServer) {
            for (const auto& box : boxes) EXPECT_NE(box.text.find("server cannot be reached"), std::string::npos) << box.text;
        }
    }
}

}  // namespace
