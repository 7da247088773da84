#include "client/itemforms/TwFormular.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "client/frame/TwChildFrame.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwItemController.h"
#include "client/itemforms/CreateItemFormContent.h"
#include "client/itemforms/TwFormularContent.h"
#include "client/session/EventWriter.h"
#include "client/session/FillField.h"
#include "client/session/FormatValueForDisplay.h"
#include "client/session/LocalDataView.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwCantConnectException.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/dataview/BasedOnValues.h"
#include "core/dataview/MergeParticipantLists.h"
#include "core/dataview/OccurrenceId.h"
#include "core/dataview/TwRightsHandler.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwScheduleItem.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

namespace {

constexpr char kComponent[] = "itemforms";
constexpr char16_t kParticipants[] = u"Participants";
// Values a new item made from a removed one's edit does not take over: the
// server gives it a uid, the user as its organiser and a stamp of its own.
constexpr const char16_t* kNotCopied[] = {u"Uid", u"Owner", u"LastModified", u"AccessMode"};

const TwPropertyValue* FindValue(const TwPropertyValueList& values, const binding::UString& name) {
    for (uint16_t i = 0; i < values.Count(); ++i) {
        if (values.At(i)->PropertyName == name) return values.At(i);
    }
    return nullptr;
}

// The participant list a value holds; null for any other value.
const TwValueList* ParticipantListOf(const TwValueHolder& holder) {
    if (holder.GetType() != TwStructSequenceType<TwParticipant>()) return nullptr;
    return static_cast<const TwValueList*>(holder.GetValue());
}

// Whether arrived is the version a store of stored made: the same value,
// or for a participant list the same entries, whose answers the server
// keeps as their participants gave them.
bool IsVersionOfStore(const TwPropertyValue& stored, const TwPropertyValue& arrived) {
    if (stored.Equals(arrived)) return true;
    const TwValueList* mine = ParticipantListOf(stored.Value);
    const TwValueList* kept = ParticipantListOf(arrived.Value);
    if (stored.PropertyName != arrived.PropertyName || mine == nullptr || kept == nullptr ||
        mine->Count() != kept->Count()) {
        return false;
    }
    for (uint16_t i = 0; i < mine->Count(); ++i) {
        TwParticipant a = *TwStructAt<TwParticipant>(*mine, i);
        const TwParticipant& b = *TwStructAt<TwParticipant>(*kept, i);
        if (!IsSameEntry(a, b)) return false;
        a.State = b.State;
        a.Notes = b.Notes;
        a.ResourceUid = b.ResourceUid;
        if (!a.Equals(b)) return false;
    }
    return true;
}

// The item's kind as the pair tables of field names know it.
binding::UString KindOf(const TwObject& item) {
    if (dynamic_cast<const TwTask*>(&item) != nullptr) return binding::UString(u"Task");
    if (dynamic_cast<const TwScheduleItem*>(&item) != nullptr) return binding::UString(u"Event");
    return binding::UString();
}

// A field's name as the user knows it ("Start" for StartDate).
std::string FieldName(const TwObject& item, const binding::UString& property) {
    binding::UString shown;
    TwPropertyValueTexts::FindItemKindPairFirst(shown, property, KindOf(item));
    return binding::Narrow(shown == binding::UString(TwResourcePairTable::kNotFound) ? property : shown);
}

std::string ValueText(const TwObject& item, const TwPropertyValue& value) {
    binding::UString text;
    FormatValueForDisplay(text, item.GetClass()->GetName(), value.PropertyName, value.Value);
    return binding::Narrow(text);
}

std::string ItemTitle(const TwObject& item) {
    const auto* scheduled = dynamic_cast<const TwScheduleItem*>(&item);
    return scheduled != nullptr ? binding::Narrow(scheduled->Title) : std::string();
}

// A text offered on the clipboard.
class TextData final : public gui::DataObject {
public:
    explicit TextData(std::string text) : text_(std::move(text)) {}
    const std::vector<uint32_t>& GetFormats() override { return formats_; }
    bool GetData(gui::DataRequest& request) override {
        if (request.format != gui::kFormatText) return false;
        request.bytes = text_;
        return true;
    }

private:
    std::string text_;
    std::vector<uint32_t> formats_{gui::kFormatText};
};

// The edit of a removed item, with all its box needs.
struct RemovedEdit {
    LocalDataViewRef view;
    binding::UString path;
    binding::UString calendarUid;
    std::string text;
    std::string changes;          // what the user changed, as the clipboard gets it
    TwPropertyValueList whole;    // the item with the edit, for a new item; empty: none
};

// Asks until the edit is stored as a new item, copied or let go.
void OfferRemovedEdit(const RemovedEdit& edit) {
    for (;;) {
        const bool storable = edit.whole.Count() > 0 && edit.view.object != nullptr;
        gui::MessageBox box(gui::Window(),
                            (storable ? gui::kMessageYesNoCancel : gui::kMessageOkCancel) | gui::kMessageWarning,
                            edit.text, TwFormular::kRemovedText);
        if (storable) {
            box.SetButtonText(gui::kAnswerYes, TwFormular::kStoreAsNewButton);
            box.SetButtonText(gui::kAnswerNo, TwFormular::kCopyButton);
        } else {
            box.SetButtonText(gui::kAnswerOk, TwFormular::kCopyButton);
        }
        box.SetButtonText(gui::kAnswerCancel, TwFormular::kDiscardButton);
        const int16_t answer = box.Execute();
        if (answer == gui::kAnswerCancel) return;
        if (answer == gui::kAnswerNo || answer == gui::kAnswerOk) {
            TextData data(edit.changes);
            if (gui::PutOnClipboard(data)) return;
            continue;
        }
        try {
            EventWriter(*edit.view.object, edit.path, edit.calendarUid).Insert(edit.whole);
            return;
        } catch (const std::exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            std::string("an edit was not stored as a new item: ") + e.what());
            gui::MessageBox refused(gui::Window(), gui::kMessageOk | gui::kMessageError,
                                    TextWithReason(binding::Narrow(TwResId(TwFormular::kStoreAsNewFailedText).LoadUString()),
                                                   e.what()),
                                    TwFormular::kStoreAsNewFailedText);
            (void)refused.Execute();
        }
    }
}

