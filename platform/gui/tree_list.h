// A tree list: nodes with an id (1 and up), a text and a parent node (0 for
// the top level), shown indented with expanders; one node is current. The
// select handler runs when the user made another node current; the
// program's own SetCurNode does not run it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/geometry.h"
#include "platform/gui/image.h"
#include "platform/gui/window.h"

namespace gui {

class TreeList : public Window {
public:
    TreeList() = default;
    static TreeList Create(const Window& parent, uint32_t style);
    // A handle on window when it is a tree list; empty otherwise.
    static TreeList From(const Window& window);

    // False when id is 0 or taken, or parent is neither 0 nor a node.
    [[nodiscard]] bool InsertNode(uint32_t id, uint32_t parent, std::string_view text);
    // Removes the node with everything below it.
    void RemoveNode(uint32_t id);
    void Clear();
    size_t GetNodeCount() const;
    bool HasNode(uint32_t id) const;
    std::string GetNodeText(uint32_t id) const;
    // 0 for a top-level node or an unknown one.
    uint32_t GetParentNode(uint32_t id) const;
    // In their order; parent 0 gives the top level.
    std::vector<uint32_t> GetChildNodes(uint32_t parent) const;

    void ExpandNode(uint32_t id, bool expand = true);
    bool IsNodeExpanded(uint32_t id) const;
    // 0 when no node is current.
    uint32_t GetCurNode() const;
    void SetCurNode(uint32_t id);
    // As a user's click would: the handler runs when the node changes.
    [[nodiscard]] bool SelectNode(uint32_t id);
    void SetSelectHandler(std::function<void()> handler);

    // ---- images, editing, commands ----
    // The node's image while it is expanded and while it is collapsed; empty
    // images take them away.
    void SetNodeImages(uint32_t id, const Image& expanded, const Image& collapsed);
    // Whether the node shows an image in its current state.
    bool HasNodeImage(uint32_t id) const;
    // In-place editing of node texts: mayEdit is asked before an edit starts;
    // edited hears the new text and may refuse it (false), which puts the old
    // text back. Without mayEdit nothing is edited.
    void SetEditHandlers(std::function<bool(uint32_t id)> mayEdit,
                         std::function<bool(uint32_t id, const std::string& text)> edited);
    // A finished edit of the node's text, as the user's: false when the node
    // may not be edited or the edit was refused.
    bool EditNode(uint32_t id, std::string_view text);
    // The node at a point of the window (pixels); 0 for none.
    uint32_t GetNodeAt(Point at) const;
    // Where a node is drawn (pixels of the window); empty for none shown.
    Rect GetNodeRect(uint32_t id) const;
    // A double click on a node.
    void SetDoubleClickHandler(std::function<void()> handler);
    // A press on a node and a move with the button held: the handler may
    // start a drag of the node (drag_drop.h). Without one nodes are not dragged.
    void SetStartDragHandler(std::function<void(uint32_t id)> handler);
    // Drags over the list and drops on it go to the handler of the list's
    // window (Window::SetDropTarget).

    // ---- ordering, expanding on demand, context menus ----
    // As InsertNode, placed at pos among the parent's children (past the
    // end: last).
    [[nodiscard]] bool InsertNodeAt(uint32_t id, uint32_t parent, std::string_view text, size_t pos);
    // Moves the node with what is below it to pos among its siblings.
    void MoveNode(uint32_t id, size_t pos);
    // The program's new text for a node; no edit handler hears it.
    void SetNodeText(uint32_t id, std::string_view text);
    // Shows the expander of a node whose children are not there yet.
    void SetNodeExpandable(uint32_t id, bool expandable);
    // Hears a node expanded, by the user or by ExpandNode.
    void SetExpandHandler(std::function<void(uint32_t id)> handler);
    // Hears the user ask for a node's context menu, at a point of the window
    // (pixels).
    void SetContextMenuHandler(std::function<void(uint32_t id, Point at)> handler);
    // Starts the user's in-place edit of a node's text (when mayEdit allows).
    void StartEditNode(uint32_t id);

private:
    explicit TreeList(const Window& window) : Window(window) {}
};

}  // namespace gui
