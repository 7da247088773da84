/*
 * Frames form a tree under a window's root, and the chain of a focused child is pushed onto its
 * parent's, so a command asked at the root reaches the component in use. Notify builds these
 * stacks from focus events, and PopTo cuts them back to recorded lengths. Commands that
 * QueryDispatch accepts come to Execute, which imports files, switches templates or opens
 * components. Filter and search options found up the tree become query terms for the data views
 * connected here and in child frames. All of it runs on the GUI thread.
 */
#include "client/frame/TwFrame.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

#include "client/frame/TwComponentFactory.h"
#include "client/frame/TwHandheldOptionsDialog.h"
#include "client/frame/TwLastFocusedWindow.h"
#include "client/frame/TwRunningOptionsState.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwFilterOptions.h"
#include "client/options/TwUIConfiguration.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/ConfirmImportPlan.h"
#include "client/session/PrepareVCalendarImport.h"
#include "client/session/TwImportReport.h"
#include "core/dataview/TwObjectTextReader.h"
#include "core/vcal/TwImportPlan.h"
#include "core/vcal/TwVCalendar.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/message_box.h"
#include "platform/osl/module.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/file_stream.h"

using binding::UString;

namespace {

// GUI thread only, as every frame lives there.
std::vector<TwFrame*>& FrameList() {
    // Local to the function, so the list exists before the first frame registers, whatever the
    // order in which static objects are built.
    static std::vector<TwFrame*> frames;
    return frames;
}

// ".rox:tw/templates/<name>[/<uid>]": the uid is empty without a "/".
void SplitTemplateCommand(const UString& url, UString& name, UString& uid) {
    // Callers have checked the prefix already. What follows it, say "Day/7", has its slash at 3
    // and gives the name "Day" and the uid "7"; "Day" alone gives an empty uid.
    const UString rest = url.Copy(UString(TwFrame::kTemplatesPrefix).Length());
    const int32_t slash = rest.Find(u'/');
    name = slash < 0 ? rest : rest.Copy(0, slash);
    uid = slash < 0 ? UString() : rest.Copy(slash + 1);
}

bool BeginsWith(const UString& text, const char16_t* prefix) {
    return text.View().starts_with(prefix);
}

// The URL without its arguments after "?".
UString WithoutArguments(const UString& url) {
    const int32_t question = url.Find(u'?');
    return question < 0 ? url : url.Copy(0, question);
}

// A text of ours.
std::string MessageText(uint16_t id) { return binding::Narrow(TwResId(id).LoadUString()); }

// A vCalendar file opens with its envelope (after a byte-order mark and
// blank lines); object text never does.
bool IsVCalendarFile(tools::Stream& file) {
    static constexpr std::string_view kEnvelope = "BEGIN:VCALENDAR";
    char head[512];
    // The position is put back after the look, since the reader chosen by the answer must start
    // where this one did.
    const uint32_t start = file.Tell();
    const uint32_t read = file.ReadBytes(head, sizeof head);
    // A file shorter than the head ended the read with an error: forgotten.
    file.ResetError();
    (void)file.Seek(start);
    // Limited to the bytes read, as the rest of head is uninitialised after a short file.
    std::string_view text(head, read);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) text.remove_prefix(1);
    // After the mark and the blank lines, the 15 characters of the envelope must still fit into
    // the 512 bytes read; otherwise the file is taken as object text.
    if (text.size() < kEnvelope.size()) return false;
    for (size_t i = 0; i < kEnvelope.size(); ++i) {
        // Compared in upper case, so "begin:vcalendar" matches too. The cast keeps bytes above 127
        // from reaching toupper as negative numbers, which is undefined.
        if (std::toupper(static_cast<unsigned char>(text[i])) != kEnvelope[i]) return false;
    }
    return true;
}

// The placeholder in the stopped-import text that RunImport replaces with the cause.
constexpr std::string_view kReasonField = "$(REASON)";

void ShowError(const gui::Window& parent, uint16_t id) {
    gui::MessageBox box(parent, gui::kMessageOk | gui::kMessageError, MessageText(id), id);
    (void)box.Execute();
}

// Where filter terms start the week: the configuration's first weekday as
// a day index (0 Monday).
uint8_t FirstWeekDayIndex() {
    const TwClientSession* session = TwClientSession::GetIfExists();
    if (session == nullptr) return 0;
    const uint16_t day = const_cast<TwClientSession*>(session)->GetOptions().FirstWeekDay;
    // The option counts from 1: 1 becomes 0 (Monday) and 7 becomes 6 (Sunday). A 0 also gives
    // Monday; without the test it would wrap to 255.
    return static_cast<uint8_t>(day > 0 ? day - 1 : 0);
}

}  // namespace

