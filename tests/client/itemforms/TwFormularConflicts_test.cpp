// The item form against a real twserver on 127.0.0.1, with another writer
// beside it: ann's form on her event "Review" while her other window (a
// second login of hers on the wire) or bob changes it. A newer value of a
// field ann is typing in is shown beside hers and stored over only when she
// keeps hers; the participant list merges with bob's answer and with a
// participant added meanwhile; the form's connection goes through a relay
// that is cut and restored, as a laptop leaves the network, and what ann
// typed meanwhile meets what was stored without her; an item removed under
// an unsaved edit leaves the edit in a box that stores it as a new item or
// copies it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "busy_view_remote_support.h"
#include "client/forms/FmxControl.h"
#include "client/frame/TwChildFrame.h"
#include "client/frame/TwFrame.h"
#include "client/itemforms/TwEventFormularContent.h"
#include "client/itemforms/TwEventParticipantsWindow.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwParticipantBrowser.h"
#include "client/itemforms/TwParticipantListWindow.h"
#include "client/options/TwRunningOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwGuiJobQueue.h"
#include "core/dataview/TwEventPoster.h"
#include "core/items/TwParticipant.h"
#include "core/values/TwStructClass.h"
#include "itemforms_test_support.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/message_box.h"
#include "platform/gui/tab_control.h"
#include "remote_form_test.h"
#include "rox/binding/remote_connection.h"
#include "tests/support/paused_relay.h"

namespace busy_view_test {
namespace {

using binding::Narrow;

constexpr const char16_t* kEvents = u"Client.Rights.Events";

// What ann answers when asked which value to keep, and what is stored then.
struct Choice {
    const char* what;
    int16_t answer;
    const char* stored;
};

// One field of an item as a reader on the wire sees it: a text, or for
// "Participants" each entry's calendar (or address) and answer.
using Fields = std::map<std::string, std::string>;

class TwFormularConflictsTest : public TwRemoteFormTest {
protected:
    static void SetUpTestSuite() {
        TwRemoteFormTest::SetUpTestSuite();
        (void)binding::RemoteConnection::RegisterService();
    }

    void SetUp() override {
        TwRemoteFormTest::SetUp();
        relay_ = std::make_unique<test_support::PausedRelay>(static_cast<uint16_t>(std::stoi(server_->Port())));
        ASSERT_FALSE(relay_->Port().empty());
    }

    // As TwRemoteFormTest's, with the boxes left taken and the relay gone
    // before the server stops.
    void TearDown() override {
        CloseForm();
        RunFor(50);
        (void)gui::test::TakeMessageBoxLog();
        EndClient();
        relay_.reset();
        TwBusyViewRemoteTest::TearDown();
    }

    std::vector<twserver_test::UserRecord> Users() const override {
        std::vector<twserver_test::UserRecord> users = TwBusyViewRemoteTest::Users();
        users.push_back({UString(u"c"), UString(u"carol"), UString(u"carol-secret"), {}});
        return users;
    }

