/*
 * Stacks child controls in one area and places only the current one. Children come from the
 * control's record or through AddChild, and the first one added becomes current. Sizes are worked
 * out over all children, shown or not, so the space the stack asks for does not depend on which
 * child is current. ShowChild hides the old child, then repeats the stack's own last placement so
 * that the new one receives it.
 */
#include "client/forms/FmxZOrderControl.h"

#include <algorithm>
#include <limits>

#include "client/forms/FmxRecordReader.h"

FmxZOrderControl::FmxZOrderControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                   const TwResId& id, bool readNow)
    : FmxControl(parent, list, handler, id, kType) {
    if (readNow) {
        ReadRecord([this](FmxRecordReader& r) {
            ReadControlPart(r);
            // Without this flag bit no child count is read and the stack stays empty.
            if ((r.Flags() & 0x0001) == 0) return;
            const uint16_t n = r.Count(FmxRecordReader::kHeaderSize);
            for (uint16_t i = 0; i < n && !r.Failed(); ++i) {
                std::unique_ptr<FmxControl> child = r.Child(this, GetControlList(), GetHandler());
                if (r.Failed()) return;
                // A null child without a reader failure would otherwise pass unnoticed, so the
                // record is failed here. Children added before this point stay in the stack.
                if (child == nullptr) {
                    r.Fail("a z-order child record has a type no creator is registered for");
                    return;
                }
                AddChild(std::move(child));
            }
        });
    }
}

FmxZOrderControl::~FmxZOrderControl() = default;

void FmxZOrderControl::AddChild(std::unique_ptr<FmxControl> child) {
    child->SetParent(this);
    // current_ does not own its child. It stays valid when children_ grows, as the vector moves
    // the pointers and not the controls.
    if (current_ == nullptr) current_ = child.get();
    children_.push_back(std::move(child));
}

FmxControl* FmxZOrderControl::GetChild(int index) const {
    return index >= 0 && static_cast<size_t>(index) < children_.size() ? children_[static_cast<size_t>(index)].get()
                                                                        : nullptr;
}

int32_t FmxZOrderControl::CalcPrefSize(bool vertical) {
    // A size given in the record wins, and the children are then not asked at all.
    if (GetRecordPref(vertical) != kUnset) return GetRecordPref(vertical);
    int32_t size = 0;
    for (const auto& child : children_) size = std::max(size, child->GetPrefSize(vertical));
    return size;
}

int32_t FmxZOrderControl::CalcMinSize(bool vertical) {
    if (GetRecordMin(vertical) != kUnset) return GetRecordMin(vertical);
    int32_t size = 0;
    for (const auto& child : children_) size = std::max(size, child->GetMinSize(vertical));
    return size;
}

int32_t FmxZOrderControl::CalcMaxSize(bool vertical) {
    if (GetRecordMax(vertical) != kUnset) return GetRecordMax(vertical);
    // Starting from the largest value leaves an empty stack unlimited; children with maxima 300
    // and 200 give 200.
    int32_t size = std::numeric_limits<int32_t>::max();
    for (const auto& child : children_) size = std::min(size, child->GetMaxSize(vertical));
    return size;
}

void FmxZOrderControl::PlaceWindow(bool vertical, int32_t pos, int32_t size) {
    if (current_ != nullptr) current_->SetPosSize(vertical, pos, size);
}

void FmxZOrderControl::CreateWindows() {
    for (const auto& child : children_) child->CreateWindows();
}

void FmxZOrderControl::ShowChild(FmxControl* child) {
    if (child == nullptr) return;
    if (current_ != nullptr) current_->GetWindow(true).Show(false);
    current_ = child;
    SetPosSize(false, GetPlacedPos(false), GetPlacedSize(false));
    SetPosSize(true, GetPlacedPos(true), GetPlacedSize(true));
}

void FmxZOrderControl::ShowChildByName(const binding::UString& name) {
    if (current_ != nullptr && current_->GetName() == name) return;
    // Searched from the back, so among children of the same name the one added last is shown.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if ((*it)->GetName() == name) {
            ShowChild(it->get());
            return;
        }
    }
}
