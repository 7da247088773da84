#include "client/frame/TwRootFrame.h"

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/forms/TwFormTabPage.h"
#include "client/frame/TwApplicationDispatcher.h"
#include "client/frame/TwExchangeRun.h"
#include "client/frame/TwProgressScope.h"
#include "client/frame/TwVCalCompDlgObject.h"
#include "client/session/ConfirmImportPlan.h"
#include "client/session/CountVCalendarItems.h"
#include "client/session/TwGuiThreadCall.h"
#include "client/session/FillField.h"
#include "client/session/LocalDataView.h"
#include "client/session/PrepareVCalendarImport.h"
#include "client/session/TwImportReport.h"
#include "client/session/TwHookRegistry.h"
#include "client/session/TwImportCsvEvents.h"
#include "client/session/TwImportCsvTasks.h"
#include "client/session/TwImportTextEvents.h"
#include "client/session/TwImportTextTasks.h"
#include "client/session/TwImportTextYearlyEvents.h"
#include "client/session/TwImportWriteProperty.h"
#include "client/session/TwServerConnection.h"
#include "core/values/TwResId.h"
#include "core/vcal/TwImportPlan.h"
#include "core/vcal/TwVCalendar.h"
#include "platform/binding/exception_text.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/service_manager.h"
#include "platform/gui/check_box.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/output_device.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/file_stream.h"
#include "platform/tools/path.h"

using binding::Reference;
using binding::UString;
using Kind = TwRootFrame::FileKind;

