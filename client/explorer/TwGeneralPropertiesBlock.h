// The block at the top of every explorer property dialog: the object's
// name, the icon of its kind and up to three labelled texts (type,
// location, content). A node is reached only through its "Title" property.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/binding/property_set.h"
#include "platform/binding/ustring.h"
#include "platform/gui/window.h"

class FmxControl;

class TwGeneralPropertiesBlock {
public:
    using NodeRef = binding::Reference<binding::XPropertyAccessor>;

    // Which label rows a dialog fills.
    static constexpr uint16_t kRowType = 1;
    static constexpr uint16_t kRowLocation = 2;
    static constexpr uint16_t kRowContent = 4;
    static constexpr uint16_t kAllRows = 7;
    // "The name could not be changed ($(REASON)). ..."
    static constexpr uint16_t kNotRenamedText = 3950;

    explicit TwGeneralPropertiesBlock(NodeRef node) : node_(std::move(node)) {}

    // Looks the controls up below container; the labels of rows not in rows
    // are emptied, so only the rows filled are labelled.
    void Bind(uint16_t rows, FmxControl* container);

    void SetName(const binding::UString& name);
    binding::UString GetName() const;
    void FocusName();
    // Shows the resource image id in "!Image".
    void SetImage(uint16_t imageId);
    void SetText(const char16_t* control, const binding::UString& text);
    binding::UString GetText(const char16_t* control) const;

    // The node's "Title" into "!Name".
    void LoadName(const NodeRef& node);
    // A changed, non-empty "!Name" becomes the node's "Title"; nothing
    // without a node. A refused rename is told in a box on a later turn.
    void StoreName(const NodeRef& node);

    // The control named name below the container; empty when none.
    gui::Window GetWindow(const char16_t* name) const;
    const NodeRef& GetNode() const { return node_; }
    uint16_t GetRows() const { return rows_; }

private:
    uint16_t rows_ = kAllRows;
    FmxControl* container_ = nullptr;  // a control of the dialog's form
    NodeRef node_;
};

// The node's "Title"; empty when it has none or cannot be asked.
binding::UString GetNodeTitle(const TwGeneralPropertiesBlock::NodeRef& node);
