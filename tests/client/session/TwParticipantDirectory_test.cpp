// The participant directory over a server's resources and the address book:
// only schedulable resources are offered, a resource wins over a person of
// the same name, and without a connection nothing counts as loaded.
#include "client/session/TwParticipantDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "address_book_test_support.h"
#include "core/remote/TwScheduleUrl.h"
#include "local_view_test_support.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"

namespace {

using namespace ldvtest;
using binding::Narrow;
using binding::UString;

// The uid is optional, so it is tested before it is dereferenced; "(none)" keeps an unset uid
// apart from one that is set but empty.
std::string UidOf(const TwParticipant& p) { return p.ResourceUid.IsSet() ? Narrow(*p.ResourceUid.Get()) : "(none)"; }

// A name the directory takes; a refusal fails the test with its reason.
void Make(TwParticipantDirectory& directory, const UString& name, TwParticipant& out) {
    // The reason is streamed into the expectation, so a refusal shows its text. The check is not
    // fatal: the caller goes on with whatever `out` then holds.
    std::string reason;
    EXPECT_TRUE(directory.MakeParticipant(name, out, reason)) << reason;
}

// Resources: "Room A" (schedulable, room@example.org) and "Projector" (not
// schedulable); logged in as admin. The address book holds "Room A" (as a
// person with another address) and "Ann".
class TwParticipantDirectoryTest : public LocalViewTest {
protected:
    // The users are added before the login that needs them, and the address book rows are in place
    // before Configure names the book. The login "room" and the name "Room A" differ on purpose,
    // so a test can tell a match by name from a match by login.
    void SetUp() override {
        LocalViewTest::SetUp();
        ASSERT_TRUE(book_.IsValid());
        StartServer();
        AddUser(u"a1", u"admin", u"Secret");
        TwResource* room = AddUser(u"room", u"room");
        room->Name = UString(u"Room A");
        room->EMail = UString(u"room@example.org");
        TwResource* projector = AddUser(u"proj", u"proj");
        projector->Name = UString(u"Projector");
        projector->IsScheduleableResource = 0;
        // The connection takes a plain pointer to the server, so the fixture must let go of it
        // before the server ends.
        link_ = std::make_shared<FakeConnection>(server_.get());
        local_ = Connect(link_);
        local_->login(UString(u"admin"), UString(u"Secret"));

        book_.AddRow("Room", "A", "other@example.org", nullptr, "1");
        book_.AddRow("Ann", nullptr, "ann@example.org", nullptr, "1");
        book_.Configure("book;people");
    }
    // Release runs from the user to the used: first the view, then the connection, then what the
    // base fixture set up, since the connection points into the server.
    void TearDown() override {
        local_.Clear();
        link_.reset();
        LocalViewTest::TearDown();
    }