// ---- construction and destruction ----

TwFrame::TwFrame(TwFrame* parent, LocalDataViewRef dataView)
    : selfLink_(tools::Make<SelfLink>(this)), parent_(parent) {
    // parent_ is set in the initialiser list, so the walk up works already; a frame without a
    // parent gets itself.
    TwFrame* root = GetRoot();
    data_ = std::make_unique<TwFrameData>(&root->chain_, std::move(dataView));
    FrameList().push_back(this);
    // A child's shared chain stands in the window's chain from here until its destructor removes
    // it, whether or not the child is active.
    if (parent_ != nullptr && root->windowChain_ != nullptr) root->windowChain_->Push(&data_->sharedChain);
    chain_.Push(&data_->online);
    // Pushed last, so the frame itself is asked before data_->online.
    chain_.Push(static_cast<TwDispatchProvider*>(this));
    // The floor for PopTo: the two providers just pushed stay on the chain however the focus
    // moves.
    constructionLength_ = chain_.GetCount();
}

TwFrame::TwFrame(TwFrame& parent) : TwFrame(&parent, parent.GetLocalDataView()) {}

TwFrame::~TwFrame() {
    auto& frames = FrameList();
    // Taken out first, so code that runs while the component is torn down no longer meets this
    // frame in the list.
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
    // Deleted even when it refuses to close: nothing would ever delete it
    // once the frame is gone.
    DestroyComponent();
    if (parent_ != nullptr) {
        // Whoever made the frame should have taken it out already.
        if (std::find(parent_->children_.begin(), parent_->children_.end(), this) != parent_->children_.end())
            parent_->RemoveChild(this);
        // The window's chain holds a plain pointer into data_, so the entry has to go before data_
        // is reset below.
        if (TwDispatchChain* window = GetRoot()->windowChain_) window->Remove(&data_->sharedChain);
    }
    // With a null parent a surviving child counts as a root, and its walks up the tree end at
    // itself instead of reading this freed frame.
    for (TwFrame* child : children_) child->parent_ = nullptr;  // their creator deletes them
    data_.reset();
    // Links copied elsewhere, such as the one in TwFocusedScheduleWindow, outlive the frame and
    // answer null from here on.
    selfLink_->Clear();
}

const std::vector<TwFrame*>& TwFrame::GetFrames() {
    return FrameList();
}

// ---- the tree ----

TwFrame* TwFrame::GetRoot() {
    TwFrame* frame = this;
    while (frame->parent_ != nullptr) frame = frame->parent_;
    return frame;
}

// Compares the children from newest to oldest, then their descendants, then goes a level up. The
// starting frame is not compared itself: it is found as a child of its parent, so a root is not
// found by its own name and callers test for that first.
TwFrame* TwFrame::FindFrame(const UString& name, uint32_t flags) {
    for (TwFrame* frame = this; frame != nullptr;) {
        for (auto it = frame->children_.rbegin(); it != frame->children_.rend(); ++it) {
            if ((*it)->name_ == name) return *it;
        }
        if ((flags & kFindInChildren) != 0) {
            for (auto it = frame->children_.rbegin(); it != frame->children_.rend(); ++it) {
                // Passing kFindInChildren alone keeps the descent from climbing back into this
                // frame and recursing without end.
                if (TwFrame* hit = (*it)->FindFrame(name, kFindInChildren)) return hit;
            }
        }
        if (frame->parent_ == nullptr || (flags & kFindInAncestors) == 0) return nullptr;
        frame = frame->parent_;
        // Above the starting frame just the direct children are compared; the subtrees beside it
        // are not searched.
        flags = kFindInAncestors;
    }
    return nullptr;
}

// Adding a child again keeps one entry. The child's parent_ is not touched here: it comes from the
// child's constructor.
void TwFrame::AppendChild(TwFrame* child) {
    if (child != nullptr && std::find(children_.begin(), children_.end(), child) == children_.end())
        children_.push_back(child);
}