namespace {

LocalDataViewRef ViewOf(const std::shared_ptr<TwServerConnection>& connection) {
    return connection ? connection->GetDataView(true) : LocalDataViewRef{};
}

// The window's commands, answered whole or by what they contain.
constexpr const char16_t* kWindowCommands[] = {
    u".rox:tw/cloneenvironment", u".rox:tw/showPropertyDialog", u"!styles", u"!filters", u".rox:tw/importHolidays",
};
constexpr std::u16string_view kWindowCommandParts[] = {
    u".rox:tw/ScheduleImport", u".rox:tw/ScheduleExport", u".rox:tw/environment",
};

constexpr char kComponent[] = "TwRootFrame";
constexpr char kImportRunning[] = "An import is still running in this window. Start the next one when it has ended.";
constexpr char kExchangeRunning[] =
    "An import or export is still running in this window. Start the next one when it has ended.";

// Marks the frame's import or export as running for the scope's life.
class RunningScope {
public:
    explicit RunningScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningScope() { flag_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& flag_;
};

// Hands what an exchange freed back to the system when it ends. A large
// calendar's rows, document and text are hundreds of MB, all freed by then,
// but the allocator keeps freed pages in its free lists (the worker's arena
// among them): the window's resident memory stayed at an export's peak and
// the next export climbed from there; an import's parse is alike. Declared before the exchange, so it
// runs after everything the exchange made is gone, on every way out.
class TrimWhenDone {
public:
    TrimWhenDone() = default;
    ~TrimWhenDone() { (void)malloc_trim(0); }
    TrimWhenDone(const TrimWhenDone&) = delete;
    TrimWhenDone& operator=(const TrimWhenDone&) = delete;
};

// The file types: the text that names each in the dialogs, its pattern,
// its kind and the progress texts of import and export.
struct FileType {
    uint16_t textId;
    const char* pattern;
    Kind kind;
    uint16_t importText;
    uint16_t exportText;
};
constexpr FileType kFileTypes[] = {
    {635, "*.vcs", Kind::kVCalEvents, 602, 603}, {636, "*.vcs", Kind::kVCalTasks, 604, 605},
    {631, "*.csv", Kind::kCsvTasks, 604, 0},     {632, "*.csv", Kind::kCsvEvents, 602, 0},
    {633, "*.txt", Kind::kTextTasks, 604, 0},    {634, "*.txt", Kind::kTextEvents, 602, 0},
    {637, "*.txt", Kind::kTextYearlyEvents, 602, 0},
};
// A filter name is its text, " (", the pattern and ")".
constexpr size_t kPatternSuffixLength = 8;

const FileType* TypeOf(uint16_t textId) {
    for (const FileType& type : kFileTypes) {
        if (type.textId == textId) return &type;
    }
    return nullptr;
}

const FileType* TypeOf(Kind kind) {
    for (const FileType& type : kFileTypes) {
        if (type.kind == kind) return &type;
    }
    return nullptr;
}

// What each dialog offers, in order, and its current filter.
struct Offer {
    uint16_t texts[7];  // 0 ends the list
    uint16_t current;
};
constexpr Offer kImportTasksOffer{{631, 633, 636}, 636};
constexpr Offer kImportEventsOffer{{636, 635, 631, 632, 633, 634, 637}, 635};
constexpr Offer kExportTasksOffer{{636}, 636};
constexpr Offer kExportEventsOffer{{636, 635}, 635};

void OfferFilters(gui::FileDialog& dialog, const Offer& offer) {
    for (uint16_t text : offer.texts) {
        if (text == 0) break;
        dialog.AddFilter(TwRootFrame::FilterName(text), TypeOf(text)->pattern);
    }
    dialog.SetCurrentFilter(TwRootFrame::FilterName(offer.current));
}

std::string Text(uint16_t id) {
    return binding::Narrow(TwResId(id).LoadUString());
}

// The keys the window copies, cuts and pastes with (with Ctrl; Shift does
// not matter).
constexpr struct {
    uint16_t key;
    const char16_t* url;
} kClipboardKeys[] = {
    {gui::kKeyA + ('X' - 'A'), TwRootFrame::kCut},
    {gui::kKeyA + ('C' - 'A'), TwRootFrame::kCopy},
    {gui::kKeyA + ('V' - 'A'), TwRootFrame::kPaste},
};
constexpr uint16_t kReregisterKey = gui::kKeyA + ('R' - 'A');

std::unique_ptr<TwImportReader> MakeReader(Kind kind, tools::Stream& file) {
    switch (kind) {
        case Kind::kCsvTasks: return std::make_unique<TwImportCsvTasks>(file);
        case Kind::kCsvEvents: return std::make_unique<TwImportCsvEvents>(file);
        case Kind::kTextEvents: return std::make_unique<TwImportTextEvents>(file);
        case Kind::kTextTasks: return std::make_unique<TwImportTextTasks>(file);
        case Kind::kTextYearlyEvents: return std::make_unique<TwImportTextYearlyEvents>(file);
        default: return nullptr;
    }
}

// Writes the exchange's objects beside path and renames them over it, so a
// write that fails leaves a file that was there as it was. A file replaced
// keeps its permission bits.
bool WriteReplacing(const std::string& path, const TwVCObjects& objects) {
    const tools::Path target(path);
    const tools::Path parent = target.GetParent();
    const tools::Path folder = parent.IsEmpty() ? tools::Path(".") : parent;
    std::string prefix = ".";
    prefix.append(target.GetFileName()).append(".");
    const std::optional<tools::Path> temp = tools::CreateUniqueFile(folder, prefix);
    if (!temp) return false;
    bool written = false;
    {
        tools::FileStream out(temp->GetText(), tools::FileStream::kModeWrite);
        written = out.IsOpen() && objects.WriteToStream(out);
        written = out.Close() && written;
    }
    std::error_code error;
    const std::filesystem::file_status old = std::filesystem::status(path, error);
    if (written && !error && std::filesystem::is_regular_file(old)) {
        std::filesystem::permissions(temp->GetText(), old.permissions(), error);
    }
    written = written && tools::MoveFile(*temp, target);
    if (!written) (void)tools::DeleteFile(*temp);
    return written;
}

constexpr char kUnreadableRecord[] = "the record could not be read";
// Why an export that Cancel stopped wrote nothing.
constexpr char kStoppedOnRequest[] = "Cancel was pressed";
// "Exported 2 events to NAME.": what an export wrote, NAME the file's name.
// A window's progress strip gives its text half the window's width, less
// kStripTextMargins: a name too long for that gives up its middle ("...")
// rather than have the strip cut the end of the note.
constexpr int32_t kStripTextMargins = 8;
std::string ExportedText(const gui::Window& window, uint32_t count, bool events, const std::string& path) {
    const std::string head = "Exported " + TwImportReport::Counted(count, events ? "events" : "tasks") + " to ";
    const std::string name = tools::Path(path).GetFileName();
    std::string text = head + name + ".";
    if (window.IsEmpty()) return text;
    const int32_t room = window.GetOutputSize().width / 2 - kStripTextMargins;
    if (room <= 0) return text;  // a window not laid out yet
    const gui::OutputDevice device(window);
    // Where each character of the name starts, so no cut splits one.
    std::vector<size_t> starts;
    for (size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    for (size_t kept = starts.size(); kept > 0 && device.GetTextSize(text).width > room;) {
        --kept;  // characters of the name kept, the front's half the larger
        const size_t frontEnd = (kept + 1) / 2 < starts.size() ? starts[(kept + 1) / 2] : name.size();
        const size_t backStart = kept / 2 > 0 ? starts[starts.size() - kept / 2] : name.size();
        text = head + name.substr(0, frontEnd) + "..." + name.substr(backStart) + ".";
    }
    return text;
}

// Items of a vCalendar import stored between two looks at Cancel: small
// enough that Cancel answers soon, large enough for the batched writes.
constexpr uint32_t kImportSliceItems = 256;

}  // namespace

TwRootFrame::TwRootFrame(std::shared_ptr<TwServerConnection> connection, std::unique_ptr<TwRunningOptionsState> state)
    : TwFrame(nullptr, ViewOf(connection)), connection_(std::move(connection)), state_(std::move(state)) {
    SetName(kTaskName);
    windowChain_ = std::make_unique<TwDispatchChain>(&GetChain());
    PushFixed(windowChain_.get());
    SetWindowChain(windowChain_.get());
    // Quit, open and components for windows of their own, whatever the
    // window comes to show.
    PushFixedBottom(&TwApplicationDispatcher::Get());
    exchangeNoteTimer_.SetTimeout(kExchangeNoteTime);
    exchangeNoteTimer_.SetHandler([this] { exchangeNote_.reset(); });
}

TwRootFrame::TwRootFrame(TwEnvironmentOptions& environment, std::shared_ptr<TwServerConnection> connection)
    : TwRootFrame(connection, std::make_unique<TwRunningOptionsState>(connection, environment)) {}

TwRootFrame::TwRootFrame(std::unique_ptr<TwEnvironmentOptions> temporaryCopy,
                         std::shared_ptr<TwServerConnection> connection)
    : TwRootFrame(connection, std::make_unique<TwRunningOptionsState>(connection, std::move(temporaryCopy))) {}

void TwRootFrame::CommitBeforeTeardown() {
    if (state_) (void)state_->Commit(false);
}

TwRootFrame::~TwRootFrame() {
    // An import still running ends here, untold: the window is gone.
    slicedImport_.Cancel();
    EndExchangeNote();
    delimitedImport_.reset();
    state_.reset();  // stores its own values again, telling nobody
    DestroyComponent();
    GetChain().Remove(windowChain_.get());
    SetWindowChain(nullptr);
    windowChain_.reset();
}

TwEnvironmentOptions* TwRootFrame::GetEnvironment() {
    return state_ != nullptr ? &state_->GetEnvironment() : nullptr;
}

TwCommandDispatcher* TwRootFrame::QueryDispatch(const TwDispatchRequest& request) {
    for (const char16_t* command : kWindowCommands) {
        if (IsCommand(request.URL, command)) return this;
    }
    for (std::u16string_view part : kWindowCommandParts) {
        if (request.URL.View().find(part) != std::u16string_view::npos) return this;
    }
    return TwFrame::QueryDispatch(request);
}

// ---- the window's commands ----

std::string TwRootFrame::FilterName(uint16_t textId) {
    const FileType* type = TypeOf(textId);
    return Text(textId) + " (" + (type != nullptr ? type->pattern : "*") + ")";
}

TwRootFrame::FileKind TwRootFrame::RecognizeFilter(const std::string& name) {
    if (name.size() < kPatternSuffixLength) return Kind::kNone;
    const std::string text = name.substr(0, name.size() - kPatternSuffixLength);
    // The kinds in the order they are told apart.
    for (const uint16_t id : {633, 632, 634, 637, 631, 635, 636}) {
        if (Text(id) == text) return TypeOf(id)->kind;
    }
    return Kind::kNone;
}

void TwRootFrame::Execute(const UString& url) {
    if (url == UString(kImportHolidays)) {
        // Loaded, not opened: the standalone window has no desktop whose
        // loader an open would end at.
        TwHookRegistry::Get().LoadComponent(UString(kHolidayMacro), UString(kBlankTarget), 0, {});
    } else if (url == UString(kShowPropertyDialog)) {
        // Answered so the command stays enabled; there is nothing to show.
    } else if (url.View().find(kScheduleImport) != std::u16string_view::npos) {
        RunScheduleImport(url == UString(kScheduleImportTasks));
    } else if (url.View().find(kScheduleExport) != std::u16string_view::npos) {
        RunScheduleExport(url == UString(kScheduleExportTasks));
    } else {
        TwFrame::Execute(url);
    }
}

bool TwRootFrame::Notify(const gui::Event& event) {
    if (event.kind == gui::EventKind::kKeyInput && (event.key.code & gui::kModControl) != 0) {
        const uint16_t key = event.key.code & gui::kKeyMask;
        for (const auto& row : kClipboardKeys) {
            if (row.key != key) continue;
            const UString url(row.url);
            if (TwCommandDispatcher* dispatcher = GetWindowProvider().QueryDispatch(TwDispatchRequest(url)))
                dispatcher->Execute(url);
            return true;  // whether or not anything answered
        }
        if (key == kReregisterKey && (event.key.code & gui::kModShift) != 0) {
            // This runtime finds the libraries by name when it loads them and
            // offers no registration operation: nothing is re-registered, and
            // the key goes on like any other.
            if (!binding::ServiceManager::Instance().Has(UString(kRegistrationService))) {
                tools::Diagnose(tools::DiagnosticLevel::kInfo, kComponent,
                                "no implementation registration here; the libraries stay as registered");
            }
        }
    }
    return TwFrame::Notify(event);
}

UString TwRootFrame::GetCalendarUrl() {
    UString url;
    if (const TwEnvironmentOptions* environment = GetEnvironment()) environment->GetCalendarUrl(url);
    return url;
}

void TwRootFrame::ShowMessage(uint16_t id, uint32_t style, std::string_view name, std::string_view value,
                              std::string_view more) {
    std::string text = Text(id);
    if (!name.empty()) (void)FillField(text, name, value);
    if (!more.empty()) text += "\n\n" + std::string(more);
    gui::MessageBox box(GetWindow(), style, text, id);
    (void)box.Execute();
}

void TwRootFrame::RunScheduleImport(bool tasks) {
    if (exchangeRunning_) {
        gui::MessageBox box(GetWindow(), gui::kMessageOk | gui::kMessageInfo, kExchangeRunning);
        (void)box.Execute();
        return;
    }
    if (IsImporting()) {
        gui::MessageBox box(GetWindow(), gui::kMessageOk | gui::kMessageInfo, kImportRunning);
        (void)box.Execute();
        return;
    }
    EndExchangeNote();
    gui::FileDialog dialog(GetWindow(), kImportDialogStyle);
    OfferFilters(dialog, tasks ? kImportTasksOffer : kImportEventsOffer);
    dialog.SetTitle(Text(kImportTitle));
    if (!dialog.Execute()) return;
    auto file = std::make_unique<tools::FileStream>(dialog.GetPath(), tools::FileStream::kModeRead);
    if (!file->IsOpen()) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the import file could not be opened");
        ShowMessage(kOpenError, kInfoBoxStyle);
        return;
    }
    const Kind kind = RecognizeFilter(dialog.GetCurrentFilter());
    const FileType* type = TypeOf(kind);
    if (type == nullptr) return;
    // The window's own calendar: nothing in the file chooses another.
    const Reference<binding::XPropertyAccessor> calendar = GetCalendarDescriptor();
    if (!calendar) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "no calendar to import into");
        ShowMessage(kNoCalendar, gui::kMessageOk | gui::kMessageError);
        return;
    }
    Reference<binding::XInterface> supplier;
    GetProgressIndicator(supplier);
    try {
        if (kind == Kind::kVCalEvents || kind == Kind::kVCalTasks) {
            ImportVCalendar(*file, kind == Kind::kVCalEvents, *calendar, supplier, type->importText);
        } else {
            StartDelimitedImport(std::move(file), kind, *calendar, supplier, type->importText);
        }
    } catch (const std::exception& e) {  // any failure, not only the view's: the user is told
        TellImportStopped(e);
    }
}

