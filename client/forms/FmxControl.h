// The base of every control of a form: the sizes of its record's control
// part, the position and size layout gave it, its window (made lazily),
// its name and record text, its place in the control tree and in the
// form's control list, and the help id of its window.
//
// Sizes and positions are pixels; a direction flag picks the axis (false
// across: x and width; true down: y and height). kUnset marks a record size
// that was not given; as a maximum it means unlimited. Each of the three
// size requests is computed once per direction and then cached.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/ustring.h"
#include "platform/gui/window.h"

class FmxControlHandler;
class FmxControlList;
class FmxRecordReader;
class FmxValueBinding;

// One tag per control class; IsKindOf walks a class's chain of them.
enum class FmxTypeTag : uint16_t {
    kControl,
    kControlControl,
    kCell,
    kTopWindow,
    kGroupBox,
    kTabPage,
    kTable,
    kHTab,
    kZOrder,
    kVToolBox,
    kTabControl,
    kFixedText,
    kEdit,
    kPushButton,
    kCheckBox,
    kRadioButton,
    kListBox,
    kComboBox,
    kDate,
    kTime,
    kEditEngine,
    kFixedLine,
    kGeneric,
    kNumeric,
    kFixedImage,
    kImageButton,
    kTest,  // reserved for test controls
};

class FmxControl {
public:
    static constexpr int32_t kUnset = 0x7fff;
    // The control base's own default record type.
    static constexpr uint16_t kDefaultType = 400;

    virtual ~FmxControl();
    FmxControl(const FmxControl&) = delete;
    FmxControl& operator=(const FmxControl&) = delete;

    // Cached results of CalcMinSize, CalcMaxSize, CalcPrefSize.
    int32_t GetMinSize(bool vertical);
    int32_t GetMaxSize(bool vertical);
    int32_t GetPrefSize(bool vertical);

    virtual int32_t CalcPrefSize(bool vertical);
    virtual int32_t CalcMinSize(bool vertical);
    virtual int32_t CalcMaxSize(bool vertical);
    // Moves the window; the base acts on the vertical call only.
    virtual void PlaceWindow(bool vertical, int32_t pos, int32_t size);
    virtual FmxTypeTag GetTypeId() const { return FmxTypeTag::kControl; }
    virtual bool IsKindOf(FmxTypeTag tag) const { return tag == FmxTypeTag::kControl; }
    virtual bool IsChecked() const { return false; }
    virtual binding::UString GetClassName() const = 0;
    // Stores the position and size of the direction, then PlaceWindow.
    virtual void SetPosSize(bool vertical, int32_t pos, int32_t size);
    // The control's window, then its companions' windows.
    virtual void CreateWindows();
    virtual gui::Window CreateWindow() { return gui::Window(); }
    virtual void SetValue(FmxValueBinding& binding, const TwValueHolder& value);
    virtual TwValueHolder GetValue(FmxValueBinding& binding);
    // Makes the window if needed and enables or disables it with its children.
    virtual void Enable(bool enable);
    // Where this control's window is made: the given parent window, else the
    // parent control's.
    virtual gui::Window GetParentWindow();
    virtual int GetChildCount() const { return 0; }
    virtual FmxControl* GetChild(int /*index*/) const { return nullptr; }

    // The window; made (and given its name and help id) when create is set.
    gui::Window GetWindow(bool create);
    gui::Window PeekWindow() const { return window_; }
    // The help key: ancestors' texts (the root's and those of help path
    // members) each followed by "/", then class name "(" record text ")".
    binding::UString GetHelpPath() const;
    // A descendant called name: first the children, last to first, then inside each.
    FmxControl* FindChild(const binding::UString& name) const;

    const binding::UString& GetName() const { return name_; }
    void SetName(const binding::UString& name) { name_ = name; }
    const binding::UString& GetRecordText() const { return recordText_; }
    FmxControl* GetParent() const { return parent_; }
    void SetParent(FmxControl* parent) { parent_ = parent; }
    FmxControlList& GetControlList() const { return *list_; }
    FmxControlHandler* GetHandler() const { return handler_; }
    void SetGivenParentWindow(const gui::Window& window) { givenParentWindow_ = window; }

