// The root frame of one top window (the standalone window or the desktop's
// task window): it belongs to one server connection and one environment
// and carries the window's dispatch chain, on which every other frame of
// the window puts its shared chain. The window classes derive from it and
// give it its window.
//
// It also answers the window's own commands: import of events and tasks
// from vCalendar, comma-separated and text files into the window's
// calendar, export to vCalendar, the holiday import macro, and the
// window's clipboard keys. The chosen files never pick the calendar (the
// window's descriptor does) and the data view's rights apply to all that
// is written. A comma-separated or text file is stored in slices, one a
// turn of the event loop, so the window answers meanwhile; one import runs
// at a time. A vCalendar import or an export runs on a worker behind a
// progress box with Cancel, so the window keeps painting; the window's
// progress strip shows the run and goes when it ends, before any box: an
// export that wrote its file leaves the strip saying so for
// kExchangeNoteTime instead (or until the next import or export). Every
// other command runs modally to its end and keeps nothing.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "client/frame/TwFrame.h"
#include "client/frame/TwProgressScope.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/session/TwSlicedImport.h"
#include "platform/binding/property_set.h"
#include "platform/binding/reference.h"
#include "platform/gui/timer.h"

class TwServerConnection;
namespace tools {
class Stream;
}

class TwRootFrame : public TwFrame {
public:
    static constexpr const char16_t* kTaskName = u"task";

    static constexpr const char16_t* kImportHolidays = u".rox:tw/importHolidays";
    static constexpr const char16_t* kShowPropertyDialog = u".rox:tw/showPropertyDialog";
    static constexpr const char16_t* kScheduleImport = u".rox:tw/ScheduleImport";
    static constexpr const char16_t* kScheduleImportTasks = u".rox:tw/ScheduleImportTasks";
    static constexpr const char16_t* kScheduleExport = u".rox:tw/ScheduleExport";
    static constexpr const char16_t* kScheduleExportTasks = u".rox:tw/ScheduleExportTasks";
    static constexpr const char16_t* kHolidayMacro = u"macro://#Schedule.CalendarMain.CalGuidewrightTable";
    static constexpr const char16_t* kBlankTarget = u"_blank";
    static constexpr const char16_t* kCut = u".rox:Cut";
    static constexpr const char16_t* kCopy = u".rox:Copy";
    static constexpr const char16_t* kPaste = u".rox:Paste";
    // What re-registering the client libraries (Ctrl+Shift+R) would ask for.
    static constexpr const char16_t* kRegistrationService = u"kelvarn.rox.repos.ImplementationRegistration";

    // File dialog styles.
    static constexpr uint32_t kImportDialogStyle = 64;
    static constexpr uint32_t kExportDialogStyle = 0x400040;
    static constexpr uint32_t kInfoBoxStyle = 0x100000;
    // Texts: dialog titles and the open error; the export options' form.
    static constexpr uint16_t kImportTitle = 638;
    static constexpr uint16_t kExportTitle = 639;
    static constexpr uint16_t kOpenError = 630;
    static constexpr uint16_t kExportOptionsForm = 335;
    static constexpr uint16_t kEventsText = 635;
    static constexpr uint16_t kTasksText = 636;
    // Failures of ours the user must see.
    static constexpr uint16_t kNothingParsed = 3650;
    static constexpr uint16_t kLinesSkipped = 3651;
    static constexpr uint16_t kImportStopped = 3652;
    static constexpr uint16_t kExportWriteFailed = 3653;
    // The window has no calendar to import into or export from.
    static constexpr uint16_t kNoCalendar = 3956;
    static constexpr uint16_t kExportStopped = 3654;
    // Most line numbers one message lists.
    static constexpr size_t kMaxListedLines = 20;
    // How long the progress strip says what an export wrote; milliseconds.
    static constexpr uint32_t kExchangeNoteTime = 10000;

    // The file kinds of the import and export dialogs.
    enum class FileKind : int16_t {
        kNone = 0,
        kCsvTasks = 1,
        kCsvEvents = 2,
        kTextEvents = 16,
        kTextTasks = 32,
        kTextYearlyEvents = 48,
        kVCalEvents = 635,
        kVCalTasks = 636,
    };
    // The kind of a chosen filter: its name without the pattern (its last 8
    // characters) compared with the types' texts.
    static FileKind RecognizeFilter(const std::string& name);
    // "Text (*.ext)" of a file kind's text.
    static std::string FilterName(uint16_t textId);