void TwRootFrame::TellImportStopped(const std::exception& e, std::string_view more) {
    const auto* failure = dynamic_cast<const binding::Exception*>(&e);
    std::string reason = failure != nullptr ? binding::ReasonText(*failure) : std::string(e.what());
    if (reason.empty()) reason = "an unexpected error";
    tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the import stopped: " + reason);
    ShowMessage(kImportStopped, gui::kMessageOk | gui::kMessageError, "REASON", reason, more);
}

void TwRootFrame::ImportVCalendar(tools::Stream& file, bool events, binding::XPropertyAccessor& calendar,
                                  const Reference<binding::XInterface>& supplier, uint16_t textId) {
    // Ended as the run ends, so no box that follows has the strip behind it.
    std::optional<TwProgressScope> progress(std::in_place, supplier, textId);
    const char* const what = events ? "events" : "tasks";
    const TrimWhenDone trim;
    // Made here and read by the worker only while it runs: the view's zones
    // and the calendar's cursor come on this thread.
    TwVCalendar exchange(0);
    PrepareVCalendarImport(exchange, GetLocalDataView().object, GetCalendarUrl());
    Reference<objmodel::XCursor> cursor;
    TwVCalendar::CreateItemCursor(cursor, calendar, events, true, false);
    struct Tally {
        bool parsed = false;
        uint32_t total = 0;  // items of the kind the file holds
        uint32_t next = 0;   // the first not yet taken
        uint32_t stored = 0;
        uint32_t replaced = 0;  // of stored, those that replaced a stored item
        uint32_t removed = 0;
        uint32_t refused = 0;
        TwVCalendar::UnsureRows unsure;  // sent when the server went, maybe stored
        bool declined = false;  // the user said no when asked
        std::vector<std::string> notes;
    } tally;
    // The question, asked on the GUI thread while the worker waits.
    struct Ask final : TwGuiThreadCall {
        Ask(TwRootFrame& frame, const TwImportPlan& plan, const std::optional<TwTimeZone>& zone)
            : frame(frame), plan(plan), zone(zone) {}
        void Run() override { yes = ConfirmImportPlan(frame.GetWindow(), plan, zone); }
        TwRootFrame& frame;
        const TwImportPlan& plan;
        const std::optional<TwTimeZone>& zone;
        bool yes = false;
    };
    TwImportPlan plan;
    TwExchangeRun run(GetWindow(), progress->Get(), Text(textId));
    const RunningScope running(exchangeRunning_);
    const auto importAll = [&](TwExchangeRun::Feed& feed) {
        // The parse cannot stop half way; Cancel takes effect after it.
        exchange.SetProgress(feed.MakeIndicator(false), UString(), 50, 0);
        tally.parsed = exchange.ReadFromStream(file);
        exchange.SetProgress({}, UString(), 0, 0);
        if (!tally.parsed) return;
        tally.total = CountVCalendarItems(exchange, events ? "VEVENT" : "VTODO");
        const auto importSlice = [&] {
            if (events) {
                exchange.ImportEvents(cursor);
            } else {
                exchange.ImportTasks(cursor);
            }
        };
        // First what the file would do, storing nothing: where it acts in
        // the user's name, it is asked before anything is stored. A file the
        // import stops in (its version, its rules' cost) is planned up to
        // there, where the import then stops as well.
        exchange.Plan = &plan;
        for (uint32_t next = 0; next < tally.total || next == 0;) {
            if (feed.IsCancelled()) {
                exchange.Plan = nullptr;
                return;
            }
            exchange.SliceStart = next;
            exchange.SliceCount = std::min(kImportSliceItems, tally.total - next);
            try {
                importSlice();
            } catch (const binding::InvalidValueException&) {
                break;
            } catch (...) {
                exchange.Plan = nullptr;
                throw;
            }
            if (exchange.SliceCount == 0) break;
            next += exchange.SliceCount;
        }
        exchange.Plan = nullptr;
        if (ImportPlanNeedsYes(plan)) {
            Ask ask(*this, plan, exchange.CalendarTimeZone);
            if (!CallOnGuiThread(ask) || !ask.yes) {
                tally.declined = true;
                return;
            }
        }
        // In slices, so a Cancel stops after the slice it finds running:
        // what that slice sent is stored and counted. The first slice also
        // checks the file's version and counts the other kind.
        do {
            if (feed.IsCancelled()) return;
            exchange.SliceStart = tally.next;
            exchange.SliceCount = std::min(kImportSliceItems, tally.total - tally.next);
            const auto count = [&] {
                tally.stored += exchange.GetStoredCount();
                tally.replaced += exchange.GetReplacedCount();
                tally.removed += exchange.GetRemovedCount();
                tally.refused += exchange.GetRefusedCount();
                if (const TwVCalendar::UnsureRows& unsure = exchange.GetUnsure(); unsure.count > 0) {
                    if (tally.unsure.count == 0) tally.unsure.first = unsure.first;
                    tally.unsure.last = unsure.last;
                    tally.unsure.count += unsure.count;
                }
                for (const std::string& note : exchange.GetLeftOut()) tally.notes.push_back(note);
            };
            try {
                importSlice();
            } catch (...) {
                count();
                throw;
            }
            count();
            tally.next += exchange.SliceCount;
            feed.ReportStep(
                static_cast<int32_t>(50 + uint64_t{tally.next} * 50 / std::max<uint32_t>(tally.total, 1)));
        } while (tally.next < tally.total);
    };
    try {
        run.Run(importAll);
    } catch (const std::exception& e) {
        progress.reset();
        // The failure, and what was stored before it: what the server took
        // in the write whose answer was lost is not known.
        std::string stored;
        if (tally.stored > 0 || tally.unsure.count > 0) {
            stored = "Stored before it stopped: " + TwImportReport::Counted(tally.stored, what);
            if (tally.unsure.count > 0) {
                const TwVCalendar::UnsureRows& unsure = tally.unsure;
                stored += "; the " + TwImportReport::Counted(unsure.count, what) + " sent last (" +
                          (unsure.first == unsure.last ? "number " + std::to_string(unsure.first)
                                                       : "numbers " + std::to_string(unsure.first) + " to " +
                                                             std::to_string(unsure.last)) +
                          " in the file) may also be stored";
            }
            stored += ".";
        }
        TellImportStopped(e, stored);
        return;
    }
    progress.reset();
    TwImportReport report(what);
    report.AddParseProblems(exchange);
    if (!tally.parsed) {
        // What the file held instead of objects follows the message.
        ShowMessage(kNothingParsed, gui::kMessageOk | gui::kMessageWarning, {}, {}, report.GetSkippedText());
        return;
    }
    report.AddRefused(tally.refused, "the file");
    for (const std::string& note : tally.notes) report.AddNote(note);
    if (tally.declined) {
        report.AddNote(TwImportReport::kDeclinedNote);
    } else if (tally.next < tally.total) {
        report.AddNote("the import was stopped: " + TwImportReport::Counted(tally.total - tally.next, what) +
                       " of the file were not imported");
    }
    report.SetStored(tally.stored);
    report.SetReplaced(tally.replaced);
    report.SetRemoved(tally.removed);
    report.Show(GetWindow());
}

