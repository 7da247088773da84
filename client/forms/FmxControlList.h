// The controls of one form in the order they were registered (a container
// before its children, children in record order), found by name or window,
// and the form's value translator. The list points at the controls (their
// containers own them) and owns the translator. Values move between the
// controls and the data object by each control's name, a dotted property
// path; names that are empty or begin with "!" take no part.
#pragma once

#include <memory>
#include <vector>

#include "client/forms/TwPropertyValueTranslator.h"
#include "platform/binding/ustring.h"
#include "platform/gui/window.h"

class FmxControl;
class FmxValueBinding;

class FmxControlList {
public:
    FmxControlList();
    ~FmxControlList();
    FmxControlList(const FmxControlList&) = delete;
    FmxControlList& operator=(const FmxControlList&) = delete;

    void Add(FmxControl* control);
    // Removes the last occurrence; nothing when absent.
    void Remove(FmxControl* control);
    // Without start: the newest control called name. With start: the newest
    // one registered before start (null when start is not in the list).
    FmxControl* Find(const binding::UString& name, const FmxControl* start) const;
    // The newest control whose existing window is window or holds it.
    FmxControl* FindByWindow(const gui::Window& window) const;
    void LoadValues(FmxValueBinding& binding);
    void StoreValues(FmxValueBinding& binding);
    // Enables every control of each name, and along their checked and
    // unchecked name lists as their checked state says.
    void EnableNamed(const std::vector<binding::UString>& names, bool enable);
    // Every control of the name, newest first, without their name lists.
    void EnableByName(const binding::UString& name, bool enable);

    size_t GetCount() const { return controls_.size(); }
    FmxControl* Get(size_t index) const { return index < controls_.size() ? controls_[index] : nullptr; }
    TwPropertyValueTranslator& GetTranslator() { return *translator_; }

    // Name lists that lead back to themselves are followed this deep only.
    static constexpr int kMaxEnableDepth = 32;

private:
    static bool TakesPart(const FmxControl& control);

    void EnableNamedAt(const std::vector<binding::UString>& names, bool enable, int depth);

    std::vector<FmxControl*> controls_;
    std::unique_ptr<TwPropertyValueTranslator> translator_;
};
