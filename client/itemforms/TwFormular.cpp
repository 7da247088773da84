#include "client/itemforms/TwFormular.h"

#include <exception>
#include <string>
#include <utility>

#include "client/frame/TwChildFrame.h"
#include "client/frame/TwCommandDispatcher.h"
#include "client/frame/TwFrame.h"
#include "client/frame/TwItemController.h"
#include "client/itemforms/CreateItemFormContent.h"
#include "client/itemforms/TwFormularContent.h"
#include "client/session/EventWriter.h"
#include "client/session/LocalDataView.h"
#include "client/session/PostMessageBox.h"
#include "client/session/TwClientDataView.h"
#include "core/dataview/OccurrenceId.h"
#include "core/items/TwEvent.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

namespace {

constexpr char kComponent[] = "itemforms";

}  // namespace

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
    if (content_ != nullptr && !discarded_) CommitOrTell();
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
            if (item != nullptr) ItemArrived(*item, kind == TwClientDataView::kInserted);
            return;
        case TwClientDataView::kRemoving:
            if (!FollowItem()) ItemRemoved();
            return;
        case TwClientDataView::kLoaded:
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

void TwFormular::ItemArrived(TwObject& item, bool isNew) {
    if (content_ == nullptr) return;
    // The item followed under its new id is a version of the one shown.
    const bool followed = std::exchange(following_, false);
    if (followed && loaded_ != nullptr) isNew = false;
    // The pending edit of the item shown before goes to the server first.
    if (isNew && loaded_ != nullptr) CommitOrTell();
    if (isNew) stored_.Clear();
    // A field edited since the last version stays as the user left it: the
    // version may be the echo of an earlier store, or another client's
    // change, arriving before our edit is stored or has come back.
    TwPropertyValueList edited;
    if (!isNew && loaded_ != nullptr) {
        content_->TakeEdits();
        // Also what was stored but has not come back: this version may be
        // older than that store.
        GetChangedValues(edited);
    }
    // Assigned in place: the item controller keeps pointing at it.
    if (loaded_ == nullptr || !loaded_->AssignMembers(item)) loaded_ = item.Clone();
    itemKey_ = FindKey(item);

    TwPropertyValueList arrived;
    item.GetPropertyValues(arrived);
    for (uint16_t i = 0; i < arrived.Count(); ++i) {
        for (uint16_t k = stored_.Count(); k-- > 0;) {
            if (stored_.At(k)->Equals(*arrived.At(i))) stored_.Remove(k);
        }
    }
    TwPropertyValueList values;
    for (uint16_t i = 0; i < arrived.Count(); ++i) {
        const TwPropertyValue& value = *arrived.At(i);
        bool keep = false;
        for (uint16_t k = 0; k < edited.Count() && !keep; ++k) keep = edited.At(k)->PropertyName == value.PropertyName;
        if (!keep) values.Append(value);
    }
    TwPropertyValueList changed;
    content_->GetItem()->SetPropertyValues(values, &changed);
    if (changed.Count() > 0) {
        TwPropertyNameList names;
        for (uint16_t i = changed.Count(); i-- > 0;) names.Append()->PropertyName = changed.At(i)->PropertyName;
        content_->ItemChanged(names, isNew);
    }
    if (!isNew) {
        // Its commands go to the id it has now.
        if (followed) MakeItemController();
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
    // The unstored edit goes with the item.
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

void TwFormular::GetChangedValues(TwPropertyValueList& out) const {
    TwPropertyValueList values;
    content_->GetItem()->GetPropertyValues(values);
    TwObject::Ptr copy = loaded_->Clone();
    copy->SetPropertyValues(values, &out);
}

void TwFormular::GetUnstoredValues(TwPropertyValueList& out) const {
    GetChangedValues(out);
    for (uint16_t i = out.Count(); i-- > 0;) {
        for (uint16_t k = 0; k < stored_.Count(); ++k) {
            if (!stored_.At(k)->Equals(*out.At(i))) continue;
            out.Remove(i);
            break;
        }
    }
}

void TwFormular::StoreItem() {
    if (content_ == nullptr || loaded_ == nullptr) return;
    TwPropertyValueList values;
    GetUnstoredValues(values);
    if (values.Count() == 0) return;
    LocalDataView* view = GetFrame().GetLocalDataView().object;
    if (view == nullptr) throw binding::RbSystemException(UString(u"the form has no server view"));
    UString path;
    content_->GetContainerPath(path);
    EventWriter(*view, path, calendarUid_).Update(itemKey_, values);
    for (uint16_t i = 0; i < values.Count(); ++i) {
        const TwPropertyValue& value = *values.At(i);
        for (uint16_t k = stored_.Count(); k-- > 0;) {
            if (stored_.At(k)->PropertyName == value.PropertyName) stored_.Remove(k);
        }
        (void)stored_.Append(value);
    }
}

bool TwFormular::StoreItemOrTell() {
    std::string reason;
    try {
        StoreItem();
        return true;
    } catch (const std::exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, std::string("a change was not stored: ") + e.what());
        reason = e.what();
    }
    TellStoreFailed(reason);
    return false;
}

TwFormular::StoreOutcome TwFormular::StoreBeforeQuit(std::string& reason) {
    if (content_ == nullptr || discarded_) return StoreOutcome::kStored;
    return StoreForQuit(
        [this] {
            content_->TakeEdits();
            StoreItem();
        },
        reason);
}

void TwFormular::CommitOrTell() {
    try {
        content_->Commit();
    } catch (const std::exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, std::string("a change was not stored: ") + e.what());
        TellStoreFailed(e.what());
    }
}

void TwFormular::TellStoreFailed(const std::string& reason) {
    // Stores run from focus changes, deliveries and the destructor, where a
    // modal loop would re-enter the form: the box comes on a later turn,
    // once, and needs nothing of the form, which may be gone by then.
    storeTell_.Post(gui::kMessageOk | gui::kMessageError,
                    TextWithReason(binding::Narrow(TwResId(kStoreFailedText).LoadUString()), reason), kStoreFailedText);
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
