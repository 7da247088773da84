/*
 * Works out the sizes a cell needs around its single content control and places that content in
 * the room the cell is given. Sizes come up from the content through the Calc methods, where a
 * size set in the record goes first, except that a scrolled cell's minimum is 0. Positions go down
 * through PlaceWindow to PlaceContent, one direction per call. A scrolled cell puts a scroll
 * window in between and places both directions in the vertical call, so the horizontal position
 * must be known by then.
 */
#include "client/forms/FmxCellControl.h"

#include <algorithm>
#include <limits>

#include "client/forms/FmxFormServices.h"
#include "client/forms/FmxRecordReader.h"
#include "client/forms/TwScrollWindow.h"

namespace {

constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();

// Sums are formed in 64 bits and brought back here, so one that is too large stops at the limit
// instead of wrapping.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), kLargest));
}

}  // namespace

FmxCellControl::FmxCellControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                               const TwResId& id, uint16_t defaultType)
    : FmxControl(parent, list, handler, id, defaultType) {}

FmxCellControl::FmxCellControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                               const TwResId& id, bool readNow)
    : FmxCellControl(parent, list, handler, id, kType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            ReadCellPart(r);
        });
    }
}

FmxCellControl::FmxCellControl(FmxControl* parent, FmxControlList& list) : FmxControl(parent, list) {}

FmxCellControl::~FmxCellControl() = default;

// Fields are read in the order they lie in the record, so these lines must not be rearranged. A
// field whose flag bit is off keeps its default. In the arrays index 0 is horizontal and 1
// vertical.
void FmxCellControl::ReadCellPart(FmxRecordReader& r) {
    const uint16_t flags = r.Flags();
    if (flags & 0x0001) content_ = r.Child(this, GetControlList(), GetHandler());
    if (flags & 0x0002) align_[0] = r.Word();
    if (flags & 0x0004) align_[1] = r.Word();
    // Margins come vertical first, unlike the alignment and growth around them.
    if (flags & 0x0008) lead_[1] = r.Size16(true);
    if (flags & 0x0010) trail_[1] = r.Size16(true);
    if (flags & 0x0020) lead_[0] = r.Size16(false);
    if (flags & 0x0040) trail_[0] = r.Size16(false);
    if (flags & 0x0080) growth_[0] = r.Word();
    if (flags & 0x0100) growth_[1] = r.Word();
    if (flags & 0x0200) cellReserved_ = r.Flag();
    if (flags & 0x0400) columnSpan_ = r.Word();
    if (flags & 0x0800) rowSpan_ = r.Word();
    if (flags & 0x1000) limit_[0] = r.Flag();
    if (flags & 0x2000) limit_[1] = r.Flag();
    // One value for both directions; read after the single limits, it overrides them.
    if (flags & 0x4000) limit_[0] = limit_[1] = r.Flag();
    if (flags & 0x8000) scrolled_ = r.Flag();
    if (columnSpan_ == 0 || rowSpan_ == 0) r.Fail("a cell spans no column or no row");
    // A scrolled cell may be larger or smaller than its content, so no maximum is derived from the
    // content.
    if (scrolled_) limit_ = {false, false};
}

void FmxCellControl::SetContent(std::unique_ptr<FmxControl> content) {
    content_ = std::move(content);
    if (content_ != nullptr) content_->SetParent(this);
}

void FmxCellControl::SetMargins(bool vertical, int32_t leading, int32_t trailing) {
    lead_[vertical] = leading;
    trail_[vertical] = trailing;
}

void FmxCellControl::SetScrolled(bool scrolled) {
    scrolled_ = scrolled;
    if (scrolled_) limit_ = {false, false};
}

int32_t FmxCellControl::AddMargins(int32_t size, bool vertical) const {
    const int32_t a = lead_[vertical], b = trail_[vertical];
    for (int32_t v : {size, a, b}) {
        // An unset or unbounded part leaves the sum unset; adding a margin to kLargest would only
        // clamp to a figure that looks like a real size.
        if (v == kUnset || v == kLargest) return kUnset;
    }
    return Clamp32(int64_t{size} + a + b);
}

int32_t FmxCellControl::CalcPrefSize(bool vertical) {
    if (GetRecordPref(vertical) != kUnset) return GetRecordPref(vertical);
    return content_ != nullptr ? AddMargins(content_->GetPrefSize(vertical), vertical) : 0;
}

int32_t FmxCellControl::UnscrolledMinSize(bool vertical) {
    if (GetRecordMin(vertical) != kUnset) return GetRecordMin(vertical);
    return content_ != nullptr ? AddMargins(content_->GetMinSize(vertical), vertical) : 0;
}

int32_t FmxCellControl::CalcMinSize(bool vertical) {
    return scrolled_ ? 0 : UnscrolledMinSize(vertical);
}