    abtest::AddressBookFolder book_;
    std::shared_ptr<FakeConnection> link_;
    binding::Reference<LocalDataView> local_;
};

TEST_F(TwParticipantDirectoryTest, OnlySchedulableResourcesAreLoaded) {
    TwParticipantDirectory directory;
    UString url, address;
    directory.LoadResources();  // no view: nothing
    EXPECT_FALSE(directory.GetResourceAddresses(u"Room A", url, address));

    directory.SetDataView(local_);
    directory.LoadResources();
    EXPECT_FALSE(directory.IsLoaded());  // the address book is not loaded yet
    // Fatal, because the lines below take apart the URL this call fills in. The login part must be
    // "room", although the lookup was made with the display name "Room A".
    ASSERT_TRUE(directory.GetResourceAddresses(u"Room A", url, address));
    UString host, port, user, path;
    EXPECT_TRUE(ParseScheduleUrl(url, host, port, user, path)) << Narrow(url);
    EXPECT_EQ(Narrow(user), "room");
    EXPECT_EQ(Narrow(address), "room@example.org");
    EXPECT_FALSE(directory.GetResourceAddresses(u"Projector", url, address));
    EXPECT_FALSE(directory.GetResourceAddresses(u"room a", url, address));  // exact text

    // IsLoaded needs both halves. The resources were loaded above, so loading the book is what
    // turns the answer from false to true.
    directory.GetAddressBook().Load();
    EXPECT_TRUE(directory.IsLoaded());
}

TEST_F(TwParticipantDirectoryTest, MakeParticipantPrefersResourceThenPersonThenMailAddress) {
    TwParticipantDirectory directory;
    directory.SetDataView(local_);
    // With loading on demand no explicit load is needed: the first MakeParticipant below brings in
    // both the resources and the address book, as the IsLoaded check after it shows.
    directory.SetLoadOnDemand(true);

    TwParticipant room;
    Make(directory, u"Room A", room);
    EXPECT_TRUE(directory.IsLoaded());
    // rfind with start position 0 can match only at the very beginning, so this asks whether the
    // uid starts with the calendar scheme.
    EXPECT_EQ(UidOf(room).rfind(".schedule://", 0), 0u) << UidOf(room);
    EXPECT_EQ(Narrow(room.Address), "room@example.org");
    EXPECT_EQ(room.UpdateCalendar, 1);

    TwParticipant ann;
    Make(directory, u"Ann", ann);
    EXPECT_EQ(UidOf(ann), "mailto:ann@example.org");
    EXPECT_EQ(Narrow(ann.Address), "ann@example.org");
    EXPECT_EQ(ann.UpdateCalendar, 1);

    // Preset fields show what a typed mail address touches. "x@y" becomes the name and, behind
    // "mailto:", the uid; UpdateCalendar falls from 1 to 0, while the Address already there stays.
    TwParticipant typed;
    typed.Address = UString(u"kept");
    typed.UpdateCalendar = 1;
    Make(directory, u"x@y", typed);
    EXPECT_EQ(Narrow(typed.Name), "x@y");
    EXPECT_EQ(UidOf(typed), "mailto:x@y");
    EXPECT_EQ(Narrow(typed.Address), "kept");
    EXPECT_EQ(typed.UpdateCalendar, 0);

    // Text that matches nobody and has no "@" is still accepted. The participant then carries just
    // the name, with no uid and no calendar update.
    TwParticipant nobody;
    Make(directory, u"Nobody", nobody);
    EXPECT_EQ(Narrow(nobody.Name), "Nobody");
    EXPECT_EQ(UidOf(nobody), "(none)");
    EXPECT_EQ(nobody.UpdateCalendar, 0);
}

// A user of another server is typed as the address of her calendar: taken
// as that calendar and invited, as a user picked from the server's list is,
// never as a mail address. The calendar of a loaded resource keeps its name.
TEST_F(TwParticipantDirectoryTest, ATypedCalendarAddressBecomesAnInvitedCalendarParticipant) {
    TwParticipantDirectory directory;
    directory.SetDataView(local_);
    directory.SetLoadOnDemand(true);
    // Loaded by hand, because the room's own calendar URL is needed for the last case before the
    // first MakeParticipant call could load it.
    directory.LoadResources();
    UString roomUrl, roomMail;
    ASSERT_TRUE(directory.GetResourceAddresses(u"Room A", roomUrl, roomMail));
    const std::string room = Narrow(roomUrl);
    // In the second case the outer blanks go, the scheme turns to lower case and the final slash
    // is added, so it yields the same uid as the first. The name is the part between the scheme
    // and that slash, with the port when one was typed. The last case feeds in the room's URL and
    // gets back its name and mail address.
    const struct {
        std::string typed;
        std::string name;
        std::string uid;
        std::string address;
    } cases[] = {
        {".schedule://dan@peer.example.org:7218/", "dan@peer.example.org:7218", ".schedule://dan@peer.example.org:7218/",
         ""},
        {" .Schedule://dan@peer.example.org:7218 ", "dan@peer.example.org:7218",
         ".schedule://dan@peer.example.org:7218/", ""},
        {".schedule://dan@10.0.0.2/", "dan@10.0.0.2", ".schedule://dan@10.0.0.2/", ""},
        {room, "Room A", room, "room@example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TwParticipant p;
        // Unlike with a typed mail address, the old Address must not survive: it is emptied for a
        // foreign calendar and replaced by the resource's mail address for a loaded one.
        p.Address = UString(u"stale");
        Make(directory, binding::Wide(c.typed), p);
        EXPECT_EQ(Narrow(p.Name), c.name);
        EXPECT_EQ(UidOf(p), c.uid);
        EXPECT_EQ(Narrow(p.Address), c.address);
        EXPECT_EQ(p.UpdateCalendar, 1);
    }
}

TEST_F(TwParticipantDirectoryTest, AMalformedCalendarAddressIsRefusedWithItsReason) {
    TwParticipantDirectory directory;
    directory.SetDataView(local_);
    directory.SetLoadOnDemand(true);
    // Each reason is a fragment looked for inside the full message. An address without a login
    // part, even the bare scheme, reports the login; a login followed directly by the port reports
    // the server; a letter within the port or missing slashes fail on the form.
    const struct {
        const char* typed;
        const char* reason;
    } cases[] = {
        {".schedule://peer.example.org:7218/", "no login"},
        {".schedule://dan@:7218/", "no server"},
        {".schedule://dan@peer.example.org:7218/work", "nothing may follow"},
        {".schedule:dan@peer.example.org", "not of the form"},
        {".schedule://dan@peer.example.org:72x8/", "not of the form"},
        {".schedule://", "no login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        TwParticipant p;
        std::string reason;
        EXPECT_FALSE(directory.MakeParticipant(binding::Wide(c.typed), p, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // The participant starts out fresh, so an unset uid and a 0 here mean the refusal left no
        // half-made calendar participant behind.
        EXPECT_FALSE(p.ResourceUid.IsSet());
        EXPECT_EQ(p.UpdateCalendar, 0);
    }
}

TEST_F(TwParticipantDirectoryTest, ALoginFindsItsResourceWhenNoNameMatches) {
    TwParticipantDirectory directory;
    directory.SetDataView(local_);
    // Loading on demand is off in this test, so FindResource sees just what this call loads.
    directory.LoadResources();
    TwParticipant room;
    EXPECT_TRUE(directory.FindResource(u"room", room));
    UString host, port, user, path;
    EXPECT_TRUE(ParseScheduleUrl(*room.ResourceUid.Get(), host, port, user, path)) << UidOf(room);
    EXPECT_EQ(Narrow(user), "room");
    // The name is the text that was asked for, here the login, and not the display name "Room A"
    // of the resource found.
    EXPECT_EQ(Narrow(room.Name), "room");
    EXPECT_EQ(room.UpdateCalendar, 1);
    // Not schedulable: no more found by login than by name.
    TwParticipant projector;
    EXPECT_FALSE(directory.FindResource(u"proj", projector));
}

TEST_F(TwParticipantDirectoryTest, FillListBoxOffersResourcesThenPeopleOnce) {
    TwParticipantDirectory directory;
    directory.SetDataView(local_);
    directory.SetLoadOnDemand(true);
    // The GUI test mode has to be on before the window and the combo box are created.
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    gui::ComboBox list = gui::ComboBox::Create(top, 0);
    directory.FillListBox(list);
    std::vector<std::string> texts;
    for (uint16_t i = 0; i < list.GetEntryCount(); ++i) texts.push_back(list.GetEntry(i));
    // The texts are copied out first, as the list belongs to this window. The checks come after
    // Destroy, so a fatal one cannot leave the window behind.
    top.Destroy();

    // back() on an empty vector is undefined, hence the fatal check before it.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Ann");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Room A"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Projector"), 0);
}

TEST_F(TwParticipantDirectoryTest, WithoutAConnectionOnlyTheAddressBookIsLoaded) {
    TwParticipantDirectory directory;
    directory.SetDataView(local_);
    directory.SetLoadOnDemand(true);
    // The weak pointer proves that the fixture held the last reference: the data view does not
    // keep the connection alive, so the reset really closes it.
    const std::weak_ptr<FakeConnection> gone = link_;
    link_.reset();  // the connection context is closed
    ASSERT_TRUE(gone.expired());

    TwParticipant room;
    Make(directory, u"Room A", room);
    EXPECT_FALSE(directory.IsLoaded());
    EXPECT_TRUE(directory.GetAddressBook().IsLoaded());
    EXPECT_EQ(UidOf(room), "mailto:other@example.org");  // the person, for want of the resource
    EXPECT_EQ(room.UpdateCalendar, 1);
    Make(directory, u"Room A", room);  // asks again, and appends nobody twice
    // Two entries are the two rows of SetUp. The second Make finds the directory still not loaded
    // and tries again, which must not add the book's rows once more.
    EXPECT_EQ(directory.GetAddressBook().GetEntries().Count(), 2);
}

}  // namespace
