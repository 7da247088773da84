// The links list of an event form: deleting, renaming, dragging out and
// dropping links, which of them reach the server and when, the command's
// state, and where each kind of link opens.
#include "client/itemforms/TwLinksListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/forms/FmxControl.h"
#include "client/frame/TwCommandState.h"
#include "client/itemforms/TwScheduleItemFormularContent.h"
#include "core/items/TwLink.h"
#include "itemforms_test_support.h"
#include "platform/gui/drag_drop.h"
#include "platform/gui/drop_data.h"
#include "platform/gui/event.h"

namespace itemforms_test {
namespace {

using Links = std::vector<std::pair<std::string, std::string>>;

// Tests open "e1" through OpenWith with the links they need. SetUp adds only "e2", which serves as
// the target of a link to an item form.
class TwLinksListBoxTest : public ItemFormTest {
protected:
    void SetUp() override {
        ItemFormTest::SetUp();
        AddEvent(u"e2", u"Lunch");
    }
    // Opens an event with links; the list, or null.
    TwLinksListBox* OpenWith(const Links& links) {
        // The event is built by hand because it must carry its links before the form opens. The
        // links then belong to the loaded version and do not count as a change.
        TwEvent event;
        event.Uid = UString(u"e1");
        event.Title = UString(u"Dentist");
        event.TimeZoneUid = UString(u"UTC");
        event.StartDate = tools::DateTime(tools::Date(2026, 3, 2), tools::Time(10, 0));
        event.EndDate = tools::DateTime(tools::Date(2026, 3, 2), tools::Time(11, 0));
        event.Owner.ResourceUid.Set(AliceUrl());
        for (const auto& [name, url] : links) {
            TwLink* link = event.EditExtra().Links.Append();
            link->Name = binding::Wide(name);
            link->URL = binding::Wide(url);
        }
        Insert(*viewA_, u"a", event);
        TwFormular* form = OpenItem(u"event_norecur", u"e1");
        // Also sets content_, which tests use to reach the form and its other controls. It becomes
        // null if the form did not open or has content of another class.
        content_ = form != nullptr ? dynamic_cast<TwScheduleItemFormularContent*>(form->GetContent()) : nullptr;
        return content_ != nullptr ? content_->GetLinksWindow() : nullptr;
    }
    // Reads what the list holds now, stored or not, in list order. Stored below reads what was
    // sent, and the two differ after a drag that moves a link.
    static Links Shown(TwLinksListBox& list) {
        TwLinkList links;
        list.GetLinks(links);
        Links out;
        for (uint16_t i = 0; i < links.Count(); ++i)
            out.emplace_back(Narrow(links.At(i)->Name), Narrow(links.At(i)->URL));
        return out;
    }
    // The links of the one change sent, or "(none)".
    Links Stored() const {
        Links out;
        // Any count other than one gives a single marker pair such as "(sent 2)", so a comparison
        // with expected links fails and shows the count.
        if (recording_->sent.size() != 1) return {{"(sent " + std::to_string(recording_->sent.size()) + ")", ""}};
        const TwPropertyValueList& values = recording_->sent[0].Values;
        for (uint16_t i = 0; i < values.Count(); ++i) {
            if (values.At(i)->PropertyName != UString(u"Links")) continue;
            // The cast relies on the name check above it. A null value adds no links.
            const auto* links = static_cast<const TwLinkList*>(values.At(i)->Value.GetValue());
            for (uint16_t j = 0; links != nullptr && j < links->Count(); ++j)
                out.emplace_back(Narrow(links->At(j)->Name), Narrow(links->At(j)->URL));
        }
        return out;
    }
    // Asks the list about its delete command the way a menu would: the URL names the command and
    // GetState fills in Enabled.
    static bool DeleteEnabled(TwLinksListBox& list) {
        TwCommandState state;
        state.URL = UString(TwLinksListBox::kDeleteLink);
        list.GetState(state);
        return state.Enabled;
    }