void TwFrame::RemoveChild(TwFrame* child) {
    // activeLength_ is the count from before the child's chain was pushed, so the cut takes off
    // that chain and whatever stands above it. This must happen before the child can be deleted,
    // as the chain holds plain pointers.
    if (child == activeChild_) PopTo(activeLength_);
    // The transient child's chain stands on this one as well.
    if (child == transientChild_) PopTo(transientLength_);
    // FrameChain reaches a default child that is not active through this pointer and not through
    // the stack, so clearing it ends that use.
    if (child == defaultChild_) defaultChild_ = nullptr;
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

// The whole current length becomes fixed, not just the new provider. Call it while no child's
// chain is stacked, or that chain becomes part of the floor too.
void TwFrame::PushFixed(TwDispatchProvider* provider) {
    chain_.Push(provider);
    constructionLength_ = chain_.GetCount();
}

void TwFrame::PushFixedBottom(TwDispatchProvider* provider) {
    chain_.PushBottom(provider);
    constructionLength_ = chain_.GetCount();
}

// Cuts the chain back, though not below the fixed providers, and forgets the children whose chains
// went. With 2 fixed providers, an active child pushed at 2 and a transient one at 3, PopTo(3)
// drops the transient child and PopTo(2) drops both. The children are not told: Notify deactivates
// them itself.
void TwFrame::PopTo(size_t length) {
    length = std::max(length, constructionLength_);
    while (chain_.GetCount() > length) (void)chain_.Pop();
    // A child whose chain went with the cut is active no more.
    if (activeChild_ != nullptr && activeLength_ >= length) activeChild_ = nullptr;
    if (transientChild_ != nullptr && transientLength_ >= length) transientChild_ = nullptr;
}

TwDispatchChain* TwFrame::GetWindowDispatchChain() {
    return GetRoot()->windowChain_;
}

TwEnvironmentOptions* TwFrame::GetEnvironment() {
    TwFrame* root = GetRoot();
    // The comparison keeps a root from calling itself without end; a root that gets here has no
    // environment to give.
    return root != this ? root->GetEnvironment() : nullptr;
}

TwRunningOptionsState* TwFrame::GetRunningOptionsState() {
    TwFrame* root = GetRoot();
    return root != this ? root->GetRunningOptionsState() : nullptr;
}

UString TwFrame::GetCalendarUid() {
    const TwEnvironmentOptions* environment = GetEnvironment();
    const UString configured = environment != nullptr ? environment->CalendarUid : UString();
    const LocalDataView* view = GetLocalDataView().object;
    // The view has the last word on the uid, also when none is configured; without a view the
    // configured one is returned as it is.
    return view != nullptr ? view->ResolveCalendarUid(configured) : configured;
}

binding::Reference<binding::XPropertyAccessor> TwFrame::GetCalendarDescriptor() {
    const TwEnvironmentOptions* environment = GetEnvironment();
    // ImportVCalendarFile takes the empty descriptor as having no calendar and tells the user so.
    if (environment == nullptr) return {};
    return TwUIConfiguration::CreateForView(*environment);
}

void TwFrame::RequestStatusUpdate() {
    // Handed up parent by parent; at a root this version does nothing.
    if (parent_ != nullptr) parent_->RequestStatusUpdate();
}

// ---- components ----

bool TwFrame::CloseComponent() {
    // True means the frame holds no component afterwards. One that refuses stays attached, with
    // its chain untouched.
    if (!component_) return true;
    if (!component_->QueryClose()) return false;
    DestroyComponent();
    return true;
}

void TwFrame::DestroyComponent() {
    if (!component_) return;
    // Moved out before it is deleted, so code called from its destructor finds a frame without a
    // component and not one half destroyed.
    std::unique_ptr<TwFrameComponent> component = std::move(component_);
    component.reset();
    // Cut after the deletion: whatever is still stacked above the fixed providers comes off,
    // chains of child frames included.
    PopTo(constructionLength_);
}

void TwFrame::SetComponent(std::unique_ptr<TwFrameComponent> component) {
    if (!component) return;
    // A component still held here is deleted by the assignment, without QueryClose and without a
    // cut of the chain. CloseComponent does both and belongs before this call.
    component_ = std::move(component);
    RequestStatusUpdate();
    const gui::Size size = GetWindow().GetOutputSize();
    component_->GetWindow().SetPosSize(0, 0, size.width, size.height);
}

void TwFrame::URLChanged(const UString& /*previous*/, const UString& url) {
    currentURL_ = url;
}

namespace {

// The request names the open command and not the URL to be opened; OpenComponent hands that URL to
// DispatchRequest beside it.
TwDispatchRequest OpenRequest(const binding::UString& target) {
    TwDispatchRequest request{binding::UString(TwFrame::kOpen)};
    request.Target = target;
    request.SearchFlags = TwFrame::kFindInAncestors | TwFrame::kFindInChildren;
    return request;
}

}  // namespace

bool TwFrame::CanOpenComponent(const UString& target) {
    return windowProvider_.QueryDispatch(OpenRequest(target)) != nullptr;
}

void TwFrame::OpenComponent(const UString& url, const UString& target, bool delayed) {
    if (!delayed) {
        (void)DispatchRequest(&windowProvider_, OpenRequest(target), url);
        return;
    }
    // A delayed open waits in the target frame, on that frame's own timer, so requests for
    // different frames do not displace one another. A target that is not found drops the request.
    TwFrame* frame = FindFrame(target, kFindInAncestors | kFindInChildren);
    if (frame == nullptr) return;
    if (frame != this) {
        frame->OpenComponent(url, target, true);
        return;
    }
    if (!data_->openTimer) {
        data_->openTimer = std::make_unique<gui::Timer>();
        data_->openTimer->SetTimeout(kOpenDelay);
        // The handler holds the weak link and not this, so a call after the frame's end finds null
        // and does nothing.
        data_->openTimer->SetHandler([link = selfLink_] {
            if (TwFrame* owner = link->Get()) owner->DelayedOpenFired();
        });
    }
    // A second request before the timer fires overwrites the first, so the last URL is the one
    // opened.
    data_->pendingURL = url;
    data_->pendingTarget = target;
    data_->openTimer->Start();
}

void TwFrame::CancelDelayedOpen() {
    // The pending URL and target stay behind; the next delayed request overwrites them.
    if (data_->openTimer) data_->openTimer->Stop();
}

gui::Timer* TwFrame::GetOpenTimer() const {
    return data_->openTimer.get();
}

void TwFrame::DelayedOpenFired() {
    // Both are emptied before anything is opened, as opening may ask for another delayed open and
    // fill them anew. It also means that a request arriving while the application is busy is
    // dropped and not tried again.
    const UString url = std::exchange(data_->pendingURL, UString());
    const UString target = std::exchange(data_->pendingTarget, UString());
    // A dialog or menu is open: opening behind it would surprise the user.
    if (gui::Application::IsBusy()) return;
    OpenComponent(url, target, false);
}

// ---- dispatch ----

TwCommandDispatcher* TwFrame::QueryDispatch(const TwDispatchRequest& request) {
    const UString& url = request.URL;
    // An open must land in the right place, so the target has to be this frame's own name. The
    // commands below disregard the target and are served by the first frame asked.
    if (request.Target == name_ && (IsCommand(url, kOpen) || FindComponentFactory(url) != nullptr)) return this;
    if (IsCommand(url, kImport) || IsCommand(url, kTitle) || BeginsWith(url, kTemplatesPrefix)) return this;
    // Null lets the search go on to the providers below; this query tries to load the module
    // whenever it is asked.
    if (IsCommand(url, kConfigureHandheld)) return IsConduitAvailable() ? this : nullptr;
    return nullptr;
}

TwCommandDispatcher* TwFrame::FrameChain::QueryDispatch(const TwDispatchRequest& request) {
    TwFrame* standIn = owner_.activeChild_ == nullptr ? owner_.defaultChild_ : nullptr;
    TwFrame* transient = owner_.transientChild_;
    if (standIn == nullptr || standIn == transient) return TwDispatchChain::QueryDispatch(request);
    // The default child stands in for the active one, under the transient
    // child when there is one: the view marks its own frame transient, so
    // with the focus in the form beside it no child is active, and the
    // view's commands (its Print, its panes) must not go grey.
    if (transient != nullptr) {
        if (TwCommandDispatcher* dispatcher = transient->chain_.QueryDispatch(request)) return dispatcher;
    }
    if (TwCommandDispatcher* dispatcher = standIn->chain_.QueryDispatch(request)) return dispatcher;
    return TwDispatchChain::QueryDispatch(request);
}

void TwFrame::WindowProvider::SetActive(bool active, bool forced) {
    owner_.chain_.SetActive(active, forced);
}

TwCommandDispatcher* TwFrame::WindowProvider::QueryDispatch(const TwDispatchRequest& request) {
    // An open without a target gets its frame from the URL: kFormular, with or without arguments,
    // goes to kBeamer and the rest to kMainFrame. The copy carries a target, so the call to itself
    // goes one level deep.
    if (request.Target.IsEmpty() && (IsCommand(request.URL, kOpen) || FindComponentFactory(request.URL) != nullptr)) {
        TwDispatchRequest copy = request;
        copy.Target = WithoutArguments(request.URL) == UString(kFormular) ? UString(kBeamer) : UString(kMainFrame);
        return QueryDispatch(copy);
    }
    TwFrame* frame = &owner_;
    // FindFrame does not compare the frame it starts from, hence the test of the own name here.
    // The frame found is asked through its chain, so its active child and component come before
    // the frame itself.
    if (!request.Target.IsEmpty() && request.Target != owner_.name_)
        frame = owner_.FindFrame(request.Target, request.SearchFlags);
    return frame != nullptr ? frame->chain_.QueryDispatch(request) : nullptr;
}

bool TwFrame::IsConduitAvailable() {
    osl::Module module;
    // Available means that the library really loads: it is opened under its "lib" and ".so" name
    // and let go again on return.
    return module.Load(std::string("lib") + kConduitModule + ".so");  // released as module goes
}

void TwFrame::Execute(const UString& url) {
    if (IsCommand(url, kImport)) {
        RunImport();
    } else if (BeginsWith(url, kTemplatesPrefix)) {
        if (TwRunningOptionsState* state = GetRunningOptionsState()) {
            UString name, uid;
            SplitTemplateCommand(url, name, uid);
            // Committed before the switch, so settings changed so far are saved before the new uid
            // takes its place. A command without a "/" sets an empty uid.
            state->Commit(false);
            state->SetValue(name, uid);
        }
    } else if (IsCommand(url, kConfigureHandheld)) {
        RunHandheldOptions();
    } else if (const TwComponentFactory* factory = FindComponentFactory(url)) {
        // Tried after the fixed commands; a URL that no factory knows does nothing.
        factory->Open(*this, url);
    }
}

void TwFrame::GetState(TwCommandState& state) {
    // The base fills the state first, so the values inserted below come on top of its answer.
    TwCommandDispatcher::GetState(state);
    if (IsCommand(state.URL, kTitle)) {
        if (const TwEnvironmentOptions* environment = GetEnvironment()) InsertUString(state.Value, environment->Name);
    }
    // A template is checked when the running option of its name holds its
    // uid; without running options none is.
    if (!optionsPrefix_.IsEmpty() && BeginsWith(state.URL, kTemplatesPrefix)) {
        if (TwRunningOptionsState* options = GetRunningOptionsState()) {
            UString name, uid;
            SplitTemplateCommand(state.URL, name, uid);
            const UString selected = options->GetValueText(name);
            // The test for empty keeps a template command without a uid from being checked when
            // nothing is selected: the two empty strings would be equal.
            if (!selected.IsEmpty() && selected == uid) InsertBool(state.Value, true);
        }
    }
}

void TwFrame::RunImport() {
    gui::FileDialog dialog(GetWindow(), gui::kFileDialogOpen);
    // Leaving the file dialog is the one silent way out; the failures after it are told to the
    // user.
    if (!dialog.Execute()) return;
    tools::FileStream file(dialog.GetPath(), tools::FileStream::kModeRead);
    if (!file.IsOpen()) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwFrame", "the import file could not be opened");
        ShowError(GetWindow(), kImportOpenFailed);
        return;
    }
    // Held for the whole import, since the message boxes and dialogs on the way let other events
    // run.
    const binding::Reference<XRemoteScheduleDataView> view(GetLocalDataView().object);
    if (!view) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwFrame", "no calendar to import into");
        ShowError(GetWindow(), kImportNoCalendar);
        return;
    }
    try {
        // Beside our own object text a vCalendar file is taken too: it is
        // what a user most often brings to File > Import.
        if (IsVCalendarFile(file)) {
            ImportVCalendarFile(file);
        } else {
            ImportObjectText(file, view);
        }
    } catch (const std::exception& e) {  // any failure, not only the view's: the user is told
        // An exception may carry an empty text, and the message would then end without a reason.
        const std::string reason = *e.what() != '\0' ? e.what() : "an unexpected error";
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwFrame", "the import stopped: " + reason);
        std::string text = MessageText(kImportStopped);
        // A message text without the placeholder is shown unchanged, without the reason.
        if (const size_t at = text.find(kReasonField); at != std::string::npos) text.replace(at, kReasonField.size(), reason);
        gui::MessageBox box(GetWindow(), gui::kMessageOk | gui::kMessageError, text, kImportStopped);
        (void)box.Execute();
    }
}

