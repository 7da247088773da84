/*
 * Shows links as nodes of a tree list and keeps the nodes in step with the link list held by the
 * drop manager. A node's number is its link's position plus one, so the methods here that add or
 * remove links call Refill to number the nodes afresh. Events, in-place edits and drags come in
 * through handlers set in the constructor, while menu commands come through the dispatcher methods
 * and end in the same DeleteSelected as the Delete key. The change callback runs last, when list
 * and links agree again.
 */
#include "client/itemforms/TwLinksListBox.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/frame/TwCommandMenu.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/session/TwClientFolders.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwResId.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"
#include "platform/gui/image.h"

namespace {

// Only ASCII capitals in text are folded, and prefix is compared as it stands, so prefix must be
// given in lower case. "FILE:x" starts with u"file:", but a prefix u"File:" would match nothing.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// One link offered as a bookmark.
class BookmarkObject final : public gui::DataObject {
public:
    explicit BookmarkObject(gui::Bookmark bookmark) : bookmark_(std::move(bookmark)) {}
    const std::vector<uint32_t>& GetFormats() override { return formats_; }
    bool GetData(gui::DataRequest& request) override {
        if (request.format != formats_.front()) return false;
        request.bookmark = bookmark_;
        request.bytes = gui::EncodeBookmark(bookmark_);
        return true;
    }

private:
    gui::Bookmark bookmark_;
    std::vector<uint32_t> formats_ = gui::GetBookmarkFormats();
};

}  // namespace

TwLinksListBox::TwLinksListBox(const gui::Window& parent) : list_(gui::TreeList::Create(parent, kStyle)) {
    list_.SetHandler(&handler_);
    list_.SetEditHandlers([this](uint32_t entry) { return MayEdit(entry); },
                          [this](uint32_t entry, const std::string& text) { return Edited(entry, text); });
    list_.SetStartDragHandler([this](uint32_t entry) { (void)DragEntry(entry); });
    list_.SetDropTarget(true);
}

// The handlers capture this or point at the member handler_, so they are taken off before the
// window is destroyed; otherwise an event during Destroy could still call into an object that is
// going away.
TwLinksListBox::~TwLinksListBox() {
    list_.SetEditHandlers(nullptr, nullptr);
    list_.SetStartDragHandler(nullptr);
    list_.SetDoubleClickHandler(nullptr);
    list_.SetHandler(nullptr);
    list_.Destroy();
}

void TwLinksListBox::SetOpenHandler(std::function<void()> handler) {
    list_.SetDoubleClickHandler(std::move(handler));
}

void TwLinksListBox::SetLinks(const TwLinkList& links) {
    manager_.SetLinks(links);
    Refill();
}

void TwLinksListBox::GetLinks(TwLinkList& out) const {
    manager_.GetLinks(out);
}

uint16_t TwLinksListBox::GetImageId(const UString& url) {
    const std::u16string_view text = url.View();
    if (StartsWithNoCase(text, u".component:tw/formular")) return kItemImage;
    if (StartsWithNoCase(text, u"file:")) return kFileImage;
    return kWebImage;
}

// Rebuilds every node from the links. The selection comes back by number, not by link: with links
// A, B, C and entry 3 selected, losing A leaves entries 1 and 2, so nothing is selected again.
void TwLinksListBox::Refill() {
    const uint32_t selected = list_.GetCurNode();
    list_.Clear();
    const bool images = !IsNoDesktopMode();
    const tools::ResourceManager* resources = images ? GetResourceManager() : nullptr;
    for (uint16_t i = 0; i < manager_.Links.Count(); ++i) {
        const TwLink& link = *manager_.Links.At(i);
        const uint32_t entry = uint32_t{i} + 1;
        // The number comes from i and not from a count of inserted nodes, so a refused insertion
        // does not shift the later nodes away from their links.
        if (!list_.InsertNode(entry, 0, binding::Narrow(link.Name))) continue;
        if (resources != nullptr) {
            const gui::Image image = gui::Image::FromResource(*resources, GetImageId(link.URL));
            list_.SetNodeImages(entry, image, image);
        }
    }
    if (list_.HasNode(selected)) list_.SetCurNode(selected);
    // GetState enables deletion by the selection, which the rebuild may have changed.
    Invalidate(UString(kDeleteLink));
}

// Entry 0 means no node, so the result of GetCurNode can be passed straight in. With three links,
// entries 1 to 3 give 0 to 2, and 0 or 4 gives -1.
int32_t TwLinksListBox::IndexOf(uint32_t entry) const {
    if (entry == 0 || entry > manager_.Links.Count()) return -1;
    return static_cast<int32_t>(entry - 1);
}