bool IsChangedMeanwhile(const std::exception& failure) {
    const auto* refusal = dynamic_cast<const binding::Exception*>(&failure);
    return refusal != nullptr && IsChangedMeanwhileRefusal(refusal->Message());
}

bool IsUnreachable(const std::exception& failure) {
    return dynamic_cast<const TwCantConnectException*>(&failure) != nullptr ||
           dynamic_cast<const binding::RbSystemException*>(&failure) != nullptr;
}

}  // namespace

struct TwFormular::NewerValuesQuestion {
    LocalDataViewRef view;
    UString path;
    UString calendarUid;
    UString key;
    std::string text;
    TwPropertyValueList mine;
    TwPropertyValueList newer;
};

bool TwFormular::AskKeepMine(const NewerValuesQuestion& question) {
    gui::MessageBox box(gui::Window(), gui::kMessageYesNo | gui::kMessageQuestion, question.text, kConflictText);
    box.SetButtonText(gui::kAnswerYes, kKeepMineButton);
    box.SetButtonText(gui::kAnswerNo, kTakeTheirsButton);
    return box.Execute() == gui::kAnswerYes;
}

void TwFormular::StoreMineAlone(const NewerValuesQuestion& question) {
    if (question.view.object == nullptr) return;
    try {
        EventWriter(*question.view.object, question.path, question.calendarUid).Update(question.key, question.mine);
    } catch (const std::exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, std::string("a change was not stored: ") + e.what());
        gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageError,
                            TextWithReason(binding::Narrow(TwResId(kStoreFailedText).LoadUString()), e.what()),
                            kStoreFailedText);
        (void)box.Execute();
    }
}

TwFormular::TwFormular(TwFrame& frame, const UString& url)
    : TwFrameComponent(frame),
      arguments_(url),
      window_(gui::Window::Create(gui::WindowKind::kChild, frame.GetWindow(), kWindowStyle)) {
    window_.SetHandler(&handler_);
    content_ = CreateItemFormContent(*this, arguments_.GetValue(UString(kTypeArgument)));
    calendarUid_ = arguments_.GetValue(UString(kCalendarArgument));
    uid_ = arguments_.GetValue(UString(kUidArgument));
    if (content_ != nullptr) {
        content_->Initialize();
        OpenDataView();
    }
    window_.Show();
}

TwFormular::~TwFormular() {
    if (content_ != nullptr && !discarded_ && !removedKept_) CommitOrTell();
    itemController_.reset();
    content_.reset();
    CloseDataView();
    loaded_.reset();
    window_.SetHandler(nullptr);
    window_.Destroy();
}

std::unique_ptr<TwFrameComponent> TwFormular::Create(TwFrame& frame, const UString& url) {
    return std::make_unique<TwFormular>(frame, url);
}

void TwFormular::AdoptContent(std::unique_ptr<TwFormularContent> content) {
    created_ = std::move(content);
}

std::unique_ptr<TwFormularContent> TwFormular::TakeCreatedContent() {
    return std::move(created_);
}