void TwFrame::ImportObjectText(tools::Stream& file, const binding::Reference<XRemoteScheduleDataView>& view) {
    // Events and tasks into the user's own calendar: a record never picks
    // the calendar it goes to, and the data view's rights apply.
    TwTextImportScope scope;
    // Records of other names are not imported; they are counted as skipped and mentioned in the
    // report.
    scope.recordNames = {UString(u"Events"), UString(u"Tasks")};
    scope.allowUpdate = true;
    scope.allowUser = false;
    const TwObjectTextReader::ImportResult result = TwObjectTextReader::ImportToDataView(file, view, scope);
    TwImportReport report("items");
    // Records sent to the view count as stored. Those left out, unreadable or refused are reported
    // apart, as their causes differ.
    report.SetStored(result.sent);
    if (result.skipped > 0) {
        report.AddNote(TwImportReport::Counted(result.skipped, "records") + " of the file " +
                       (result.skipped == 1 ? "was" : "were") + " left out: not an event or task of this calendar");
    }
    if (result.skippedLines > 0) {
        report.AddNote(TwImportReport::Counted(result.skippedLines, "lines") + " could not be read");
    }
    report.AddRefused(result.refused, "the file");
    report.Show(GetWindow());
}

// Reads the file once and runs the import over it twice: first into a plan of what would happen,
// then, when the user agrees, into the calendar.
void TwFrame::ImportVCalendarFile(tools::Stream& file) {
    const binding::Reference<binding::XPropertyAccessor> calendar = GetCalendarDescriptor();
    if (!calendar) {
        ShowError(GetWindow(), kImportNoCalendar);
        return;
    }
    UString calendarUrl;
    if (const TwEnvironmentOptions* environment = GetEnvironment()) environment->GetCalendarUrl(calendarUrl);
    TwVCalendar exchange(0);
    // Prepared before reading, so the same settings hold for parsing, planning and storing.
    PrepareVCalendarImport(exchange, GetLocalDataView().object, calendarUrl);
    exchange.OtherKindTaken = true;  // the file's events and then its tasks
    TwImportReport report("items");
    // A file that cannot be read still ends in the report, which names the parse problems; nothing
    // has been stored by then.
    if (!exchange.ReadFromStream(file)) {
        report.AddParseProblems(exchange);
        report.Show(GetWindow());
        return;
    }
    report.AddParseProblems(exchange);
    // One pass over the file's events and then its tasks, shared by the planning and the real
    // import so that both treat the file alike. The cursor is made anew for either kind.
    const auto importBoth = [&](const std::function<void()>& counted) {
        for (const bool events : {true, false}) {
            binding::Reference<objmodel::XCursor> cursor;
            TwVCalendar::CreateItemCursor(cursor, *calendar, events, true, false);
            if (events) {
                exchange.ImportEvents(cursor);
            } else {
                exchange.ImportTasks(cursor);
            }
            counted();
        }
    };
    // What the file would do is asked first where it acts in the user's name.
    TwImportPlan plan;
    // While the plan is set, the import fills it instead of storing anything.
    exchange.Plan = &plan;
    try {
        importBoth([] {});
    } catch (const binding::InvalidValueException&) {
        // Planned up to where the import stops as well (its version, its
        // rules' cost), and says why there.
    }
    // Taken off before the second pass, which would otherwise plan again and store nothing.
    exchange.Plan = nullptr;
    // Declining leaves the calendar as it was; the report still shows the parse problems found
    // earlier.
    if (!ConfirmImportPlan(GetWindow(), plan, exchange.CalendarTimeZone)) {
        report.AddNote(TwImportReport::kDeclinedNote);
        report.Show(GetWindow());
        return;
    }
    uint32_t stored = 0;
    uint32_t replaced = 0;
    uint32_t removed = 0;
    uint32_t refused = 0;
    // The counts are read after either kind, as the sums rely on an import starting them anew: 3
    // events and then 2 tasks stored make 5. An exception swallowed while planning can come up
    // again here, and then reaches the user through RunImport.
    importBoth([&] {
        stored += exchange.GetStoredCount();
        replaced += exchange.GetReplacedCount();
        removed += exchange.GetRemovedCount();
        refused += exchange.GetRefusedCount();
        for (const std::string& note : exchange.GetLeftOut()) report.AddNote(note);
    });
    report.AddRefused(refused, "the file");
    report.SetStored(stored);
    report.SetReplaced(replaced);
    report.SetRemoved(removed);
    report.Show(GetWindow());
}

