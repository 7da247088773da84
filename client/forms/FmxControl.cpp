/*
 * Gives a control its record data, cached sizes, placement, lazily made window and help path.
 * Construction enters the control in the form's list and destruction takes it off, so the list
 * must outlive its controls. Layout asks for the sizes and then calls SetPosSize, across before
 * down, because the base moves the window on the down call with the x and width stored earlier.
 * GetWindow is where the window is made and stored, and placing, enabling and companions all go
 * through it.
 */
#include "client/forms/FmxControl.h"

#include "client/forms/FmxControlList.h"
#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxRecordReader.h"

namespace {

enum SizeSlot { kMin = 0, kMax = 1, kPref = 2 };

// The slots for across come first, then those for down: the maximum down is 1 + 3 = 4.
size_t CacheIndex(SizeSlot slot, bool vertical) {
    return static_cast<size_t>(slot) + (vertical ? 3 : 0);
}

TwResId WithType(const TwResId& id, uint16_t defaultType) {
    TwResId out = id;
    if (out.type == TwResId::kTypeNotGiven) out.type = defaultType;
    return out;
}

}  // namespace

FmxControl::FmxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
                       uint16_t defaultType)
    : parent_(parent), list_(&list), handler_(handler), resId_(WithType(id, defaultType)) {
    list_->Add(this);
}

FmxControl::FmxControl(FmxControl* parent, FmxControlList& list) : parent_(parent), list_(&list), resId_(0) {
    list_->Add(this);
}

FmxControl::~FmxControl() {
    list_->Remove(this);
}

// The reader can fail on opening, which skips readParts, or while the parts are read, so it is
// asked again afterwards. Fields read before a failure keep their new values; IsRecordSound tells
// the creator to drop the control.
bool FmxControl::ReadRecord(const std::function<void(FmxRecordReader&)>& readParts) {
    FmxRecordReader reader(resId_, resId_.type);
    if (!reader.Failed()) readParts(reader);
    recordSound_ = !reader.Failed();
    return recordSound_;
}

// Each flag bit says whether its field is present, and the fields follow one another in bit order.
// Reordering these lines would make every later read start at the wrong place. A field that is
// absent keeps its default.
void FmxControl::ReadControlPart(FmxRecordReader& r) {
    const uint16_t flags = r.Flags();
    if (flags & 0x0001) minSize_[0] = r.Size32(false);
    if (flags & 0x0002) maxSize_[0] = r.Size32(false);
    if (flags & 0x0004) prefSize_[0] = r.Size32(false);
    if (flags & 0x0008) minSize_[1] = r.Size32(true);
    if (flags & 0x0010) maxSize_[1] = r.Size32(true);
    if (flags & 0x0020) prefSize_[1] = r.Size32(true);
    if (flags & 0x0040) helpIdWanted_ = r.Flag();
    if (flags & 0x0080) hidden_ = r.Flag();
    if (flags & 0x0100) {
        recordText_ = r.Text();
        // The name ends at the first bar while recordText_ keeps everything: "City|x" gives the
        // name "City", and the help path still uses "City|x".
        const int32_t bar = recordText_.Find(u'|');
        name_ = bar == binding::UString::kNotFound ? recordText_ : recordText_.Copy(0, bar);
    }
    if (flags & 0x0200) {
        tableCell_ = r.Child(this, *list_, handler_);
        if (tableCell_ != nullptr && !tableCell_->IsKindOf(FmxTypeTag::kCell)) {
            // Destroying the cell also takes it off the control list, which it joined when it was
            // constructed.
            tableCell_.reset();
            r.Fail("the table cell record of a control is no cell");
        }
    }
    if (flags & 0x0400) companions_ = r.TextList();
    if (flags & 0x0800) enabledWhenChecked_ = r.TextList();
    if (flags & 0x1000) enabledWhenUnchecked_ = r.TextList();
    if (flags & 0x2000) disabled_ = r.Flag();
    if (flags & 0x4000) reserved_ = r.Flag();
    if (flags & 0x8000) helpPathMember_ = r.Flag();
}

// Leaves the cached sizes alone, so a size already asked for stays in force until ClearSizeCaches
// is called.
void FmxControl::SetRecordSizes(bool vertical, int32_t minimum, int32_t maximum, int32_t preferred) {
    minSize_[vertical] = minimum;
    maxSize_[vertical] = maximum;
    prefSize_[vertical] = preferred;
}

// A separate flag marks the slot as filled, because any number, 0 included, can be a valid size.
int32_t FmxControl::GetMinSize(bool vertical) {
    const size_t i = CacheIndex(kMin, vertical);
    if (!cached_[i]) {
        cache_[i] = CalcMinSize(vertical);
        cached_[i] = true;
    }
    return cache_[i];
}

int32_t FmxControl::GetMaxSize(bool vertical) {
    const size_t i = CacheIndex(kMax, vertical);
    if (!cached_[i]) {
        cache_[i] = CalcMaxSize(vertical);
        cached_[i] = true;
    }
    return cache_[i];
}