    // Owned by the form, not by the fixture. It is null until OpenWith has run.
    TwScheduleItemFormularContent* content_ = nullptr;
};

TEST_F(TwLinksListBoxTest, DeleteNeedsASelectionAndStoresTheOtherLinks) {
    TwLinksListBox* list = OpenWith({{"a", "http://a.example/"}, {"b", "http://b.example/"}});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetWindow().GetNodeCount(), 2u);
    EXPECT_FALSE(DeleteEnabled(*list));
    // The list claims its own command even while nothing is selected. Whether the command can run
    // is told only by GetState, and other commands get null.
    EXPECT_EQ(list->QueryDispatch(TwDispatchRequest(UString(TwLinksListBox::kDeleteLink))), list);
    EXPECT_EQ(list->QueryDispatch(TwDispatchRequest(UString(u".rox:tw/delete"))), nullptr);
    gui::test::SendKey(list->GetWindow(), gui::kKeyDelete);  // nothing selected: nothing happens
    EXPECT_TRUE(recording_->sent.empty());
    // Entries count from 1, so 2 is "b" and 0 stands for no entry.
    ASSERT_TRUE(list->GetWindow().SelectNode(2));
    EXPECT_TRUE(DeleteEnabled(*list));
    gui::test::SendKey(list->GetWindow(), gui::kKeyDelete);
    // A change carries the whole list that remains, not just the link that was removed.
    EXPECT_EQ(Stored(), (Links{{"a", "http://a.example/"}}));
    EXPECT_EQ(list->GetWindow().GetNodeCount(), 1u);
}

TEST_F(TwLinksListBoxTest, TheContextMenuSelectsTheEntryUnderThePointerAndDeletesIt) {
    TwLinksListBox* list = OpenWith({{"a", "http://a.example/"}, {"b", "http://b.example/"}});
    ASSERT_NE(list, nullptr);
    // Brings the page with the list to the front, so that its entries have a place on screen that
    // the pointer can hit.
    ASSERT_EQ(gui::test::SetByName(content_->GetWindow(), "!Chooser", "2"), "");
    (void)gui::test::TakePopupLog();
    // Beside every entry: nothing selected, the command disabled.
    gui::test::AnswerPopup(1);
    // This point lies below both entries. The popup answer picks the delete item all the same, and
    // being disabled it must send nothing.
    list->ShowContextMenu({2, 400});
    std::vector<gui::test::PopupRecord> shown = gui::test::TakePopupLog();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0].items.size(), 1u);
    EXPECT_EQ(shown[0].items[0].command, ".rox:tw/delete_link");
    EXPECT_FALSE(shown[0].items[0].enabled);
    EXPECT_TRUE(recording_->sent.empty());
    // On "b": chosen, it goes.
    const gui::Rect b = list->GetWindow().GetNodeRect(2);
    // An entry that is not laid out has an empty rectangle, and the point computed from it below
    // would be meaningless.
    ASSERT_NE(b.right, gui::Rect::kEmpty);
    gui::test::AnswerPopup(1);
    // No entry is selected beforehand. The menu itself has to select "b" from the pointer
    // position, or its command would still be disabled.
    list->ShowContextMenu({b.left + 2, b.top + 2});
    shown = gui::test::TakePopupLog();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].items[0].enabled);
    EXPECT_EQ(Stored(), (Links{{"a", "http://a.example/"}}));
}

TEST_F(TwLinksListBoxTest, ARefusedStoreOfADeleteIsShownAndSentAgainWithTheNextStore) {
    TwLinksListBox* list = OpenWith({{"a", "http://a.example/"}, {"b", "http://b.example/"}});
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->GetWindow().SelectNode(1));
    // Set just before the delete so that it hits exactly that store. The refusal must show one box
    // and leave nothing in sent.
    recording_->refuseNext = true;
    list->Execute(UString(TwLinksListBox::kDeleteLink));
    EXPECT_EQ(TakeShownBoxes().size(), 1u);
    EXPECT_TRUE(recording_->sent.empty());
    // There is no further edit before this store, so the link list it sends is the deletion still
    // waiting from the refused attempt.
    EXPECT_TRUE(content_->GetForm().StoreItemOrTell());
    EXPECT_EQ(Stored(), (Links{{"b", "http://b.example/"}}));
}