    bool IsHidden() const { return hidden_; }
    void SetHidden(bool hidden) { hidden_ = hidden; }
    bool IsDisabled() const { return disabled_; }
    void SetDisabled(bool disabled) { disabled_ = disabled; }
    bool WantsHelpId() const { return helpIdWanted_; }
    void SetWantsHelpId(bool wanted) { helpIdWanted_ = wanted; }
    bool IsReserved() const { return reserved_; }
    void SetReserved(bool reserved) { reserved_ = reserved; }
    bool IsHelpPathMember() const { return helpPathMember_; }

    // The record's sizes (kUnset when not given).
    int32_t GetRecordMin(bool vertical) const { return minSize_[vertical]; }
    int32_t GetRecordMax(bool vertical) const { return maxSize_[vertical]; }
    int32_t GetRecordPref(bool vertical) const { return prefSize_[vertical]; }
    void SetRecordSizes(bool vertical, int32_t minimum, int32_t maximum, int32_t preferred);

    int32_t GetPlacedPos(bool vertical) const { return vertical ? placedY_ : placedX_; }
    int32_t GetPlacedSize(bool vertical) const { return vertical ? placedHeight_ : placedWidth_; }

    // The cell built from the record's table-cell record; a table takes it.
    FmxControl* GetTableCell() const { return tableCell_.get(); }
    std::unique_ptr<FmxControl> TakeTableCell() { return std::move(tableCell_); }

    const std::vector<binding::UString>& GetCompanionNames() const { return companions_; }
    const std::vector<binding::UString>& GetEnabledWhenChecked() const { return enabledWhenChecked_; }
    const std::vector<binding::UString>& GetEnabledWhenUnchecked() const { return enabledWhenUnchecked_; }

    // True when the control's record (and every record inside it) was read
    // whole; a creator drops a control whose record was damaged.
    bool IsRecordSound() const { return recordSound_; }

protected:
    // From a record: a resource type of 256 becomes defaultType, then the
    // control joins the list. Concrete classes read the record in their
    // constructor through ReadRecord.
    FmxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler, const TwResId& id,
               uint16_t defaultType);
    // Without a record (cells a table makes itself).
    FmxControl(FmxControl* parent, FmxControlList& list);

    // Makes the record current and runs readParts on it; false (and the
    // control unsound) when the record is damaged or missing.
    bool ReadRecord(const std::function<void(FmxRecordReader&)>& readParts);
    // The control part.
    void ReadControlPart(FmxRecordReader& reader);

    const TwResId& GetResId() const { return resId_; }
    // Forgets every cached size.
    void ClearSizeCaches() { cached_.fill(false); }

private:
    int32_t placedWidth_ = 0;
    int32_t placedHeight_ = 0;
    int32_t placedX_ = 0;
    int32_t placedY_ = 0;
    std::array<int32_t, 2> minSize_{kUnset, kUnset};  // indexed by the direction flag
    std::array<int32_t, 2> maxSize_{kUnset, kUnset};
    std::array<int32_t, 2> prefSize_{kUnset, kUnset};
    std::array<int32_t, 6> cache_{};  // min, max, pref across; then down
    std::array<bool, 6> cached_{};
    bool hidden_ = false;
    bool disabled_ = false;
    bool helpIdWanted_ = false;
    bool reserved_ = false;
    bool helpPathMember_ = false;
    bool recordSound_ = true;
    binding::UString name_;
    binding::UString recordText_;
    FmxControl* parent_ = nullptr;
    gui::Window givenParentWindow_;
    gui::Window window_;  // not deleted here: classes that make windows destroy them
    std::unique_ptr<FmxControl> tableCell_;
    std::vector<binding::UString> companions_;
    std::vector<binding::UString> enabledWhenChecked_;
    std::vector<binding::UString> enabledWhenUnchecked_;
    FmxControlList* list_ = nullptr;
    FmxControlHandler* handler_ = nullptr;
    TwResId resId_;
};