bool TwFormular::LoadURL(const UString& url) {
    const UString calendarUid = calendarUid_;
    arguments_.Parse(url);
    if (content_ == nullptr || arguments_.GetValue(UString(kTypeArgument)) != content_->GetTypeName()) return false;
    // The form's data view, item key and updates all stand on the first
    // calendar: an item of another one is shown by a new form.
    if (arguments_.GetValue(UString(kCalendarArgument)) != calendarUid) return false;
    uid_ = arguments_.GetValue(UString(kUidArgument));
    following_ = false;
    CloseDataView();
    OpenDataView();
    return true;
}

void TwFormular::OpenDataView() {
    refilling_ = false;
    LocalDataView* local = GetFrame().GetLocalDataView().object;
    if (local == nullptr) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "a form without a server view shows nothing");
        return;
    }
    TwObjectClass* itemClass = content_->GetItem()->GetClass();
    TwPropertyNameList names;
    itemClass->GetPropertyNames(names);
    UString path;
    content_->GetContainerPath(path);
    try {
        binding::Reference<TwClientDataView> view = tools::Make<TwClientDataView>(
            binding::Reference<XRemoteScheduleDataView>(local), path, calendarUid_, itemClass, names);
        dataView_ = view.get();
        TwValueHolder uid;
        InsertUString(uid, uid_);
        view->AddFilter(item_names::kUid, kEqual, uid);
        view->SetListener(this);
        view->Refresh(false);
    } catch (const binding::Exception& e) {
        const std::string why = e.Message().IsEmpty() ? std::string(e.what()) : binding::Narrow(e.Message());
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, "the item of a form cannot be read: " + why);
        // Opening runs inside the frame's component switch: told afterwards.
        (void)PostMessageBox(gui::kMessageOk | gui::kMessageError,
                             TextWithReason(binding::Narrow(TwResId(kUnreadableText).LoadUString()), why), kUnreadableText);
        CloseDataView();
    }
}

void TwFormular::CloseDataView() {
    TwClientDataView* view = std::exchange(dataView_, nullptr);
    if (view == nullptr) return;
    try {
        view->Close();
    } catch (const binding::Exception&) {
        // The query went with its connection.
    }
}

void TwFormular::DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) {
    if (view != dataView_ || view == nullptr) return;
    switch (kind) {
        case TwClientDataView::kInserted:
        case TwClientDataView::kChanged:
            if (item != nullptr) {
                ItemArrived(*item, kind == TwClientDataView::kInserted, refilling_ && kind == TwClientDataView::kInserted);
            }
            return;
        case TwClientDataView::kRemoving:
            if (!FollowItem()) ItemRemoved();
            return;
        case TwClientDataView::kResetting:
            // Read again (the client is back after the server was away):
            // what comes is the shown item's newest version.
            refilling_ = loaded_ != nullptr;
            return;
        case TwClientDataView::kLoaded:
            refilling_ = false;
            if (view->GetItemCount() == 0) NothingFound();
            return;
        default:
            return;
    }
}

TwFormular::UString TwFormular::FindKey(const TwObject& item) const {
    for (uint16_t i = 0; i < dataView_->GetItemCount(); ++i) {
        if (dataView_->GetItem(i) == &item) return dataView_->GetKey(i);
    }
    return UString();
}