TEST_F(TwLinksListBoxTest, OfTwoLinksOfOneNameDeleteRemovesTheSelectedOneAndOpeningTheFirstOpensTheFirst) {
    TwLinksListBox* list = OpenWith({{"x", "file:///tmp/first.txt"}, {"x", "file:///tmp/second.txt"}});
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->GetWindow().SelectNode(1));
    // The names are equal, so the URL can only be right if it is found by the entry's position. A
    // lookup by name would not tell the two apart.
    EXPECT_EQ(Narrow(list->GetSelectedUrl()), "file:///tmp/first.txt");
    ASSERT_TRUE(list->GetWindow().SelectNode(2));
    list->Execute(UString(TwLinksListBox::kDeleteLink));
    // Deleting by name could have removed the first link, or both. Only the second may go.
    EXPECT_EQ(Stored(), (Links{{"x", "file:///tmp/first.txt"}}));
}

TEST_F(TwLinksListBoxTest, ARenameIsStoredWhenTheListLosesTheFocus) {
    TwLinksListBox* list = OpenWith({{"a", "http://a.example/"}, {"b", "http://b.example/"}});
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(gui::test::SetByName(content_->GetWindow(), "!Chooser", "2"), "");  // the attachments page
    gui::test::MoveFocus(list->GetWindow());
    ASSERT_TRUE(list->GetWindow().ContainsFocus());
    // Focus is set and the record cleared before the edit, so whatever is sent later comes from
    // the rename alone.
    recording_->sent.clear();
    EXPECT_TRUE(list->GetWindow().EditNode(1, "agenda"));
    EXPECT_EQ(list->GetWindow().GetNodeText(1), "agenda");
    // The new text shows in the list at once, but nothing is sent until the focus moves to Title
    // below.
    EXPECT_TRUE(recording_->sent.empty());
    gui::test::MoveFocus(content_->FindControl(u"Title")->GetWindow(true));
    EXPECT_EQ(Stored(), (Links{{"agenda", "http://a.example/"}, {"b", "http://b.example/"}}));
    // While the manager is disabled the entries stay as they are.
    list->GetDropManager().Disabled = 1;
    EXPECT_FALSE(list->GetWindow().EditNode(2, "bee"));
    EXPECT_EQ(list->GetWindow().GetNodeText(2), "b");
}

TEST_F(TwLinksListBoxTest, ADragThatMovedTheLinkRemovesItUnstoredAndACopyKeepsIt) {
    TwLinksListBox* list = OpenWith({{"a", "http://a.example/"}, {"b", "http://b.example/"}});
    ASSERT_NE(list, nullptr);
    (void)gui::test::TakeDragLog();
    // The order of the rows matters. Copy and refusal leave both links, so entry 1 is "a" in each
    // row, and the move comes last because it removes that entry.
    const struct {
        uint8_t answer;  // the action the target took
        uint8_t result;
        size_t left;
    } cases[] = {
        {gui::kDropCopy, TwLinksListBox::kDragCopied, 2},
        {0, 0, 2},
        {gui::kDropMove, TwLinksListBox::kDragMoved, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.answer});
        gui::test::AnswerDrag(c.answer);
        EXPECT_EQ(list->DragEntry(1), c.result);
        EXPECT_EQ(Shown(*list).size(), c.left);
        const std::vector<gui::test::DragRecord> drags = gui::test::TakeDragLog();
        ASSERT_EQ(drags.size(), 1u);
        // The list offers both actions each time, and the action the target took decides alone
        // whether the link stays.
        EXPECT_EQ(drags[0].allowedActions, gui::kDropMove | gui::kDropCopy);
        ASSERT_EQ(drags[0].data.size(), 1u);
        ASSERT_TRUE(drags[0].data[0].bookmark.has_value());
        EXPECT_EQ(drags[0].data[0].bookmark->address, "http://a.example/");
        EXPECT_EQ(drags[0].data[0].bookmark->description, "a");
    }
    EXPECT_EQ(Shown(*list), (Links{{"b", "http://b.example/"}}));
    // The moved link is gone from the list, yet nothing has been sent, unlike a delete, which
    // stores at once.
    EXPECT_TRUE(recording_->sent.empty());
    // A disabled manager offers copies only.
    list->GetDropManager().Disabled = 1;
    gui::test::AnswerDrag(gui::kDropCopy);
    // After the move above, entry 1 is now "b".
    EXPECT_EQ(list->DragEntry(1), TwLinksListBox::kDragCopied);
    EXPECT_EQ(gui::test::TakeDragLog().at(0).allowedActions, gui::kDropCopy);
}

