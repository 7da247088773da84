/*
 * Offers and carries out the commands of one schedule item. QueryDispatch decides whether the
 * controller takes a URL, GetState whether a series command is enabled, and Execute does the work.
 * Changes to the item are sent through a writer made for the call, while edit and activation open
 * the item's form in the beamer. The constructor joins the frame's chain and the destructor leaves
 * it, so the frame is used from the first step to the last.
 */
#include "client/frame/TwItemController.h"

#include <string>

#include "client/frame/PrintItemDetail.h"
#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwStandardFrameSet.h"
#include "client/options/TwPrintContextDescriptor.h"
#include "client/session/EventWriter.h"
#include "client/session/TwCantConnectException.h"
#include "client/session/TwClientFolders.h"
#include "client/session/TwItemMail.h"
#include "client/session/TwScheduleItemDataObject.h"
#include "core/dataview/MakeUniqueId.h"
#include "core/dataview/OccurrenceId.h"
#include "core/items/TwRecurrency.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/message_box.h"
#include "platform/gui/printer.h"
#include "platform/gui/window.h"

using binding::UString;

namespace {

constexpr uint16_t kNoPrinterText = 740;
constexpr const char16_t* kRecurrencies = u"Recurrencies";

bool Contains(const UString& text, const char16_t* part) {
    return text.Find(UString(part)) != UString::kNotFound;
}

// The item's value of the property name; false when its class has none.
bool ReadProperty(const TwObject* item, const char16_t* name, TwValueHolder& out) {
    if (item == nullptr) return false;
    const TwObjectClass* cls = item->GetClass();
    const uint16_t handle = cls != nullptr ? cls->FindProperty(UString(name)) : kTwNoProperty;
    return handle != kTwNoProperty && item->GetPropertyValue(handle, out);
}

std::string Text(uint16_t id) {
    return binding::Narrow(TwResId(id).LoadUString());
}

}  // namespace

// itemType_ is computed from the member containerPath_, since the parameter has been moved from by
// then. This relies on containerPath_ being declared before itemType_, because members are
// initialised in the order of their declaration.
TwItemController::TwItemController(TwObject* item, TwFrame* frame, UString uid, UString containerPath,
                                   UString userUid, bool emptyBeamer)
    : item_(item),
      frame_(frame),
      uid_(std::move(uid)),
      containerPath_(std::move(containerPath)),
      userUid_(std::move(userUid)),
      itemType_(GetContainerItemType(containerPath_)),
      emptyBeamer_(emptyBeamer) {
    TwDispatchChain& chain = frame_->GetChain();
    // An active chain activates what is pushed, which opens the item.
    chain.Push(this);
    chain.RequestStatusUpdate();
    // The second argument asks for a forced activation, the only kind ActiveChanged acts on.
    if (frame_->IsActive()) SetActive(true, true);
}

TwItemController::~TwItemController() {
    // By identity: a browser may have pushed its own provider after this one.
    TwDispatchChain& chain = frame_->GetChain();
    chain.Remove(this);
    chain.RequestStatusUpdate();
    // By now the controller is off the chain, so nothing that opening the empty selection sets off
    // can be routed to it there.
    if (IsActive() && emptyBeamer_) frame_->OpenComponent(UString(kNoSelection), UString(TwFrame::kBeamer), true);
}

void TwItemController::ExecuteEdit() {
    Execute(UString(kEdit));
}

void TwItemController::OpenInBeamer() {
    LocalDataView* view = frame_->GetLocalDataView().object;
    if (view == nullptr) return;
    UString form;
    MakeItemFormUrl(*view, form, containerPath_, uid_, userUid_, 0);
    frame_->OpenComponent(form, UString(TwFrame::kBeamer), true);
}

void TwItemController::ActiveChanged(bool active, bool forced) {
    // An unforced change of activity leaves the beamer showing what it shows.
    if (!forced) return;
    if (active) {
        // Selected, not asked to open: a hidden Details pane stays hidden.
        OpenInBeamer();
    } else if (emptyBeamer_) {
        frame_->OpenComponent(UString(kNoSelection), UString(TwFrame::kBeamer), true);
    }
}