void TwFormular::ItemArrived(TwObject& item, bool isNew, bool refilled) {
    if (content_ == nullptr) return;
    // The item followed under its new id is a version of the one shown, and
    // so is the one read again.
    const bool followed = std::exchange(following_, false);
    if ((followed || refilled) && loaded_ != nullptr) isNew = false;
    // The pending edit of the item shown before goes to the server first.
    if (isNew && loaded_ != nullptr && !removedKept_) CommitOrTell();
    if (isNew || refilled) refused_.Clear();
    if (isNew) {
        stored_.Clear();
        edits_.clear();
        askCall_.Cancel();
        removedKept_ = false;
    }
    TwPropertyValueList mine;
    if (!isNew && loaded_ != nullptr) {
        content_->TakeEdits();
        NoteEdits();
        content_->GetItem()->GetPropertyValues(mine);
    }
    TwPropertyValueList arrived;
    item.GetPropertyValues(arrived);
    // A refused value of this form's shown by the server is not stored (each
    // refusal may show it once more): the field stays as it was read, and
    // the user's value stays unstored until a store of it is answered.
    TwPropertyValueList echoed;
    for (uint16_t i = 0; i < refused_.Count(); ++i) {
        const TwPropertyValue* value = FindValue(arrived, refused_.At(i)->PropertyName);
        if (value == nullptr || !IsVersionOfStore(*refused_.At(i), *value)) continue;
        if (const TwPropertyValue* read = ReadValueOf(value->PropertyName)) (void)echoed.Append(*read);
    }
    // Assigned in place: the item controller keeps pointing at it.
    if (loaded_ == nullptr || !loaded_->AssignMembers(item)) loaded_ = item.Clone();
    if (echoed.Count() > 0) loaded_->SetPropertyValues(echoed);
    itemKey_ = FindKey(item);
    // Read again, the item holds every store that was answered.
    if (refilled) stored_.Clear();
    for (uint16_t i = 0; i < arrived.Count(); ++i) {
        for (uint16_t k = stored_.Count(); k-- > 0;) {
            if (IsVersionOfStore(*stored_.At(k), *arrived.At(i))) stored_.Remove(k);
        }
    }
    TwPropertyValueList values;
    for (uint16_t i = 0; i < arrived.Count(); ++i) {
        const TwPropertyValue& value = *arrived.At(i);
        if (FindValue(echoed, value.PropertyName) != nullptr) continue;
        if (!isNew) {
            // Stored and not come back: this version is older than the store.
            if (FindValue(stored_, value.PropertyName) != nullptr) continue;
            if (edits_.count(value.PropertyName) != 0) {
                WeighEditedField(value, mine, values);
                continue;
            }
        }
        values.Append(value);
    }
    TwPropertyValueList changed;
    content_->GetItem()->SetPropertyValues(values, &changed);
    if (refilled) {
        // Shown anew whole, as read again; what is left unstored is in the
        // item object and shows as the user left it.
        TwPropertyNameList names;
        content_->GetItem()->GetClass()->GetPropertyNames(names);
        content_->ItemChanged(names, false);
    } else if (changed.Count() > 0) {
        TwPropertyNameList names;
        for (uint16_t i = changed.Count(); i-- > 0;) names.Append()->PropertyName = changed.At(i)->PropertyName;
        content_->ItemChanged(names, isNew);
    }
    if (!isNew) {
        // Its commands go to the id it has now.
        if (followed) MakeItemController();
        if (HasNewerValues()) {
            askCall_.Post(0);
        } else if (refilled) {
            // What was kept while the server was away, now that nothing
            // newer stands against it.
            TwPropertyValueList unstored;
            GetUnstoredValues(unstored);
            if (unstored.Count() > 0) (void)StoreItemOrTell();
        }
        return;
    }
    if (!content_->GetWindow().IsEmpty()) {
        PlaceContentWindow();
        content_->GetWindow().Show();
        // The pane below a view may open as high as the form's page needs.
        auto* frame = dynamic_cast<TwChildFrame*>(&GetFrame());
        if (frame != nullptr && frame->GetHost() != nullptr)
            frame->GetHost()->FitFrame(*frame, content_->GetShownPageHeight());
    }
    MakeItemController();
}

void TwFormular::NoteEdits() {
    TwPropertyValueList unstored;
    GetUnstoredValues(unstored);
    for (auto it = edits_.begin(); it != edits_.end();) {
        it = FindValue(unstored, it->first) == nullptr ? edits_.erase(it) : std::next(it);
    }
    for (uint16_t i = 0; i < unstored.Count(); ++i) {
        const UString& name = unstored.At(i)->PropertyName;
        if (edits_.count(name) != 0) continue;
        if (const TwPropertyValue* base = ReadValueOf(name)) edits_[name].base = *base;
    }
}

void TwFormular::WeighEditedField(const TwPropertyValue& arrived, const TwPropertyValueList& mine,
                                  TwPropertyValueList& into) {
    const auto it = edits_.find(arrived.PropertyName);
    Edit& edit = it->second;
    const TwPropertyValue* own = FindValue(mine, arrived.PropertyName);
    // The user's own value is stored (by this form or another writer).
    if (own == nullptr || arrived.Equals(*own)) {
        edits_.erase(it);
        return;
    }
    // Left as it was read: the edit stands.
    if (arrived.Equals(edit.base)) {
        edit.newer.reset();
        return;
    }
    if (arrived.PropertyName == UString(kParticipants)) {
        // Entry by entry: what the user changed over what another stored.
        const TwValueList* read = ParticipantListOf(edit.base.Value);
        const TwValueList* yours = ParticipantListOf(own->Value);
        const TwValueList* theirs = ParticipantListOf(arrived.Value);
        if (yours != nullptr && theirs != nullptr) {
            const TwParticipantList merged = MergeParticipantLists(read, *yours, *theirs, {});
            TwPropertyValue value(arrived);
            InsertParticipantList(value.Value, merged);
            edit.base = arrived;
            edit.newer.reset();
            if (value.Equals(arrived)) edits_.erase(it);
            into.Append(value);
            return;
        }
    }
    edit.newer = arrived;
}