    UString UrlOf(const char16_t* login) const { return TwBusyViewRemoteTest::UrlOf(login, server_->Port()); }
    // ann's client, connected to the server, or through the relay (whose
    // port her calendar URLs then name, so she invites nobody from it).
    LocalDataViewRef AnnsClient(bool throughRelay) {
        return TwRemoteFormTest::AnnsClient(throughRelay ? relay_->Port() : server_->Port());
    }
    static void Write(twserver_test::Client& client, const char16_t* calendar, uint16_t type, const UString& uid,
                      const std::vector<std::pair<const char16_t*, TwValueHolder>>& values) {
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Uid = uid;
        change->Type = type;
        AppendPropertyValue(change->Values, UString(u"Uid"), twserver_test::Text(uid));
        for (const auto& [name, value] : values) AppendPropertyValue(change->Values, UString(name), value);
        client.view->updateContainer(UString(kEvents), UString(calendar), changes);
    }
    static TwValueHolder Text(const char* text) { return twserver_test::Text(binding::Wide(text)); }
    // Participants by calendar URL (or, for "mailto:", by address) and answer.
    static TwValueHolder List(const std::vector<std::pair<UString, uint16_t>>& entries) {
        TwParticipantList list;
        for (const auto& [url, state] : entries) {
            TwParticipant p;
            p.ResourceUid.Set(url);
            p.Name = url;
            p.Role = TwParticipantRole::kAttendee;
            p.State = state;
            p.UpdateCalendar = url.View().starts_with(u"mailto:") ? 0 : 1;
            list.Append(p);
        }
        TwValueHolder h;
        InsertParticipantList(h, list);
        return h;
    }
    // ann's event E1, "Review" in room 1, with participants when given.
    void AddReview(const std::vector<std::pair<UString, uint16_t>>& participants = {}) {
        twserver_test::Client ann = Wire(u"ann");
        std::vector<std::pair<const char16_t*, TwValueHolder>> values = {
            {u"Title", Text("Review")}, {u"Location", Text("Room 1")}};
        TwValueHolder time;
        InsertDateTime(time, At(kMonday, 10));
        values.emplace_back(u"StartDate", time);
        InsertDateTime(time, At(kMonday, 11));
        values.emplace_back(u"EndDate", time);
        if (!participants.empty()) values.emplace_back(u"Participants", List(participants));
        Write(ann, u"a", TwPropertySetUpdate::kInsert, UString(u"E1"), values);
    }
    // The fields of item uid in calendar as the server holds them; empty
    // when it has none.
    Fields Read(const char16_t* calendar, const char16_t* uid = u"E1") {
        twserver_test::Client reader = Wire(calendar == UString(u"a")   ? u"ann"
                                            : calendar == UString(u"b") ? u"bob"
                                                                         : u"carol");
        TwPropertySetUpdateList found;
        reader.view->query(found, UString(kEvents), UString(calendar), twserver_test::ByUid(uid),
                           twserver_test::Names({u"Title", u"Location", u"Participants"}));
        Fields out;
        if (found.Count() == 0) return out;
        for (const char16_t* name : {u"Title", u"Location"}) {
            UString text;
            const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(name));
            if (held != nullptr && ExtractUString(*held, text)) out[Narrow(UString(name))] = Narrow(text);
        }
        const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Participants"));
        if (held != nullptr && held->GetType() == TwStructSequenceType<TwParticipant>()) {
            out["Participants"] = Describe(*static_cast<const TwValueList*>(held->GetValue()));
        }
        return out;
    }
    // "who answer; who answer; ..." by calendar user (or address), sorted.
    static std::string Describe(const TwValueList& list) {
        std::vector<std::string> entries;
        for (uint16_t i = 0; i < list.Count(); ++i) {
            const TwParticipant* p = TwStructAt<TwParticipant>(list, i);
            if (p == nullptr || !p->ResourceUid.IsSet()) continue;
            UString host, port, user, path;
            const std::string who = ParseScheduleUrl(*p->ResourceUid.Get(), host, port, user, path)
                                        ? Narrow(user)
                                        : Narrow(*p->ResourceUid.Get());
            entries.push_back(who + " " + std::to_string(p->State));
        }
        std::sort(entries.begin(), entries.end());
        std::string out;
        for (const std::string& e : entries) out += (out.empty() ? "" : "; ") + e;
        return out;
    }

    // ann's form on E1 in a window of hers that shows nothing else; on the
    // participants page when asked.
    TwEventFormularContent* OpenForm(const LocalDataViewRef& view, bool participantsPage = false) {
        CloseForm();
        OpenWindow(view);
        // Closing the window closes its form at once.
        root_->closer_.onExecute = [this](const UString&) { (void)beamer_->CloseComponent(); };
        TwEventFormularContent* content = OpenEvent(u"a", u"E1");
        if (content == nullptr || !participantsPage) return content;
        if (!ShowParticipantsPage(*content, false)) return nullptr;
        RunFor(20);
        return content->GetParticipantsWindow() != nullptr ? content : nullptr;
    }
    void CloseForm() {
        CloseWindow();
        RunFor(20);
    }
    // Until done; the client on view connected again once the relay lets it.
    static bool RunUntilBack(LocalDataView& view, const std::function<bool()>& done) {
        const uint32_t before = view.GetReconnections();
        return RunUntil([&] {
            if (view.GetReconnections() == before) (void)view.ReconnectNow();
            return done();
        });
    }
    std::string Loaded(const char16_t* field) const {
        const TwObject* item = Form() != nullptr ? Form()->GetLoadedItem() : nullptr;
        TwValueHolder value;
        UString text;
        if (item == nullptr) return {};
        item->GetPropertyValueByPath(UString(field), value);
        return ExtractUString(value, text) ? Narrow(text) : std::string();
    }
    // Types text into the field named name of the form, as a user does: the
    // field focused first, and left only when leave says so.
    static gui::Window TypeInto(TwEventFormularContent& content, const char* name, const char* text) {
        FmxControl* control = content.FindControl(binding::Wide(name));
        if (control == nullptr) return {};
        const gui::Window field = control->GetWindow(true);
        gui::test::MoveFocus(field);
        EXPECT_EQ(gui::test::SetByName(content.GetWindow(), name, text), "");
        return field;
    }
    // Leaves the field for the title (or, from the title, the location).
    static void LeaveField(TwEventFormularContent& content, const char* from) {
        gui::test::MoveFocus(content.FindControl(UString(std::string(from) == "Title" ? u"Location" : u"Title"))
                                 ->GetWindow(true));
        RunFor(20);
    }
    // No box of resId comes within a while.
    static bool NoBoxes(uint16_t resId) {
        RunFor(100);
        for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) {
            if (box.resId == resId) return false;
        }
        return true;
    }