int32_t FmxCellControl::CalcMaxSize(bool vertical) {
    if (GetRecordMax(vertical) != kUnset) return GetRecordMax(vertical);
    if (!limit_[vertical]) return kUnset;
    if (growth_[vertical] == 0 && content_ != nullptr) return content_->GetPrefSize(vertical);
    if (content_ == nullptr) return 0;
    int64_t m = content_->GetMaxSize(vertical);
    // The content takes only a share of the extra room, so the cell may be larger: a content
    // maximum of 200 at growth 50 gives 400 before margins. At growth 100 or less kLargest is
    // still kLargest after the clamp, and AddMargins makes it kUnset.
    if (m != kUnset) m = m * 100 / growth_[vertical];  // growth is not 0 here
    return AddMargins(Clamp32(m), vertical);
}

void FmxCellControl::PlaceContent(bool vertical, int32_t pos, int32_t size) {
    if (content_ == nullptr) return;
    const int64_t c = content_->GetPrefSize(vertical);
    const int64_t a = lead_[vertical], b = trail_[vertical];
    const int64_t e = int64_t{size} - a - b;
    // Size 200 with margins of 10 leaves e = 180; a preferred 100 at growth 50 becomes 100 + 80 *
    // 50 / 100 = 140. From pos 0 it then starts at 10, at 50 for end alignment, or at 30 when
    // centred.
    int64_t s = e - c >= 1 ? c + (e - c) * growth_[vertical] / 100 : c;
    // Content that prefers more than the room, or has a growth above 100, is cut back to stay
    // inside the margins.
    s = std::min(s, e);
    s = std::min<int64_t>(s, content_->GetMaxSize(vertical));
    int64_t p = pos + a;  // codes other than end and centre place at the start
    if (align_[vertical] == kAlignEnd) p = int64_t{pos} + size - s - b;
    if (align_[vertical] == kAlignCentre) p = pos + a + (int64_t{size} - a - b - s) / 2;
    content_->SetPosSize(vertical, Clamp32(p), Clamp32(s));
}

void FmxCellControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    if (!scrolled_) {
        PlaceContent(vertical, pos, size);
        return;
    }
    // The scroll window is sized in both directions at once, so the horizontal call does nothing
    // and the vertical one picks up the horizontal place already recorded.
    if (!vertical) return;
    gui::Window w = GetWindow(true);
    if (scrollWindow_ == nullptr || w.IsEmpty()) return;
    const int32_t minWidth = UnscrolledMinSize(false);
    const int32_t minHeight = UnscrolledMinSize(true);
    scrollWindow_->SetContentSize({minWidth, minHeight}, false);
    w.SetPosSize(GetPlacedPos(false), pos, GetPlacedSize(false), size);
    scrollWindow_->Resize();
    // Read only after the window has its new size and Resize has run, so that the content is
    // placed for the current scroll state.
    const gui::Point origin = scrollWindow_->GetOrigin();
    const gui::Size client = scrollWindow_->GetClientWindow().GetSize();
    // The content never gets less than its minimum: with a minimum of 300, a client width of 200
    // leaves 300 to scroll, while 400 is filled.
    PlaceContent(false, origin.x, std::max(minWidth, client.width));
    PlaceContent(true, origin.y, std::max(minHeight, client.height));
    w.Show(!IsHidden());
}

void FmxCellControl::OnScrolled() {
    if (content_ == nullptr || scrollWindow_ == nullptr) return;
    for (bool vertical : {false, true}) {
        // Moves the content against the scrolling and keeps its size: a delta of 30 takes it from
        // 0 to -30.
        content_->SetPosSize(vertical, content_->GetPlacedPos(vertical) - scrollWindow_->GetScrollDelta(vertical),
                             content_->GetPlacedSize(vertical));
    }
}

void FmxCellControl::CreateWindows() {
    if (content_ != nullptr) content_->CreateWindows();
}

gui::Window FmxCellControl::CreateWindow() {
    if (!scrolled_) return gui::Window();
    // The base version is named on purpose: this class's override returns the client window of the
    // very scroll window being made here.
    scrollWindow_ = std::make_unique<TwScrollWindow>(FmxControl::GetParentWindow(), 0,
                                                     TwScrollWindow::kMoveChildren | 0x1);
    scrollWindow_->SetScrollLink([this](TwScrollWindow&) { OnScrolled(); });
    return scrollWindow_->GetWindow();
}

gui::Window FmxCellControl::GetParentWindow() {
    if (!scrolled_) return FmxControl::GetParentWindow();
    // Called for its effect: it has CreateWindow make the scroll window if there is none yet, so
    // that the content's windows can go below its client window.
    GetWindow(true);
    return scrollWindow_ != nullptr ? scrollWindow_->GetClientWindow() : gui::Window();
}