void TwFormular::MakeItemController() {
    // Last: a controller made in an active frame opens its item at once.
    itemController_.reset();
    UString path;
    content_->GetContainerPath(path);
    itemController_ = std::make_unique<TwItemController>(loaded_.get(), &GetFrame(), itemKey_, path, calendarUid_, false);
}

bool TwFormular::FollowItem() {
    if (following_ || content_ == nullptr || loaded_ == nullptr) return false;
    UString path;
    content_->GetContainerPath(path);
    if (!path.View().starts_with(u"Recurring.")) return false;
    const auto* event = dynamic_cast<const TwEvent*>(content_->GetItem());
    if (event == nullptr) return false;
    UString series;
    (void)ParseOccurrenceId(uid_, series);
    UString next = series;
    if (event->Recurrencies.Count() > 0) {
        // The occurrence the form shows, or the first one after it.
        tools::DateTime first = event->StartDate;
        (void)event->Recurrencies.At(0)->GetNextOccurrence(event->StartDate, event->StartDate, first, true);
        next = BuildOccurrenceId(series, first);
    }
    following_ = true;
    uid_ = next;
    // Stores before the new version arrives already name the item so.
    itemKey_ = next;
    arguments_.SetValue(UString(kUidArgument), next);
    CloseDataView();
    OpenDataView();
    if (dataView_ != nullptr) return true;
    following_ = false;
    return false;
}

void TwFormular::ItemRemoved() {
    // An unstored edit goes to its box, not with the item.
    KeepEditOfRemovedItem();
    itemController_.reset();
    content_.reset();
    loaded_.reset();
    GiveWay();
}

void TwFormular::NothingFound() {
    // Followed and gone: as a removal.
    if (std::exchange(following_, false)) {
        ItemRemoved();
        return;
    }
    // Read again and gone (removed while the server was away).
    KeepEditOfRemovedItem();
    TwFrame* main = GetFrame().FindFrame(UString(TwFrame::kMainFrame), TwFrame::kFindInAncestors | TwFrame::kFindInChildren);
    if (main != nullptr && main->GetComponent() != nullptr) {
        GiveWay();
        return;
    }
    // A window that shows only this form closes; the form may be gone then.
    if (TwFrame* root = GetFrame().GetRoot()) (void)DispatchCommand(&root->GetWindowProvider(), UString(kClose));
}

void TwFormular::GiveWay() {
    TwFrame& frame = GetFrame();
    frame.OpenComponent(UString(kNoSelection), frame.GetName(), false);
}

void TwFormular::GetChangedValues(TwPropertyValueList& out) const { GetChangedValuesOf(*content_->GetItem(), out); }

void TwFormular::GetChangedValuesOf(const TwObject& mine, TwPropertyValueList& out) const {
    TwPropertyValueList values;
    mine.GetPropertyValues(values);
    TwObject::Ptr copy = loaded_->Clone();
    copy->SetPropertyValues(values, &out);
}

void TwFormular::GetUnstoredValues(TwPropertyValueList& out) const { GetUnstoredValuesOf(*content_->GetItem(), out); }

void TwFormular::GetUnstoredValuesOf(const TwObject& mine, TwPropertyValueList& out) const {
    GetChangedValuesOf(mine, out);
    for (uint16_t i = out.Count(); i-- > 0;) {
        for (uint16_t k = 0; k < stored_.Count(); ++k) {
            if (!stored_.At(k)->Equals(*out.At(i))) continue;
            out.Remove(i);
            break;
        }
    }
}

