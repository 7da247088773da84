/*
 * Edits which handheld category each calendar category maps to, together with the server and
 * calendar the settings use. The constructor turns the stored mappings into display rows, the
 * buttons change those rows, and StoreValues turns them back into uids. Choosing a server opens a
 * view of it, which fills the calendar list and then the categories; choosing a calendar refills
 * the categories. The calendar list is paired with a vector of uids and the server they came from,
 * so a selection counts for that server alone. A server that cannot be read is reported, and the
 * settings loaded for it are kept.
 */
#include "client/reminders/TwSyncMappingDialog.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/browsers/TwListBrowser.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxGenericControl.h"
#include "client/forms/FmxListBoxControl.h"
#include "client/scripting/TwManager.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientDataView.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueList.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/ustring.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

namespace {

constexpr char16_t kMappings[] = u"!Mappings";
constexpr char16_t kAdd[] = u"!Add";
constexpr char16_t kRemove[] = u"!Remove";
constexpr char16_t kHandheldCategories[] = u"!HandheldCategories";
constexpr char16_t kCategories[] = u"!Categories";
constexpr char16_t kServer[] = u"ServerPathUid";
constexpr char16_t kCalendar[] = u"!CalendarUid";
constexpr const auto& kResources = item_names::kResourcesContainer;
constexpr uint32_t kBrowserStyle = 8;

using ServerView = binding::Reference<XRemoteScheduleDataView>;

// "The calendars of the server cannot be read ($(REASON)). ..."
constexpr uint16_t kServerUnreadableText = 3955;

// Told on a later turn: the lists fill from the dialog's selection handlers.
void TellUnreadable(const std::string& why) {
    tools::Diagnose(tools::DiagnosticLevel::kWarning, "handheld", "a server of the handheld settings: " + why);
    std::string text = binding::Narrow(TwResId(kServerUnreadableText).LoadUString());
    const std::string field = "$(REASON)";
    // The first placeholder is replaced by the reason; a text without one is shown unchanged.
    if (const size_t at = text.find(field); at != std::string::npos) text.replace(at, field.size(), why);
    PostMessageBox(gui::kMessageOk | gui::kMessageError, text, kServerUnreadableText);
}

// A fresh view of the configured server with that uid; empty when none has
// it or it cannot be reached.
ServerView ViewOfServer(const binding::UString& uid) {
    try {
        return tools::Make<TwManager>()->getDataView(uid);
    } catch (const binding::Exception& e) {
        TellUnreadable(binding::Narrow(e.Message()));
        return {};
    }
}

struct ResourceRow {
    binding::UString uid;   // the key the client data view holds the row under
    binding::UString text;  // the one property read
};

// The resources of view whose property term equals value, with the
// property read, in the view's row order.
std::vector<ResourceRow> ReadResources(const ServerView& view, const char16_t* term, const TwValueHolder& value,
                                       const char16_t* read) {
    // Filled as the query is read, so a failure midway returns the rows read until then. An empty
    // result can mean no match or a failed query, and callers treat both alike.
    std::vector<ResourceRow> rows;
    TwPropertySetQuery filter;
    filter.Type = 2;
    TwPropertyNameList names;
    names.Append()->PropertyName = binding::UString(read);
    binding::Reference<TwClientDataView> found;
    try {
        found = tools::Make<TwClientDataView>(view, binding::UString(kResources), binding::UString(), filter, names);
        // The condition has to be set before Refresh runs the query.
        found->AddFilter(binding::UString(term), TwMatchOp::kEqual, value);
        found->Refresh(true);
        for (uint16_t i = 0; i < found->GetItemCount(); ++i) {
            TwValueHolder held;
            found->GetItem(i)->GetPropertyValueByPath(binding::UString(read), held);
            ResourceRow row{found->GetKey(i), binding::UString()};
            (void)ExtractUString(held, row.text);
            rows.push_back(std::move(row));
        }
    } catch (const binding::Exception& e) {
        TellUnreadable(binding::Narrow(e.Message()));
    }
    // Closed after a failed read as well as a good one; the reference is empty when creating the
    // view threw. An exception from Close is swallowed so that the rows already read still reach
    // the caller.
    if (found) {
        try {
            found->Close();
        } catch (const binding::Exception&) {
            // The query went with its connection.
        }
    }
    return rows;
}

// The calendar of view whose Uid is uid, as its Uid; nullopt when none.
std::optional<binding::UString> FindCalendar(const ServerView& view, const binding::UString& uid) {
    // Uid serves as both the condition and the property read, so a match returns the server's own
    // value. A failed query also gives nullopt, which makes callers keep what they had.
    TwValueHolder term;
    InsertUString(term, uid);
    const std::vector<ResourceRow> rows = ReadResources(view, item_names::kUid, term, item_names::kUid);
    if (rows.empty()) return std::nullopt;
    return rows.front().text;
}

}  // namespace