    std::unique_ptr<test_support::PausedRelay> relay_;
};

// ann types "SameFieldA" as title and, before she leaves the field, her
// other window stores "WireTitle": the form shows the newer title beside
// hers and asks. Keep Mine stores hers knowingly; Use Theirs shows theirs,
// and leaving the field stores nothing over it.
TEST_F(TwFormularConflictsTest, ANewerValueOfAFieldBeingTypedIsAskedAboutAndStoredOverOnlyWhenChosen) {
    const Choice cases[] = {
        {"keep mine", gui::kAnswerYes, "SameFieldA"},
        {"use theirs", gui::kAnswerNo, "WireTitle"},
    };
    AddReview();
    const LocalDataViewRef view = AnnsClient(false);
    ASSERT_NE(view.object, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        twserver_test::Client other = Wire(u"ann");
        Write(other, u"a", TwPropertySetUpdate::kUpdate, UString(u"E1"), {{u"Title", Text("Review")}});
        TwEventFormularContent* content = OpenForm(view);
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(RunUntil([&] { return Loaded(u"Title") == "Review"; }));
        const gui::Window title = TypeInto(*content, "Title", "SameFieldA");

        Write(other, u"a", TwPropertySetUpdate::kUpdate, UString(u"E1"), {{u"Title", Text("WireTitle")}});
        gui::test::AnswerMessageBox(c.answer);
        ASSERT_TRUE(RunUntil([&] { return Loaded(u"Title") == "WireTitle"; }));
        const std::vector<gui::test::MessageBoxRecord> asked = Boxes(TwFormular::kConflictText);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].text.find("now stored: WireTitle"), std::string::npos) << asked[0].text;
        EXPECT_NE(asked[0].text.find("yours: SameFieldA"), std::string::npos) << asked[0].text;

        LeaveField(*content, "Title");
        EXPECT_TRUE(RunUntil([&] { return Read(u"a")["Title"] == c.stored; })) << Read(u"a")["Title"];
        EXPECT_EQ(title.GetText(), c.stored);
        RunFor(100);
        EXPECT_EQ(Read(u"a")["Title"], c.stored);
        EXPECT_TRUE(NoBoxes(TwFormular::kStoreFailedText));
        CloseForm();
    }
}