void TwFormular::StoreItem() {
    refusedEdit_.reset();
    if (content_ == nullptr || loaded_ == nullptr) return;
    std::string waiting;
    const bool looked = content_->LookUpNames(waiting);
    TwPropertyValueList values;
    GetUnstoredValues(values);
    // A name that would name a calendar once looked up is not stored bare.
    if (!looked && FindValue(values, UString(kParticipants)) != nullptr) {
        refusedEdit_ = content_->GetItem()->Clone();
        throw binding::RbSystemException(
            binding::Wide(waiting + " cannot be looked up among the server's users: the server cannot be reached"));
    }
    // A field with a newer value waits for the user's choice.
    for (uint16_t i = values.Count(); i-- > 0;) {
        const auto edit = edits_.find(values.At(i)->PropertyName);
        if (edit != edits_.end() && edit->second.newer.has_value()) values.Remove(i);
    }
    if (values.Count() == 0) return;
    LocalDataView* view = GetFrame().GetLocalDataView().object;
    if (view == nullptr) throw binding::RbSystemException(UString(u"the form has no server view"));
    UString path;
    content_->GetContainerPath(path);
    // What each value was read from: the server refuses the change of a
    // field another writer changed meanwhile, and merges a participant
    // list over the one read.
    TwPropertyValueList sent(values);
    for (uint16_t i = 0; i < values.Count(); ++i) {
        if (const TwPropertyValue* read = ReadValueOf(values.At(i)->PropertyName)) AppendBasedOnValue(sent, *read);
    }
    try {
        EventWriter(*view, path, calendarUid_).Update(itemKey_, sent);
    } catch (...) {
        // What was refused, for its caller: a commit forgets the item object.
        refusedEdit_ = content_->GetItem()->Clone();
        for (uint16_t i = 0; i < values.Count(); ++i) {
            RemovePropertyValueByName(refused_, values.At(i)->PropertyName);
            (void)refused_.Append(*values.At(i));
        }
        throw;
    }
    StoreSucceeded(values);
}

const TwPropertyValue* TwFormular::ReadValueOf(const UString& name) {
    const auto edit = edits_.find(name);
    if (edit != edits_.end()) return &edit->second.base;
    // An edit over a value this form stored stands on that value.
    if (const TwPropertyValue* stored = FindValue(stored_, name)) return stored;
    if (loaded_ == nullptr) return nullptr;
    readValues_.Clear();
    loaded_->GetPropertyValues(readValues_);
    return FindValue(readValues_, name);
}

void TwFormular::StoreSucceeded(const TwPropertyValueList& values) {
    for (uint16_t i = 0; i < values.Count(); ++i) {
        const TwPropertyValue& value = *values.At(i);
        for (uint16_t k = stored_.Count(); k-- > 0;) {
            if (stored_.At(k)->PropertyName == value.PropertyName) stored_.Remove(k);
        }
        (void)stored_.Append(value);
        edits_.erase(value.PropertyName);
        RemovePropertyValueByName(refused_, value.PropertyName);
    }
    // What the box said stays unsaved until the server is back is saved now.
    if (std::exchange(unreachableTold_, false)) storeTell_.Withdraw();
}

bool TwFormular::StoreItemOrTell() {
    try {
        StoreItem();
        return true;
    } catch (const std::exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, std::string("a change was not stored: ") + e.what());
        if (IsChangedMeanwhile(e)) {
            // Asked about once the user sees what was stored.
            content_->TakeEdits();
            NoteNewerValues(*content_->GetItem());
            if (HasNewerValues()) askCall_.Post(0);
            return false;
        }
        if (!IsUnreachable(e) && !IsItemStillStored()) {
            KeepEditOfRemovedItem();
            return false;
        }
        TellStoreFailed(e);
    }
    return false;
}

TwFormular::StoreOutcome TwFormular::StoreBeforeQuit(std::string& reason) {
    if (content_ == nullptr || discarded_ || removedKept_) return StoreOutcome::kStored;
    if (HasNewerValues()) {
        // The posted question comes while the quit waits.
        reason = kNewerValuesWaitText;
        return StoreOutcome::kRefused;
    }
    return StoreForQuit(
        [this] {
            content_->TakeEdits();
            StoreItem();
        },
        reason);
}

void TwFormular::CommitOrTell() {
    // A question still open is asked once the form has left the item, with
    // the user's values as the content holds them: the commit forgets them.
    TwObject::Ptr asked = HasNewerValues() ? content_->GetItem()->Clone() : TwObject::Ptr();
    try {
        content_->Commit();
    } catch (const std::exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, std::string("a change was not stored: ") + e.what());
        TwObject::Ptr edited = std::move(refusedEdit_);
        if (IsChangedMeanwhile(e) && edited != nullptr) {
            NoteNewerValues(*edited);
            asked = std::move(edited);
        } else if (!IsUnreachable(e) && edited != nullptr && !IsItemStillStored()) {
            TwPropertyValueList unstored;
            GetUnstoredValuesOf(*edited, unstored);
            PostRemovedEdit(*edited, unstored);
            return;
        } else {
            TellStoreFailed(e);
        }
    }
    if (asked != nullptr) PostOpenQuestion(*asked);
}