void TwFrame::RunHandheldOptions() {
    TwClientSession& session = TwClientSession::Get();
    TwHandheldOptionsDialog dialog(GetWindow(), session.GetOptions().HandheldSyncOptions);
    // Any result but 1 ends here, with nothing saved and the listener left alone.
    if (dialog.Execute() != 1) return;
    if (!session.SaveOptions()) ShowError(GetWindow(), kHandheldSaveFailed);
    // Started also after a failed save, which the user has been told of by then.
    session.StartSyncListener();
}

// ---- focus ----

bool TwFrame::Notify(const gui::Event& event) {
    if (event.kind == gui::EventKind::kFocusOut) {
        // A copy, since deactivating a child may change children_ during the loop.
        const std::vector<TwFrame*> children = children_;
        for (TwFrame* child : children) {
            const gui::Window window = child->GetWindow();
            // A child has lost the focus when the event came from inside it and nothing in it has
            // the focus now; a move between two of its fields does not count. The call is unforced
            // and the child's chain stays stacked, so its commands remain reachable.
            if (window.IsDescendant(event.source) && !window.ContainsFocus()) child->windowProvider_.SetActive(false, false);
        }
        // The window lost the focus entirely: its settings are saved.
        if (parent_ == nullptr && !GetWindow().ContainsFocus()) {
            if (TwRunningOptionsState* state = GetRunningOptionsState()) state->Commit(false);
        }
    } else if (event.kind == gui::EventKind::kFocusIn) {
        if (parent_ == nullptr) TwLastFocusedWindow::Set(*this);
        // The child that gets the focus back: the transient one, else the active one, else the
        // default one.
        TwFrame* target = transientChild_ != nullptr ? transientChild_
                          : activeChild_ != nullptr  ? activeChild_
                                                     : defaultChild_;
        const bool childHasFocus = std::any_of(children_.begin(), children_.end(),
                                               [](TwFrame* child) { return child->GetWindow().ContainsFocus(); });
        if (target != nullptr && !childHasFocus) {
            // The focus came to this window but to none of its children. Passing it down brings a
            // focus event for the child, and that one does the activation below.
            target->GetWindow().GrabFocus();
            return false;
        }
        const std::vector<TwFrame*> children = children_;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            TwFrame* child = *it;
            if (!child->GetWindow().ContainsFocus()) continue;
            // The default child, never active yet, becomes the active child
            // below: its chain must reach this one's, or the commands of its
            // component (the view's Print) stay out of the window's menus.
            if (child == target && (child == activeChild_ || child == transientChild_)) {
                // Its chain is on the stack already; pushing it again would leave a second entry
                // behind after a cut.
                child->windowProvider_.SetActive(true, false);
                continue;
            }
            bool droppedTransient = false;
            // Kept in a local, as PopTo clears transientChild_ and the frame must still be told
            // afterwards.
            if (TwFrame* transient = transientChild_) {
                // The transient chain stands above the active child's, so it has to come off
                // before the one beneath can change. The cut leaves the active child's chain in
                // place.
                PopTo(transientLength_);
                transientChild_ = nullptr;
                transient->windowProvider_.SetActive(false, true);
                droppedTransient = true;
            }
            if ((child->GetKindFlags() & TwFrameData::kTransient) == 0) {
                if (child != activeChild_) {
                    if (TwFrame* old = activeChild_) {
                        // Needs the old activeLength_, so the cut comes before the new length is
                        // recorded below.
                        PopTo(activeLength_);
                        old->windowProvider_.SetActive(false, true);
                    }
                    activeChild_ = child;
                    // Taken before the push, so that PopTo(activeLength_) later removes exactly
                    // what is pushed next. With 2 fixed providers this is 2, and the chain then
                    // counts 3.
                    activeLength_ = chain_.GetCount();
                    chain_.Push(&child->chain_);
                    // Forced, so the child's chain records itself as active even when this frame's
                    // chain is not and the push therefore did not activate it.
                    child->windowProvider_.SetActive(true, true);
                } else if (droppedTransient) {
                    // The active child stayed stacked while the transient one had the focus; this
                    // undoes the unforced deactivation it got then.
                    child->windowProvider_.SetActive(true, false);
                }
            } else {
                // Its chain stays beneath the transient one. When a transient child was just
                // dropped, the active child had its deactivation at the time that one took the
                // focus.
                if (activeChild_ != nullptr && !droppedTransient) activeChild_->windowProvider_.SetActive(false, false);
                transientLength_ = chain_.GetCount();
                transientChild_ = child;
                chain_.Push(&child->chain_);
                child->windowProvider_.SetActive(true, true);
            }
        }
        // Asked once the stacks are settled, as they decide which dispatcher answers for a
        // command.
        RequestStatusUpdate();
    }
    return false;
}