// The mode may be held in another type than a 16-bit number, so a failed extraction is tried once
// more after a conversion. A missing property or a value that still cannot be read counts as no
// right. A mode of 0x0180 has the bit 0x100 and grants the right; 0x00FF does not.
bool TwItemController::HasDeleteRight() const {
    TwValueHolder value;
    if (!ReadProperty(item_, u"AccessMode", value)) return false;
    uint16_t mode = 0;
    if (!ExtractUInt16(value, mode)) {
        TwValueHolder converted;
        GetUInt16Type()->Convert(converted, value);
        if (!ExtractUInt16(converted, mode)) return false;
    }
    return (mode & kDeleteRight) != 0;
}

bool TwItemController::IsOccurrence() const {
    UString series;
    // Only whether the uid parses matters here; the series id it yields is dropped.
    return ParseOccurrenceId(uid_, series);
}

LocalDataView& TwItemController::DataView() const {
    LocalDataView* view = frame_->GetLocalDataView().object;
    if (view == nullptr) throw TwCantConnectException(UString(u"the window has no calendar connection"));
    return *view;
}

EventWriter TwItemController::Writer() const {
    // Made anew for each change, so the data view is looked up each time and a frame without one
    // throws before anything is sent.
    return EventWriter(DataView(), containerPath_, userUid_);
}

TwCommandDispatcher* TwItemController::QueryDispatch(const TwDispatchRequest& request) {
    const UString& url = request.URL;
    // Edit is declined when the container path gave no item type.
    if (IsCommand(url, kEdit)) return itemType_.IsEmpty() ? nullptr : this;
    for (const char16_t* always : {kSendAsEmail, kCut, kCopy, kPrint}) {
        if (IsCommand(url, always)) return this;
    }
    for (const char16_t* removing : {kDelete, kCloneRecurrence, kEndRecurrence}) {
        // The right is read at each request, so the answer follows the item's current mode.
        if (IsCommand(url, removing)) return HasDeleteRight() ? this : nullptr;
    }
    return nullptr;
}

void TwItemController::GetState(TwCommandState& state) {
    // Enabled is only ever turned off here. With the delete right, QueryDispatch still takes these
    // commands for a single item, so they have a dispatcher but are disabled.
    if ((IsCommand(state.URL, kCloneRecurrence) || IsCommand(state.URL, kEndRecurrence)) && !IsOccurrence())
        state.Enabled = false;
}

void TwItemController::Execute(const UString& url) {
    if (IsCommand(url, kEdit)) {
        // This controller may go with the component switch: the root first.
        TwFrame* root = frame_->GetRoot();
        OpenInBeamer();
        // Opened by the user: shown, even where the Details pane was hidden.
        if (root != nullptr) (void)DispatchCommand(&root->GetWindowProvider(), UString(TwStandardFrameSet::kOpenDetails));
    } else if (IsCommand(url, kDelete)) {
        DeleteItem();
    } else if (IsCommand(url, kCloneRecurrence)) {
        CloneRecurrence();
    } else if (IsCommand(url, kEndRecurrence)) {
        EndRecurrence();
    } else if (IsCommand(url, kSendAsEmail)) {
        ComposeItemMail(DataView(), uid_, containerPath_, userUid_);
    } else if (IsCommand(url, kPrint)) {
        Print();
    } else if (IsCommand(url, kCut) || IsCommand(url, kCopy)) {
        CopyToClipboard(IsCommand(url, kCut));
    }
}

void TwItemController::DeleteItem() {
    if (IsOccurrence()) {
        gui::MessageBox question(gui::Window(), gui::kMessageYesNo | gui::kMessageQuestion,
                                 Text(kDeleteOccurrenceText), kDeleteOccurrenceText);
        // Any answer but yes returns before a writer is made.
        if (question.Execute() != gui::kAnswerYes) return;
    }
    // The owner may delete this controller when the change comes back.
    Writer().Remove(uid_);
}