void TwFormular::NoteNewerValues(const TwObject& mine) {
    if (loaded_ == nullptr) return;
    TwPropertyValueList unstored;
    GetUnstoredValuesOf(mine, unstored);
    TwPropertyValueList own;
    mine.GetPropertyValues(own);
    TwPropertyNameList names;
    for (uint16_t i = 0; i < unstored.Count(); ++i) names.Append()->PropertyName = unstored.At(i)->PropertyName;
    TwPropertySetUpdateList found;
    if (!ReadStored(names, found) || found.Count() == 0) return;
    // Read into a copy of the item, so values compare as the item holds them.
    TwPropertyValueList stored = found.At(0)->Values;
    ResetPropertyValueHandles(stored);
    ResolvePropertyValueHandles(loaded_->GetClass(), stored);
    TwObject::Ptr now = loaded_->Clone();
    now->SetPropertyValues(stored);
    ResolvePropertyNameHandles(loaded_->GetClass(), names);
    TwPropertyValueList current;
    now->GetPropertyValues(current, &names);
    for (uint16_t i = 0; i < current.Count(); ++i) {
        const TwPropertyValue& value = *current.At(i);
        // A participant list is merged, never asked about.
        if (value.PropertyName == UString(kParticipants)) continue;
        const TwPropertyValue* read = ReadValueOf(value.PropertyName);
        const TwPropertyValue* yours = FindValue(own, value.PropertyName);
        if (read == nullptr || yours == nullptr || value.Equals(*read) || value.Equals(*yours)) continue;
        Edit& edit = edits_[value.PropertyName];
        edit.base = *read;
        edit.newer = value;
    }
}

void TwFormular::TellStoreFailed(const std::exception& failure) {
    // A server away is told once for the edit however often it fails
    // again; the box goes once the edit is stored.
    if (IsUnreachable(failure)) {
        if (unreachableTold_) return;
        unreachableTold_ = true;
    }
    // Stores run from focus changes, deliveries and the destructor, where a
    // modal loop would re-enter the form: the box comes on a later turn,
    // once, and needs nothing of the form, which may be gone by then.
    storeTell_.Post(gui::kMessageOk | gui::kMessageError,
                    TextWithReason(binding::Narrow(TwResId(kStoreFailedText).LoadUString()), failure.what()),
                    kStoreFailedText);
}

bool TwFormular::HasNewerValues() const {
    for (const auto& [name, edit] : edits_) {
        if (edit.newer.has_value()) return true;
    }
    return false;
}

void TwFormular::MakeNewerValuesQuestion(NewerValuesQuestion& out, const TwObject& item) {
    TwPropertyValueList mine;
    item.GetPropertyValues(mine);
    std::string fields;
    for (const auto& [name, edit] : edits_) {
        const TwPropertyValue* own = FindValue(mine, name);
        if (!edit.newer.has_value() || own == nullptr) continue;
        (void)out.mine.Append(*own);
        (void)out.newer.Append(*edit.newer);
        fields += "\n\n" + FieldName(item, name) + "\n    " + kNowStoredLabel + ValueText(item, *edit.newer) + "\n    " +
                  kYoursLabel + ValueText(item, *own);
    }
    std::string text = binding::Narrow(TwResId(kConflictText).LoadUString());
    (void)FillField(text, "ITEM", ItemTitle(item));
    (void)FillField(text, "FIELDS", fields);
    out.text = text;
    out.view = GetFrame().GetLocalDataView();
    content_->GetContainerPath(out.path);
    out.calendarUid = calendarUid_;
    out.key = itemKey_;
}

void TwFormular::PostOpenQuestion(const TwObject& mine) {
    askCall_.Cancel();
    if (!HasNewerValues()) return;
    auto question = std::make_shared<NewerValuesQuestion>();
    MakeNewerValuesQuestion(*question, mine);
    (void)gui::Application::PostUserEvent([question](uint32_t) {
        if (AskKeepMine(*question)) StoreMineAlone(*question);
    });
}

void TwFormular::AskAboutNewerValues() {
    if (content_ == nullptr || !HasNewerValues()) return;
    // What the user typed since is his value too.
    content_->TakeEdits();
    NewerValuesQuestion question;
    MakeNewerValuesQuestion(question, *content_->GetItem());
    const tools::Ref<SelfLink> self = GetSelfLink();
    const bool keepMine = AskKeepMine(question);
    if (self->Get() == nullptr || content_ == nullptr) {
        // The form went while the user chose.
        if (keepMine) StoreMineAlone(question);
        return;
    }
    TwPropertyValueList take;
    for (uint16_t i = 0; i < question.newer.Count(); ++i) {
        const TwPropertyValue& newer = *question.newer.At(i);
        const auto edit = edits_.find(newer.PropertyName);
        // Changed again while the user chose: asked anew.
        if (edit == edits_.end() || !edit->second.newer.has_value() || !edit->second.newer->Equals(newer)) continue;
        if (keepMine) {
            // The user's value now stands on the one he was shown.
            edit->second.base = newer;
            edit->second.newer.reset();
        } else {
            (void)take.Append(newer);
            edits_.erase(edit);
        }
    }
    TwPropertyValueList changed;
    content_->GetItem()->SetPropertyValues(take, &changed);
    if (changed.Count() > 0) {
        TwPropertyNameList names;
        for (uint16_t i = changed.Count(); i-- > 0;) names.Append()->PropertyName = changed.At(i)->PropertyName;
        content_->ItemChanged(names, false);
    }
    if (keepMine) (void)StoreItemOrTell();
    if (HasNewerValues()) askCall_.Post(0);
}