// ---- conditions and options ----

void TwFrame::GetFrameConditions(TwPropertyQueryList& terms, bool withSearch) {
    const uint8_t firstWeekDay = FirstWeekDayIndex();
    // Filters add up from this frame to the root, all appended to one list, while the search terms
    // come from this frame alone.
    for (TwFrame* frame = this; frame != nullptr; frame = frame->parent_) {
        if (frame->filterOptions_ != nullptr) frame->filterOptions_->AppendQueryConditions(terms, firstWeekDay);
    }
    if (withSearch && searchOptions_ != nullptr && searchOptions_->SearchOn != 0)
        searchOptions_->AppendQueryConditions(terms, firstWeekDay);
}

void TwFrame::ConnectDataView(TwClientDataView& view, bool withSearch) {
    TwPropertyQueryList terms;
    GetFrameConditions(terms, withSearch);
    // The variant, 1 with the search and 0 without, stays with the view and tells
    // ReapplyConditions which list to give it later.
    view.SetFrameFilter(terms, withSearch ? 1 : 0);
    // The link is weak, so the frame does not keep the view alive. When the insert fails, the view
    // keeps the terms just set but gets no later changes.
    if (!data_->dataViews.Insert(view.GetQueryListenerWeak(), data_->dataViews.GetCount()))
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "TwFrame", "too many data views in one frame: one is not followed");
}

