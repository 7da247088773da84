/*
 * Reads and writes the general part of a property dialog through controls found by name, and
 * carries the title between them and the node. Bind must come first, because the other methods
 * reach their controls through its container. A control the form lacks gives an empty window:
 * writing to it does nothing and reading gives empty text. Exceptions from the node are caught
 * here, so a title that cannot be read or set does not end the dialog.
 */
#include "client/explorer/TwGeneralPropertiesBlock.h"

#include "client/forms/FmxControl.h"
#include "client/session/PostMessageBox.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwResId.h"
#include "platform/binding/exceptions.h"
#include "platform/gui/image.h"
#include "platform/gui/message_box.h"
#include "platform/tools/diagnostics.h"

namespace {

using binding::UString;

constexpr char16_t kName[] = u"!Name";
constexpr char16_t kImage[] = u"!Image";
constexpr const auto& kTitle = item_names::kTitle;

struct RowLabel {
    uint16_t row;
    const char16_t* label;
};
// A new row flag needs its label here, or Bind cannot blank it.
constexpr RowLabel kRowLabels[] = {
    {TwGeneralPropertiesBlock::kRowType, u"!FixedText_Type"},
    {TwGeneralPropertiesBlock::kRowLocation, u"!FixedText_Location"},
    {TwGeneralPropertiesBlock::kRowContent, u"!FixedText_Content"},
};

}  // namespace

UString GetNodeTitle(const TwGeneralPropertiesBlock::NodeRef& node) {
    UString title;
    // Empty also stands for no node and for a title that could not be read; callers cannot tell
    // these apart.
    if (node.get() == nullptr) return title;
    try {
        (void)node->GetPropertyValue(UString(kTitle)).GetString(title);
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "explorer", std::string("node title unreadable: ") + e.what());
    }
    return title;
}

void TwGeneralPropertiesBlock::Bind(uint16_t rows, FmxControl* container) {
    rows_ = rows;
    // Only the pointer is kept, so the container has to outlive the use of this block.
    container_ = container;
    for (const RowLabel& r : kRowLabels) {
        // Rows in the mask keep their label: kRowType | kRowContent blanks only
        // "!FixedText_Location". The value controls are not touched.
        if ((rows & r.row) != 0) continue;
        gui::Window label = GetWindow(r.label);
        if (!label.IsEmpty()) label.SetText("");
    }
}

gui::Window TwGeneralPropertiesBlock::GetWindow(const char16_t* name) const {
    FmxControl* control = container_ != nullptr ? container_->FindChild(UString(name)) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

void TwGeneralPropertiesBlock::SetName(const UString& name) {
    SetText(kName, name);
}

UString TwGeneralPropertiesBlock::GetName() const {
    return GetText(kName);
}

void TwGeneralPropertiesBlock::FocusName() {
    gui::Window name = GetWindow(kName);
    if (!name.IsEmpty()) name.GrabFocus();
}

void TwGeneralPropertiesBlock::SetImage(uint16_t imageId) {
    gui::Window image = GetWindow(kImage);
    const TwResId id(imageId);
    // Without a resource manager for the id, the picture already shown stays.
    if (!image.IsEmpty() && id.manager != nullptr) image.SetImage(gui::Image::FromResource(*id.manager, imageId));
}

void TwGeneralPropertiesBlock::SetText(const char16_t* control, const UString& text) {
    gui::Window window = GetWindow(control);
    if (!window.IsEmpty()) window.SetText(binding::Narrow(text));
}

UString TwGeneralPropertiesBlock::GetText(const char16_t* control) const {
    const gui::Window window = GetWindow(control);
    return window.IsEmpty() ? UString() : binding::Wide(window.GetText());
}

void TwGeneralPropertiesBlock::LoadName(const NodeRef& node) {
    SetName(GetNodeTitle(node));
}

void TwGeneralPropertiesBlock::StoreName(const NodeRef& node) {
    if (node.get() == nullptr) return;
    const UString name = GetName();
    // An empty name is never written, and an unchanged one causes no rename. If the old title
    // cannot be read it counts as empty, so whatever name was typed is written.
    if (name.IsEmpty() || name == GetNodeTitle(node)) return;
    binding::Any value;
    value.SetString(name);
    try {
        node->SetPropertyValue(UString(kTitle), value);
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "explorer", std::string("node not renamed: ") + e.what());
        std::string text = binding::Narrow(TwResId(kNotRenamedText).LoadUString());
        const std::string field = "$(REASON)";
        // An exception without a message of its own is shown by its what() text.
        const std::string why = e.Message().IsEmpty() ? std::string(e.what()) : binding::Narrow(e.Message());
        // With the reason "in use", a text "Failed: $(REASON)" becomes "Failed: in use". Just the
        // first placeholder is replaced, and a text without one is shown as it is.
        if (const size_t at = text.find(field); at != std::string::npos) text.replace(at, field.size(), why);
        PostMessageBox(gui::kMessageOk | gui::kMessageError, text, kNotRenamedText);
    }
}