// Prepares all that the list window needs before it is created: the column layout, the creator
// callback and the rows. Mappings whose category uid is not among categories are removed from
// prefs itself, here and not at StoreValues.
TwSyncMappingDialog::TwSyncMappingDialog(TwSyncPrefs& prefs, const TwStructList<TwSyncHHCategory>& categories)
    : TwFormDialog(gui::Window(), TwResId(kForm), &prefs, kStyle), prefs_(prefs), categories_(categories) {
    TwSyncMappingBrowserObject::FillConfiguration(config_);
    FmxControl* control = GetControlList().Find(binding::UString(kMappings), nullptr);
    if (control != nullptr && control->IsKindOf(FmxTypeTag::kGeneric)) {
        // The callback gets this dialog as an integer and casts it back, so the dialog must stay
        // at its address until the window has been made.
        static_cast<FmxGenericControl*>(control)->SetWindowCreator(&CreateMappingsWindow,
                                                                   reinterpret_cast<uintptr_t>(this));
    }
    // Last to first, each row at the front: the rows keep the mappings' order.
    TwStructList<TwSyncCategoryMapping>& mappings = prefs_.TodoCategoryMap;
    // Counting down also keeps the index right after a removal: taking out mapping 2 leaves 1 and
    // 0 where they were.
    for (uint16_t i = mappings.Count(); i-- > 0;) {
        const TwSyncCategoryMapping& mapping = *mappings.At(i);
        const TwSyncHHCategory* found = nullptr;
        for (uint16_t k = 0; k < categories_.Count() && found == nullptr; ++k) {
            if (categories_.At(k)->Uid == mapping.Uid) found = categories_.At(k);
        }
        if (found == nullptr) {
            mappings.Remove(i);  // the handheld no longer has the category
            continue;
        }
        TwSyncMappingBrowserObject row;
        row.PCCategory = mapping.Category;
        row.HHCategory = found->Category;
        (void)rows_.Insert(0, &row);
    }
}

TwSyncMappingDialog::~TwSyncMappingDialog() = default;

// Static, because the control calls it with the integer given in the constructor. The browser gets
// pointers to source_ and config_, so both must live as long as it does. The dialog owns the
// browser; the control receives just its window.
gui::Window TwSyncMappingDialog::CreateMappingsWindow(const gui::Window& parent, uintptr_t self) {
    auto* dialog = reinterpret_cast<TwSyncMappingDialog*>(self);
    dialog->browser_ = std::make_unique<TwListBrowser>(parent, kBrowserStyle, 0, &dialog->source_, &dialog->config_);
    dialog->browser_->SetCursorHighlight(true);
    dialog->browser_->Reinitialise();
    return dialog->browser_->GetBrowseBox().GetWindow();
}

