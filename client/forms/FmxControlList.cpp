/*
 * Keeps a form's controls in registration order and walks them from newest to oldest. Name lookup,
 * value transfer and enabling all build on that order, and a search can be resumed from a control
 * found earlier to reach others of the same name. Controls enter and leave through their base
 * constructor and destructor, so the pointers stay valid as long as the list exists.
 */
#include "client/forms/FmxControlList.h"

#include <algorithm>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxValueBinding.h"
#include "core/values/TwOptionalType.h"

FmxControlList::FmxControlList() : translator_(std::make_unique<TwPropertyValueTranslator>()) {}

FmxControlList::~FmxControlList() = default;

void FmxControlList::Add(FmxControl* control) {
    controls_.push_back(control);
}

void FmxControlList::Remove(FmxControl* control) {
    const auto it = std::find(controls_.rbegin(), controls_.rend(), control);
    // A reverse iterator's base is one element further on, so it is advanced first to erase the
    // match itself.
    if (it != controls_.rend()) controls_.erase(std::next(it).base());
}

FmxControl* FmxControlList::Find(const binding::UString& name, const FmxControl* start) const {
    size_t end = controls_.size();
    if (start != nullptr) {
        const auto it = std::find(controls_.rbegin(), controls_.rend(), start);
        if (it == controls_.rend()) return nullptr;
        // Turns the reverse position back into an index: with five controls and start at index 3,
        // rend - it is 4, end is 3, and the search begins at index 2.
        end = static_cast<size_t>(controls_.rend() - it) - 1;
    }
    for (size_t i = end; i-- > 0;) {
        if (controls_[i]->GetName() == name) return controls_[i];
    }
    return nullptr;
}

FmxControl* FmxControlList::FindByWindow(const gui::Window& window) const {
    if (window.IsEmpty()) return nullptr;
    // Children register after their container, so going backwards finds the inner control before
    // the one around it.
    for (size_t i = controls_.size(); i-- > 0;) {
        const gui::Window own = controls_[i]->PeekWindow();
        if (!own.IsEmpty() && own.IsDescendant(window)) return controls_[i];
    }
    return nullptr;
}

bool FmxControlList::TakesPart(const FmxControl& control) {
    const binding::UString& name = control.GetName();
    return !name.IsEmpty() && name.At(0) != u'!';
}

void FmxControlList::LoadValues(FmxValueBinding& binding) {
    for (size_t i = controls_.size(); i-- > 0;) {
        FmxControl& control = *controls_[i];
        if (!TakesPart(control)) continue;
        TwValueHolder read;
        binding.GetValue(control.GetName(), read);
        TwValueHolder value;
        UnwrapOptional(read, value);
        control.SetValue(binding, value);
    }
}

void FmxControlList::StoreValues(FmxValueBinding& binding) {
    for (size_t i = controls_.size(); i-- > 0;) {
        FmxControl& control = *controls_[i];
        if (!TakesPart(control)) continue;
        binding.SetValue(control.GetName(), control.GetValue(binding));
    }
}

void FmxControlList::EnableNamed(const std::vector<binding::UString>& names, bool enable) {
    EnableNamedAt(names, enable, 0);
}

// A listed control's own dependents are enabled only if it is itself being enabled and its checked
// state agrees; when enable is false, both its lists are disabled. The control's own Enable comes
// last, so it wins if a nested list names the same control. The depth limit ends lists that form a
// circle.
void FmxControlList::EnableNamedAt(const std::vector<binding::UString>& names, bool enable, int depth) {
    if (depth > kMaxEnableDepth) return;
    for (size_t n = names.size(); n-- > 0;) {
        for (FmxControl* c = Find(names[n], nullptr); c != nullptr; c = Find(names[n], c)) {
            if (!c->GetEnabledWhenChecked().empty()) EnableNamedAt(c->GetEnabledWhenChecked(), enable && c->IsChecked(), depth + 1);
            if (!c->GetEnabledWhenUnchecked().empty())
                EnableNamedAt(c->GetEnabledWhenUnchecked(), enable && !c->IsChecked(), depth + 1);
            c->Enable(enable);
        }
    }
}

void FmxControlList::EnableByName(const binding::UString& name, bool enable) {
    for (FmxControl* c = Find(name, nullptr); c != nullptr; c = Find(name, c)) c->Enable(enable);
}