// ann adds carol on the participants page while bob accepts, or while her
// other window adds dora: when she leaves the page every copy keeps bob's
// answer, and dora stays on the list beside carol.
TEST_F(TwFormularConflictsTest, TheParticipantListAnnLeavesKeepsWhatWasStoredMeanwhile) {
    const std::string needs = std::to_string(TwParticipantState::kNeedsAction);
    const std::string accepted = std::to_string(TwParticipantState::kAccepted);
    const UString dora(u"mailto:dora@example.org");
    const struct {
        const char* what;
        bool bobAccepts;
        std::string wanted;
    } cases[] = {
        {"bob accepts", true, "bob " + accepted + "; carol " + needs},
        {"dora added", false, "bob " + needs + "; carol " + needs + "; " + Narrow(dora) + " " + needs},
    };
    const LocalDataViewRef view = AnnsClient(false);
    ASSERT_NE(view.object, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            twserver_test::Client ann = Wire(u"ann");
            TwPropertySetUpdateList removal;
            removal.Append()->Uid = UString(u"E1");
            removal.At(0)->Type = TwPropertySetUpdate::kRemove;
            try {
                ann.view->updateContainer(UString(kEvents), UString(u"a"), removal);
            } catch (const binding::AccessDeniedException&) {
                // The first case finds none.
            }
        }
        AddReview({{UrlOf(u"bob"), TwParticipantState::kNeedsAction}});
        ASSERT_TRUE(RunUntil([&] { return !Read(u"b").empty(); })) << server_->Output();
        TwEventFormularContent* content = OpenForm(view, true);
        ASSERT_NE(content, nullptr);
        TwParticipantListWindow& list = content->GetParticipantsWindow()->GetListWindow();
        ASSERT_TRUE(RunUntil([&] { return list.GetBrowser().GetParticipants().Count() == 1; }));
        gui::ComboBox name = list.GetNameField();
        gui::test::MoveFocus(name);
        name.SetText("carol");
        gui::test::SendKey(name, gui::kKeyReturn);
        ASSERT_EQ(list.GetBrowser().GetParticipants().Count(), 2u);

        if (c.bobAccepts) {
            twserver_test::Client bob = Wire(u"bob");
            Write(bob, u"b", TwPropertySetUpdate::kUpdate, UString(u"E1"),
                  {{u"Participants", List({{UrlOf(u"bob"), TwParticipantState::kAccepted}})}});
        } else {
            twserver_test::Client other = Wire(u"ann");
            Write(other, u"a", TwPropertySetUpdate::kUpdate, UString(u"E1"),
                  {{u"Participants", List({{UrlOf(u"bob"), TwParticipantState::kNeedsAction},
                                           {dora, TwParticipantState::kNeedsAction}})}});
        }
        const std::string arrived = c.bobAccepts ? "bob " + accepted : "bob " + needs + "; " + Narrow(dora) + " " + needs;
        ASSERT_TRUE(RunUntil([&] {
            const TwObject* item = Form()->GetLoadedItem();
            const auto* event = dynamic_cast<const TwEvent*>(item);
            return event != nullptr && Describe(event->Participants) == arrived;
        }));
        // ann leaves the page for the title.
        gui::test::MoveFocus(content->FindControl(UString(u"Title"))->GetWindow(true));
        RunFor(50);
        EXPECT_TRUE(RunUntil([&] { return Read(u"a")["Participants"] == c.wanted; })) << Read(u"a")["Participants"];
        EXPECT_TRUE(RunUntil([&] { return Read(u"b")["Participants"] == c.wanted; })) << Read(u"b")["Participants"];
        EXPECT_TRUE(RunUntil([&] { return Read(u"c")["Participants"] == c.wanted; })) << Read(u"c")["Participants"];
        EXPECT_TRUE(NoBoxes(TwFormular::kConflictText));
        CloseForm();
    }
}

// ann's laptop leaves the network with her form open: she types a new
// location and leaves the field (one box says it could not be saved, however
// often she leaves it); meanwhile her other window moves the meeting to
// room 7 and retitles it. Back on the network the form shows both values of
// the location and asks; nothing is stored over room 7 unasked, the new
// title is taken.
TEST_F(TwFormularConflictsTest, AnEditKeptWhileCutOffMeetsTheNewerChangeWhenTheClientIsBack) {
    const Choice cases[] = {
        {"keep mine", gui::kAnswerYes, "Room 5"},
        {"use theirs", gui::kAnswerNo, "Room 7"},
    };
    const LocalDataViewRef view = AnnsClient(true);
    ASSERT_NE(view.object, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddReview();
        TwEventFormularContent* content = OpenForm(view);
        ASSERT_NE(content, nullptr);
        const gui::Window location = TypeInto(*content, "Location", "Room 5");

        relay_->Cut();
        LeaveField(*content, "Location");
        (void)TypeInto(*content, "Location", "Room 5");
        LeaveField(*content, "Location");
        const std::vector<gui::test::MessageBoxRecord> failed = Boxes(TwFormular::kStoreFailedText);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_NE(failed[0].text.find("cannot be reached"), std::string::npos) << failed[0].text;

        twserver_test::Client other = Wire(u"ann");
        Write(other, u"a", TwPropertySetUpdate::kUpdate, UString(u"E1"),
              {{u"Title", Text("Review moved")}, {u"Location", Text("Room 7")}});
        gui::test::AnswerMessageBox(c.answer);
        relay_->Restore();
        now_ += 2000;
        ASSERT_TRUE(RunUntilBack(*view.object, [&] { return Loaded(u"Title") == "Review moved"; }));
        const std::vector<gui::test::MessageBoxRecord> asked = Boxes(TwFormular::kConflictText);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].text.find("now stored: Room 7"), std::string::npos) << asked[0].text;
        EXPECT_NE(asked[0].text.find("yours: Room 5"), std::string::npos) << asked[0].text;
        EXPECT_TRUE(RunUntil([&] { return Read(u"a")["Location"] == c.stored; })) << Read(u"a")["Location"];
        EXPECT_EQ(Read(u"a")["Title"], "Review moved");
        EXPECT_EQ(location.GetText(), c.stored);
        EXPECT_EQ(content->FindControl(UString(u"Title"))->GetWindow(true).GetText(), "Review moved");
        CloseForm();
        twserver_test::Client ann = Wire(u"ann");
        Write(ann, u"a", TwPropertySetUpdate::kRemove, UString(u"E1"), {});
    }
}