void TwItemController::CloneRecurrence() {
    UString fresh;
    // A new unique id for each call, so two detached occurrences do not share one.
    MakeUniqueId(fresh);
    Writer().RemoveRecurrency(uid_, fresh);
}

// Ends the series by giving every one of its rules the occurrence's date as end date and sending
// the whole list back as one property. An occurrence that starts on 14 May at 09:30 sets 14 May in
// each rule; the time of day is dropped.
void TwItemController::EndRecurrence() {
    TwValueHolder held;
    TwValueHolder probe;
    // The probe serves only for its type: an empty list of rules shows which value type a real one
    // has.
    InsertRecurrencyList(probe, TwValueList(GetTwRecurrencyClass()));
    // Only a list of rules can be changed; anything else would send a
    // change the item cannot take.
    if (!ReadProperty(item_, kRecurrencies, held) || held.GetType() != probe.GetType()) return;
    // The type comparison above is what permits this cast, which checks nothing itself.
    TwValueList rules = *static_cast<const TwValueList*>(held.GetValue());

    UString series;
    // Begins as today, so there is an end date even if the parse supplies no start.
    tools::DateTime start(tools::Date::Today(), tools::Time());
    (void)ParseOccurrenceId(uid_, series, &start);
    const tools::Date end = start.GetDate();
    for (uint16_t i = 0; i < rules.Count(); ++i) static_cast<TwRecurrency*>(rules.GetObject(i))->EndDate.Set(end);

    TwPropertyValueList values;
    TwValueHolder value;
    InsertRecurrencyList(value, rules);
    AppendPropertyValue(values, UString(kRecurrencies), value);
    Writer().Update(uid_, values);
}

void TwItemController::Print() {
    // Tested before the shared print context is touched, so without a printer its selection stays
    // as it was.
    if (!gui::Printer::GetShared().IsUsable()) {
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageInfo, Text(kNoPrinterText), kNoPrinterText)
            .Execute();
        return;
    }
    TwPrintContextDescriptor& context = GetTwPrintContextDescriptor();
    // A path without "Event" is taken for tasks here, whereas ShowContextMenu also requires
    // "Tasks" and otherwise shows no menu.
    if (Contains(containerPath_, u"Event")) {
        context.EventViewState.SetSelection(uid_, containerPath_);
    } else {
        context.TaskViewState.SetSelection(uid_, containerPath_);
    }
    // The selection is set first because PrintItemDetail is handed only the context and the path,
    // not the item.
    context.ReadPrinterSettings();
    PrintItemDetail(context, containerPath_);
}

void TwItemController::CopyToClipboard(bool cut) {
    TwValueHolder value;
    UString title;
    // A title that cannot be read ends a cut here too, so the item is not deleted.
    if (!ReadProperty(item_, item_names::kTitle, value) || !ExtractUString(value, title)) return;
    TwScheduleItemDataObject data(frame_->GetLocalDataView(), title, containerPath_, userUid_, uid_);
    // What did not reach the clipboard is not deleted either.
    if (!gui::PutOnClipboard(data)) return;
    // Cutting runs the delete command, so an occurrence brings up the same question. Answering no
    // keeps the item, with its copy already on the clipboard.
    if (cut) Execute(UString(kDelete));
}

void TwItemController::ShowContextMenu(const gui::Window& window, gui::Point position) {
    uint16_t id = 0;
    // Tested first, so a path containing both words gets the event menu.
    if (Contains(containerPath_, u"Events")) {
        id = kEventMenu;
    } else if (Contains(containerPath_, u"Tasks")) {
        id = kTaskMenu;
    } else {
        return;
    }
    // A command chosen may delete this controller: the menu is not ours.
    TwCommandMenu menu(&frame_->GetRoot()->GetWindowProvider(), TwResId(id));
    menu.Execute(window, position);
}