TEST_F(TwLinksListBoxTest, ADroppedUrlIsStored) {
    TwLinksListBox* list = OpenWith({{"a", "http://a.example/"}});
    ASSERT_NE(list, nullptr);
    gui::DropData data;
    gui::DropEntry entry;
    entry.format = gui::GetBookmarkFormats().front();
    entry.bookmark = gui::Bookmark{"http://agenda.example/", "Agenda"};
    // The text holds the same bookmark in encoded form, so the entry agrees with itself whichever
    // of the two is read.
    entry.text = gui::EncodeBookmark(*entry.bookmark);
    data.entries.push_back(entry);
    const gui::test::DropOutcome outcome =
        gui::test::DropOn(list->GetWindow(), {5, 5}, data, gui::kDropLink, gui::kDropLink | gui::kDropCopy);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_TRUE(outcome.dropped);
    // The dropped link goes to the end. Its description "Agenda" becomes the name and its address
    // the URL.
    EXPECT_EQ(Stored(), (Links{{"a", "http://a.example/"}, {"Agenda", "http://agenda.example/"}}));
    EXPECT_EQ(list->GetWindow().GetNodeCount(), 2u);
    EXPECT_TRUE(list->GetWindow().HasNodeImage(2));
    // Plain text is no link: refused, nothing changes.
    gui::DropData text;
    text.entries.push_back(gui::DropEntry{gui::kFormatText, "just words", std::nullopt});
    EXPECT_FALSE(gui::test::DropOn(list->GetWindow(), {5, 5}, text, gui::kDropCopy, gui::kDropCopy).dropped);
    // Still the one change of the first drop, so the refused text caused no store of its own.
    EXPECT_EQ(recording_->sent.size(), 1u);
}

TEST_F(TwLinksListBoxTest, ALinkOpensByItsKindAndACommandLinkNowhere) {
    // Points to "e2" from SetUp, an item other than the one whose form shows the list, so opening
    // it visibly changes the beamer.
    const std::string form = Narrow(FormUrl(u"event_norecur", u"e2"));
    TwLinksListBox* list = OpenWith({{"form", form}, {"file", "file:///tmp/a.txt"}, {"macro", "MACRO:run()"},
                                     {"command", ".rox:tw/close"}});
    ASSERT_NE(list, nullptr);
    // Entries 2 to 4 are the file, the macro and the command link. The file is opened by the root,
    // while the other two open nothing and show one message each.
    const struct {
        uint32_t entry;
        std::vector<std::string> opened;  // by the root
        size_t messages;
    } cases[] = {
        {2, {"file:///tmp/a.txt in _blank"}, 0},
        {3, {}, 1},
        {4, {}, 1},
        {0, {}, 0},  // nothing selected: nothing opens
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        root_->opened.clear();
        list->GetWindow().SetCurNode(c.entry);
        content_->OpenAttachment(list);  // as the double click does: later
        // OpenAttachment only queues the call. Nothing may open before Flush runs it, so the order
        // of these checks matters.
        EXPECT_TRUE(content_->GetOpenCall().IsPending());
        EXPECT_TRUE(root_->opened.empty());
        content_->GetOpenCall().Flush();
        EXPECT_EQ(root_->opened, c.opened);
        EXPECT_EQ(gui::test::TakeMessageBoxLog().size(), c.messages);
    }
    // The command link must not have been executed either. Its message box is all that happened.
    EXPECT_TRUE(root_->closer_.executed.empty());
    // An item form link opens through the frame's dispatch, in the beamer.
    list->GetWindow().SetCurNode(1);
    content_->OpenAttachment(list);
    content_->GetOpenCall().Flush();
    // The beamer now shows the form of "e2" in place of the event whose link was opened.
    EXPECT_EQ(Narrow(beamer_->GetComponent()->GetURL()), form);
}

}  // namespace
}  // namespace itemforms_test
