// The commands of the one schedule item a view, browser or form shows as its
// current item: edit in the beamer, delete, print, send as e-mail, cut and
// copy, and, for one occurrence of a series, detach it or end the series
// there. The controller sits on its frame's chain while it lives, so menus,
// tool boxes and keys reach it; its owner keeps at most one at a time.
//
// The item, the frame and the frame's data view must outlive the controller.
// Commands refuse silently (a missing right, a refused question, an
// unreadable title). Changes go through the one writer (EventWriter):
// failures of the data view reach the caller of Execute as the binding's
// exceptions, a refusal with its reason. A command may end with the owner
// deleting the controller: nothing touches a member after the call that may
// do so. GUI thread only.
#pragma once

#include <cstdint>

#include "client/frame/TwCommandDispatcher.h"
#include "client/session/EventWriter.h"
#include "platform/binding/ustring.h"
#include "platform/gui/geometry.h"

class LocalDataView;
class TwFrame;
class TwObject;

namespace gui {
class Window;
}

class TwItemController : public TwCommandDispatcher {
public:
    using UString = binding::UString;

    static constexpr const char16_t* kEdit = u".rox:tw/edit";
    static constexpr const char16_t* kDelete = u".rox:tw/delete";
    static constexpr const char16_t* kCloneRecurrence = u".rox:tw/clonerecurrence";
    static constexpr const char16_t* kEndRecurrence = u".rox:tw/endrecurrence";
    static constexpr const char16_t* kSendAsEmail = u".rox:tw/sendasemail";
    static constexpr const char16_t* kPrint = u".rox:tw/print";
    static constexpr const char16_t* kCut = u".rox:Cut";
    static constexpr const char16_t* kCopy = u".rox:Copy";
    static constexpr const char16_t* kNoSelection = u".component:tw/noselection";
    // The right to delete, in the item's "AccessMode".
    static constexpr uint16_t kDeleteRight = 0x100;
    // Asked before one occurrence of a series is deleted.
    static constexpr uint16_t kDeleteOccurrenceText = 531;
    // Context menus of tasks and of events.
    static constexpr uint16_t kTaskMenu = 257;
    static constexpr uint16_t kEventMenu = 258;

    // uid is the item's, or for one occurrence its occurrence id; userUid
    // the user whose calendar holds it. With emptyBeamer the beamer shows
    // the empty selection when the controller stops being active. Pushes
    // itself onto frame's chain; in an active frame it opens the item in the
    // beamer at once.
    TwItemController(TwObject* item, TwFrame* frame, UString uid, UString containerPath, UString userUid,
                     bool emptyBeamer);
    // Leaves the chain (only itself, whatever was pushed later).
    ~TwItemController() override;
    TwItemController(const TwItemController&) = delete;
    TwItemController& operator=(const TwItemController&) = delete;

    // Opens the item, as a double click does, and shows the Details pane.
    void ExecuteEdit();
    // The item's context menu (none for a container of neither events nor
    // tasks); its commands reach the controller through the window's chains.
    void ShowContextMenu(const gui::Window& window, gui::Point position);
    // An occurrence is deleted only after the user agrees; a single item at
    // once.
    void DeleteItem();

    void Execute(const UString& url) override;
    // Detaching and ending a series are disabled unless the uid names an
    // occurrence.
    void GetState(TwCommandState& state) override;
    TwCommandDispatcher* QueryDispatch(const TwDispatchRequest& request) override;

    const UString& GetUid() const { return uid_; }
    const UString& GetContainerPath() const { return containerPath_; }
    const UString& GetUserUid() const { return userUid_; }
    // "event", "task" or empty, by the container path.
    const UString& GetItemType() const { return itemType_; }

protected:
    // Forced activation opens the item; forced deactivation empties the
    // beamer when the flag says so.
    void ActiveChanged(bool active, bool forced) override;

private:
    // The frame's data view; TwCantConnectException without one.
    LocalDataView& DataView() const;
    // Every change of the item goes through it.
    EventWriter Writer() const;
    // The item's form into the beamer; nothing without a data view.
    void OpenInBeamer();
    bool HasDeleteRight() const;
    bool IsOccurrence() const;
    void CloneRecurrence();
    void EndRecurrence();
    void Print();
    void CopyToClipboard(bool cut);

    TwObject* item_;  // not owned
    TwFrame* frame_;  // not owned
    UString uid_;
    UString containerPath_;
    UString userUid_;
    UString itemType_;
    bool emptyBeamer_;
};
