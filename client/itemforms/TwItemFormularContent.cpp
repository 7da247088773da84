/*
 * Edits flow through one item object: loading a version makes the control list read each bound
 * value from it through GetValue, and a control losing the focus writes its value back through
 * SetValue. The form then compares that object with the last server version and sends the
 * differences. Controls and the content window are built when a first version arrives and reused
 * afterwards, while the item object is made on demand and dropped by Commit. Once closing_ is set,
 * control and focus notices no longer reach the item object.
 */
#include "client/itemforms/TwItemFormularContent.h"

#include <string>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxLogicToPixel.h"
#include "client/forms/FmxRecordReader.h"
#include "client/frame/TwFrame.h"
#include "client/itemforms/TwFormular.h"
#include "client/session/LocalDataView.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwResId.h"
#include "platform/tools/diagnostics.h"

TwItemFormularContent::TwItemFormularContent(TwFormular& form, UString typeName)
    : TwFormularContent(form, std::move(typeName)) {
    TwFrame& frame = form.GetFrame();
    const LocalDataViewRef& view = frame.GetLocalDataView();
    if (view.ref) list_.GetTranslator().SetDataView(FmxFormServices::DataView(view.ref.get()));
    list_.GetTranslator().SetUserId(frame.GetCalendarUid());
}

// The handler goes before the controls and the window, because destroying them can move the focus
// and would otherwise call back into a half-dismantled object.
TwItemFormularContent::~TwItemFormularContent() {
    closing_ = true;
    window_.SetHandler(nullptr);
    top_.reset();
    window_.Destroy();
    item_.reset();
}

// This cannot move into the constructor: GetItem reaches the pure virtual CreateItem, which needs
// the subclass to be constructed.
void TwItemFormularContent::Initialize() {
    // The value texts of the form's code tables are those of the item's class.
    list_.GetTranslator().SetClassName(GetItem()->GetClass()->GetName());
}

// The guard releases the item on return, not earlier, since StoreItem still compares it. The next
// GetItem makes a fresh object, so a pointer obtained before Commit must not be kept.
void TwItemFormularContent::Commit() {
    // Forgotten in every case, also when the store throws.
    struct Forget {
        TwObject::Ptr& item;
        ~Forget() { item.reset(); }
    } forget{item_};
    if (top_ == nullptr) return;
    StorePages();
    GetForm().StoreItem();
}

TwObject* TwItemFormularContent::GetItem() {
    if (item_ == nullptr) item_ = CreateItem();
    return item_.get();
}

void TwItemFormularContent::ItemChanged(const TwPropertyNameList& names, bool isNew) {
    if (isNew) {
        CreateTopControl();
        if (window_.IsEmpty()) {
            window_ = gui::Window::Create(gui::WindowKind::kChild, GetForm().GetWindow(), kWindowStyle);
            window_.SetHandler(&handler_);
        }
        // With an unsound record the window stays without controls. Otherwise the parent and the
        // creators must be set before CreateWindows uses them.
        if (top_->IsRecordSound() && top_->PeekWindow().IsEmpty()) {
            top_->SetGivenParentWindow(window_);
            InstallControlCreators();
            top_->CreateWindows();
        }
    }
    (void)GetItem();
    // This runs for later versions too, so existing controls show the new values.
    LoadPages(names, isNew);
}

void TwItemFormularContent::CreateTopControl() {
    if (top_ != nullptr) return;
    top_ = std::make_unique<FmxCellControl>(nullptr, list_, this, TwResId(GetFormId()), true);
    if (!top_->IsRecordSound()) {
        tools::Diagnose(tools::DiagnosticLevel::kError, "itemforms",
                        "form " + std::to_string(GetFormId()) + " cannot be shown: " + FmxRecordReader::GetLastError());
    }
    const gui::Point pixels = FmxLogicToPixel({3, 3});
    for (const bool vertical : {false, true}) {
        const int32_t size = vertical ? pixels.y : pixels.x;
        top_->SetRecordSizes(vertical, size, FmxControl::kUnset, size);
    }
}

int32_t TwItemFormularContent::GetShownPageHeight() {
    // The top control's own sizes are set small, so that the pane may be
    // lower than the form: its content says what it prefers.
    FmxControl* content = top_ != nullptr && top_->IsRecordSound() ? top_->GetContent() : nullptr;
    if (content == nullptr) return 0;
    // A preferred height of 200 with margins of 4 and 4 gives 208.
    return content->GetPrefSize(true) + top_->GetLeadingMargin(true) + top_->GetTrailingMargin(true);
}

TwItemFormularContent::UString TwItemFormularContent::BoundPath(const UString& name) {
    const std::u16string_view text = name.View();
    if (text.empty() || text.front() == u'!') return UString();
    // Without a colon, find returns npos and the whole name is kept; ":Time" gives an empty path
    // and so counts as unbound.
    return UString(text.substr(0, text.find(u':')));
}

void TwItemFormularContent::ControlChanged(FmxControl& control) {
    if (closing_) return;
    // Checked here as well as in SetValue, so that an unbound control is not even asked for its
    // value.
    if (BoundPath(control.GetName()).IsEmpty()) return;
    SetValue(control.GetName(), control.GetValue(*this));
}

void TwItemFormularContent::LoadPages(const TwPropertyNameList& /*names*/, bool /*full*/) {
    list_.LoadValues(*this);
}

void TwItemFormularContent::StorePages() {
    if (window_.IsEmpty() || !window_.ContainsFocus()) return;
    if (FmxControl* control = list_.FindByWindow(gui::Window::GetFocused())) ControlChanged(*control);
}

void TwItemFormularContent::HandleControl(const UString& /*name*/) {}

void TwItemFormularContent::GetValue(const UString& path, TwValueHolder& value) {
    const UString bound = BoundPath(path);
    if (!bound.IsEmpty()) GetItem()->GetPropertyValueByPath(bound, value);
}

void TwItemFormularContent::SetValue(const UString& path, const TwValueHolder& value) {
    const UString bound = BoundPath(path);
    if (!bound.IsEmpty()) GetItem()->SetPropertyValueByPath(bound, value);
}

void TwItemFormularContent::FocusLeft(const gui::Window& source) {
    if (closing_) return;
    FmxControl* control = list_.FindByWindow(source);
    // Focus moving between inner windows of one control does not count as leaving it.
    if (control != nullptr && !control->PeekWindow().ContainsFocus()) ControlChanged(*control);
    if (!window_.ContainsFocus()) StorePages();
    (void)GetForm().StoreItemOrTell();
}

void TwItemFormularContent::WindowHandler::OnResize() {
    if (owner_.top_ == nullptr || !owner_.top_->IsRecordSound()) return;
    const gui::Size size = owner_.window_.GetOutputSize();
    owner_.top_->SetPosSize(false, 0, size.width);
    owner_.top_->SetPosSize(true, 0, size.height);
}

bool TwItemFormularContent::WindowHandler::OnEvent(const gui::Event& event) {
    // A focus loss of the content window itself names no control and is ignored.
    if (event.kind == gui::EventKind::kFocusOut && event.source != owner_.window_) owner_.FocusLeft(event.source);
    return false;
}