int32_t FmxControl::GetPrefSize(bool vertical) {
    const size_t i = CacheIndex(kPref, vertical);
    if (!cached_[i]) {
        cache_[i] = CalcPrefSize(vertical);
        cached_[i] = true;
    }
    return cache_[i];
}

int32_t FmxControl::CalcPrefSize(bool vertical) {
    return prefSize_[vertical];
}

// An unset minimum counts as 0, while an unset maximum or preferred size is passed on as kUnset.
int32_t FmxControl::CalcMinSize(bool vertical) {
    return minSize_[vertical] == kUnset ? 0 : minSize_[vertical];
}

int32_t FmxControl::CalcMaxSize(bool vertical) {
    return maxSize_[vertical];
}

void FmxControl::SetPosSize(bool vertical, int32_t pos, int32_t size) {
    if (vertical) {
        placedY_ = pos;
        placedHeight_ = size;
    } else {
        placedX_ = pos;
        placedWidth_ = size;
    }
    PlaceWindow(vertical, pos, size);
}

void FmxControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    // The across call comes first and has already stored placedX_ and placedWidth_, so one move on
    // the down call sets the whole rectangle.
    if (!vertical) return;
    if (window_.IsEmpty() && hidden_) return;  // a hidden control gets no window from layout
    gui::Window w = GetWindow(true);
    if (w.IsEmpty()) return;
    const gui::Point at = w.GetPos();
    const gui::Size now = w.GetSize();
    if (at.x != placedX_ || at.y != pos || now.width != placedWidth_ || now.height != size) {
        w.SetPosSize(placedX_, pos, placedWidth_, size);
    }
    w.Show(!hidden_);
    // Placing can disable but does not enable, so a new layout leaves a window disabled that was
    // switched off elsewhere.
    if (disabled_) w.Enable(false);
}

// When creation gives an empty window nothing is stored, and the next call with create set tries
// again. Name and help id are set once, right after creation; a later SetName does not reach the
// window.
gui::Window FmxControl::GetWindow(bool create) {
    if (window_.IsEmpty() && create) {
        window_ = CreateWindow();
        if (!window_.IsEmpty()) {
            if (!name_.IsEmpty()) window_.SetName(name_.ToBytes(binding::UString::kCharsetUtf8));
            if (helpIdWanted_) {
                const binding::UString path = GetHelpPath();
                if (!path.IsEmpty()) {
                    FmxFormServices* services = FmxFormServices::Get();
                    window_.SetHelpId(services != nullptr ? services->LookupHelpId(path) : 0);
                }
            }
        }
    }
    return window_;
}

void FmxControl::CreateWindows() {
    GetWindow(true);
    for (const auto& name : companions_) {
        // The resource compiler refuses a companion name no control of the
        // form has, so a miss here is a damaged record: it costs one window.
        if (FmxControl* companion = list_->Find(name, nullptr)) companion->GetWindow(true);
    }
}

void FmxControl::SetValue(FmxValueBinding& /*binding*/, const TwValueHolder& /*value*/) {}

TwValueHolder FmxControl::GetValue(FmxValueBinding& /*binding*/) {
    return TwValueHolder();
}

void FmxControl::Enable(bool enable) {
    GetWindow(true).Enable(enable);
}

// Climbs the parents until one has a given window; an empty window results when none has.
gui::Window FmxControl::GetParentWindow() {
    if (!givenParentWindow_.IsEmpty()) return givenParentWindow_;
    return parent_ != nullptr ? parent_->GetParentWindow() : gui::Window();
}

binding::UString FmxControl::GetHelpPath() const {
    if (parent_ == nullptr) return recordText_;
    binding::UString path;
    if (!recordText_.IsEmpty()) path = GetClassName() + binding::UString(u"(") + recordText_ + binding::UString(u")");
    // Walks upwards and puts each text in front. With a root "Form", a help path member "Page" and
    // a check box "Color" this gives "Form/Page/FmxCheckBoxControl(Color)". Without a record text
    // the path ends in "/".
    for (const FmxControl* a = parent_; a != nullptr; a = a->parent_) {
        if (a->parent_ == nullptr || a->helpPathMember_) path = a->recordText_ + binding::UString(u"/") + path;
    }
    return path;
}

// All direct children are compared before any is searched inside, so a nearer match wins over a
// deeper one in an earlier branch. Among equals the last child wins.
FmxControl* FmxControl::FindChild(const binding::UString& name) const {
    for (int i = GetChildCount() - 1; i >= 0; --i) {
        FmxControl* child = GetChild(i);
        if (child != nullptr && child->name_ == name) return child;
    }
    for (int i = GetChildCount() - 1; i >= 0; --i) {
        FmxControl* child = GetChild(i);
        if (child == nullptr) continue;
        if (FmxControl* found = child->FindChild(name)) return found;
    }
    return nullptr;
}