// One comma-separated or text file's import, stored in slices.
struct TwRootFrame::DelimitedImport {
    std::unique_ptr<tools::Stream> file;
    std::unique_ptr<TwImportReader> reader;
    std::unique_ptr<TwImportWriteProperty> writer;
    std::unique_ptr<TwProgressScope> progress;
    bool tasks = false;
};

void TwRootFrame::StartDelimitedImport(std::unique_ptr<tools::Stream> file, FileKind kind,
                                       binding::XPropertyAccessor& calendar,
                                       const Reference<binding::XInterface>& supplier, uint16_t progressText) {
    auto job = std::make_shared<DelimitedImport>();
    job->file = std::move(file);
    job->reader = MakeReader(kind, *job->file);
    if (!job->reader) return;
    (void)job->reader->ReadHeader();  // a missing header shows as a column count of 0
    job->reader->SetExpectedColumns();
    if (!job->reader->ConfirmColumnCount()) return;
    job->tasks = kind == Kind::kCsvTasks || kind == Kind::kTextTasks;
    job->writer = std::make_unique<TwImportWriteProperty>(*job->reader);
    job->progress = std::make_unique<TwProgressScope>(supplier, progressText);
    job->writer->SetProgress(job->progress->Get(), UString(), 100, 0);
    // Without a cursor nothing can be stored: the report says so.
    if (!job->writer->Begin(calendar, !job->tasks)) {
        EndDelimitedImport(*job, std::string());
        return;
    }
    delimitedImport_ = job;
    slicedImport_.Start([job](uint32_t count) { return job->writer->WriteRecords(count); },
                        [this, job](const std::string& why) {
                            delimitedImport_.reset();
                            EndDelimitedImport(*job, why);
                        });
}