void TwFormular::KeepEditOfRemovedItem() {
    if (removedKept_ || content_ == nullptr || loaded_ == nullptr) return;
    content_->TakeEdits();
    TwPropertyValueList unstored;
    GetUnstoredValues(unstored);
    PostRemovedEdit(*content_->GetItem(), unstored);
}

void TwFormular::PostRemovedEdit(const TwObject& item, const TwPropertyValueList& unstored) {
    if (removedKept_ || unstored.Count() == 0) return;
    removedKept_ = true;
    // Nothing more of this edit is stored: it lives in the box now.
    askCall_.Cancel();
    storeTell_.Withdraw();
    auto edit = std::make_shared<RemovedEdit>();
    std::string fields;
    for (uint16_t i = 0; i < unstored.Count(); ++i) {
        const TwPropertyValue& value = *unstored.At(i);
        fields += "\n" + FieldName(item, value.PropertyName) + ": " + ValueText(item, value);
    }
    edit->changes = fields.empty() ? fields : fields.substr(1);
    std::string text = binding::Narrow(TwResId(kRemovedText).LoadUString());
    (void)FillField(text, "ITEM", ItemTitle(item));
    (void)FillField(text, "FIELDS", "\n" + fields);
    edit->text = text;
    edit->view = GetFrame().GetLocalDataView();
    edit->calendarUid = calendarUid_;
    content_->GetContainerPath(edit->path);
    // A new item goes beside the series, not into one of its occurrences.
    constexpr std::u16string_view kRecurring = u"Recurring.";
    if (edit->path.View().starts_with(kRecurring)) edit->path = UString(edit->path.View().substr(kRecurring.size()));
    if (dynamic_cast<const TwScheduleItem*>(&item) != nullptr) {
        // Invited to another's item, the user's new one invites nobody.
        TwValueHolder mode;
        item.GetPropertyValueByPath(UString(u"AccessMode"), mode);
        uint16_t rights = 0;
        const bool own = ExtractUInt16(mode, rights) && (rights & TwAccessMode::kOwnerRights) == TwAccessMode::kOwnerRights;
        item.GetPropertyValues(edit->whole);
        for (const char16_t* name : kNotCopied) RemovePropertyValueByName(edit->whole, UString(name));
        if (!own) RemovePropertyValueByName(edit->whole, UString(kParticipants));
    }
    tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                    "the item \"" + ItemTitle(item) + "\" went away with an edit not stored; it is offered in a box");
    (void)gui::Application::PostUserEvent([edit](uint32_t) { OfferRemovedEdit(*edit); });
}

bool TwFormular::IsItemStillStored() const {
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(item_names::kUid);
    TwPropertySetUpdateList found;
    // No answer at all is no answer that it went.
    return !ReadStored(names, found) || found.Count() > 0;
}

bool TwFormular::ReadStored(const TwPropertyNameList& names, TwPropertySetUpdateList& found) const {
    LocalDataView* view = GetFrame().GetLocalDataView().object;
    if (view == nullptr || content_ == nullptr) return false;
    UString path;
    content_->GetContainerPath(path);
    TwPropertySetQuery filter;
    filter.Type = 2;
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = UString(item_names::kUid);
    term->Operator = kEqual;
    InsertUString(term->Value, uid_);
    try {
        view->query(found, path, calendarUid_, filter, names);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TwFormular::PlaceContentWindow() {
    if (content_ == nullptr) return;
    gui::Window content = content_->GetWindow();
    if (content.IsEmpty()) return;
    const gui::Size size = window_.GetOutputSize();
    content.SetPosSize(0, 0, size.width, size.height);
}

void TwFormular::WindowHandler::OnResize() {
    owner_.PlaceContentWindow();
}

bool TwFormular::WindowHandler::OnEvent(const gui::Event& event) {
    if (event.kind == gui::EventKind::kFocusIn && event.source == owner_.window_ && owner_.content_ != nullptr) {
        gui::Window content = owner_.content_->GetWindow();
        if (!content.IsEmpty()) content.GrabFocus();
    }
    return false;
}