TwLinksListBox::UString TwLinksListBox::GetSelectedUrl() const {
    const int32_t index = IndexOf(list_.GetCurNode());
    if (index < 0) return UString();
    return manager_.Links.At(static_cast<uint16_t>(index))->URL;
}

bool TwLinksListBox::DeleteSelected() {
    const int32_t index = IndexOf(list_.GetCurNode());
    if (index < 0) return false;
    manager_.Links.Remove(static_cast<uint16_t>(index));
    // Without this Refill would select the same number again, which is now the next link, and a
    // second Delete would remove that one unasked.
    list_.SetCurNode(0);
    Refill();
    Changed();
    return true;
}

void TwLinksListBox::Changed() {
    if (changed_) changed_();
}

bool TwLinksListBox::MayEdit(uint32_t entry) const {
    return manager_.Disabled == 0 && IndexOf(entry) >= 0;
}

bool TwLinksListBox::Edited(uint32_t entry, const std::string& text) {
    const int32_t index = IndexOf(entry);
    if (index < 0) return false;
    manager_.Links.At(static_cast<uint16_t>(index))->Name = binding::Wide(text);
    return true;
}

bool TwLinksListBox::QueryDrop(gui::DropEvent& event) {
    // A link moved onto its own list would be taken as known and then
    // removed as moved away.
    return manager_.Disabled == 0 && !dragging_ && manager_.QueryDrop(event);
}

bool TwLinksListBox::ExecuteDrop(gui::DropEvent& event) {
    if (manager_.Disabled != 0 || dragging_) return true;
    if (manager_.ExecuteDrop(event) && manager_.Modified != 0) {
        Refill();
        // Cleared before the callback runs, so that the next drop is judged by its own changes
        // only.
        manager_.Modified = 0;
        Changed();
    }
    return true;
}

uint8_t TwLinksListBox::DragEntry(uint32_t entry) {
    const int32_t index = IndexOf(entry);
    if (index < 0) return 0;
    const TwLink& link = *manager_.Links.At(static_cast<uint16_t>(index));
    BookmarkObject object(gui::Bookmark{binding::Narrow(link.URL), list_.GetNodeText(entry)});
    const uint8_t allowed = manager_.Disabled == 0 ? gui::kDropMove | gui::kDropCopy : gui::kDropCopy;
    // Set only while StartDrag runs; QueryDrop and ExecuteDrop refuse everything meanwhile, so the
    // list cannot be the target of its own link.
    dragging_ = true;
    const uint8_t result = gui::StartDrag(list_, object, allowed);
    dragging_ = false;
    return DragEnded(entry, result);
}

uint8_t TwLinksListBox::DragEnded(uint32_t entry, uint8_t result) {
    if (result == 1) {
        // The index is worked out again after the drag. An entry no longer in range removes
        // nothing but still answers kDragMoved.
        const int32_t index = IndexOf(entry);
        if (index >= 0) {
            manager_.Links.Remove(static_cast<uint16_t>(index));
            Refill();
        }
        return kDragMoved;
    }
    return result == 2 ? kDragCopied : 0;
}

void TwLinksListBox::ShowContextMenu(gui::Point at) {
    const uint32_t entry = list_.GetNodeAt(at);
    // The node under the pointer becomes current first, because the menu's delete command acts on
    // the current node.
    list_.SetCurNode(entry);
    Invalidate(UString(kDeleteLink));
    TwCommandMenu menu(this, TwResId(kMenuId));
    menu.Execute(list_, at);
}

void TwLinksListBox::Execute(const UString& url) {
    if (IsCommand(url, kDeleteLink)) (void)DeleteSelected();
}

void TwLinksListBox::GetState(TwCommandState& state) {
    if (IsCommand(state.URL, kDeleteLink) && IndexOf(list_.GetCurNode()) < 0) state.Enabled = false;
}

TwCommandDispatcher* TwLinksListBox::QueryDispatch(const TwDispatchRequest& request) {
    return IsCommand(request.URL, kDeleteLink) ? this : nullptr;
}

bool TwLinksListBox::WindowHandler::OnEvent(const gui::Event& event) {
    if (event.kind == gui::EventKind::kKeyInput && (event.key.code & gui::kKeyMask) == gui::kKeyDelete) {
        // False when nothing is selected, so the key then counts as not handled.
        return owner_.DeleteSelected();
    }
    if (event.kind == gui::EventKind::kCommand && event.command.code == gui::kCommandContextMenu) {
        owner_.ShowContextMenu({event.command.x, event.command.y});
        return true;
    }
    return false;
}