void TwRootFrame::EndDelimitedImport(DelimitedImport& job, const std::string& why) {
    job.writer->End();
    job.progress.reset();
    if (!why.empty()) {
        TellImportStopped(std::runtime_error(why));
        return;
    }
    TwImportReport report(job.tasks ? "tasks" : "events");
    report.SetStored(job.writer->GetWrittenCount());
    for (const auto& note : job.writer->GetLineNotes(kUnreadableRecord)) report.AddSkippedLine(note.line, note.text);
    report.Show(GetWindow());
}

void TwRootFrame::RunScheduleExport(bool tasks) {
    if (exchangeRunning_) {
        gui::MessageBox box(GetWindow(), gui::kMessageOk | gui::kMessageInfo, kExchangeRunning);
        (void)box.Execute();
        return;
    }
    EndExchangeNote();
    gui::FileDialog dialog(GetWindow(), kExportDialogStyle);
    OfferFilters(dialog, tasks ? kExportTasksOffer : kExportEventsOffer);
    dialog.SetTitle(Text(kExportTitle));

    // The options below the file list: a window with the form's size and
    // its own borders, and the form over it.
    TwVCalCompDlgObject options;
    gui::Window auxiliary = gui::Window::Create(gui::WindowKind::kChild, dialog.GetWindow(), 0);
    TwFormTabPage form(dialog.GetWindow(), TwResId(kExportOptionsForm), &options, 0, 0, {}, UString());
    const gui::Size formSize = form.GetWindow().GetSize();
    const gui::Size outer = auxiliary.GetSize();
    const gui::Size inner = auxiliary.GetOutputSize();
    auxiliary.SetPosSize(0, 0, formSize.width + outer.width - inner.width,
                         formSize.height + outer.height - inner.height, gui::kPosSizeSize);
    dialog.SetExtraControls({auxiliary, form.GetWindow()});
    auxiliary.Show();
    const gui::Point at = auxiliary.GetPos();
    form.GetWindow().SetPosSize(at.x, at.y, 0, 0, gui::kPosSizePos);
    form.GetWindow().Show();
    form.LoadValues();

    const auto checkBox = [&form](const char16_t* name) {
        FmxControl* control = form.GetControlList().Find(UString(name), nullptr);
        return control != nullptr ? gui::CheckBox::From(control->GetWindow(false)) : gui::CheckBox();
    };
    gui::CheckBox flavour2 = checkBox(TwVCalCompDlgObject::kFlavour2);
    gui::CheckBox normal = checkBox(TwVCalCompDlgObject::kNormal);
    // Flavour 2 writes no tasks: it is not offered for them.
    dialog.SetFilterChangedHandler([&](const std::string& name) {
        if (RecognizeFilter(name) == Kind::kVCalTasks) {
            flavour2.SetChecked(false);
            flavour2.Enable(false);
            normal.SetChecked(true);
        } else {
            flavour2.Enable(true);
        }
    });
    if (tasks) flavour2.Enable(false);

    const bool chosen = dialog.Execute();
    dialog.SetFilterChangedHandler(nullptr);
    if (!chosen) return;
    const Kind kind = RecognizeFilter(dialog.GetCurrentFilter());
    if (kind != Kind::kVCalEvents && kind != Kind::kVCalTasks) return;
    const bool events = kind == Kind::kVCalEvents;
    form.StoreValues();

    const Reference<binding::XPropertyAccessor> calendar = GetCalendarDescriptor();
    if (!calendar) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "no calendar to export");
        ShowMessage(kNoCalendar, gui::kMessageOk | gui::kMessageError);
        return;
    }
    Reference<binding::XInterface> supplier;
    GetProgressIndicator(supplier);
    // Ended before any box that follows; kept, saying what was written,
    // when nothing does.
    auto progress = std::make_unique<TwProgressScope>(supplier, TypeOf(kind)->exportText);
    const TrimWhenDone trim;
    TwVCalendar exchange(options.GetFlavourCode());
    // The owner is written as a participant only where it is not this
    // calendar.
    exchange.OwnerAsAttendee = 1;
    exchange.UserCalendarUrl = GetCalendarUrl();
    // The server's zones, which the file describes beside each series' own
    // so that a reader without that zone keeps its days; without them the
    // file names the zones only.
    try {
        PrepareVCalendarImport(exchange, GetLocalDataView().object, GetCalendarUrl());
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "the export describes no zones: " + binding::ReasonText(e));
    }
    const std::string path = dialog.GetPath();
    const bool useFilter = options.VCalExportUseFilter != 0;
    bool written = false;
    uint32_t exported = 0;  // items the file holds
    // The worker reads the calendar through its own cursor and writes the
    // file; the cursor goes on this thread, after the worker.
    Reference<objmodel::XCursor> cursor;
    TwExchangeRun run(GetWindow(), progress->Get(), Text(TypeOf(kind)->exportText));
    const RunningScope running(exchangeRunning_);
    const auto tellStopped = [&](uint32_t style, std::string_view reason) {
        progress.reset();
        ShowMessage(kExportStopped, gui::kMessageOk | style, "REASON", reason);
    };
    try {
        run.Run([&](TwExchangeRun::Feed& feed) {
            TwVCalendar::CreateItemCursor(cursor, *calendar, events, false, useFilter);
            // The load holds the window's events back; a Cancel pressed
            // meanwhile is seen here, before anything is written.
            feed.ReportAndWait(0);
            if (feed.IsCancelled()) return;
            // A stop half way leaves only the document, which goes unwritten.
            exchange.SetProgress(feed.MakeIndicator(true), UString(), 99, 0);
            if (events) {
                exchange.ExportEvents(cursor);
            } else {
                exchange.ExportTasks(cursor);
            }
            exchange.SetProgress({}, UString(), 0, 0);
            if (feed.IsCancelled()) return;
            exported = CountVCalendarItems(exchange, events ? "VEVENT" : "VTODO");
            written = WriteReplacing(path, exchange);
        });
    } catch (const TwExchangeRun::Cancelled&) {
        tellStopped(gui::kMessageInfo, kStoppedOnRequest);
        return;
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the export stopped: " + binding::ReasonText(e));
        tellStopped(gui::kMessageError, binding::ReasonText(e));
        return;
    } catch (const std::exception& e) {  // any failure, not only the view's: the user is told
        const std::string reason = *e.what() != '\0' ? e.what() : "an unexpected error";
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the export stopped: " + reason);
        tellStopped(gui::kMessageError, reason);
        return;
    }
    if (run.WasCancelled() && !written) {
        tellStopped(gui::kMessageInfo, kStoppedOnRequest);
        return;
    }
    if (!written) {
        progress.reset();
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the export file could not be written");
        ShowMessage(kExportWriteFailed, gui::kMessageOk | gui::kMessageError);
        return;
    }
    // Written: no box to close, the strip says it for a while; a window
    // without a strip says it in a box.
    const Reference<XStatusIndicator> strip = progress->Get();
    if (!strip) {
        gui::MessageBox box(GetWindow(), gui::kMessageOk | gui::kMessageInfo,
                            ExportedText(gui::Window(), exported, events, path));
        (void)box.Execute();
        return;
    }
    strip->setText(binding::Wide(ExportedText(GetWindow(), exported, events, path)));
    strip->setValue(TwProgressScope::kProgressRange);
    exchangeNote_ = std::move(progress);
    exchangeNoteTimer_.Start();
}

void TwRootFrame::EndExchangeNote() {
    exchangeNoteTimer_.Stop();
    exchangeNote_.reset();
}