    // environment, one of the configuration's, must outlive the frame; the
    // data view comes from connection (which may ask the user to log in),
    // none without one.
    TwRootFrame(TwEnvironmentOptions& environment, std::shared_ptr<TwServerConnection> connection);
    // Over a temporary copy of the configuration's DefaultEnvironment, which
    // the window's running options keep and save as the DefaultEnvironment.
    TwRootFrame(std::unique_ptr<TwEnvironmentOptions> temporaryCopy, std::shared_ptr<TwServerConnection> connection);
    // Saves and ends the running options first (their listeners are told
    // they are gone), then deletes the component (its frames leave the
    // window chain), then the window chain.
    ~TwRootFrame() override;

    // The window's own commands first (they are carried out by the window
    // classes), then as every frame.
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;
    // Import, export, holidays, and the property dialog (which does
    // nothing); the rest as every frame.
    void Execute(const binding::UString& url) override;
    // The clipboard keys (consumed); focus marks the window as the one that
    // last had it; the rest as every frame.
    bool Notify(const gui::Event& event) override;
    bool IsTopLevel() const override { return true; }
    // The desktop's progress indicator; none here.
    virtual void GetProgressIndicator(binding::Reference<binding::XInterface>& /*out*/) {}
    // The desktop's object bar from a resource id; nothing here.
    virtual void SetObjectBar(uint16_t /*resId*/) {}

    const std::shared_ptr<TwServerConnection>& GetServerConnection() const { return connection_; }
    // The URL of the window's calendar; empty without one.
    binding::UString GetCalendarUrl();
    TwRunningOptionsState* GetRunningOptionsState() override { return state_.get(); }
    // True while an import stores its file in slices, or while an import or
    // export runs with its progress box.
    bool IsImporting() const { return slicedImport_.IsRunning() || exchangeRunning_; }
    // Takes away what the strip says of the last export when it fires.
    gui::Timer& GetExchangeNoteTimer() { return exchangeNoteTimer_; }

protected:
    // Stores the window's settings while its frames and views are all in
    // place (each is told, and writes what it shows): a window calls it
    // before its teardown begins, and hears no notice after.
    void CommitBeforeTeardown();
    // The running options' environment: it changes with SwitchEnvironment.
    TwEnvironmentOptions* GetEnvironment() override;

private:
    TwRootFrame(std::shared_ptr<TwServerConnection> connection, std::unique_ptr<TwRunningOptionsState> state);

    void RunScheduleImport(bool tasks);
    void RunScheduleExport(bool tasks);
    // Reads and stores the file on a worker while a progress box with
    // Cancel shows and the strip of supplier (may be empty) the progress;
    // then tells what was stored. textId: the box's and the strip's text.
    void ImportVCalendar(tools::Stream& file, bool events, binding::XPropertyAccessor& calendar,
                         const binding::Reference<binding::XInterface>& supplier, uint16_t textId);
    // The strip stops saying what the last export wrote.
    void EndExchangeNote();
    struct DelimitedImport;
    void StartDelimitedImport(std::unique_ptr<tools::Stream> file, FileKind kind, binding::XPropertyAccessor& calendar,
                              const binding::Reference<binding::XInterface>& supplier, uint16_t progressText);
    // Shows the report, or why the import stopped when why is not empty.
    void EndDelimitedImport(DelimitedImport& job, const std::string& why);
    // more follows the reason (what was stored before).
    void TellImportStopped(const std::exception& e, std::string_view more = {});
    // A box with text id, its "$(NAME)" parts replaced, more after it.
    void ShowMessage(uint16_t id, uint32_t style, std::string_view name = {}, std::string_view value = {},
                     std::string_view more = {});

    std::shared_ptr<TwServerConnection> connection_;
    std::unique_ptr<TwRunningOptionsState> state_;
    std::unique_ptr<TwDispatchChain> windowChain_;  // owner: the frame's chain
    std::shared_ptr<DelimitedImport> delimitedImport_;  // while slicedImport_ runs it
    TwSlicedImport slicedImport_;
    bool exchangeRunning_ = false;  // an import or export runs with its progress box
    // The strip of the last export, saying what it wrote, until the timer.
    std::unique_ptr<TwProgressScope> exchangeNote_;
    gui::Timer exchangeNoteTimer_;
};