void TwFrame::ReapplyConditions() {
    TwPropertyQueryList plain;
    TwPropertyQueryList searching;
    GetFrameConditions(plain, false);
    GetFrameConditions(searching, true);
    TwClientQueryWeaks& views = data_->dataViews;
    // Walks backwards, as removing an entry moves those behind it; testing before the decrement
    // lets the unsigned index end at 0 without wrapping.
    for (uint16_t i = views.GetCount(); i-- > 0;) {
        const binding::Reference<TwClientDataView> view = views[i].GetAs<TwClientDataView>();
        // Views that are gone or closing are dropped from the list here, not at the time they end.
        if (!view || view->IsClosing()) {
            views.Remove(i, 1);
            continue;
        }
        view->SetFrameFilter(view->GetFrameFilterVariant() != 0 ? searching : plain, view->GetFrameFilterVariant());
    }
    // A child's terms include this frame's filter, so a change here has to reach the whole
    // subtree.
    const std::vector<TwFrame*> children = children_;
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->ReapplyConditions();
}

void TwFrame::SetFilterOptions(TwFilterOptions* options) {
    // SetOptionsPrefix passes null when its path leads to no filter options; what was set before
    // then stays.
    if (options == nullptr) return;
    // Compared with a clone of what was last applied, so a change made in place to the same record
    // is noticed, and an unchanged one costs no new query terms.
    if (data_->filterCopy && data_->filterCopy->Equals(*options)) return;
    data_->filterCopy = options->Clone();
    filterOptions_ = options;
    ReapplyConditions();
}