gui::Window TwSyncMappingDialog::FindWindow(const char16_t* name) {
    FmxControl* control = GetControlList().Find(binding::UString(name), nullptr);
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

gui::ListBox TwSyncMappingDialog::FindList(const char16_t* name) { return gui::ListBox::From(FindWindow(name)); }

// The base loads first, because ServerChanged reads the server from its control. The first fill
// runs before the select handlers are set, so none of them can run during it.
void TwSyncMappingDialog::LoadValues() {
    TwFormDialog::LoadValues();
    ServerChanged();
    FindList(kCalendar).SetSelectHandler([this] { CalendarChanged(); });
    FindList(kServer).SetSelectHandler([this] { ServerChanged(); });
    gui::ListBox handheld = FindList(kHandheldCategories);
    gui::ListBox categories = FindList(kCategories);
    handheld.SetSelectHandler([this] { UpdateButtons(); });
    categories.SetSelectHandler([this] { UpdateButtons(); });
    (void)FindWindow(kMappings);
    handheld.Clear();
    for (uint16_t k = 0; k < categories_.Count(); ++k) {
        (void)handheld.InsertEntry(binding::Narrow(categories_.At(k)->Category));
    }
    // Preselecting the first entries lets a mapping be added without further choice. UpdateButtons
    // comes last because it reads these selections.
    if (handheld.GetEntryCount() > 0) handheld.SelectEntryPos(0);
    if (categories.GetEntryCount() > 0) categories.SelectEntryPos(0);
    UpdateButtons();
}

// Falls back to the stored server when the form has no such control, when the list has entries but
// none is selected, or when the control's value is not a text.
binding::UString TwSyncMappingDialog::ChosenServer() {
    FmxControl* control = GetControlList().Find(binding::UString(kServer), nullptr);
    if (control == nullptr) return prefs_.ServerPathUid;
    const gui::ListBox servers = gui::ListBox::From(control->GetWindow(true));
    if (!servers.IsEmpty() && servers.GetSelectEntryCount() == 0) return prefs_.ServerPathUid;
    binding::UString uid;
    if (!ExtractUString(control->GetValue(*this), uid)) return prefs_.ServerPathUid;
    return uid;
}

// Turns the selected position into a uid, provided the list was filled from this server. If the
// list was filled from server A and B is then chosen but cannot be reached, the list still shows
// A's calendars; the comparison fails and no calendar of A is taken for one of B.
std::optional<binding::UString> TwSyncMappingDialog::ChosenCalendar(const binding::UString& server) {
    if (!calendarsFilled_ || calendarServer_ != server) return std::nullopt;
    const uint16_t pos = FindList(kCalendar).GetSelectEntryPos();
    // With three uids, positions 0 to 2 are valid; anything beyond gives no calendar.
    if (pos >= calendarUids_.size()) return std::nullopt;
    return calendarUids_[pos];
}

void TwSyncMappingDialog::FillCategories() {
    FmxControl* control = GetControlList().Find(binding::UString(kCategories), nullptr);
    // The kind is checked before the cast, so a control of another type is left alone. Callers set
    // the translator's view or user first, then refill.
    if (control != nullptr && control->IsKindOf(FmxTypeTag::kListBox)) {
        static_cast<FmxListBoxControl*>(control)->FillEntries();
    }
}

// Runs at load and at each server selection. Nothing is touched until the view is there, so the
// list, its uids and calendarServer_ keep belonging together when the server cannot be reached.
void TwSyncMappingDialog::ServerChanged() {
    const binding::UString server = ChosenServer();
    const ServerView view = ViewOfServer(server);
    if (!view) return;  // the lists stay as they were
    GetControlList().GetTranslator().SetDataView(FmxFormServices::DataView(view.get()));
    FillCategories();
    TwValueHolder yes;
    InsertBool(yes, true);
    const std::vector<ResourceRow> rows = ReadResources(view, u"IsScheduleableResource", yes, u"Name");
    gui::ListBox calendars = FindList(kCalendar);
    calendars.Clear();
    calendarUids_.clear();
    // Entries and uids are added in step, from the last row to the first: rows 0, 1, 2 end up at
    // positions 2, 1, 0 of calendarUids_. Looking up by position needs the list box to append; a
    // sorted list would break the pairing.
    for (size_t i = rows.size(); i-- > 0;) {
        const uint16_t pos = calendars.InsertEntry(binding::Narrow(rows[i].text));
        // Leaves before the uid is stored, so a refused entry gets no uid and the two stay equally
        // long.
        if (pos == gui::kListNone) break;
        calendarUids_.push_back(rows[i].uid);
        if (rows[i].uid == prefs_.CalendarUid) calendars.SelectEntryPos(pos);
    }
    // Set before ShowCalendar, whose ChosenCalendar returns nothing unless the server matches and
    // the list is marked as filled.
    calendarServer_ = server;
    calendarsFilled_ = true;
    ShowCalendar(view);
}

void TwSyncMappingDialog::CalendarChanged() {
    const ServerView view = ViewOfServer(ChosenServer());
    if (view) ShowCalendar(view);
}

// The selected calendar is looked up on the server again, and the translator gets the Uid found
// there, not the key held for the entry. Without a match the user id and categories stay as they
// are, but the buttons are still updated, since ServerChanged may just have refilled the
// categories.
void TwSyncMappingDialog::ShowCalendar(const ServerView& view) {
    const std::optional<binding::UString> chosen = ChosenCalendar(ChosenServer());
    const std::optional<binding::UString> found = chosen ? FindCalendar(view, *chosen) : std::nullopt;
    if (found) {
        GetControlList().GetTranslator().SetUserId(*found);
        FillCategories();
    }
    UpdateButtons();
}

// Gives -1 while the browser does not exist yet, and when the cursor lies outside the rows: with
// two rows, 0 and 1 are accepted and 2 is not.
int32_t TwSyncMappingDialog::CursorRow() const {
    if (browser_ == nullptr) return -1;
    const int32_t row = browser_->GetBrowseBox().GetCurRow();
    return row >= 0 && row < rows_.Count() ? row : -1;
}

void TwSyncMappingDialog::UpdateButtons() {
    gui::ListBox handheld = FindList(kHandheldCategories);
    gui::ListBox categories = FindList(kCategories);
    // A selected entry with an empty text does not count, so no mapping with a blank side can be
    // added.
    const bool chosen = handheld.GetSelectEntryCount() > 0 && !handheld.GetSelectEntry().empty() &&
                        categories.GetSelectEntryCount() > 0 && !categories.GetSelectEntry().empty();
    FindWindow(kAdd).Enable(chosen);
    FindWindow(kRemove).Enable(CursorRow() >= 0);
}

void TwSyncMappingDialog::AddRow() {
    TwSyncMappingBrowserObject row;
    row.PCCategory = binding::Wide(FindList(kCategories).GetSelectEntry());
    row.HHCategory = binding::Wide(FindList(kHandheldCategories).GetSelectEntry());
    // Names the properties filled in row, for the insert below. The row goes through source_, the
    // object the browser was given, not straight into rows_.
    TwValueList names(GetUStringType());
    for (const char16_t* name : {u"PCCategory", u"HHCategory"}) {
        const binding::UString text(name);
        (void)names.Insert(names.Count(), &text);
    }
    source_.InsertRow(row, names);
}

void TwSyncMappingDialog::RemoveRow() {
    // Checked again here, so a call without a current row does nothing and -1 is never cast to an
    // index.
    const int32_t row = CursorRow();
    if (row >= 0) source_.RemoveRow(static_cast<uint16_t>(row));
}

void TwSyncMappingDialog::HandleControl(const binding::UString& name) {
    if (name == binding::UString(kAdd)) {
        // The buttons are updated after the change, because adding or removing a row can alter
        // whether the cursor is on one.
        AddRow();
        UpdateButtons();
        return;
    }
    if (name == binding::UString(kRemove)) {
        RemoveRow();
        UpdateButtons();
        return;
    }
    TwFormDialog::HandleControl(name);
}

// Stores in three steps: the form's values, the mappings, then the calendar. The calendar comes
// last because its early returns must not skip the mappings.
void TwSyncMappingDialog::StoreValues() {
    // A server list showing none keeps the loaded server.
    const binding::UString loaded = prefs_.ServerPathUid;
    const gui::ListBox servers = FindList(kServer);
    // Read before the base stores, as is the loaded uid, because the base may overwrite
    // ServerPathUid.
    const bool shown = !servers.IsEmpty() && servers.GetSelectEntryCount() > 0;
    TwFormDialog::StoreValues();
    if (!shown) prefs_.ServerPathUid = loaded;
    TwStructList<TwSyncCategoryMapping>& mappings = prefs_.TodoCategoryMap;
    // The mappings are rebuilt from the rows, so rows added or removed in the dialog take effect
    // here.
    mappings.Clear();
    for (uint16_t i = 0; i < rows_.Count(); ++i) {
        const TwSyncMappingBrowserObject& row = *rows_.At(i);
        TwSyncCategoryMapping mapping;
        mapping.Category = row.PCCategory;
        // Rows hold the category's name, so its uid is looked up again. The search runs from the
        // end: with two categories of the same name at 0 and 2, the uid of 2 is taken.
        for (uint16_t k = categories_.Count(); k-- > 0;) {
            if (categories_.At(k)->Category == row.HHCategory) {
                mapping.Uid = categories_.At(k)->Uid;
                break;
            }
        }
        (void)mappings.Insert(i, &mapping);
    }
    // The calendar by the uid its entry keeps; a server that cannot be read
    // or no longer has it keeps CalendarUid.
    const std::optional<binding::UString> chosen = ChosenCalendar(prefs_.ServerPathUid);
    // Also the way out when the calendar list was filled from another server than the one now
    // stored.
    if (!chosen) return;
    const ServerView view = ViewOfServer(prefs_.ServerPathUid);
    if (!view) return;
    if (const std::optional<binding::UString> found = FindCalendar(view, *chosen)) prefs_.CalendarUid = *found;
}
