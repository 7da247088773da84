// The links of an event or task ("Links": a name and a URL each) as a list:
// one entry per link, in order, showing the link's name and a document
// image by its URL. The user opens an entry (double click), renames it in
// place, deletes it (Delete key, context menu 274, ".rox:tw/delete_link")
// and drops files or URLs onto the list; the links live in an embedded drop
// manager, which also judges what a drop offers.
//
// Entries map to links by position, so two links of one name stay two
// entries: deleting or renaming one touches that link only. A delete and a
// drop that changed the links call the change callback; a rename does not
// (the form takes it when the list next loses the focus). GUI thread.
#pragma once

#include <cstdint>
#include <functional>

#include "client/frame/TwCommandDispatcher.h"
#include "client/session/TwScheduleItemDropManager.h"
#include "core/items/TwLink.h"
#include "platform/binding/ustring.h"
#include "platform/gui/geometry.h"
#include "platform/gui/tree_list.h"
#include "platform/gui/window_handler.h"

namespace gui {
class DropEvent;
}

class TwLinksListBox final : public TwCommandDispatcher {
public:
    using UString = binding::UString;

    static constexpr uint32_t kStyle = 0x109;
    // The drop manager takes links (and reads bit 2 not at all).
    static constexpr uint16_t kAcceptedKinds = 3;
    static constexpr const char16_t* kDeleteLink = u".rox:tw/delete_link";
    static constexpr uint16_t kMenuId = 274;
    // Document images: a schedule item's form, a file, anything else.
    static constexpr uint16_t kItemImage = 280;
    static constexpr uint16_t kFileImage = 281;
    static constexpr uint16_t kWebImage = 282;
    // What a drag of an entry answers: the link moved, or copied.
    static constexpr uint8_t kDragMoved = 4;
    static constexpr uint8_t kDragCopied = 8;

    explicit TwLinksListBox(const gui::Window& parent);
    ~TwLinksListBox() override;
    TwLinksListBox(const TwLinksListBox&) = delete;
    TwLinksListBox& operator=(const TwLinksListBox&) = delete;

    gui::TreeList GetWindow() const { return list_; }
    void SetLinks(const TwLinkList& links);
    void GetLinks(TwLinkList& out) const;
    // The URL of the selected entry's link; empty when nothing is selected.
    UString GetSelectedUrl() const;
    // Removes the selected entry's link; false when nothing is selected.
    bool DeleteSelected();
    void Refill();

    // After a delete and after a drop that changed the links.
    void SetChangeCallback(std::function<void()> callback) { changed_ = std::move(callback); }
    // A double click on an entry.
    void SetOpenHandler(std::function<void()> handler);

    bool QueryDrop(gui::DropEvent& event);
    // Always true: what the manager refuses changes nothing.
    bool ExecuteDrop(gui::DropEvent& event);
    // Drags the entry's link out as a bookmark (its URL, the entry's text),
    // offering move and copy (copy only while the manager is disabled); a
    // link the target moved leaves the list, unstored. Answers kDragMoved,
    // kDragCopied or 0.
    uint8_t DragEntry(uint32_t entry);
    // The drag of an entry ended with result (1 the target moved the link,
    // 2 it copied it): a moved link leaves the list, unstored.
    uint8_t DragEnded(uint32_t entry, uint8_t result);
    // Selects the entry at a point (or none) and shows menu 274 there.
    void ShowContextMenu(gui::Point at);

    TwScheduleItemDropManager& GetDropManager() { return manager_; }
    // The image id an entry of url shows.
    static uint16_t GetImageId(const UString& url);

    void Execute(const UString& url) override;
    // ".rox:tw/delete_link" is disabled while nothing is selected.
    void GetState(TwCommandState& state) override;
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;

private:
    class WindowHandler final : public gui::WindowHandler {
    public:
        explicit WindowHandler(TwLinksListBox& owner) : owner_(owner) {}
        bool OnEvent(const gui::Event& event) override;
        bool OnQueryDrop(gui::DropEvent& event) override { return owner_.QueryDrop(event); }
        bool OnExecuteDrop(gui::DropEvent& event) override { return owner_.ExecuteDrop(event); }

    private:
        TwLinksListBox& owner_;
    };

    // The link index of an entry; -1 when none.
    int32_t IndexOf(uint32_t entry) const;
    bool MayEdit(uint32_t entry) const;
    bool Edited(uint32_t entry, const std::string& text);
    void Changed();

    gui::TreeList list_;
    WindowHandler handler_{*this};
    TwScheduleItemDropManager manager_{kAcceptedKinds};
    std::function<void()> changed_;
    bool dragging_ = false;  // a drag of ours runs: it never drops on its own list
};