void TwFrame::SetSearchOptions(TwFilterOptions* options) {
    if (options == nullptr) return;
    if (data_->searchCopy && data_->searchCopy->Equals(*options)) return;
    data_->searchCopy = options->Clone();
    searchOptions_ = options;
    ReapplyConditions();
}

TwObject* TwFrame::FindOptions(const UString& path, OptionSlot slot) {
    // The nearest frame wins: the search goes from this frame to the root and turns to the
    // window's running options when no frame has the path.
    for (TwFrame* frame = this; frame != nullptr; frame = frame->parent_) {
        if (slot == OptionSlot::kHolder) {
            // A frame's style set holds its views' own options ("EventViewOptions"
            // inside "EventStyleOptions"): what the views draw with and what the
            // style dialog shows are then one record.
            for (TwObject* object : {frame->optionHolder_, frame->styleOptions_}) {
                if (object == nullptr) continue;
                if (TwObject* found = object->GetSubObject(path)) return found;
            }
            continue;
        }
        TwObject* object = slot == OptionSlot::kFilter ? static_cast<TwObject*>(frame->filterOptions_)
                                                       : static_cast<TwObject*>(frame->searchOptions_);
        if (object == nullptr) continue;
        if (TwObject* found = object->GetSubObject(path)) return found;
    }
    // Then the window's running options: the record itself, or inside it.
    TwRunningOptionsState* state = GetRunningOptionsState();
    if (state == nullptr) return nullptr;
    TwObject& running = state->GetRunningOptions();
    return path == UString(u"RunningOptions") ? &running : running.GetSubObject(path);
}

void TwFrame::SetOptionsPrefix(const UString& prefix) {
    optionsPrefix_ = prefix;
    // A prefix "Event" looks for "EventStyleOptions", "EventFilterOptions" and
    // "EventSearchOptions". The style set is null when nothing is found.
    styleOptions_ = FindOptions(prefix + UString(u"StyleOptions"), OptionSlot::kHolder);
    // An object of another type counts as not found, because the cast gives null. The filter and
    // the search, when changed, both reapply the conditions.
    SetFilterOptions(dynamic_cast<TwFilterOptions*>(FindOptions(prefix + UString(u"FilterOptions"), OptionSlot::kFilter)));
    SetSearchOptions(dynamic_cast<TwFilterOptions*>(FindOptions(prefix + UString(u"SearchOptions"), OptionSlot::kSearch)));
}