// The event goes while ann's change of its location is not saved: removed
// by her other window while her laptop is cut off, or while she types. The
// change is not dropped: its box lists it, stores the event with it as a new
// item, or copies it.
TEST_F(TwFormularConflictsTest, AnUnsavedEditOfARemovedItemStaysInABoxThatStoresOrCopiesIt) {
    const struct {
        const char* what;
        bool cutOff;
        int16_t answer;
    } cases[] = {
        {"cut off, stored as a new item", true, gui::kAnswerYes},
        {"online, copied", false, gui::kAnswerNo},
    };
    const LocalDataViewRef view = AnnsClient(true);
    ASSERT_NE(view.object, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AddReview();
        TwEventFormularContent* content = OpenForm(view);
        ASSERT_NE(content, nullptr);
        (void)TypeInto(*content, "Location", "Room 5");
        if (c.cutOff) {
            relay_->Cut();
            LeaveField(*content, "Location");
            ASSERT_EQ(Boxes(TwFormular::kStoreFailedText).size(), 1u);
        }
        twserver_test::Client other = Wire(u"ann");
        Write(other, u"a", TwPropertySetUpdate::kRemove, UString(u"E1"), {});
        gui::test::AnswerMessageBox(c.answer);
        if (c.cutOff) {
            relay_->Restore();
            now_ += 2000;
        }
        const auto gone = [&] { return Form() == nullptr; };
        ASSERT_TRUE(c.cutOff ? RunUntilBack(*view.object, gone) : RunUntil(gone));
        const std::vector<gui::test::MessageBoxRecord> kept = Boxes(TwFormular::kRemovedText);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(kept[0].text.find("\"Review\" was removed"), std::string::npos) << kept[0].text;
        EXPECT_NE(kept[0].text.find("Location: Room 5"), std::string::npos) << kept[0].text;
        EXPECT_TRUE(NoBoxes(TwFormular::kStoreFailedText));
        if (c.answer == gui::kAnswerYes) {
            twserver_test::Client reader = Wire(u"ann");
            TwPropertySetUpdateList found;
            reader.view->query(found, UString(kEvents), UString(u"a"), TwPropertySetQuery(),
                               twserver_test::Names({u"Title", u"Location"}));
            ASSERT_EQ(found.Count(), 1u);
            UString title, place;
            ASSERT_TRUE(ExtractUString(*FindPropertyValueByName(found.At(0)->Values, UString(u"Title")), title));
            ASSERT_TRUE(ExtractUString(*FindPropertyValueByName(found.At(0)->Values, UString(u"Location")), place));
            EXPECT_EQ(Narrow(title), "Review");
            EXPECT_EQ(Narrow(place), "Room 5");
            EXPECT_NE(Narrow(found.At(0)->Uid), "E1");
            Write(reader, u"a", TwPropertySetUpdate::kRemove, found.At(0)->Uid, {});
        } else {
            const std::shared_ptr<gui::DropData> copied = gui::ReadClipboard();
            ASSERT_NE(copied, nullptr);
            ASSERT_FALSE(copied->entries.empty());
            EXPECT_NE(copied->entries[0].text.find("Location: Room 5"), std::string::npos) << copied->entries[0].text;
            EXPECT_TRUE(Read(u"a").empty());
        }
    }
}

}  // namespace
}  // namespace busy_view_test
